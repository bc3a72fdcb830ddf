// Shader pipeline: the shader filter base, the abstract shader device, device classes and the
// device singleton.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "qf/qf_core.h"

// A shader handle; 0 means no shader.
using TqfShaderHandle = uint32_t;

// One pass's pixel program: its ARB fragment program text, which every device runs.
struct TqfProgramPair {
  const char* ARBCode = nullptr;
};

class TqfShaderFilter;
class TqfBandRun;

// The device contract: render target sized to the output, samplers 0 (input or the previous
// pass), 1 (target) and 2 (resource texture) bilinear with repeat addressing, every pass cleared
// to transparent black, read-back row by row through the output's adapter.
class TqfShaderDevice {
 public:
  TqfShaderDevice(int width, int height) : Width(width), Height(height) {}
  TqfShaderDevice(const TqfShaderDevice&) = delete;
  TqfShaderDevice& operator=(const TqfShaderDevice&) = delete;
  virtual ~TqfShaderDevice() = default;

  // Changes the render-target size; the content of the render target is lost.
  virtual void SetSize(int width, int height) {
    Width = width;
    Height = height;
  }
  // Runs every pass of `filter` with `input` on sampler 0 and `target` (may be null) on
  // sampler 1, and leaves the result in `output`. `adapter` is the input's adapter; the output
  // has already been created or resized to the output size.
  virtual void Process(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter,
                       TObject* target, TObject* output) = 0;
  // Banded runs, for callers that hand the result on as it is made (an encoder) and so never
  // need the whole output at once. BeginBands runs every pass but the last, as Process would for
  // an output of width x height; DrawBand then runs the last pass for `rows` rows from
  // `first_row` into `out` (rows x width pixels), as often and in whatever order the caller
  // likes; EndBands lets go of the kept passes. A device that cannot run in bands returns false
  // from BeginBands, and the caller uses Process.
  virtual bool BeginBands(TqfShaderFilter* /*filter*/, TObject* /*input*/,
                          const TqfAdapter* /*adapter*/, TObject* /*target*/, int /*width*/,
                          int /*height*/) {
    return false;
  }
  virtual void DrawBand(TqfShaderFilter* /*filter*/, int /*first_row*/, int /*rows*/,
                        uint32_t* /*out*/) {}
  virtual void EndBands() {}
  // A shader from a program pair; 0 when the device cannot run it (LastError tells why).
  virtual TqfShaderHandle CreateShader(const TqfProgramPair& program) = 0;
  virtual void FreeShader(TqfShaderHandle handle) = 0;
  // Makes the shader current for the next draw; 0 selects no shader.
  virtual void SetShader(TqfShaderHandle handle) = 0;
  // Sets constant register `index` (local parameter `index` of the ARB text).
  virtual void SetShaderConstant(int index, float x, float y, float z, float w) = 0;

  // Diagnostic of the last CreateShader that gave 0, "LINE:COL: message"; empty otherwise.
  virtual std::string LastError() const { return {}; }
  // Short name of the device kind ("cpu", "gl").
  virtual const char* DeviceName() const = 0;

  // Where the time of the last Process went, for the benchmark; false when the device cannot
  // tell.
  struct Timings {
    double UploadMs = 0;
    double PassesMs = 0;
    double ReadBackMs = 0;
  };
  virtual bool LastTimings(Timings& /*out*/) const { return false; }

  int Width;
  int Height;
};

// A device class: registered by a device unit's initialisation when the device is usable.
struct TqfShaderDeviceClass {
  const char* Name;  // "cpu", "gl"
  // Preference when qf_shader picks the default device: the highest wins (hardware GL above the
  // CPU device above GL on a software renderer).
  int Preference;
  std::unique_ptr<TqfShaderDevice> (*Create)(int width, int height);
};

// A device class whose unit can only tell whether it is usable by paying for it (loading a
// driver), which most runs never need. The unit registers the probe at start-up, in its place in
// the order of the classes; the probe runs once, under the registry's lock, the first time the
// class is looked up by name, or when the default device is chosen and CouldWin says the class
// might be preferred. Its class (null: not usable) then takes the probe's place.
struct TqfShaderDeviceProbe {
  const char* Name;
  // Cheap: whether the class might be usable here and preferred to the CPU device.
  bool (*CouldWin)();
  // Pays for finding out: the class when it is usable, otherwise null.
  const TqfShaderDeviceClass* (*Probe)();
};

// The registry keeps the order of registration. Register and unregister from unit
// initialisations and finalisations (or tests); looking up is safe from any thread.
void RegisterShaderDeviceClass(const TqfShaderDeviceClass* cls);
void UnregisterShaderDeviceClass(const TqfShaderDeviceClass* cls);
void RegisterShaderDeviceProbe(const TqfShaderDeviceProbe* probe);
// Removes the probe and the class it gave.
void UnregisterShaderDeviceProbe(const TqfShaderDeviceProbe* probe);
// The usable class of that name (any case), running its probe first if it has not run; null
// when there is none.
const TqfShaderDeviceClass* FindShaderDeviceClass(std::string_view name);

