// The CPU shader device: textures and render targets in memory, passes drawn by the ARB engine
// with rows spread over a persistent thread pool, the result written through the output's
// adapter.
#include "qf/qf_shader_cpu.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "tk/tk_resources.h"
#include "tk/tk_system.h"

namespace {

// Pictures of at least this many pixels are copied into textures by every thread.
constexpr int64_t kThreadedCopyPixels = 65536;

// What the fixed-function stage draws when a pass has no shader: the sampler 0 colour.
constexpr const char* kFixedStageProgram =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n";

using TClock = std::chrono::steady_clock;

double ms_between(TClock::time_point a, TClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Row pointers of a picture when its rows follow each other without gaps, else null.
uint32_t* contiguous_bits(TObject* picture, const TqfAdapter* adapter, int width, int height) {
  uint32_t* first = adapter->GetScanline(picture, 0);
  if (!first) return nullptr;
  for (int y = 1; y < height; ++y)
    if (adapter->GetScanline(picture, y) !=
        first + static_cast<size_t>(y) * static_cast<size_t>(width))
      return nullptr;
  return first;
}

TArbProgramPtr compile_fixed_stage() {
  std::string error;
  return ArbCompile(kFixedStageProgram, error);
}

}  // namespace

TqfShaderDeviceCPU::TqfShaderDeviceCPU(int width, int height)
    : TqfShaderDevice(width, height), locals_(4 * kArbMaxParameters, 0.0f) {
  SetSize(width, height);
  SetThreadCount(0);
}

TqfShaderDeviceCPU::~TqfShaderDeviceCPU() = default;

void TqfShaderDeviceCPU::SetThreadCount(int threads) {
  pool_.SetThreadCount(threads);
  scratch_.clear();
  for (int i = 0; i < pool_.ThreadCount(); ++i)
    scratch_.push_back(ArbNewScratch());
}

void TqfShaderDeviceCPU::SetSize(int width, int height) {
  TqfShaderDevice::SetSize(std::min(width, kMaxTextureSize), std::min(height, kMaxTextureSize));
}

bool TqfShaderDeviceCPU::LastTimings(Timings& out) const {
  out = timings_;
  return true;
}

const TArbProgram* TqfShaderDeviceCPU::Program(TqfShaderHandle handle) const {
  if (handle == 0 || handle > shaders_.size()) return nullptr;
  return shaders_[handle - 1].get();
}

TqfShaderHandle TqfShaderDeviceCPU::CreateShader(const TqfProgramPair& program) {
  if (!program.ARBCode) {
    last_error_ = "1:1: the pass has no ARB fragment program text";
    return 0;
  }
  std::string error;
  TArbProgramPtr decoded = ArbCompile(program.ARBCode, error);
  if (!decoded) {
    last_error_ = error;
    return 0;
  }
  last_error_.clear();
  // Reuse a freed slot so that creating and freeing filters all day keeps the table small.
  auto slot = std::find(shaders_.begin(), shaders_.end(), nullptr);
  if (slot == shaders_.end()) slot = shaders_.insert(shaders_.end(), nullptr);
  *slot = std::move(decoded);
  return static_cast<TqfShaderHandle>(slot - shaders_.begin() + 1);
}

void TqfShaderDeviceCPU::FreeShader(TqfShaderHandle handle) {
  if (handle == 0 || handle > shaders_.size()) return;
  if (current_ == shaders_[handle - 1].get()) current_ = nullptr;
  tables_.erase(shaders_[handle - 1].get());
  shaders_[handle - 1].reset();
}

void TqfShaderDeviceCPU::SetShader(TqfShaderHandle handle) {
  current_ = Program(handle);
}

void TqfShaderDeviceCPU::SetShaderConstant(int index, float x, float y, float z, float w) {
  if (index < 0 || index >= kArbMaxParameters) return;
  float* c = &locals_[static_cast<size_t>(index) * 4];
  c[0] = x;
  c[1] = y;
  c[2] = z;
  c[3] = w;
}

bool TqfShaderDeviceCPU::upload(TObject* picture, const TqfAdapter* adapter, bool padded,
                                TTexture& texture, TArbTexture& view) {
  view = {};
  const int w = adapter->GetWidth(picture);
  const int h = adapter->GetHeight(picture);
  // A picture no texture can hold samples as transparent black, as an uncreated texture would.
  if (w <= 0 || h <= 0 || w > kMaxTextureSize || h > kMaxTextureSize) return false;
  const int border = padded ? 1 : 0;
  texture.Width = w + 2 * border;
  texture.Height = h + 2 * border;
  texture.Texels.resize(static_cast<size_t>(texture.Width) * static_cast<size_t>(texture.Height));
  uint32_t* texels = texture.Texels.data();
  const auto tw = static_cast<size_t>(texture.Width);
  if (padded) {
    // The ring of border texels is transparent black.
    std::fill_n(texels, tw, 0u);
    std::fill_n(texels + (static_cast<size_t>(texture.Height) - 1) * tw, tw, 0u);
  }
  // Adapters are asked for rows on this thread only.
  upload_rows_.resize(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    upload_rows_[static_cast<size_t>(y)] = adapter->GetScanline(picture, y);
  auto copy_rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = texels + static_cast<size_t>(y + border) * tw;
      if (padded) row[0] = row[tw - 1] = 0;
      std::memcpy(row + border, upload_rows_[static_cast<size_t>(y)], static_cast<size_t>(w) * 4);
    }
  };
  // A large picture is copied by every thread, a band each: one thread cannot use all of the
  // memory's speed.
  const int threads = pool_.ThreadCount();
  if (threads > 1 && static_cast<int64_t>(w) * h >= kThreadedCopyPixels) {
    const int rows_per_task = (h + threads - 1) / threads;
    auto band = [&](int task, int) {
      copy_rows(task * rows_per_task, std::min(h, (task + 1) * rows_per_task));
    };
    pool_.Run(threads, band);
  } else {
    copy_rows(0, h);
  }
  view = texture.View();
  return true;
}

