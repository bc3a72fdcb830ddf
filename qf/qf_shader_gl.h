// OpenGL shader device: runs the ARB fragment program text of every pass through EGL and a
// desktop GL context (a GPU driver, or Mesa's llvmpipe on machines without one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qf/qf_shader.h"

class TqfShaderDeviceGL final : public TqfShaderDevice {
 public:
  // A device with its own GL context and a render target of width x height (lowered to the
  // driver's largest texture size); null when qf_shader_gl is not initialised or no context can
  // be made.
  static std::unique_ptr<TqfShaderDeviceGL> Make(int width, int height);
  ~TqfShaderDeviceGL() override;

  void SetSize(int width, int height) override;
  void Process(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter, TObject* target,
               TObject* output) override;
  // Handles are GL program names. A text the driver rejects gives 0 and LastError.
  TqfShaderHandle CreateShader(const TqfProgramPair& program) override;
  void FreeShader(TqfShaderHandle handle) override;
  void SetShader(TqfShaderHandle handle) override;
  void SetShaderConstant(int index, float x, float y, float z, float w) override;
  std::string LastError() const override { return last_error_; }
  const char* DeviceName() const override { return "gl"; }

  // The largest texture side the driver takes; render targets are lowered to it.
  int MaxTextureSize() const { return max_texture_size_; }

  // The run in progress (borrowed; null outside Process).
  TObject* Input = nullptr;
  TObject* Output = nullptr;
  TObject* Target = nullptr;
  TqfShaderFilter* Filter = nullptr;

 private:
  struct Texture {
    unsigned Name = 0;
    int Width = 0;
    int Height = 0;
    int Format = 0;  // GL internal format
  };

  TqfShaderDeviceGL(int width, int height, void* context);
  bool set_up_context();
  void lower_size();
  void create_render_targets();
  void release_render_targets();
  // Makes the texture exist at that size and internal format and binds it to the active unit;
  // false when the size is empty or beyond the driver's largest texture.
  bool ensure_texture(Texture& texture, int width, int height, int format);
  // Uploads a picture into `texture` on the active unit; the texture to sample, or the empty
  // one when the picture cannot be uploaded.
  unsigned upload(Texture& texture, const TqfAdapter* adapter, TObject* picture, bool padded);
  unsigned upload_resource(const std::string& name);
  void draw_pass(bool padded);
  void read_back(TObject* output);

  void* context_;  // EGLContext
  int max_texture_size_ = 0;
  int max_local_parameters_ = 0;
  // The render target and the render texture trade places after every pass but the last, so
  // the next pass reads this pass's 8-bit result on sampler 0 without a copy.
  Texture render_[2];
  unsigned framebuffer_[2] = {};
  int current_render_ = 0;
  Texture input_;
  Texture target_;
  Texture resource_;
  std::string resource_name_;
  // 1 x 1 transparent black on every sampler nothing was uploaded to yet.
  unsigned empty_ = 0;
  std::vector<uint32_t> zeros_;  // the transparent border ring of a padded input
  // Internal format of the uploaded pictures: 16 bits a channel where the driver keeps them, so
  // that filtered samples come back at full precision instead of rounded to 1/255.
  int picture_format_ = 0;
  std::string last_error_;
};

// Unit initialisation of qf_shader_gl: registers the probe of the "gl" device class, which
// loads libEGL and gives the class when a context with GL_ARB_fragment_program can be made.
void qfShaderGLInitialize();
// Unit finalisation: unregisters the class and unloads the library.
void qfShaderGLFinalize();

// Start-up preference of the GL device class for a GL_RENDERER string: real hardware wins over
// the CPU device (100), a software rasteriser loses to it.
int qfGLDevicePreference(std::string_view renderer);
// The renderer string of the loaded driver; empty when qf_shader_gl is not initialised.
std::string qfGLRenderer();
