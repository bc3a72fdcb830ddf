// Shader filter base: pass table, Apply, default output size and constant upload; the device
// class registry and the device singleton.
#include "qf/qf_shader.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// One place in the registry: a class, or a probe that has not run yet or gave this class.
struct TEntry {
  const TqfShaderDeviceClass* Class = nullptr;
  const TqfShaderDeviceProbe* Probe = nullptr;
  bool Probed = true;
};

// Guards the registry and the making of the singleton. Device classes are registered from unit
// initialisations, but a probe and the singleton may first be needed on any thread.
std::mutex g_mutex;
std::vector<TEntry> g_entries;
std::unique_ptr<TqfShaderDevice> g_device;
// g_device's pointer, read without the lock once the singleton exists.
std::atomic<TqfShaderDevice*> g_current{nullptr};
// Set by qfShaderInitialize: the singleton is to be made from the preferred class on first use.
bool g_default_pending = false;
thread_local TqfShaderDevice* t_device = nullptr;  // a worker's own device, or null

constexpr int kInitialDeviceSize = 512;

void run_probe(TEntry& entry) {
  if (entry.Probed) return;
  entry.Probed = true;
  entry.Class = entry.Probe->Probe();
}

// The class of that name, probing it first; the caller holds g_mutex.
const TqfShaderDeviceClass* find_class(std::string_view name) {
  for (TEntry& entry : g_entries) {
    if (entry.Probe && SameText(entry.Probe->Name, name)) run_probe(entry);
    if (entry.Class && SameText(entry.Class->Name, name)) return entry.Class;
  }
  return nullptr;
}

// The class the default device is made from: probes that could win run first, the others are
// left alone, since they would lose to a class already known. The first of equal preferences
// wins. The caller holds g_mutex.
const TqfShaderDeviceClass* preferred_class() {
  const TqfShaderDeviceClass* best = nullptr;
  for (TEntry& entry : g_entries) {
    if (entry.Probe && !entry.Probed && entry.Probe->CouldWin()) run_probe(entry);
    if (entry.Class && (!best || entry.Class->Preference > best->Preference)) best = entry.Class;
  }
  return best;
}

void set_device(std::unique_ptr<TqfShaderDevice> device) {
  g_current.store(nullptr, std::memory_order_release);
  g_device = std::move(device);
  g_current.store(g_device.get(), std::memory_order_release);
}

// The slow path of ShaderDevice: makes the singleton when it is still to be made.
TqfShaderDevice* make_default_device() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_default_pending) {
    g_default_pending = false;
    if (const TqfShaderDeviceClass* cls = preferred_class())
      set_device(cls->Create(kInitialDeviceSize, kInitialDeviceSize));
  }
  return g_device.get();
}

}  // namespace

void RegisterShaderDeviceClass(const TqfShaderDeviceClass* cls) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.push_back({cls, nullptr, true});
}

void UnregisterShaderDeviceClass(const TqfShaderDeviceClass* cls) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = std::find_if(g_entries.begin(), g_entries.end(),
                         [cls](const TEntry& e) { return e.Class == cls; });
  if (it == g_entries.end()) return;
  if (it->Probe)
    it->Class = nullptr;  // the probe keeps its place, and it has run
  else
    g_entries.erase(it);
}

void RegisterShaderDeviceProbe(const TqfShaderDeviceProbe* probe) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.push_back({nullptr, probe, false});
}

void UnregisterShaderDeviceProbe(const TqfShaderDeviceProbe* probe) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::erase_if(g_entries, [probe](const TEntry& e) { return e.Probe == probe; });
}

const TqfShaderDeviceClass* FindShaderDeviceClass(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return find_class(name);
}

TqfShaderDevice* ShaderDevice() {
  if (t_device) return t_device;
  if (TqfShaderDevice* device = g_current.load(std::memory_order_acquire)) return device;
  return make_default_device();
}

void SetThreadShaderDevice(TqfShaderDevice* device) {
  t_device = device;
}

bool SelectShaderDevice(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const TqfShaderDeviceClass* cls = find_class(name);
  if (!cls) return false;
  g_default_pending = false;
  set_device(nullptr);  // the old device goes before the new one claims its resources
  set_device(cls->Create(kInitialDeviceSize, kInitialDeviceSize));
  return g_device != nullptr;
}

void AbandonShaderDevice() {
  g_current.store(nullptr, std::memory_order_release);
  static_cast<void>(g_device.release());
  g_default_pending = false;
}

void qfShaderInitialize() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_default_pending = true;
}

void qfShaderFinalize() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_default_pending = false;
  set_device(nullptr);
}

TqfShaderFilter::TqfShaderFilter(const TqfFilterClass& cls) : TqfFilter(cls) {}

TqfShaderFilter::~TqfShaderFilter() {
  // Handles belong to the device that made them; after a device change they are gone with it.
  // A filter that made none must not make the device by asking for it.
  if (!shader_device_) return;
  TqfShaderDevice* device = ShaderDevice();
  if (device != shader_device_) return;
  for (int pass = 1; pass <= PassCount; ++pass)
    if (Shaders[pass] != 0) device->FreeShader(Shaders[pass]);
}

