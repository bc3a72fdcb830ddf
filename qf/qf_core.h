// Effect core: filter parameter records and their encodings, the filter base class, the filter
// and adapter registries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/tk_strings.h"
#include "tk/tk_system.h"
#include "tk/tk_variant.h"

// Kind of a filter parameter, stored as one byte in its record.
enum TqfValueType : uint8_t {
  qvFloat = 0,   // a real number
  qvPoint = 1,   // a position in pixels of the input picture, held as a point text
  qvColor = 2,   // 0xAARRGGBB
  qvObject = 3,  // a picture, held as an object text
};

struct TqfValueRec {
  std::string Name;
  std::string Desc;
  uint8_t ValueType = qvFloat;
  TVariant Value;
  TVariant Min;
  TVariant Max;
  TVariant Default;
};

using TqfValueRecArray = std::vector<TqfValueRec>;

struct TqfFilterRec {
  std::string Name;
  std::string Desc;
  TqfValueRecArray Values;
};

struct TqfPoint {
  float X = 0;
  float Y = 0;
  friend bool operator==(const TqfPoint&, const TqfPoint&) = default;
};

// Value and Default both receive `Default`; note the argument order Default, Min, Max.
TqfValueRec MakeValueRec(std::string_view Name, std::string_view Desc, uint8_t ValueType,
                         TVariant Default, TVariant Min, TVariant Max);
TqfFilterRec MakeFilterRec(std::string_view Name, std::string_view Desc,
                           const TqfValueRecArray& Values);

// Point texts: "qfpoint" x ":" y, coordinates as 32-bit reals in the general format with up to
// 15 significant digits. The decimal separator is always ".", whatever the process locale, so
// stored texts read back the same on every machine.
TVariant PointToVariant(float x, float y);
bool IsPointVariant(const TVariant& v);
// (0, 0) when v is no point text; EConvertError when a coordinate is not a valid real.
TqfPoint VariantToPoint(const TVariant& v);

// Object texts: "qfobject" and the object's address as an unsigned decimal; null is 0.
TVariant ObjectToVariant(const TObject* obj);
bool IsObjectVariant(const TVariant& v);
// Null when v is no object text; EConvertError when the number is not a valid integer.
TObject* VariantToObject(const TVariant& v);

class TqfFilter;

// Class descriptor of a filter class: what a class reference offers without an instance. Filters
// described by a row of data share one class and differ only by their descriptor.
class TqfFilterClass {
 public:
  explicit TqfFilterClass(const char* class_name) : class_name_(class_name) {}
  TqfFilterClass(const TqfFilterClass&) = delete;
  TqfFilterClass& operator=(const TqfFilterClass&) = delete;
  virtual ~TqfFilterClass() = default;

  const char* ClassName() const { return class_name_; }
  // Virtual constructor; the caller owns the result.
  virtual TqfFilter* Create() const = 0;
  // The class's self-description, built on every call.
  virtual void FilterAttr(TqfFilterRec& rec) const = 0;

 private:
  const char* class_name_;
};

// Descriptor of a hand-written filter class T with a static `void Attr(TqfFilterRec&)`.
template <class T>
class TqfClassOf final : public TqfFilterClass {
 public:
  using TqfFilterClass::TqfFilterClass;
  TqfFilter* Create() const override { return new T; }
  void FilterAttr(TqfFilterRec& rec) const override { T::Attr(rec); }
};

class TqfFilter : public TObject {
 public:
  ~TqfFilter() override;

  const TqfFilterClass& ClassType() const { return *class_; }

  // Runs the filter, producing Output.
  virtual void Apply() = 0;

