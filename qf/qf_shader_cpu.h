// The CPU shader device: runs the ARB fragment program text of every pass on the processor,
// with SIMD and all cores, and meets the same device contract as a GPU device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/qf_shader.h"
#include "qf/qf_thread_pool.h"

class TqfShaderDeviceCPU : public TqfShaderDevice {
 public:
  // Largest render target and texture side; larger pictures are treated as a GPU treats a
  // texture it cannot create: the output keeps what its adapter gave it.
  static constexpr int kMaxTextureSize = 16384;

  TqfShaderDeviceCPU(int width, int height);
  ~TqfShaderDeviceCPU() override;

  void SetSize(int width, int height) override;
  void Process(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter, TObject* target,
               TObject* output) override;
  bool BeginBands(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter,
                  TObject* target, int width, int height) override;
  void DrawBand(TqfShaderFilter* filter, int first_row, int rows, uint32_t* out) override;
  void EndBands() override;
  TqfShaderHandle CreateShader(const TqfProgramPair& program) override;
  void FreeShader(TqfShaderHandle handle) override;
  void SetShader(TqfShaderHandle handle) override;
  void SetShaderConstant(int index, float x, float y, float z, float w) override;
  std::string LastError() const override { return last_error_; }
  const char* DeviceName() const override { return "cpu"; }
  bool LastTimings(Timings& out) const override;

  // Threads that run the passes, the calling thread included; 0 means one per core (the
  // default). Results do not depend on it.
  void SetThreadCount(int threads);
  int ThreadCount() const { return pool_.ThreadCount(); }
  // Draws of less work than this, in pixels times ArbPixelCost, run on the calling thread alone
  // (0: every draw spreads its rows over the threads). Results do not depend on it.
  static constexpr int64_t kDefaultOneThreadWork = int64_t{1} << 19;
  void SetOneThreadWork(int64_t work) { one_thread_work_ = work; }
  // A program whose every pixel is a function of the input texel under it runs from byte tables
  // (ArbUseTables) once they are made, which takes a draw of 65536 pixels: they are made for
  // draws of at least this many pixels (0: for every such draw). Results do not depend on it.
  static constexpr int64_t kDefaultTablePixels = int64_t{2} << 16;
  void SetTablePixels(int64_t pixels) { table_pixels_ = pixels; }
  // Runs passes with the scalar reference interpreter instead of the SIMD engine (tests).
  void SetReferencePath(bool on) { reference_ = on; }
  bool ReferencePath() const { return reference_; }
  // The compiled program of a shader, or null.
  const TArbProgram* Program(TqfShaderHandle handle) const;

 private:
  struct TTexture {
    std::vector<uint32_t> Texels;
    int32_t Width = 0;
    int32_t Height = 0;
    TArbTexture View() const { return {Texels.empty() ? nullptr : Texels.data(), Width, Height}; }
  };

  bool upload(TObject* picture, const TqfAdapter* adapter, bool padded, TTexture& texture,
              TArbTexture& view);
  void bind_resource(const std::string& name);
  // Binds samplers 0 to 2 for a run of `filter` and fills the draw every pass starts from.
  // `output` is where the last pass will write (null: not in a picture of the caller's), so
  // that an input that is the output is not read in place.
  void bind_samplers(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter,
                     TObject* target, const uint32_t* output, int width, int height,
                     TArbDraw& base);
  // Runs passes 1 to `passes`, the last into `last_output` when given (otherwise into a kept
  // buffer), and returns where the last one wrote.
  const uint32_t* run_passes(TqfShaderFilter* filter, const TArbDraw& base, int passes,
                             uint32_t* last_output);
  void draw(const TArbProgram* program, const TArbDraw& base);
  // Rows first_row to end_row - 1 only.
  void draw(const TArbProgram* program, const TArbDraw& base, int first_row, int end_row);

  std::vector<TArbProgramPtr> shaders_;  // handle h is slot h - 1
  const TArbProgram* current_ = nullptr;
  std::string last_error_;
  std::vector<float> locals_;    // program.local[n], four floats each
  std::vector<float> uniforms_;  // the current draw's uniform floats

  TTexture input_;  // used when the input cannot be read in place
  TTexture target_;
  TTexture resource_;
  std::string resource_name_;
  TArbTexture input_view_;
  TArbTexture target_view_;
  std::vector<uint32_t> passes_[2];  // render target and render texture, swapped per pass
  // The rows of a picture being copied into a texture, asked of its adapter on this thread.
  std::vector<const uint32_t*> upload_rows_;

  TqfThreadPool pool_;
  std::vector<TArbScratchPtr> scratch_;  // one per thread
  uint64_t draws_ = 0;                   // serial of the last draw
  bool reference_ = false;
  int64_t one_thread_work_ = kDefaultOneThreadWork;
  int64_t table_pixels_ = kDefaultTablePixels;
  // Byte tables per program, made for its last uniforms.
  std::unordered_map<const TArbProgram*, TArbTablesPtr> tables_;
  Timings timings_;
  TArbDraw band_base_;  // the last pass of a banded run, its input bound
  int band_pass_ = 0;   // that pass's number; 0 when no banded run is open
};

// The device class "cpu"; registered by qfShaderCPUInitialize.
extern const TqfShaderDeviceClass qfShaderDeviceCPUClass;
void qfShaderCPUInitialize();
void qfShaderCPUFinalize();
