// Reading components from binary streams and writing them: TReader and TWriter, which go through
// the published property tables, DefineProperties and the root's handler table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tk/tk_classes_component.h"
#include "tk/tk_classes_values.h"

// Reads one component stream. Structural faults of the stream always raise EReadError; faults of
// meaning (an unknown class or property, a value of the wrong kind, an unknown handler or
// component name) raise EReadError with the offset of the record or property, unless
// IgnoreErrors is set, in which case the property or record is skipped and reading goes on.
class TReader : public TFiler {
 public:
  // Decodes the stream at once (raising EReadError when it is malformed), so the data need not
  // outlive the reader.
  explicit TReader(std::span<const uint8_t> data);

  // Reads the root record into `root`, or into a new instance of the record's registered class
  // when root is null (the caller owns it). Children are created with Owner as owner (the root
  // when Owner is null) and given their parent through SetParentComponent. After the whole
  // stream is read and references are resolved, every component read gets Loaded. On an error
  // a root created here is freed; components already made stay with their owner.
  TComponent* ReadRootComponent(TComponent* root);

  TComponent* Owner = nullptr;
  bool IgnoreErrors = false;
  // Component names in the stream are skipped (style copies must not clash with the original).
  bool DropNames = false;
  // Components read get csDesigning, so that nothing starts running while they are copies.
  bool Designing = false;

  // For DefineProperty read procedures: the value of the property being read, and typed
  // accessors that raise EReadError when the value has another kind.
  const TStreamValue& Value() const { return *value_; }
  int64_t ReadInteger() const;
  double ReadFloat() const;
  bool ReadBoolean() const;
  std::string ReadString() const;
  std::string ReadIdent() const;
  const std::vector<TStreamValue>& ReadList() const;

  void DefineProperty(std::string_view name, const TReadProc& read, const TWriteProc& write,
                      bool has_data) override;
  void DefineBinaryProperty(std::string_view name, const TBinaryReadProc& read,
                            const TBinaryWriteProc& write, bool has_data) override;

 private:
  struct Fixup {
    TPersistent* instance;
    const TPropInfo* info;
    std::string name;
    size_t offset;
    // The collection items on the way to `instance`: if one of them is freed before the end
    // (a collection read twice), the fixup goes with it.
    std::vector<TCollectionItem*> items;
  };
  void read_object(const TStreamObject& rec, TComponent* parent);
  void read_properties(TPersistent& instance, const std::vector<TStreamProperty>& props);
  void read_property(TPersistent& instance, const TStreamProperty& prop);
  void apply(TPersistent& instance, const TPropInfo& info, const TStreamValue& v, size_t offset);
  void resolve_fixups();
  TComponent* find_global(std::string_view name) const;
  [[noreturn]] void value_error(const TPropInfo& info, size_t offset) const;

  TStreamObject doc_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> loaded_;
  std::vector<Fixup> fixups_;
  std::vector<TCollectionItem*> item_path_;
  // DefineProperties matching state.
  std::string pending_name_;
  bool pending_done_ = false;
  const TStreamValue* value_ = nullptr;
};

// Writes a component and its children (as its GetChildren lists them) as a document tree or a
// binary stream. Properties are written in table order, parents' rows first, leaving out values
// equal to their defaults and read-only properties, then what DefineProperties declares.
class TWriter : public TFiler {
 public:
  TStreamObject WriteRoot(TComponent& root);

  // For DefineProperty write procedures: each writes the one value of the property.
  void WriteValue(TStreamValue v);
  void WriteInteger(int64_t v) { WriteValue(TStreamValue::Integer(v)); }
  void WriteFloat(double v) { WriteValue(TStreamValue::Float(v)); }
  void WriteBoolean(bool v) { WriteValue(TStreamValue::Boolean(v)); }
  void WriteString(std::string_view v) { WriteValue(TStreamValue::Str(v)); }
  void WriteIdent(std::string_view v) { WriteValue(TStreamValue::Identifier(v)); }

  void DefineProperty(std::string_view name, const TReadProc& read, const TWriteProc& write,
                      bool has_data) override;
  void DefineBinaryProperty(std::string_view name, const TBinaryReadProc& read,
                            const TBinaryWriteProc& write, bool has_data) override;

 private:
  TStreamObject write_object(TComponent& c);
  void write_properties(TPersistent& obj, const std::string& prefix,
                        std::vector<TStreamProperty>& out);
  std::string component_name(const TComponent* c) const;

  std::vector<TStreamProperty>* out_ = nullptr;
  std::string prefix_;
  std::vector<TStreamValue> pending_;
};

// Convenience forms.
std::vector<uint8_t> WriteComponentToStream(TComponent& root);
// Reads a stream into `root` (or a new instance when null, which the caller owns).
TComponent* ReadComponentFromStream(std::span<const uint8_t> data, TComponent* root);
// A copy of `source` made through a stream: a new instance of its class owned by `owner`, read
// with every component name dropped and read errors ignored, in design state while it is read
// (so Loaded starts nothing) and out of it afterwards. Null when the class cannot be created.
TComponent* CloneComponent(TComponent& source, TComponent* owner);