void TqfShaderDeviceCPU::bind_resource(const std::string& name) {
  if (name == resource_name_) return;
  TPictureResource picture = LoadPictureResource(name);
  resource_name_.clear();
  resource_.Texels = std::move(picture.Pixels);
  resource_.Width = picture.Width;
  resource_.Height = picture.Height;
  if (resource_.Width > kMaxTextureSize || resource_.Height > kMaxTextureSize) resource_ = {};
  resource_name_ = name;
}

void TqfShaderDeviceCPU::draw(const TArbProgram* program, const TArbDraw& base) {
  draw(program, base, 0, base.Height);
}

void TqfShaderDeviceCPU::draw(const TArbProgram* program, const TArbDraw& base, int first_row,
                              int end_row) {
  if (!program) {
    // Compiled on the first pass without a shader, not on the first draw of the process.
    static const TArbProgramPtr fixed_stage = compile_fixed_stage();
    program = fixed_stage.get();
  }
  ArbResolveUniforms(*program, locals_.data(), uniforms_);
  TArbDraw d = base;
  d.Program = program;
  d.Uniforms = uniforms_.data();
  d.Serial = ++draws_;
  if (reference_) {
    ArbRunRowsReference(d, first_row, end_row);
    return;
  }
  TArbTablesPtr& tables = tables_[program];
  if (!tables) tables = ArbNewTables();
  ArbUseTables(d, *tables, *scratch_[0], table_pixels_);
  const int rows = end_row - first_row;
  // Looking a pixel up costs about what storing one does, counted as four steps.
  const int64_t cost = d.Tables ? 4 : ArbPixelCost(*program);
  // A small draw runs on the calling thread alone: waking a worker costs some ten microseconds,
  // more on a busy machine, which is more than the half of a small draw it would take over. The
  // default bound is about 50 microseconds of work on one core of our machines.
  if (static_cast<int64_t>(rows) * base.Width * cost < one_thread_work_) {
    ArbRunRows(d, first_row, end_row, *scratch_[0]);
    return;
  }
  // Several tasks per thread, so that a slow row range does not leave the others waiting; not
  // many more, since a range reads texture rows around its own that its neighbours read too.
  const int threads = pool_.ThreadCount();
  const int rows_per_task = std::max(1, rows / (threads * 4));
  const int tasks = (rows + rows_per_task - 1) / rows_per_task;
  auto run = [&](int task, int thread) {
    const int y0 = first_row + task * rows_per_task;
    ArbRunRows(d, y0, std::min(end_row, y0 + rows_per_task),
               *scratch_[static_cast<size_t>(thread)]);
  };
  pool_.Run(tasks, run);
}

