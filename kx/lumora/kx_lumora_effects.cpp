// TkxLumoraEffect and its wrapper classes, made at start-up from the filter registry: one class
// descriptor and one property table per filter, so that a new filter brings its wrapper along.
#include "kx/lumora/kx_lumora_effects.h"

#include "kx/kx_units_p.h"

#include <memory>
#include <utility>
#include <vector>

#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_object.h"
#include "tk/tk_strings.h"

namespace {

// One generated wrapper class: its name, published properties and descriptor. Each is made once
// and kept for the process: the class registry and every wrapper hold its descriptor's address.
struct WrapperSlot {
  std::string ClassName;
  std::string Category;
  TPropertyTable Properties{&TkxLumoraEffect::Properties, {}};
  TClassInfo Info{};
};

std::vector<std::unique_ptr<WrapperSlot>>& slots() {
  static std::vector<std::unique_ptr<WrapperSlot>> s;
  return s;
}
int64_t g_filter_runs = 0;

// The virtual constructor of every wrapper class: the descriptor it is called through says which.
TPersistent* create_wrapper(const TClassInfo& cls, TComponent* owner) {
  return new TkxLumoraEffect(owner, cls);
}

TkxLumoraEffect& wrapper(TPersistent& o) {
  return static_cast<TkxLumoraEffect&>(o);
}

// Parameter names live as long as the process: the property rows point at them.
const char* keep_name(const std::string& name) {
  static std::vector<std::unique_ptr<std::string>> names;
  names.push_back(std::make_unique<std::string>(name));
  return names.back()->c_str();
}

// The published property of the filter parameter `rec` at `index` of the filter's Values:
// numbers as floats, colours as unsigned 32-bit words. Points and pictures are not published.
void add_property(TPropertyTable& table, const TqfValueRec& rec, int index) {
  if (rec.ValueType != qvFloat && rec.ValueType != qvColor) return;
  TPropInfo p;
  p.Name = keep_name(rec.Name);
  if (rec.ValueType == qvFloat) {
    p.Kind = TPropKind::Float;
    p.DefaultFloat = static_cast<float>(rec.Default.AsDouble());
    p.GetFloat = [index](TPersistent& o) { return wrapper(o).GetFloatValueAt(index); };
    p.SetFloat = [index](TPersistent& o, double v) {
      wrapper(o).SetFloatValueAt(index, static_cast<float>(v));
    };
  } else {
    p.Kind = TPropKind::Integer;
    p.DefaultOrd = rec.Default.AsInt64() & 0xFFFFFFFF;
    p.GetOrd = [index](TPersistent& o) { return int64_t{wrapper(o).GetColorValueAt(index)}; };
    p.SetOrd = [index](TPersistent& o, int64_t v) {
      wrapper(o).SetColorValueAt(index, static_cast<uint32_t>(v));
    };
  }
  table.Rows.push_back(std::move(p));
}

void make_wrapper(const std::string& category, const TqfFilterClass& cls) {
  TqfFilterRec rec;
  cls.FilterAttr(rec);
  auto slot = std::make_unique<WrapperSlot>();
  slot->ClassName = "Tkx" + rec.Name + "Effect";
  slot->Category = "QF " + category;
  // A filter's Values begin with its class's parameters in the order of the description, so a
  // parameter's place here is its index in every filter of the class.
  for (size_t i = 0; i < rec.Values.size(); ++i)
    add_property(slot->Properties, rec.Values[i], static_cast<int>(i));
  slot->Info = TClassInfo{slot->ClassName.c_str(), &TkxLumoraEffect::Class, &slot->Properties,
                          nullptr, create_wrapper};
  slots().push_back(std::move(slot));
}

}  // namespace

// ---- TkxLumoraEffect ----

const TkxPropertyTable TkxLumoraEffect::Properties{&TkxEffect::Properties, {}};
// Not creatable by name: only its generated subclasses are.
const TClassInfo TkxLumoraEffect::Class{"TkxLumoraEffect", &TkxEffect::Class, &Properties, nullptr,
                                        nullptr};

TkxLumoraEffect::TkxLumoraEffect(TComponent* owner, const TClassInfo& cls)
    : TkxEffect(owner), class_(&cls) {
  DisablePaint = true;
  std::string_view name = cls.ClassName;
  // "Tkx" + filter name + "Effect".
  if (name.size() > 9) name = name.substr(3, name.size() - 9);
  filter_ = CreateFilterByName(name);
  if (!filter_) return;
  input_index_ = filter_->IndexOf("Input");
  output_index_ = filter_->IndexOf("Output");
}

TkxLumoraEffect::~TkxLumoraEffect() = default;

float TkxLumoraEffect::GetFloatValue(std::string_view name) const {
  return filter_ ? GetFloatValueAt(filter_->IndexOf(name)) : 0.0f;
}

void TkxLumoraEffect::SetFloatValue(std::string_view name, float v) {
  if (filter_) SetFloatValueAt(filter_->IndexOf(name), v);
}

float TkxLumoraEffect::GetFloatValueAt(int index) const {
  return filter_ ? static_cast<float>(filter_->GetValueAt(index).AsDouble()) : 0.0f;
}

void TkxLumoraEffect::SetFloatValueAt(int index, float v) {
  if (!filter_) return;
  filter_->SetValueAt(index, TVariant(static_cast<double>(v)));
  UpdateParentEffects();
}

uint32_t TkxLumoraEffect::GetColorValue(std::string_view name) const {
  return filter_ ? GetColorValueAt(filter_->IndexOf(name)) : 0;
}

void TkxLumoraEffect::SetColorValue(std::string_view name, uint32_t v) {
  if (filter_) SetColorValueAt(filter_->IndexOf(name), v);
}

uint32_t TkxLumoraEffect::GetColorValueAt(int index) const {
  return filter_ ? static_cast<uint32_t>(filter_->GetValueAt(index).AsInt64() & 0xFFFFFFFF) : 0;
}

void TkxLumoraEffect::SetColorValueAt(int index, uint32_t v) {
  if (!filter_) return;
  filter_->SetValueAt(index, TVariant(static_cast<int>(v)));
  UpdateParentEffects();
}

void TkxLumoraEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  if (!filter_) return;
  filter_->SetBitmapAt(input_index_, &bitmap);
  if (filter_->Modified) ++g_filter_runs;
  auto* out = dynamic_cast<TkxBitmap*>(filter_->GetBitmapAt(output_index_));
  if (out && out != &bitmap) bitmap.Assign(out);
}

int64_t TkxLumoraEffect::FilterRuns() {
  return g_filter_runs;
}

int kxLumoraEffectClassCount() {
  return static_cast<int>(slots().size());
}

const TClassInfo& kxLumoraEffectClass(int i) {
  return slots().at(static_cast<size_t>(i))->Info;
}

void kxLumoraEffectsInitialize() {
  // The classes are made once; a later start-up registers the same descriptors again.
  if (slots().empty()) {
    // The last category first, each one's filters in their order.
    const std::vector<TqfFilterCategory> catalogue = GetFilterCatalogue();
    for (auto category = catalogue.rbegin(); category != catalogue.rend(); ++category)
      for (const TqfCatalogueFilter& filter : category->Filters)
        make_wrapper(category->Name, *filter.Class);
  }
  for (const std::unique_ptr<WrapperSlot>& slot : slots())
    RegisterKXObjects(slot->Category, {&slot->Info});
}
