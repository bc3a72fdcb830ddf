// GL shader device: the device contract over framebuffer objects and ARB fragment programs, and
// the unit that registers the "gl" device class.
#include "qf/qf_shader_gl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "qf/arb/qf_arb.h"
#include "qf/qf_shader_gl_p.h"
#include "tk/tk_resources.h"
#include "tk/tk_system.h"

namespace {

const TqfGLApi& api() {
  return qfGLRuntime()->Api;
}

TqfShaderDeviceClass g_gl_class{
    "gl", 0, [](int width, int height) {
      return std::unique_ptr<TqfShaderDevice>(TqfShaderDeviceGL::Make(width, height));
    }};
// Loading libEGL maps the driver and its compiler, some hundred megabytes to relocate: the
// probe loads it only when the class is asked for by name or when a GPU could make it the
// default device.
const TqfShaderDeviceClass* probe_gl() {
  if (!qfGLLoad()) return nullptr;
  g_gl_class.Preference = qfGLDevicePreference(qfGLRuntime()->Renderer);
  return &g_gl_class;
}
const TqfShaderDeviceProbe g_gl_probe{"gl", qfGLHardwareMayExist, probe_gl};
bool g_registered = false;

// Renderer names of Mesa's software rasterisers, lower case.
constexpr const char* kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast",
                                              "software rasterizer"};
constexpr int kHardwarePreference = 200;
constexpr int kSoftwarePreference = 50;

// The picture's rows as one block when they lie at a constant stride (the common case, and
// one transfer instead of one per row); null otherwise.
uint32_t* uniform_rows(const TqfAdapter* adapter, TObject* picture, int width, int height,
                       int& stride) {
  uint32_t* first = adapter->GetScanline(picture, 0);
  if (!first) return nullptr;
  stride = width;
  if (height > 1) {
    // Addresses compare as integers: rows of one picture need not lie in one array.
    const auto base = reinterpret_cast<uintptr_t>(first);
    const auto next = reinterpret_cast<uintptr_t>(adapter->GetScanline(picture, 1));
    if (next <= base || (next - base) % 4 != 0) return nullptr;
    const uintptr_t step = next - base;
    if (step / 4 < static_cast<uintptr_t>(width) || step / 4 > INT32_MAX) return nullptr;
    stride = static_cast<int>(step / 4);
    for (int y = 2; y < height; ++y)
      if (reinterpret_cast<uintptr_t>(adapter->GetScanline(picture, y)) !=
          base + static_cast<uintptr_t>(y) * step)
        return nullptr;
  }
  return first;
}

// "LINE:COL: message" for a byte offset into `text`, both counted from 1. Mesa's own message
// starts with "line N, char M: ", which is more precise than its error position (that one points
// at the start of the statement in progress): when present, it wins and is not repeated.
std::string position_message(const char* text, long offset, const char* message) {
  std::string_view why = message && *message ? message : "the driver rejected the program";
  while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back())))
    why.remove_suffix(1);
  unsigned mesa_line = 0;
  unsigned mesa_column = 0;
  int consumed = 0;
  if (std::sscanf(why.data(), "line %u, char %u: %n", &mesa_line, &mesa_column, &consumed) == 2 &&
      consumed > 0 && mesa_line > 0 && mesa_column > 0) {
    why.remove_prefix(static_cast<size_t>(consumed));
    return std::to_string(mesa_line) + ":" + std::to_string(mesa_column) + ": " + std::string(why);
  }
  const size_t length = std::strlen(text);
  const size_t end = offset < 0 ? 0 : std::min(static_cast<size_t>(offset), length);
  int line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < end; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return std::to_string(line) + ":" + std::to_string(end - line_start + 1) + ": " +
         std::string(why);
}