void TqfShaderDeviceCPU::bind_samplers(TqfShaderFilter* filter, TObject* input,
                                       const TqfAdapter* adapter, TObject* target,
                                       const uint32_t* output, int width, int height,
                                       TArbDraw& base) {
  // Sampler 0: the input, read in place when its rows are one block and it is not the output.
  const int in_w = adapter->GetWidth(input);
  const int in_h = adapter->GetHeight(input);
  uint32_t* in_place = nullptr;
  if (!filter->PaddedInput && in_w > 0 && in_h > 0 && in_w <= kMaxTextureSize &&
      in_h <= kMaxTextureSize)
    in_place = contiguous_bits(input, adapter, in_w, in_h);
  if (in_place && in_place == output) in_place = nullptr;
  if (in_place)
    input_view_ = {in_place, in_w, in_h};
  else
    upload(input, adapter, filter->PaddedInput, input_, input_view_);
  // Sampler 1: the target, or transparent black (no texture) for a run without one, so that a
  // filter never reads what an earlier filter's target left behind.
  const TqfAdapter* target_adapter = target ? FindAdapter(target) : nullptr;
  if (target_adapter)
    upload(target, target_adapter, false, target_, target_view_);
  else
    target_view_ = {};
  // Sampler 2: the named resource, loaded once per name.
  if (!filter->TextureName.empty()) bind_resource(filter->TextureName);

  base = TArbDraw{};
  base.Width = width;
  base.Height = height;
  base.Textures[1] = target_view_;
  base.Textures[2] = resource_.View();
  if (filter->PaddedInput) {
    // The padded quad reaches one pixel past every edge with the same texture coordinates.
    base.TexcoordBias = 1.5f;
    base.TexcoordScaleX = 1.0f / static_cast<float>(width + 2);
    base.TexcoordScaleY = 1.0f / static_cast<float>(height + 2);
  } else {
    base.TexcoordBias = 0.5f;
    base.TexcoordScaleX = 1.0f / static_cast<float>(width);
    base.TexcoordScaleY = 1.0f / static_cast<float>(height);
  }
}

const uint32_t* TqfShaderDeviceCPU::run_passes(TqfShaderFilter* filter, const TArbDraw& base,
                                               int passes, uint32_t* last_output) {
  const size_t pixels = static_cast<size_t>(base.Width) * static_cast<size_t>(base.Height);
  uint32_t* result = nullptr;
  for (int pass = 1; pass <= passes; ++pass) {
    TArbDraw d = base;
    d.Textures[0] = pass == 1 ? input_view_ : TArbTexture{result, base.Width, base.Height};
    if (pass == passes && last_output) {
      d.Output = last_output;
    } else {
      std::vector<uint32_t>& buffer = passes_[pass & 1];
      buffer.resize(pixels);
      d.Output = buffer.data();
    }
    filter->Pass = pass;
    filter->PreparePass(*this);
    draw(current_, d);
    result = d.Output;
  }
  return result;
}