void TqfShaderFilter::CreatePasses(std::span<const TqfProgramPair> passes) {
  assert(passes.size() >= 1 && passes.size() <= kMaxPasses && "a filter has 1 to 10 passes");
  shader_device_ = ShaderDevice();
  int pass = 0;
  for (const TqfProgramPair& program : passes)
    Shaders[++pass] = shader_device_ ? shader_device_->CreateShader(program) : 0;
  PassCount = pass;
}

bool TqfShaderFilter::prepare_run(const TqfAdapter*& adapter, int& width, int& height) {
  Applying = true;
  if (InputFilter) {
    // The upstream filter runs only when it changed; otherwise its kept Output is still its
    // current result. Either way this filter reads that picture like any other input, so the
    // chain never depends on what the device's render texture happens to hold.
    if (auto* upstream = dynamic_cast<TqfShaderFilter*>(InputFilter)) upstream->KeepOnDevice = true;
    InputFilter->Apply();
    Input = InputFilter->Output;
  }
  if (!Input) return false;

  adapter = FindAdapter(Input);
  width = 0;
  height = 0;
  CalcSize(width, height);
  if (width <= 0 || height <= 0 || !adapter) return false;
  // A size computed from free points (a perspective corner far outside, a crop beyond the
  // picture) could ask for tens of gigabytes, or for a side no picture file or reader takes;
  // such a run produces nothing.
  return width <= kMaxOutputSide && height <= kMaxOutputSide &&
         static_cast<int64_t>(width) * height <= kMaxOutputPixels;
}

void TqfShaderFilter::finish_run() {
  if (InputFilter) {
    if (auto* upstream = dynamic_cast<TqfShaderFilter*>(InputFilter))
      upstream->KeepOnDevice = false;
    Input = nullptr;
  }
  Applying = false;
  Modified = false;
}

void TqfShaderFilter::Apply() {
  if (!Modified) return;
  // Runs however the steps below end, early return and error included.
  struct Cleanup {
    TqfShaderFilter* self;
    ~Cleanup() { self->finish_run(); }
  } cleanup{this};

  const TqfAdapter* adapter = nullptr;
  int width = 0;
  int height = 0;
  if (!prepare_run(adapter, width, height)) return;

  // The output is a picture of the input's kind. When the input's kind changed since the last
  // run, the old output cannot be resized by this adapter: replace it.
  if (Output && !adapter->Accepts(Output)) {
    delete Output;
    Output = nullptr;
  }
  if (Output)
    adapter->SetSize(Output, width, height);
  else
    Output = adapter->CreateImage(width, height);

  if (TqfShaderDevice* device = ShaderDevice())
    device->Process(this, Input, adapter, Target, Output);
}

std::unique_ptr<TqfBandRun> TqfShaderFilter::ApplyInBands() {
  TqfShaderDevice* device = ShaderDevice();
  const TqfAdapter* adapter = nullptr;
  int width = 0;
  int height = 0;
  bool started = false;
  try {
    started = device && prepare_run(adapter, width, height) &&
              device->BeginBands(this, Input, adapter, Target, width, height);
  } catch (...) {
    finish_run();
    throw;
  }
  if (!started) {
    // Nothing ran, so the filter still needs its run: Apply may follow.
    const bool modified = Modified;
    finish_run();
    Modified = modified;
    return nullptr;
  }
  return std::unique_ptr<TqfBandRun>(new TqfBandRun(this, device, width, height));
}

TqfBandRun::~TqfBandRun() {
  device_->EndBands();
  filter_->finish_run();
}

void TqfBandRun::Draw(int first_row, int rows, uint32_t* out) {
  if (first_row < 0 || rows <= 0 || first_row + rows > height_ || !out) return;
  device_->DrawBand(filter_, first_row, rows, out);
}

void TqfShaderFilter::CalcSize(int& width, int& height) {
  width = GetImageWidth(Input);
  height = GetImageHeight(Input);
}

void TqfShaderFilter::PreparePass(TqfShaderDevice& device) {
  device.SetShader(Shaders[Pass]);
  const float input_width = static_cast<float>(GetImageWidth(Input));
  const float input_height = static_cast<float>(GetImageHeight(Input));
  for (size_t i = 0; i < Values.size(); ++i) {
    const TqfValueRec& rec = Values[i];
    const int reg = static_cast<int>(i);
    switch (rec.ValueType) {
      case qvFloat:
        device.SetShaderConstant(reg, static_cast<float>(rec.Value.AsDouble()), 0, 0, 0);
        break;
      case qvPoint: {
        // Points travel in pixels of the input; the program wants texture coordinates.
        const TqfPoint p = VariantToPoint(rec.Value);
        device.SetShaderConstant(reg, input_width > 0 ? p.X / input_width : 0,
                                 input_height > 0 ? p.Y / input_height : 0, 0, 0);
        break;
      }
      case qvColor: {
        const auto c = static_cast<uint32_t>(rec.Value.AsInt64());
        device.SetShaderConstant(reg, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                                 static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                                 static_cast<float>(c & 0xFF) / 255.0f,
                                 static_cast<float>(c >> 24) / 255.0f);
        break;
      }
      case qvObject:
        break;  // pictures occupy a position but no register
      default:
        break;
    }
  }
}
