// TWriter: turns components into a component stream document through their property tables.
#include "tk/tk_classes_filer.h"

#include "tk/tk_classes_binary.h"
#include "tk/tk_strings.h"

namespace {
// Sub-objects reach sub-objects only a few levels deep; a deeper chain is a cycle.
constexpr size_t kMaxPrefixParts = 32;
}  // namespace

// Builds a stream document from live components: properties are read through the rows of a class's
// property table, values equal to their default are left out, and DefineProperties() can add
// further ones. root_ must be set before the walk, because child lookup, component names and event
// handlers are judged against it. Sub-objects are flattened into dotted names in the list of the
// object that holds them, while child components become nested objects. WriteComponentToStream()
// runs the walk and encodes the result.
TStreamObject TWriter::WriteRoot(TComponent& root) {
  root_ = &root;
  return write_object(root);
}

TStreamObject TWriter::write_object(TComponent& c) {
  TStreamObject obj;
  obj.ClassName = c.ClassName();
  obj.Name = c.Name();
  write_properties(c, "", obj.Properties);
  // root_ stays the same at every level, so children are asked for relative to the whole document,
  // not to their parent.
  c.GetChildren([&](TComponent* child) { obj.Children.push_back(write_object(*child)); }, root_);
  return obj;
}

std::string TWriter::component_name(const TComponent* c) const {
  // The root, and components owned by it or by nobody, go by their plain name; Edit1 owned by a
  // component named Frame1 becomes "Frame1.Edit1".
  if (c == root_ || c->Owner() == root_ || !c->Owner() || c->Owner()->Name().empty())
    return c->Name();
  return c->Owner()->Name() + "." + c->Name();
}

