// TkxLumoraEffect and its wrapper classes, made at start-up from the filter registry: one class
// descriptor and one property table per filter, so that a new filter brings its wrapper along.
#include "kx/lumora/kx_lumora_effects.h"

#include "kx/kx_units_p.h"

#include <array>
#include <cassert>
#include <utility>
#include <vector>

#include "kx/picture/kx_scene_bitmap.h"
#include "kx/scene/kx_scene_object.h"
#include "tk/tk_strings.h"

namespace {

// Room for this many wrapper classes; the catalogue has 57 filters.
constexpr size_t kMaxWrappers = 128;

// One generated wrapper class: its name, published properties and descriptor.
struct WrapperSlot {
  std::string ClassName;
  std::string Category;
  TPropertyTable Properties{&TkxLumoraEffect::Properties, {}};
  TClassInfo Info{};
};

std::array<WrapperSlot, kMaxWrappers>& slots() {
  static std::array<WrapperSlot, kMaxWrappers> s;
  return s;
}
size_t g_slot_count = 0;
int64_t g_filter_runs = 0;

// Virtual constructors must be plain functions: one per slot, each creating a wrapper of its
// slot's class.
template <size_t I>
TPersistent* create_wrapper(TComponent* owner) {
  return new TkxLumoraEffect(owner, slots()[I].Info);
}
template <size_t... I>
constexpr std::array<TPersistent* (*)(TComponent*), sizeof...(I)> make_factories(
    std::index_sequence<I...>) {
  return {&create_wrapper<I>...};
}
constexpr auto kFactories = make_factories(std::make_index_sequence<kMaxWrappers>());

TkxLumoraEffect& wrapper(TPersistent& o) {
  return static_cast<TkxLumoraEffect&>(o);
}

// Parameter names live as long as the process: the property rows point at them.
const char* keep_name(const std::string& name) {
  static std::vector<std::unique_ptr<std::string>> names;
  names.push_back(std::make_unique<std::string>(name));
  return names.back()->c_str();
}

// The published property of one filter parameter: numbers as floats, colours as unsigned
// 32-bit words. Points and pictures are not published.
void add_property(TPropertyTable& table, const TqfValueRec& rec) {
  if (rec.ValueType != qvFloat && rec.ValueType != qvColor) return;
  TPropInfo p;
  p.Name = keep_name(rec.Name);
  const std::string name = rec.Name;
  if (rec.ValueType == qvFloat) {
    p.Kind = TPropKind::Float;
    p.DefaultFloat = static_cast<float>(rec.Default.AsDouble());
    p.GetFloat = [name](TPersistent& o) { return wrapper(o).GetFloatValue(name); };
    p.SetFloat = [name](TPersistent& o, double v) {
      wrapper(o).SetFloatValue(name, static_cast<float>(v));
    };
  } else {
    p.Kind = TPropKind::Integer;
    p.DefaultOrd = rec.Default.AsInt64() & 0xFFFFFFFF;
    p.GetOrd = [name](TPersistent& o) { return int64_t{wrapper(o).GetColorValue(name)}; };
    p.SetOrd = [name](TPersistent& o, int64_t v) {
      wrapper(o).SetColorValue(name, static_cast<uint32_t>(v));
    };
  }
  table.Rows.push_back(std::move(p));
}

void make_wrapper(const std::string& category, const TqfFilterClass& cls) {
  assert(g_slot_count < kMaxWrappers && "more filters than wrapper slots");
  if (g_slot_count >= kMaxWrappers) return;
  TqfFilterRec rec;
  cls.FilterAttr(rec);
  WrapperSlot& slot = slots()[g_slot_count];
  slot.ClassName = "Tkx" + rec.Name + "Effect";
  slot.Category = "QF " + category;
  slot.Properties.Rows.clear();
  for (const TqfValueRec& v : rec.Values)
    add_property(slot.Properties, v);
  slot.Info = TClassInfo{slot.ClassName.c_str(), &TkxLumoraEffect::Class, &slot.Properties, nullptr,
                         kFactories[g_slot_count]};
  ++g_slot_count;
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
}

TkxLumoraEffect::~TkxLumoraEffect() = default;

float TkxLumoraEffect::GetFloatValue(std::string_view name) const {
  return filter_ ? static_cast<float>(filter_->GetValue(name).AsDouble()) : 0.0f;
}

void TkxLumoraEffect::SetFloatValue(std::string_view name, float v) {
  if (!filter_) return;
  filter_->SetValue(name, TVariant(static_cast<double>(v)));
  UpdateParentEffects();
}

uint32_t TkxLumoraEffect::GetColorValue(std::string_view name) const {
  return filter_ ? static_cast<uint32_t>(filter_->GetValue(name).AsInt64() & 0xFFFFFFFF) : 0;
}

void TkxLumoraEffect::SetColorValue(std::string_view name, uint32_t v) {
  if (!filter_) return;
  filter_->SetValue(name, TVariant(static_cast<int>(v)));
  UpdateParentEffects();
}

void TkxLumoraEffect::ProcessEffect(TkxCanvas*, TkxBitmap& bitmap, float) {
  if (!filter_) return;
  filter_->SetValue("Input", ObjectToVariant(&bitmap));
  if (filter_->Modified) ++g_filter_runs;
  auto* out = dynamic_cast<TkxBitmap*>(VariantToObject(filter_->GetValue("Output")));
  if (out && out != &bitmap) bitmap.Assign(out);
}

int64_t TkxLumoraEffect::FilterRuns() {
  return g_filter_runs;
}

int kxLumoraEffectClassCount() {
  return static_cast<int>(g_slot_count);
}

const TClassInfo& kxLumoraEffectClass(int i) {
  return slots().at(static_cast<size_t>(i)).Info;
}

void kxLumoraEffectsInitialize() {
  // The classes are made once; a later start-up registers the same descriptors again.
  if (g_slot_count == 0) {
    TStringList categories;
    GetFilterCategories(categories);
    for (int c = categories.Count() - 1; c >= 0; --c) {
      TStringList filters;
      GetFiltersByCategory(categories[c], filters);
      for (int f = 0; f < filters.Count(); ++f)
        if (const TqfFilterClass* cls = FindFilterClass(filters[f]))
          make_wrapper(categories[c], *cls);
    }
  }
  for (size_t i = 0; i < g_slot_count; ++i)
    RegisterKXObjects(slots()[i].Category, {&slots()[i].Info});
}