void set_sampling(GLuint texture) {
  const TqfGLApi& gl = api();
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // Without MAX_LEVEL 0 a texture of one level is incomplete under a mip-less filter.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void bind_sampler(int unit, GLuint texture) {
  const TqfGLApi& gl = api();
  gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  gl.glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

std::unique_ptr<TqfShaderDeviceGL> TqfShaderDeviceGL::Make(int width, int height) {
  if (!qfGLRuntime()) return nullptr;
  EGLContext context = qfGLCreateContext();
  if (context == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<TqfShaderDeviceGL> device(new TqfShaderDeviceGL(width, height, context));
  if (!device->set_up_context()) return nullptr;
  return device;
}

TqfShaderDeviceGL::TqfShaderDeviceGL(int width, int height, void* context)
    : TqfShaderDevice(width, height), context_(context) {}

TqfShaderDeviceGL::~TqfShaderDeviceGL() {
  if (!qfGLRuntime()) return;
  {
    TqfGLCurrent current(context_);
    if (current) {
      const TqfGLApi& gl = api();
      release_render_targets();
      const GLuint textures[] = {input_.Name, target_.Name, resource_.Name, empty_};
      gl.glDeleteTextures(4, textures);
    }
  }
  // Programs and everything else the context holds go with it.
  qfGLDestroyContext(context_);
}

bool TqfShaderDeviceGL::set_up_context() {
  TqfGLCurrent current(context_);
  if (!current) return false;
  const TqfGLApi& gl = api();
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size_);
  gl.glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB,
                       &max_local_parameters_);
  if (max_texture_size_ <= 0) return false;

  // The shader's colour replaces the pixel: no blending, depth, stencil or dithering.
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glDisable(GL_DITHER);
  // Shader 0 draws with the fixed stage, which then writes the sampler-0 colour unchanged.
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glEnable(GL_TEXTURE_2D);
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  // A sampler that never received a picture reads transparent black (a bare GL sampler with no
  // complete texture would read opaque black).
  gl.glGenTextures(1, &empty_);
  set_sampling(empty_);
  const uint32_t transparent = 0;
  // Pictures are sampled from textures of 16 bits a channel where the driver has them: a
  // rasteriser that filters 8-bit textures returns samples rounded to 1/255, which a
  // displacement or a hard threshold in a program then amplifies. Uploads stay 8-bit BGRA; the
  // driver widens them exactly (v * 257 / 65535 = v / 255). The empty texture is the probe.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &transparent);
  GLint red_bits = 0;
  gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red_bits);
  picture_format_ = red_bits >= 16 ? GL_RGBA16 : GL_RGBA;
  if (picture_format_ != GL_RGBA16)
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &transparent);
  for (int unit = 0; unit < 3; ++unit)
    bind_sampler(unit, empty_);

  lower_size();
  create_render_targets();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_[0]);
  return gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void TqfShaderDeviceGL::lower_size() {
  Width = std::min(Width, max_texture_size_);
  Height = std::min(Height, max_texture_size_);
}

void TqfShaderDeviceGL::create_render_targets() {
  const TqfGLApi& gl = api();
  for (int i = 0; i < 2; ++i) {
    ensure_texture(render_[i], std::max(Width, 1), std::max(Height, 1), GL_RGBA);
    if (!framebuffer_[i]) gl.glGenFramebuffers(1, &framebuffer_[i]);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_[i]);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, render_[i].Name,
                              0);
  }
  current_render_ = 0;
}

void TqfShaderDeviceGL::release_render_targets() {
  const TqfGLApi& gl = api();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glDeleteFramebuffers(2, framebuffer_);
  for (Texture& texture : render_) {
    gl.glDeleteTextures(1, &texture.Name);
    texture = {};
  }
  framebuffer_[0] = framebuffer_[1] = 0;
}

void TqfShaderDeviceGL::SetSize(int width, int height) {
  TqfShaderDevice::SetSize(width, height);
  lower_size();
  TqfGLCurrent current(context_);
  if (!current) return;
  // The framebuffers stay; their textures are re-created at the new size and attached again.
  create_render_targets();
}

bool TqfShaderDeviceGL::ensure_texture(Texture& texture, int width, int height, int format) {
  if (width <= 0 || height <= 0 || width > max_texture_size_ || height > max_texture_size_)
    return false;
  const TqfGLApi& gl = api();
  if (!texture.Name) {
    gl.glGenTextures(1, &texture.Name);
    set_sampling(texture.Name);
  } else {
    gl.glBindTexture(GL_TEXTURE_2D, texture.Name);
  }
  if (texture.Width != width || texture.Height != height || texture.Format != format) {
    // Render targets are unsized GL_RGBA with BGRA data: the driver keeps BGRA, so read-backs
    // are plain copies (a sized 8-bit format costs ten times as much on every transfer).
    gl.glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    texture.Width = width;
    texture.Height = height;
    texture.Format = format;
  }
  return true;
}

