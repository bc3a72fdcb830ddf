// TReader: applies a decoded component stream to components through their property tables.
#include "tk/tk_classes_filer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tk/tk_classes_binary.h"
#include "tk/tk_strings.h"

namespace {

// Turns a decoded stream into live components. The constructor decodes the bytes, then
// ReadRootComponent walks the records: read_object finds or creates a component, read_property
// follows its dotted names, and apply converts a value for the setter in the property row.
// References to components wait in fixups_ until the tree is built, since a name may refer to a
// later record. Names without a row go to the object's DefineProperties, which calls back into
// DefineProperty and the Read methods through value_. CloneComponent runs a writer and this reader
// back to back.
constexpr uint32_t kReadingFlags = csLoading | csReading;

// Keeps the low 32 bits and pads to eight digits: 255 gives "#000000FF" and -1 gives "#FFFFFFFF".
std::string hex_color(int64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(static_cast<uint32_t>(v)));
  return buf;
}

}  // namespace

TReader::TReader(std::span<const uint8_t> data) : doc_(DecodeComponentStream(data)) {}

// Reads in a fixed order: state flags, name, properties, children, references, then Loaded. With a
// null root the stream's class is looked up and created without an owner; otherwise the given
// component is filled in, and its class is not compared with the stream's.
TComponent* TReader::ReadRootComponent(TComponent* root) {
  const TStreamObject& doc = doc_;
  std::unique_ptr<TComponent> created;
  if (!root) {
    const TClassInfo* cls = GetClass(doc.ClassName);
    if (!cls) throw EReadError("Class " + doc.ClassName + " not found", doc.Offset);
    root = CreateComponent(*cls, nullptr);
    if (!root) throw EReadError("Class " + doc.ClassName + " cannot be created", doc.Offset);
    // Until the release at the end, an exception deletes a root made here. A root passed in stays
    // with the caller.
    created.reset(root);
  }
  root_ = root;
  // New child components belong to owner_, and inherited ones are looked up in it.
  owner_ = Owner ? Owner : root;
  loaded_.clear();
  fixups_.clear();
  item_path_.clear();
  try {
    // Set before any property is applied, so that setters can tell loading from an ordinary
    // change.
    root->SetState(kReadingFlags | (Designing ? uint32_t{csDesigning} : uint32_t{0}));
    loaded_.push_back(root);
    if (!DropNames && !doc.Name.empty()) {
      try {
        root->SetName(doc.Name);
      } catch (const EComponentError& e) {
        if (!IgnoreErrors) throw EReadError(e.what(), doc.Offset);
      }
    }
    read_properties(*root, doc.Properties);
    for (const TStreamObject& child : doc.Children)
      read_object(child, root);
    resolve_fixups();
  } catch (...) {
    // On failure both flags come off the components reached so far, and Loaded is not called for
    // any of them.
    for (TComponent* c : loaded_)
      c->ClearState(kReadingFlags);
    loaded_.clear();
    fixups_.clear();
    throw;
  }
  std::vector<TComponent*> loaded = std::move(loaded_);
  loaded_.clear();
  // A separate loop, so that no component is still marked csReading when the first Loaded runs and
  // looks at its neighbours. csLoading is still set at that point.
  for (TComponent* c : loaded)
    c->ClearState(csReading);
  for (TComponent* c : loaded)
    c->Loaded();
  created.release();
  return root;
}

// Handles one record and then its children, depth first, so a parent has its properties before its
// children are made. The parent is set before the properties, so setters can already use it.
void TReader::read_object(const TStreamObject& rec, TComponent* parent) {
  TComponent* c = nullptr;
  try {
    // An inherited record changes a component that already exists under owner_, so it is found by
    // name and neither created nor renamed.
    if (rec.Flags & ffInherited) {
      c = owner_->FindComponent(rec.Name);
      if (!c) throw EReadError("Ancestor for '" + rec.Name + "' not found", rec.Offset);
    } else {
      const TClassInfo* cls = GetClass(rec.ClassName);
      if (!cls) throw EReadError("Class " + rec.ClassName + " not found", rec.Offset);
      c = CreateComponent(*cls, owner_);
      if (!c) throw EReadError("Class " + rec.ClassName + " cannot be created", rec.Offset);
    }
  } catch (const EReadError&) {
    if (IgnoreErrors) return;  // the whole record, children included, is skipped
    throw;
  }
  c->SetState(kReadingFlags | (Designing ? uint32_t{csDesigning} : uint32_t{0}));
  loaded_.push_back(c);
  // Unlike a failed creation above, an ignored error here keeps the component, and its properties
  // and children are still read.
  try {
    if (!DropNames && !rec.Name.empty() && !(rec.Flags & ffInherited)) c->SetName(rec.Name);
    c->SetParentComponent(parent);
    if (rec.Flags & ffChildPos) parent->SetChildOrder(c, static_cast<int>(rec.Position));
  } catch (const EReadError&) {
    if (!IgnoreErrors) throw;
  } catch (const std::exception& e) {
    if (!IgnoreErrors) throw EReadError(e.what(), rec.Offset);
  }
  read_properties(*c, rec.Properties);
  for (const TStreamObject& child : rec.Children)
    read_object(child, c);
}