// The calling thread's device: the one SetThreadShaderDevice gave this thread, otherwise the
// process's singleton, made from the preferred class on the first call after qfShaderInitialize;
// null when no usable device class was registered.
TqfShaderDevice* ShaderDevice();
// Gives the calling thread a device of its own (null: back to the singleton), so that workers
// can run filters side by side, each on its own device (a device runs one filter at a time).
// Filters made while it is set belong to that device: destroy them on this thread before the
// device is changed back or freed. The caller owns the device.
void SetThreadShaderDevice(TqfShaderDevice* device);
// Replaces the singleton with a new device of the named class (512 x 512); false when no such
// class is registered, and then the singleton stays as it was. Every filter must be destroyed
// first: filters hold handles of the old device.
bool SelectShaderDevice(std::string_view name);

// Lets go of the singleton without destroying it, for a child process forked after the device
// was made: the child's copy has none of the device's threads (nor a GL context of its own), and
// destroying it there would wait for those threads forever. Afterwards there is no device until
// SelectShaderDevice. Takes no lock: the child has one thread.
void AbandonShaderDevice();

// Unit initialisation of qf_shader: the singleton is to be made from the preferred class when it
// is first asked for, so that runs that draw nothing never pay for a device.
void qfShaderInitialize();
// Unit finalisation: frees the singleton.
void qfShaderFinalize();

class TqfShaderFilter : public TqfFilter {
 public:
  static constexpr int kMaxPasses = 10;
  // The widest and highest an output may be, as for every picture the codecs read and write,
  // and so the most pixels it may have (16384 x 16384, 1 GiB).
  static constexpr int kMaxOutputSide = 16384;
  static constexpr int64_t kMaxOutputPixels = int64_t{kMaxOutputSide} * kMaxOutputSide;

  ~TqfShaderFilter() override;

  void Apply() override;
  // Starts a run whose result is handed over in bands of rows (TqfBandRun) instead of being
  // written into Output, so that a caller that encodes as it goes never holds the whole result:
  // Output is left alone. Null when there is nothing to run (no input, an empty or oversized
  // output) or when the device cannot run in bands; Apply then does the work.
  std::unique_ptr<TqfBandRun> ApplyInBands();
  // Output size; default: the input's size.
  virtual void CalcSize(int& width, int& height);
  // Called by `device`, the device that runs the pass, before each pass with Pass set: binds the
  // pass's shader and uploads the parameters (register i receives the parameter at position i).
  virtual void PreparePass(TqfShaderDevice& device);

  std::string TextureName;    // picture resource bound to sampler 2; empty for none
  bool KeepOnDevice = false;  // set while a downstream filter runs this one as its input
  bool PaddedInput = false;   // upload the input with a transparent one-texel border
  TqfShaderHandle Shaders[kMaxPasses + 1] = {};  // indexed 1 to PassCount
  int Pass = 0;
  int PassCount = 1;

 protected:
  explicit TqfShaderFilter(const TqfFilterClass& cls);
  // Creates one shader per pass from its program pair and sets PassCount.
  void CreatePasses(std::initializer_list<TqfProgramPair> passes) {
    CreatePasses(std::span<const TqfProgramPair>(passes.begin(), passes.size()));
  }
  void CreatePasses(std::span<const TqfProgramPair> passes);

 private:
  friend class TqfBandRun;
  // What a run needs before the device starts: the upstream filter applied, the input's
  // adapter and the output size checked against the limits. False when there is nothing to run.
  bool prepare_run(const TqfAdapter*& adapter, int& width, int& height);
  // Undoes what prepare_run set up for the run's duration.
  void finish_run();

  TqfShaderDevice* shader_device_ = nullptr;  // the device that made Shaders
};

// A banded run of a shader filter on the current device (see TqfShaderFilter::ApplyInBands).
// The filter, its input and its target must outlive it and stay unchanged meanwhile.
class TqfBandRun {
 public:
  TqfBandRun(const TqfBandRun&) = delete;
  TqfBandRun& operator=(const TqfBandRun&) = delete;
  ~TqfBandRun();
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Runs the last pass for `rows` rows from `first_row` into `out`, `rows` x Width pixels.
  void Draw(int first_row, int rows, uint32_t* out);

 private:
  friend class TqfShaderFilter;
  TqfBandRun(TqfShaderFilter* filter, TqfShaderDevice* device, int width, int height)
      : filter_(filter), device_(device), width_(width), height_(height) {}
  TqfShaderFilter* filter_;
  TqfShaderDevice* device_;
  int width_;
  int height_;
};