unsigned TqfShaderDeviceGL::upload(Texture& texture, const TqfAdapter* adapter, TObject* picture,
                                   bool padded) {
  const TqfGLApi& gl = api();
  const int width = adapter->GetWidth(picture);
  const int height = adapter->GetHeight(picture);
  const int border = padded ? 1 : 0;
  if (width <= 0 || height <= 0 ||
      !ensure_texture(texture, width + 2 * border, height + 2 * border, picture_format_))
    return empty_;
  int stride = 0;
  if (const uint32_t* rows = uniform_rows(adapter, picture, width, height, stride)) {
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, border, border, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                       rows);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    for (int y = 0; y < height; ++y)
      if (const uint32_t* row = adapter->GetScanline(picture, y))
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, border, y + border, width, 1, GL_BGRA,
                           GL_UNSIGNED_BYTE, row);
  }
  if (padded) {
    // Output pixels at the edge sample half into this ring: it must be transparent black on
    // every run, whatever the texture held before.
    zeros_.resize(std::max(zeros_.size(), static_cast<size_t>(std::max(width, height) + 2)), 0);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width + 2, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                       zeros_.data());
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height + 1, width + 2, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                       zeros_.data());
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, 1, height, GL_BGRA, GL_UNSIGNED_BYTE, zeros_.data());
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, width + 1, 1, 1, height, GL_BGRA, GL_UNSIGNED_BYTE,
                       zeros_.data());
  }
  return texture.Name;
}

unsigned TqfShaderDeviceGL::upload_resource(const std::string& name) {
  if (resource_.Name && resource_name_ == name) return resource_.Name;
  // Raises the loader's error for a missing or malformed resource; the texture keeps what it
  // held, under its old name.
  const TPictureResource picture = LoadPictureResource(name);
  if (!ensure_texture(resource_, picture.Width, picture.Height, picture_format_) ||
      picture.Pixels.size() !=
          static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height))
    return empty_;
  api().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.Width, picture.Height, GL_BGRA,
                        GL_UNSIGNED_BYTE, picture.Pixels.data());
  resource_name_ = name;
  return resource_.Name;
}

void TqfShaderDeviceGL::draw_pass(bool padded) {
  const TqfGLApi& gl = api();
  // Window y = 0 is the output's top row: rows go up top row first and come back top row
  // first, so texture coordinate (0, 0) is the top-left of the output and nothing is flipped.
  // A pixel centre x + 0.5 of a quad from 0 to W then has u = (x + 0.5) / W. A padded input
  // stretches the quad one pixel further each way, so u = (x + 1.5) / (W + 2): output pixel x
  // samples padded texel x + 1, which is input pixel x.
  const float edge = padded ? 1.0f : 0.0f;
  const float x0 = -1.0f - 2.0f * edge / static_cast<float>(Width);
  const float x1 = 1.0f + 2.0f * edge / static_cast<float>(Width);
  const float y0 = -1.0f - 2.0f * edge / static_cast<float>(Height);
  const float y1 = 1.0f + 2.0f * edge / static_cast<float>(Height);
  gl.glBegin(GL_TRIANGLE_STRIP);
  gl.glTexCoord2f(0, 0);
  gl.glVertex2f(x0, y0);
  gl.glTexCoord2f(1, 0);
  gl.glVertex2f(x1, y0);
  gl.glTexCoord2f(0, 1);
  gl.glVertex2f(x0, y1);
  gl.glTexCoord2f(1, 1);
  gl.glVertex2f(x1, y1);
  gl.glEnd();
}

void TqfShaderDeviceGL::read_back(TObject* output) {
  const TqfAdapter* adapter = FindAdapter(output);
  if (!adapter) return;
  const TqfGLApi& gl = api();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_[current_render_]);
  gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  adapter->BeginUpdate(output);
  int stride = 0;
  if (uint32_t* rows = uniform_rows(adapter, output, Width, Height, stride)) {
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, stride);
    gl.glReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  } else {
    for (int y = 0; y < Height; ++y)
      if (uint32_t* row = adapter->GetScanline(output, y))
        gl.glReadPixels(0, y, Width, 1, GL_BGRA, GL_UNSIGNED_BYTE, row);
  }
  adapter->EndUpdate(output);
}