void TReader::read_properties(TPersistent& instance, const std::vector<TStreamProperty>& props) {
  for (const TStreamProperty& p : props)
    read_property(instance, p);
}

// Walks the dotted name and ends in one of three ways: a published row takes the value,
// DefineProperties claims it, or an error is raised. With IgnoreErrors a failure drops just this
// property and the caller goes on to the next.
void TReader::read_property(TPersistent& instance, const TStreamProperty& prop) {
  try {
    TPersistent* obj = &instance;
    std::string_view path = prop.Name;
    for (;;) {
      const size_t dot = path.find('.');
      const std::string_view part = path.substr(0, dot);
      const TPropInfo* row = FindPropInfo(*obj, part);
      if (dot == std::string_view::npos) {
        if (row) {
          apply(*obj, *row, prop.Value, prop.Offset);
          return;
        }
        // Not published: perhaps a property the object defines itself.
        pending_name_ = part;
        pending_done_ = false;
        value_ = &prop.Value;
        // The object offers its own properties through DefineProperty or DefineBinaryProperty,
        // which compare them with pending_name_ and set pending_done_ on a match. If none matches,
        // the name is unknown.
        obj->DefineProperties(*this);
        value_ = nullptr;
        if (!pending_done_)
          throw EReadError("Property " + prop.Name + " does not exist", prop.Offset);
        return;
      }
      const std::string_view rest = path.substr(dot + 1);
      // A name such as "Items.Strings" ends here: "Items" is the row and "Strings" is only a
      // suffix, not a property of a sub-object.
      if (row && row->Kind == TPropKind::Strings && SameText(rest, "Strings")) {
        apply(*obj, *row, prop.Value, prop.Offset);
        return;
      }
      if (!row || row->Kind != TPropKind::Object)
        throw EReadError("Property " + prop.Name + " does not exist", prop.Offset);
      obj = row->GetObject(*obj);
      if (!obj) throw EReadError("Property " + prop.Name + " does not exist", prop.Offset);
      path = rest;
    }
  } catch (const EReadError&) {
    // DefineProperties may have thrown before value_ was reset. Null tells the Read methods that
    // there is no current value.
    value_ = nullptr;
    if (IgnoreErrors) return;
    throw;
  } catch (const std::exception& e) {
    // A setter refused the value (a conversion error, say): report it where it was read.
    value_ = nullptr;
    if (IgnoreErrors) return;
    throw EReadError("Error reading " + prop.Name + ": " + e.what(), prop.Offset);
  }
}

// Does not return. The cases in apply rely on this and use the value straight after the check,
// without a return of their own.
void TReader::value_error(const TPropInfo& info, size_t offset) const {
  throw EReadError(std::string("Invalid property value for ") + info.Name, offset);
}