  // The name channel: a parameter is found by its name, ignoring ASCII case. An unknown name
  // reads as Null and setting it changes nothing, Modified included.
  TVariant GetValue(std::string_view name);
  void SetValue(std::string_view name, const TVariant& value);
  // The index channel, for callers that set one parameter many times (a slider's drag, a
  // published property): resolve the name once with IndexOf (-1 when there is none, the first
  // match when several), then read and write by index with the same rules as by name. An index
  // outside Values behaves as an unknown name.
  int IndexOf(std::string_view name) const;
  TVariant GetValueAt(int index);
  void SetValueAt(int index, const TVariant& value);
  TObject* GetBitmap(std::string_view name) { return VariantToObject(GetValue(name)); }
  void SetBitmap(std::string_view name, const TObject* obj) {
    SetValue(name, ObjectToVariant(obj));
  }
  TqfPoint GetPoint(std::string_view name) { return VariantToPoint(GetValue(name)); }
  TObject* GetBitmapAt(int index) { return VariantToObject(GetValueAt(index)); }
  void SetBitmapAt(int index, const TObject* obj) { SetValueAt(index, ObjectToVariant(obj)); }

  TqfValueRecArray Values;    // the class's parameters, then "Input" and "Output"
  TObject* Input = nullptr;   // borrowed
  TObject* Target = nullptr;  // borrowed
  TObject* Output = nullptr;  // owned, created by the first run
  bool Applying = false;
  bool Modified = true;
  TqfFilter* InputFilter = nullptr;  // optional upstream filter, borrowed

 protected:
  // Takes the class's parameter list and appends "Input" and "Output".
  explicit TqfFilter(const TqfFilterClass& cls);

 private:
  TqfValueRec* record_at(int index);

  const TqfFilterClass* class_;
};

// An adapter reads and writes one kind of picture object. Adapters are stateless singletons:
// the registry holds pointers to them as class references.
class TqfAdapter {
 public:
  virtual ~TqfAdapter() = default;
  virtual const char* ClassName() const = 0;
  virtual bool Accepts(const TObject* obj) const = 0;
  // A new picture of this kind; the caller owns it.
  virtual TObject* CreateImage(int width, int height) const = 0;
  virtual int GetWidth(TObject* obj) const = 0;
  virtual int GetHeight(TObject* obj) const = 0;
  // Address of row `row` (0 = top) of 32-bit 0xAARRGGBB pixels, readable and writable.
  virtual uint32_t* GetScanline(TObject* obj, int row) const = 0;
  virtual uint32_t* GetBits(TObject* obj) const { return GetScanline(obj, 0); }
  virtual void BeginUpdate(TObject* /*obj*/) const {}
  virtual void EndUpdate(TObject* /*obj*/) const {}
  // Resizes the picture; its content need not survive.
  virtual void SetSize(TObject* obj, int width, int height) const = 0;
};

// Filter registry: (category, class) pairs in registration order.
void RegisterFilter(std::string_view category, const TqfFilterClass* cls);
// The earliest registered class whose filter name equals `name` ignoring ASCII case, or null.
const TqfFilterClass* FindFilterClass(std::string_view name);
std::unique_ptr<TqfFilter> CreateFilterByName(std::string_view name);
// Clears `list`, then adds each category once (the list's own comparison decides), in order.
void GetFilterCategories(TStringList& list);
// Clears `list`, then adds the filter names registered under exactly `category` (case-sensitive).
void GetFiltersByCategory(std::string_view category, TStringList& list);

// One registered filter: its name, as its class describes it, and its class.
struct TqfCatalogueFilter {
  std::string Name;
  const TqfFilterClass* Class = nullptr;
};
// One category of the registry with its filters in registration order.
struct TqfFilterCategory {
  std::string Name;
  std::vector<TqfCatalogueFilter> Filters;
};
// The walk over the whole registry: every registered filter once, under the category it was
// registered with (compared exactly), the categories in the order of their first registration.
std::vector<TqfFilterCategory> GetFilterCatalogue();

// Adapter registry: adapter classes in registration order.
void RegisterAdapter(const TqfAdapter* adapter);
void UnregisterAdapter(const TqfAdapter* adapter);
const TqfAdapter* FindAdapter(const TObject* obj);
int GetImageWidth(TObject* obj);
int GetImageHeight(TObject* obj);

// Unit finalisation of qf_core: frees both registries.
void qfCoreFinalize();