void TWriter::write_properties(TPersistent& obj, const std::string& prefix,
                               std::vector<TStreamProperty>& out) {
  // Each level adds a dot to prefix, so a sub-object that leads back to itself is stopped here
  // instead of recursing without end.
  if (static_cast<size_t>(std::count(prefix.begin(), prefix.end(), '.')) > kMaxPrefixParts)
    throw EWriteError("sub-objects nest too deep at " + prefix);
  const TPropertyTable* table = nullptr;
  // Takes the table of the nearest class that has one, so a class without its own uses an
  // ancestor's.
  for (const TClassInfo* ci = &obj.ClassType(); ci && !table; ci = ci->Parent)
    table = ci->Properties;
  auto push = [&](const TPropInfo& row, TStreamValue v) {
    out.push_back(TStreamProperty{prefix + row.Name, std::move(v), 0});
  };
  if (table) {
    table->ForEach([&](const TPropInfo& row) {
      if (!row.Stored) return;
      switch (row.Kind) {
        case TPropKind::Integer:
        case TPropKind::Boolean:
        case TPropKind::Enum:
        case TPropKind::Set: {
          if (!row.SetOrd) return;
          const int64_t v = row.GetOrd(obj);
          // Without a DefaultOrd the value is written even when it is 0.
          if (row.DefaultOrd && v == *row.DefaultOrd) return;
          if (row.Kind == TPropKind::Integer) {
            push(row, TStreamValue::Integer(v));
          } else if (row.Kind == TPropKind::Boolean) {
            push(row, TStreamValue::Boolean(v != 0));
          } else if (row.Kind == TPropKind::Enum) {
            if (const char* name = row.Enum->NameOf(v)) push(row, TStreamValue::Identifier(name));
          } else {
            // Bit i stands for name i, so 5 gives names 0 and 2. The limit of 64 keeps the shift
            // below the width of v, beyond which it is undefined.
            TStreamValue set = TStreamValue::OfTag(TValueTag::Set);
            for (size_t i = 0; i < row.Enum->Names.size() && i < 64; ++i)
              if (static_cast<uint64_t>(v) >> i & 1) set.Names.push_back(row.Enum->Names[i]);
            push(row, std::move(set));
          }
          return;
        }
        case TPropKind::Float: {
          if (!row.SetFloat) return;
          const double v = row.GetFloat(obj);
          if (v == row.DefaultFloat) return;
          push(row, TStreamValue::Float(v));
          return;
        }
        case TPropKind::String:
        case TPropKind::Color: {
          if (!row.SetText) return;
          const std::string v = row.GetText(obj);
          if (v == row.DefaultText) return;
          push(row, TStreamValue::Str(v));
          return;
        }
        case TPropKind::Object: {
          // A collection becomes one value holding its items; any other sub-object is written into
          // the same list under a longer prefix, so Size within Font becomes "Font.Size".
          TPersistent* sub = row.GetObject(obj);
          if (!sub) return;
          if (auto* coll = dynamic_cast<TCollection*>(sub)) {
            if (coll->Count() == 0) return;
            TStreamValue v = TStreamValue::OfTag(TValueTag::Collection);
            for (int i = 0; i < coll->Count(); ++i) {
              TStreamItem item;
              write_properties(*coll->Items(i), "", item.Properties);
              v.Collection.push_back(std::move(item));
            }
            push(row, std::move(v));
          } else {
            write_properties(*sub, prefix + row.Name + ".", out);
          }
          return;
        }
        case TPropKind::Component: {
          if (!row.SetComponent) return;
          const auto* ref = dynamic_cast<const TComponent*>(row.GetObject(obj));
          if (!ref) return;
          const std::string name = component_name(ref);
          if (!name.empty()) push(row, TStreamValue::Identifier(name));
          return;
        }
        case TPropKind::Event: {
          if (!row.SetEvent) return;
          const TNotifyEvent ev = row.GetEvent(obj);
          // Only handlers of the root can be named in its stream.
          if (!ev.Code || ev.Data != root_ || !root_->ClassType().OwnsMethod(ev.Code)) return;
          push(row, TStreamValue::Identifier(ev.Code->Name));
          return;
        }
        case TPropKind::Strings: {
          const TStringList* list = row.GetStrings(obj);
          if (!list || list->Count() == 0) return;
          TStreamValue v = TStreamValue::OfTag(TValueTag::List);
          for (int i = 0; i < list->Count(); ++i)
            v.Items.push_back(TStreamValue::Str((*list)[i]));
          // A string list held in Lines becomes a List value named "Lines.Strings"; an empty list
          // writes nothing.
          out.push_back(TStreamProperty{prefix + row.Name + ".Strings", std::move(v), 0});
          return;
        }
      }
    });
  }
  // DefineProperty() and DefineBinaryProperty() append through out_ and prefix_. The old values
  // are put back because out may belong to a local collection item, and out_ must not keep
  // pointing at it after this call.
  std::vector<TStreamProperty>* saved_out = out_;
  std::string saved_prefix = prefix_;
  out_ = &out;
  prefix_ = prefix;
  obj.DefineProperties(*this);
  out_ = saved_out;
  prefix_ = std::move(saved_prefix);
}

void TWriter::WriteValue(TStreamValue v) {
  pending_.push_back(std::move(v));
}

void TWriter::DefineProperty(std::string_view name, const TReadProc&, const TWriteProc& write,
                             bool has_data) {
  if (!has_data || !write || !out_) return;
  // write delivers its values to pending_ through WriteValue(). Those of an enclosing property are
  // set aside so that a nested call cannot mix with them; clear() is needed because a moved-from
  // vector has no specified content.
  std::vector<TStreamValue> saved = std::move(pending_);
  pending_.clear();
  write(*this);
  if (pending_.size() != 1)
    throw EWriteError("property " + std::string(name) + " must write exactly one value");
  out_->push_back(TStreamProperty{prefix_ + std::string(name), std::move(pending_[0]), 0});
  pending_ = std::move(saved);
}

void TWriter::DefineBinaryProperty(std::string_view name, const TBinaryReadProc&,
                                   const TBinaryWriteProc& write, bool has_data) {
  if (!has_data || !write || !out_) return;
  TStreamValue v = TStreamValue::OfTag(TValueTag::Binary);
  // write fills the bytes directly, without pending_. has_data alone decides, so an empty result
  // is still stored.
  write(v.Bytes);
  out_->push_back(TStreamProperty{prefix_ + std::string(name), std::move(v), 0});
}

std::vector<uint8_t> WriteComponentToStream(TComponent& root) {
  TWriter writer;
  return EncodeComponentStream(writer.WriteRoot(root));
}