void TReader::apply(TPersistent& obj, const TPropInfo& info, const TStreamValue& v, size_t offset) {
  // Sub-objects and string lists pass this test without a setter; their cases below check the
  // target themselves.
  if (!info.Writable())
    throw EReadError(std::string("Property ") + info.Name + " is read-only", offset);
  switch (info.Kind) {
    case TPropKind::Integer:
      if (!v.IsInteger()) value_error(info, offset);
      info.SetOrd(obj, v.Int);
      return;
    case TPropKind::Float:
      // Whole numbers are accepted for a real property. Currency holds its amount in
      // ten-thousandths, so an Int of 12500 becomes 1.25.
      if (v.IsInteger())
        info.SetFloat(obj, static_cast<double>(v.Int));
      else if (v.Tag == TValueTag::Extended || v.Tag == TValueTag::Single ||
               v.Tag == TValueTag::Date)
        info.SetFloat(obj, v.Real);
      else if (v.Tag == TValueTag::Currency)
        info.SetFloat(obj, static_cast<double>(v.Int) / 10000.0);
      else
        value_error(info, offset);
      return;
    case TPropKind::Boolean: {
      // Stays -1 for an unsuitable tag or an identifier other than False or True, which the check
      // below rejects.
      int b = -1;
      if (v.Tag == TValueTag::True) b = 1;
      if (v.Tag == TValueTag::False) b = 0;
      if (v.Tag == TValueTag::Ident) b = kBooleanInfo.ValueOf(v.Text);
      if (b < 0) value_error(info, offset);
      info.SetOrd(obj, b);
      return;
    }
    case TPropKind::Enum: {
      const int e = v.Tag == TValueTag::Ident ? info.Enum->ValueOf(v.Text) : -1;
      if (e < 0) value_error(info, offset);
      info.SetOrd(obj, e);
      return;
    }
    case TPropKind::Set: {
      if (v.Tag != TValueTag::Set) value_error(info, offset);
      // Value i sets bit i, so names with values 0 and 3 give 1 + 8 = 9, and an empty set gives 0.
      // Values from 64 up are refused because the shift would be undefined. A repeated name
      // changes nothing.
      uint64_t mask = 0;
      for (const std::string& name : v.Names) {
        const int e = info.Enum->ValueOf(name);
        if (e < 0 || e >= 64) value_error(info, offset);
        mask |= uint64_t{1} << e;
      }
      info.SetOrd(obj, static_cast<int64_t>(mask));
      return;
    }
    case TPropKind::String:
      if (!v.IsString()) value_error(info, offset);
      info.SetText(obj, v.AsUtf8());
      return;
    case TPropKind::Color:
      if (v.IsString())
        info.SetText(obj, v.AsUtf8());
      else if (v.IsInteger())
        info.SetText(obj, hex_color(v.Int));
      else if (v.Tag == TValueTag::Ident)
        info.SetText(obj, v.Text);
      else
        value_error(info, offset);
      return;
    case TPropKind::Object: {
      // Nil leaves the owned sub-object as it is; there is no setter to replace it with.
      if (v.Tag == TValueTag::Nil) return;
      auto* coll = dynamic_cast<TCollection*>(info.GetObject(obj));
      if (v.Tag != TValueTag::Collection || !coll) value_error(info, offset);
      // Pending references into the items about to be freed would dangle.
      std::erase_if(fixups_, [coll](const Fixup& f) {
        // Looks at every enclosing item, not just the innermost, so a reference held in a
        // collection nested inside one of these items is dropped too.
        return std::any_of(f.items.begin(), f.items.end(), [coll](const TCollectionItem* item) {
          return item->Collection() == coll;
        });
      });
      // The stream's items replace the present ones instead of being added to them.
      coll->Clear();
      for (const TStreamItem& item : v.Collection) {
        TCollectionItem* made = coll->Add();
        // item_path_ holds the chain of items being read, outermost first, and each new fixup
        // copies it. It is popped on failure as well, so the chain never names an item that is
        // finished.
        item_path_.push_back(made);
        try {
          read_properties(*made, item.Properties);
        } catch (...) {
          item_path_.pop_back();
          throw;
        }
        item_path_.pop_back();
      }
      return;
    }
    case TPropKind::Component:
      if (v.Tag == TValueTag::Nil) {
        info.SetComponent(obj, nullptr);
      } else if (v.Tag == TValueTag::Ident) {
        // Resolved once the whole stream is read, as the component may come later.
        fixups_.push_back(Fixup{&obj, &info, v.Text, offset, item_path_});
      } else {
        value_error(info, offset);
      }
      return;
    case TPropKind::Event: {
      if (v.Tag == TValueTag::Nil) {
        info.SetEvent(obj, TNotifyEvent{});
        return;
      }
      if (v.Tag != TValueTag::Ident) value_error(info, offset);
      // Handlers are looked up in the root's class, whichever component has the event, and the
      // event is then called on the root.
      const TMethodEntry* entry = root_->ClassType().FindMethod(v.Text);
      if (!entry) throw EReadError("Handler '" + v.Text + "' not found", offset);
      info.SetEvent(obj, TNotifyEvent{root_, entry});
      return;
    }
    case TPropKind::Strings: {
      TStringList* list = info.GetStrings(obj);
      if (v.Tag != TValueTag::List || !list) value_error(info, offset);
      // Checked in full before Clear, so one bad item leaves the old list untouched.
      for (const TStreamValue& item : v.Items)
        if (!item.IsString()) value_error(info, offset);
      list->BeginUpdate();
      list->Clear();
      for (const TStreamValue& item : v.Items)
        list->Add(item.AsUtf8());
      list->EndUpdate();
      return;
    }
  }
}