void TqfShaderDeviceGL::Process(TqfShaderFilter* filter, TObject* input, const TqfAdapter* adapter,
                                TObject* target, TObject* output) {
  Filter = filter;
  Input = input;
  Target = target;
  Output = output;
  // The references are meaningful only during the run, which may end in an error.
  struct Forget {
    TqfShaderDeviceGL* self;
    ~Forget() {
      self->Filter = nullptr;
      self->Input = self->Output = self->Target = nullptr;
    }
  } forget{this};

  TqfGLCurrent current(context_);
  if (!current || !filter || !input || !adapter || !output) return;
  const int width = adapter->GetWidth(output);
  const int height = adapter->GetHeight(output);
  if (width != Width || height != Height) SetSize(width, height);
  // Beyond the largest texture the render target stays smaller than the output, whose pixels
  // are then left as its adapter made them.
  if (width != Width || height != Height || width <= 0 || height <= 0) return;
  const TqfGLApi& gl = api();

  // The input is always uploaded and the result always read back, KeepOnDevice or not: Apply
  // hands a chained filter its upstream's read-back Output as input, so a chain never depends
  // on what the render textures happen to hold.
  gl.glActiveTexture(GL_TEXTURE0);
  const GLuint source = upload(input_, adapter, input, filter->PaddedInput);
  gl.glBindTexture(GL_TEXTURE_2D, source);
  // Sampler 1: the target, or transparent black for a run without one, so that a filter never
  // reads what an earlier filter's target left behind.
  const TqfAdapter* target_adapter = target ? FindAdapter(target) : nullptr;
  gl.glActiveTexture(GL_TEXTURE1);
  gl.glBindTexture(GL_TEXTURE_2D,
                   target_adapter ? upload(target_, target_adapter, target, false) : empty_);
  if (!filter->TextureName.empty()) {
    gl.glActiveTexture(GL_TEXTURE2);
    gl.glBindTexture(GL_TEXTURE_2D, upload_resource(filter->TextureName));
  }

  gl.glViewport(0, 0, Width, Height);
  gl.glClearColor(0, 0, 0, 0);
  current_render_ = 0;
  for (int pass = 1; pass <= filter->PassCount; ++pass) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_[current_render_]);
    filter->Pass = pass;
    gl.glClear(GL_COLOR_BUFFER_BIT);
    filter->PreparePass(*this);
    draw_pass(filter->PaddedInput);
    if (pass < filter->PassCount) {
      bind_sampler(0, render_[current_render_].Name);
      current_render_ ^= 1;
    }
  }
  read_back(output);
}

TqfShaderHandle TqfShaderDeviceGL::CreateShader(const TqfProgramPair& program) {
  last_error_.clear();
  if (!program.ARBCode) {
    last_error_ = "1:1: the pass has no ARB fragment program text";
    return 0;
  }
  // The driver's own limits are its own (llvmpipe runs programs of 100,000 instructions): the
  // CPU device's are checked first, so that both devices run the same programs.
  if (!ArbCheckLimits(program.ARBCode, last_error_)) return 0;
  TqfGLCurrent current(context_);
  if (!current) {
    last_error_ = "1:1: the GL context cannot be made current";
    return 0;
  }
  const TqfGLApi& gl = api();
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  gl.glGenProgramsARB(1, &name);
  gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
  gl.glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                        static_cast<GLsizei>(std::strlen(program.ARBCode)), program.ARBCode);
  GLint position = -1;
  gl.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  const GLenum error = gl.glGetError();
  if (error == GL_NO_ERROR && position == -1) return name;
  last_error_ =
      position_message(program.ARBCode, position,
                       reinterpret_cast<const char*>(gl.glGetString(GL_PROGRAM_ERROR_STRING_ARB)));
  gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
  gl.glDeleteProgramsARB(1, &name);
  return 0;
}

void TqfShaderDeviceGL::FreeShader(TqfShaderHandle handle) {
  if (handle == 0) return;
  TqfGLCurrent current(context_);
  if (!current) return;
  const GLuint name = handle;
  api().glDeleteProgramsARB(1, &name);
}

void TqfShaderDeviceGL::SetShader(TqfShaderHandle handle) {
  TqfGLCurrent current(context_);
  if (!current) return;
  const TqfGLApi& gl = api();
  // Binding program 0 with shader 0 keeps constants set after it away from the last program.
  gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, handle);
  if (handle != 0)
    gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
  else
    gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

void TqfShaderDeviceGL::SetShaderConstant(int index, float x, float y, float z, float w) {
  if (index < 0 || index >= max_local_parameters_) return;
  TqfGLCurrent current(context_);
  if (!current) return;
  api().glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(index), x, y, z,
                                     w);
}

int qfGLDevicePreference(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* software : kSoftwareRenderers)
    if (lower.find(software) != std::string::npos) return kSoftwarePreference;
  return kHardwarePreference;
}

std::string qfGLRenderer() {
  return qfGLRuntime() ? qfGLRuntime()->Renderer : std::string();
}

void qfShaderGLInitialize() {
  if (g_registered) return;
  RegisterShaderDeviceProbe(&g_gl_probe);
  g_registered = true;
}

void qfShaderGLFinalize() {
  if (!g_registered) return;
  UnregisterShaderDeviceProbe(&g_gl_probe);
  g_registered = false;
  qfGLUnload();
}