void TqfShaderDeviceCPU::Process(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter,
                                 TObject* target, TObject* output) {
  timings_ = {};
  if (!filter || !input || !adapter || !output) return;
  const TqfAdapter* out_adapter = FindAdapter(output);
  if (!out_adapter) out_adapter = adapter;
  const int width = out_adapter->GetWidth(output);
  const int height = out_adapter->GetHeight(output);
  if (width != Width || height != Height) SetSize(width, height);
  // An output larger than the render target cannot be read back: it keeps its content.
  if (width <= 0 || height <= 0 || width != Width || height != Height) return;

  const TClock::time_point t0 = TClock::now();
  // The last pass writes straight into the output when its rows are one block.
  uint32_t* out_bits = contiguous_bits(output, out_adapter, width, height);
  TArbDraw base;
  bind_samplers(filter, input, adapter, target, out_bits, width, height, base);
  const TClock::time_point t1 = TClock::now();

  const int passes = std::clamp(filter->PassCount, 1, TqfShaderFilter::kMaxPasses);
  if (out_bits) out_adapter->BeginUpdate(output);
  const uint32_t* result = run_passes(filter, base, passes, out_bits);
  const TClock::time_point t2 = TClock::now();
  if (out_bits) {
    out_adapter->EndUpdate(output);
  } else {
    out_adapter->BeginUpdate(output);
    for (int y = 0; y < height; ++y)
      std::memcpy(out_adapter->GetScanline(output, y), result + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width) * 4);
    out_adapter->EndUpdate(output);
  }
  const TClock::time_point t3 = TClock::now();
  timings_.UploadMs = ms_between(t0, t1);
  timings_.PassesMs = ms_between(t1, t2);
  timings_.ReadBackMs = ms_between(t2, t3);
}

bool TqfShaderDeviceCPU::BeginBands(TqfShaderFilter* filter, TObject* input,
                                    const TqfAdapter* adapter, TObject* target, int width,
                                    int height) {
  timings_ = {};
  if (!filter || !input || !adapter || width <= 0 || height <= 0 || width > kMaxTextureSize ||
      height > kMaxTextureSize)
    return false;
  if (width != Width || height != Height) SetSize(width, height);
  bind_samplers(filter, input, adapter, target, nullptr, width, height, band_base_);
  const int passes = std::clamp(filter->PassCount, 1, TqfShaderFilter::kMaxPasses);
  // Every pass but the last runs whole, as it would for Process; the last one runs per band.
  band_base_.Textures[0] =
      passes == 1 ? input_view_
                  : TArbTexture{run_passes(filter, band_base_, passes - 1, nullptr), width, height};
  band_pass_ = passes;
  return true;
}

void TqfShaderDeviceCPU::DrawBand(TqfShaderFilter* filter, int first_row, int rows, uint32_t* out) {
  if (band_pass_ == 0 || !filter || !out || first_row < 0 || rows <= 0 ||
      first_row + rows > band_base_.Height)
    return;
  TArbDraw d = band_base_;
  // The engine writes row y of the draw at Output + y * Width; the band's buffer starts at
  // its first row. The address is only ever used for the band's own rows.
  d.Output = reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(out) -
                                         static_cast<uintptr_t>(first_row) *
                                             static_cast<uintptr_t>(d.Width) * sizeof(uint32_t));
  filter->Pass = band_pass_;
  filter->PreparePass(*this);
  draw(current_, d, first_row, first_row + rows);
}

void TqfShaderDeviceCPU::EndBands() {
  band_pass_ = 0;
  band_base_ = TArbDraw{};
  // The kept passes are not worth their memory between runs of a large picture.
  for (std::vector<uint32_t>& buffer : passes_)
    std::vector<uint32_t>().swap(buffer);
}

const TqfShaderDeviceClass qfShaderDeviceCPUClass{
    "cpu", 100, [](int width, int height) -> std::unique_ptr<TqfShaderDevice> {
      return std::make_unique<TqfShaderDeviceCPU>(width, height);
    }};

void qfShaderCPUInitialize() {
  RegisterShaderDeviceClass(&qfShaderDeviceCPUClass);
}

void qfShaderCPUFinalize() {
  UnregisterShaderDeviceClass(&qfShaderDeviceCPUClass);
}
