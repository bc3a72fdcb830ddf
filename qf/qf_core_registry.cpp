// The process-wide filter registry and adapter registry.
#include "qf/qf_core.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Keeps filter classes with their categories, and adapters, in registration order. Lookups scan
// from the front, so the earliest match wins. Names are not stored: they are asked of the class
// through FilterAttr each time. The lists hold borrowed pointers, so a registered object must
// outlive its entry, and no lock guards them against concurrent registration and lookup.
struct FilterEntry {
  std::string category;
  const TqfFilterClass* cls;
};

// Created by the first registration, which may come before qf_core is initialised, and freed
// by the finalisation of qf_core.
std::unique_ptr<std::vector<FilterEntry>> g_filters;
std::unique_ptr<std::vector<const TqfAdapter*>> g_adapters;

// The class fills a whole record just to yield its name, so a search by name builds one record per
// entry it passes.
std::string filter_name(const TqfFilterClass* cls) {
  TqfFilterRec rec;
  cls->FilterAttr(rec);
  return rec.Name;
}

}  // namespace

void RegisterFilter(std::string_view category, const TqfFilterClass* cls) {
  if (!g_filters) g_filters = std::make_unique<std::vector<FilterEntry>>();
  g_filters->push_back(FilterEntry{std::string(category), cls});
}

const TqfFilterClass* FindFilterClass(std::string_view name) {
  if (!g_filters) return nullptr;
  for (const FilterEntry& entry : *g_filters)
    if (SameText(filter_name(entry.cls), name)) return entry.cls;
  return nullptr;
}

// The caller owns the new filter; an unknown name gives null.
std::unique_ptr<TqfFilter> CreateFilterByName(std::string_view name) {
  const TqfFilterClass* cls = FindFilterClass(name);
  return cls ? std::unique_ptr<TqfFilter>(cls->Create()) : nullptr;
}

void GetFilterCategories(TStringList& list) {
  list.Clear();
  if (!g_filters) return;
  for (const FilterEntry& entry : *g_filters)
    if (list.IndexOf(entry.category) < 0) list.Add(entry.category);
}

void GetFiltersByCategory(std::string_view category, TStringList& list) {
  list.Clear();
  if (!g_filters) return;
  for (const FilterEntry& entry : *g_filters)
    if (entry.category == category) list.Add(filter_name(entry.cls));
}

std::vector<TqfFilterCategory> GetFilterCatalogue() {
  std::vector<TqfFilterCategory> out;
  if (!g_filters) return out;
  for (const FilterEntry& entry : *g_filters) {
    auto category = std::find_if(out.begin(), out.end(), [&](const TqfFilterCategory& c) {
      return c.Name == entry.category;
    });
    // Insertion may move the vector's storage, so the iterator is taken afresh from insert.
    // Registrations in categories A, B, A give A with two filters, then B with one.
    if (category == out.end())
      category = out.insert(out.end(), TqfFilterCategory{entry.category, {}});
    category->Filters.push_back(TqfCatalogueFilter{filter_name(entry.cls), entry.cls});
  }
  return out;
}

void RegisterAdapter(const TqfAdapter* adapter) {
  if (!g_adapters) g_adapters = std::make_unique<std::vector<const TqfAdapter*>>();
  g_adapters->push_back(adapter);
}

void UnregisterAdapter(const TqfAdapter* adapter) {
  if (!g_adapters) return;
  auto it = std::find(g_adapters->begin(), g_adapters->end(), adapter);
  // Removes one occurrence only: an adapter registered twice stays findable until it is
  // unregistered twice.
  if (it != g_adapters->end()) g_adapters->erase(it);
}

const TqfAdapter* FindAdapter(const TObject* obj) {
  if (!g_adapters) return nullptr;
  for (const TqfAdapter* adapter : *g_adapters)
    if (adapter->Accepts(obj)) return adapter;
  return nullptr;
}

int GetImageWidth(TObject* obj) {
  const TqfAdapter* adapter = FindAdapter(obj);
  // Without an adapter the size is 0, which makes a shader filter's run stop before drawing when
  // it uses the default CalcSize.
  return adapter ? adapter->GetWidth(obj) : 0;
}

int GetImageHeight(TObject* obj) {
  const TqfAdapter* adapter = FindAdapter(obj);
  return adapter ? adapter->GetHeight(obj) : 0;
}

void qfCoreFinalize() {
  // Resetting leaves null pointers, so later lookups find nothing instead of touching freed lists.
  g_filters.reset();
  g_adapters.reset();
}