// Accepts "Name" or "Root.Name"; a prefix other than the root's own name gives null. The root
// itself is tried first, then its components, then those of a separate owner.
TComponent* TReader::find_global(std::string_view name) const {
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    if (!SameText(name.substr(0, dot), root_->Name())) return nullptr;
    name.remove_prefix(dot + 1);
  }
  if (SameText(name, root_->Name())) return root_;
  if (TComponent* c = root_->FindComponent(name)) return c;
  return owner_ != root_ ? owner_->FindComponent(name) : nullptr;
}

void TReader::resolve_fixups() {
  std::vector<Fixup> fixups = std::move(fixups_);
  fixups_.clear();
  for (const Fixup& f : fixups) {
    TComponent* c = find_global(f.name);
    if (!c) {
      // The property keeps whatever value it had before.
      if (IgnoreErrors) continue;
      throw EReadError("Component '" + f.name + "' not found", f.offset);
    }
    f.info->SetComponent(*f.instance, c);
  }
}

// This and the other Read methods serve the callbacks given to DefineProperty. Called with no
// current value, they throw with offset 0.
int64_t TReader::ReadInteger() const {
  if (!value_ || !value_->IsInteger())
    throw EReadError("integer expected", value_ ? value_->Offset : 0);
  return value_->Int;
}

double TReader::ReadFloat() const {
  if (value_ && value_->IsInteger()) return static_cast<double>(value_->Int);
  if (value_ && (value_->Tag == TValueTag::Extended || value_->Tag == TValueTag::Single ||
                 value_->Tag == TValueTag::Date))
    return value_->Real;
  if (value_ && value_->Tag == TValueTag::Currency)
    return static_cast<double>(value_->Int) / 10000.0;
  throw EReadError("real expected", value_ ? value_->Offset : 0);
}

bool TReader::ReadBoolean() const {
  if (value_ && value_->Tag == TValueTag::True) return true;
  if (value_ && value_->Tag == TValueTag::False) return false;
  throw EReadError("Boolean expected", value_ ? value_->Offset : 0);
}

std::string TReader::ReadString() const {
  if (!value_ || !value_->IsString())
    throw EReadError("string expected", value_ ? value_->Offset : 0);
  return value_->AsUtf8();
}

std::string TReader::ReadIdent() const {
  if (!value_ || value_->Tag != TValueTag::Ident)
    throw EReadError("identifier expected", value_ ? value_->Offset : 0);
  return value_->Text;
}

// The reference points into the decoded stream held by the reader, so copy whatever must outlive
// it.
const std::vector<TStreamValue>& TReader::ReadList() const {
  if (!value_ || value_->Tag != TValueTag::List)
    throw EReadError("list expected", value_ ? value_->Offset : 0);
  return value_->Items;
}

// Called by an object's DefineProperties for each property it offers. Only the first match with a
// read callback runs; without a current value nothing happens.
void TReader::DefineProperty(std::string_view name, const TReadProc& read, const TWriteProc&,
                             bool) {
  if (pending_done_ || !read || !value_ || !SameText(name, pending_name_)) return;
  pending_done_ = true;
  read(*this);
}

void TReader::DefineBinaryProperty(std::string_view name, const TBinaryReadProc& read,
                                   const TBinaryWriteProc&, bool) {
  if (pending_done_ || !read || !value_ || !SameText(name, pending_name_)) return;
  pending_done_ = true;
  if (value_->Tag != TValueTag::Binary)
    throw EReadError("Invalid property value for " + std::string(name), value_->Offset);
  read(value_->Bytes);
}

TComponent* ReadComponentFromStream(std::span<const uint8_t> data, TComponent* root) {
  TReader reader(data);
  return reader.ReadRootComponent(root);
}

// Copies by writing the source to a stream and reading it into a new component of the same
// descriptor. Returns null when the class cannot be created. If reading throws, the copy is
// deleted.
TComponent* CloneComponent(TComponent& source, TComponent* owner) {
  TWriter writer;
  TStreamObject doc = writer.WriteRoot(source);
  // Together with DropNames this keeps the source's names off the copies, which could clash with
  // it under the same owner.
  doc.Name.clear();
  const std::vector<uint8_t> bin = EncodeComponentStream(doc);
  std::unique_ptr<TComponent> copy(CreateComponent(source.ClassType(), owner));
  if (!copy) return nullptr;
  TReader reader(bin);
  // A property or reference that cannot be read is skipped, so the copy may lack it instead of
  // failing as a whole.
  reader.IgnoreErrors = true;
  reader.DropNames = true;
  // Components carry csDesigning while they are read and through Loaded; it is taken off the copy
  // afterwards.
  reader.Designing = true;
  reader.ReadRootComponent(copy.get());
  copy->SetDesigning(false);
  return copy.release();
}
