// qfapply: runs one effect (or a user's own ARB program) over a picture file, lists the
// catalogue, describes a filter's parameters, and writes built-in picture resources.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/kx_scene.h"
#include "kx/kx_scene_codec.h"
#include "kx/kx_startup.h"
#include "pictures/qf_pictures.h"
#include "qf/arb/qf_arb.h"
#include "qf/qf_core.h"
#include "qf/qf_shader.h"
#include "tk/tk_files.h"
#include "tools/common/tool_filters.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"
#include "tools/common/tool_text.h"

namespace {

// Exit statuses, as documented in --help.
constexpr int kDone = 0;
constexpr int kFileOrDevice = 1;
constexpr int kUsage = 2;
constexpr int kNoPicture = 3;

const char kUsageText[] =
    "usage:\n"
    "  qfapply --list\n"
    "  qfapply --describe [NAME] [--json]      (without NAME: every filter)\n"
    "  qfapply NAME INPUT OUTPUT [--set PARAM=VALUE]... [--target FILE] [--device cpu|gl]\n"
    "  qfapply --resource NAME OUTPUT\n"
    "  qfapply --program FILE.arb INPUT OUTPUT [--local N=X,Y,Z,W]... [--target FILE]\n"
    "          [--device cpu|gl]\n"
    "  qfapply --program FILE.arb --plan\n"
    "common options: [--format png|jpg|jpeg|bmp|tif|tiff|gif] [--max-pixels N] [--band-rows N]\n"
    "VALUE: a number for numbers, \"x,y\" in input pixels for points, \"#AARRGGBB\" or a CSS "
    "colour\n"
    "keyword for colours. Pictures are read in any supported format; the output's format is\n"
    "--format or the one its extension names. OUTPUT \"-\" is standard output (needs --format).\n"
    "--max-pixels refuses input pictures of more pixels (default 16384 x 16384).\n"
    "--band-rows computes and writes PNG, JPEG and TIFF results N rows at a time, so that the\n"
    "whole result is never held in memory (default: bands of 16 MiB for results of 64 MiB and\n"
    "more).\n"
    "--plan prints the steps the CPU device's SIMD engine runs for the program.\n"
    "exit status: 0 done, 1 file or device failure, 2 usage, 3 the filter produced no picture\n";

// A failure with its exit status and one clear message.
struct ToolError : std::runtime_error {
  ToolError(int status_, const std::string& message)
      : std::runtime_error(message), status(status_) {}
  int status;
};

[[noreturn]] void usage_error(const std::string& message) {
  throw ToolError(kUsage, message);
}

struct Options {
  std::vector<std::string> positional;
  std::vector<std::string> sets;
  std::vector<std::string> locals;
  std::string target;
  std::string device;
  std::string program;
  std::optional<std::string> describe;
  std::string resource;
  std::string format;
  std::string max_pixels;
  std::string band_rows_text;
  int band_rows = 0;  // 0: bands only for large results
  bool list = false;
  bool json = false;
  bool help = false;
  bool plan = false;
};

Options parse_arguments(int argc, char** argv) {
  Options o;
  try {
    ParseToolOptions(argc, argv,
                     {{"--list", nullptr, &o.list},
                      {"--json", nullptr, &o.json},
                      {"--help", "-h", &o.help},
                      {"--plan", nullptr, &o.plan},
                      {"--describe", nullptr, &o.describe},
                      {"--resource", nullptr, &o.resource},
                      {"--program", nullptr, &o.program},
                      {"--set", nullptr, &o.sets},
                      {"--local", nullptr, &o.locals},
                      {"--target", nullptr, &o.target},
                      {"--device", nullptr, &o.device},
                      {"--format", nullptr, &o.format},
                      {"--max-pixels", nullptr, &o.max_pixels},
                      {"--band-rows", nullptr, &o.band_rows_text}},
                     o.positional);
  } catch (const EToolUsage& e) {
    usage_error(e.what());
  }
  if (!o.max_pixels.empty()) {
    const auto n = ParseNumber(o.max_pixels);
    const double most =
        static_cast<double>(TkxFilter::kMaxPictureSide) * TkxFilter::kMaxPictureSide;
    if (!n || *n < 1 || *n > most || *n != std::floor(*n))
      usage_error("--max-pixels takes a whole number from 1 to " +
                  std::to_string(static_cast<uint64_t>(most)) + ", not " + o.max_pixels);
    TkxFilter::SetMaxPixels(static_cast<uint64_t>(*n));
  }
  if (!o.band_rows_text.empty()) {
    const auto n = ParseNumber(o.band_rows_text);
    if (!n || *n < 1 || *n > TkxFilter::kMaxPictureSide || *n != std::floor(*n))
      usage_error("--band-rows takes a whole number from 1 to " +
                  std::to_string(TkxFilter::kMaxPictureSide) + ", not " + o.band_rows_text);
    o.band_rows = static_cast<int>(*n);
  }
  return o;
}

// The output's format, checked before any work is done.
std::string output_format(const Options& o, const std::string& output) {
  try {
    return PictureFormat(output, o.format);
  } catch (const EToolUsage& e) {
    usage_error(e.what());
  }
}

void select_device(const std::string& name) {
  if (name.empty()) {
    if (!ShaderDevice()) throw ToolError(kFileOrDevice, "no shader device is available");
    return;
  }
  if (name != "cpu" && name != "gl") usage_error("--device takes cpu or gl, not " + name);
  if (!SelectShaderDevice(name))
    throw ToolError(kFileOrDevice, "the " + name + " device is not available on this machine");
}

const TqfFilterClass& find_filter(const std::string& name) {
  if (const TqfFilterClass* cls = FindFilterClass(name)) return *cls;
  std::string message = "unknown filter '" + name + "'";
  const auto near = ClosestNames(name, AllFilterNames());
  if (!near.empty()) {
    message += "; did you mean";
    for (size_t i = 0; i < near.size(); ++i)
      message += (i ? ", " : " ") + near[i];
    message += "?";
  }
  usage_error(message + " (qfapply --list shows them all)");
}

int list_filters() {
  for (const auto& [category, name] : Catalogue())
    std::printf("%s\t%s\n", category.c_str(), name.c_str());
  return kDone;
}

int describe_filter(const std::string& name, bool json) {
  if (name.empty()) {
    std::fputs(DescribeCatalogue(json).c_str(), stdout);
    return kDone;
  }
  const TqfFilterClass& cls = find_filter(name);
  std::fputs(DescribeFilter(cls, json).c_str(), stdout);
  return kDone;
}

int write_resource(const Options& o) {
  if (o.positional.size() != 1) usage_error("--resource takes NAME OUTPUT");
  const std::string format = output_format(o, o.positional[0]);
  SavePicture(*PictureFromResource(o.resource), o.positional[0], format);
  return kDone;
}

// Says why a filter would produce no picture because of its output's size (a crop or a
// perspective corner far outside): the filter itself stays silent about it.
void check_output_size(TqfFilter& filter) {
  auto* shader = dynamic_cast<TqfShaderFilter*>(&filter);
  if (!shader) return;
  int width = 0;
  int height = 0;
  shader->CalcSize(width, height);
  constexpr int kMax = TqfShaderFilter::kMaxOutputSide;
  if (width > kMax || height > kMax)
    throw ToolError(kNoPicture, "the output picture of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels exceeds the limit of " +
                                    std::to_string(kMax) + " x " + std::to_string(kMax));
}

// Outputs of this many pixels (64 MiB) and more are encoded as they are computed, band by band,
// when the device and the format allow: the whole result is then never held beside the input.
constexpr int64_t kBandedPixels = int64_t{1} << 24;
// A band of about 16 MiB: large enough to keep every core busy, small beside such pictures.
constexpr int64_t kBandPixels = int64_t{1} << 22;

// The rows of a banded run, computed `band` rows at a time as the encoder asks for them.
class TBandRows final : public TkxRowSource {
 public:
  TBandRows(TqfBandRun& run, int band)
      : run_(run),
        band_(std::clamp(band, 1, run.Height())),
        pixels_(static_cast<size_t>(band_) * static_cast<size_t>(run.Width())) {}
  const TkxColor* Row(int y) override {
    if (first_ < 0 || y < first_ || y >= first_ + band_) {
      first_ = y;
      run_.Draw(y, std::min(band_, run_.Height() - y), pixels_.data());
    }
    return &pixels_[static_cast<size_t>(y - first_) * static_cast<size_t>(run_.Width())];
  }
  // Whether some pixel of the result is not opaque, the rows computed once for it (PNG and
  // TIFF say in their header whether they store alpha). Stops at the first such pixel.
  bool HasAlpha() {
    for (int y = 0; y < run_.Height(); y += band_) {
      const int rows = std::min(band_, run_.Height() - y);
      run_.Draw(y, rows, pixels_.data());
      first_ = y;
      const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(run_.Width());
      if (std::any_of(pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(count),
                      [](uint32_t p) { return (p >> 24) != 0xFF; }))
        return true;
    }
    return false;
  }

 private:
  TqfBandRun& run_;
  const int band_;
  std::vector<uint32_t> pixels_;
  int first_ = -1;
};

// Writes the filter's result `band_rows` rows at a time (0: in bands of kBandPixels when the
// result is large); false when the result is small and no band size was asked for, the format
// needs the whole picture or the device cannot run in bands (the caller then applies as usual).
bool save_in_bands(TqfFilter& filter, const std::string& output, const std::string& format,
                   int band_rows) {
  auto* shader = dynamic_cast<TqfShaderFilter*>(&filter);
  if (!shader || !CanSavePictureRows(output, format)) return false;
  int width = 0;
  int height = 0;
  shader->CalcSize(width, height);
  if (width <= 0 || height <= 0) return false;
  if (band_rows == 0) {
    if (static_cast<int64_t>(width) * height < kBandedPixels) return false;
    band_rows = static_cast<int>(std::max<int64_t>(1, kBandPixels / width));
  }
  std::unique_ptr<TqfBandRun> run = shader->ApplyInBands();
  if (!run) return false;
  TBandRows rows(*run, band_rows);
  const bool alpha = rows.HasAlpha();
  return SavePictureRows(run->Width(), run->Height(), alpha, rows, output, format);
}

int run_filter(TqfFilter& filter, std::unique_ptr<TkxBitmap> input,
               std::unique_ptr<TkxBitmap> target, const std::string& output,
               const std::string& format, int band_rows) {
  filter.SetBitmap("Input", input.get());
  if (target) filter.SetBitmap("Target", target.get());
  check_output_size(filter);
  if (save_in_bands(filter, output, format, band_rows)) return kDone;
  auto* result = dynamic_cast<TkxBitmap*>(filter.GetBitmap("Output"));
  if (!result || result->IsEmpty()) throw ToolError(kNoPicture, "the filter produced no picture");
  // The pictures the filter read are not needed for writing: freed first, they leave room
  // for the encoder when the pictures are large.
  filter.SetBitmap("Input", nullptr);
  if (target) filter.SetBitmap("Target", nullptr);
  input.reset();
  target.reset();
  SavePicture(*result, output, format);
  return kDone;
}

int apply_named_filter(const Options& o) {
  if (o.positional.size() != 3) usage_error("expected NAME INPUT OUTPUT");
  const TqfFilterClass& cls = find_filter(o.positional[0]);
  const std::string format = output_format(o, o.positional[2]);
  select_device(o.device);
  std::unique_ptr<TkxBitmap> input = LoadPicture(o.positional[1]);
  std::unique_ptr<TkxBitmap> target = o.target.empty() ? nullptr : LoadPicture(o.target);
  std::unique_ptr<TqfFilter> filter(cls.Create());
  try {
    ApplySettings(*filter, FilterName(cls), o.sets, "qfapply");
  } catch (const EToolUsage& e) {
    usage_error(e.what());
  }
  if (target && !FindParameter(*filter, "Target"))
    std::fprintf(stderr, "qfapply: %s takes no target; --target is ignored\n",
                 FilterName(cls).c_str());
  return run_filter(*filter, std::move(input), std::move(target), o.positional[2], format,
                    o.band_rows);
}

// Prints the CPU device's plan of the program: how its SIMD engine will run it.
int print_plan(const Options& o) {
  if (!o.positional.empty()) usage_error("--plan takes no pictures");
  std::string diagnostic;
  const TArbProgramPtr program = ArbCompile(ReadFileText(o.program), diagnostic);
  if (!program) usage_error(o.program + ":" + diagnostic);
  std::fputs(ArbPrintPlan(*program).c_str(), stdout);
  return kDone;
}

int apply_program(const Options& o) {
  if (o.positional.size() != 2) usage_error("--program takes FILE.arb INPUT OUTPUT");
  const std::string format = output_format(o, o.positional[1]);
  select_device(o.device);
  const std::string text = ReadFileText(o.program);
  std::unique_ptr<TkxBitmap> input = LoadPicture(o.positional[0]);
  std::unique_ptr<TkxBitmap> target = o.target.empty() ? nullptr : LoadPicture(o.target);
  std::string diagnostic;
  std::unique_ptr<TqfShaderFilter> filter = CreateProgramFilter(text, diagnostic);
  if (!filter) usage_error(o.program + ":" + diagnostic);
  for (const std::string& local : o.locals) {
    const size_t eq = local.find('=');
    std::optional<double> index;
    std::optional<std::vector<double>> values;
    if (eq != std::string::npos) {
      index = ParseNumber(local.substr(0, eq));
      values = ParseVector4(local.substr(eq + 1));
    }
    if (!index || !values || *index < 0 || *index > 255 || *index != static_cast<int>(*index))
      usage_error("--local takes N=X,Y,Z,W with N from 0 to 255, not '" + local + "'");
    SetProgramLocal(*filter, static_cast<int>(*index), *values);
  }
  return run_filter(*filter, std::move(input), std::move(target), o.positional[1], format,
                    o.band_rows);
}

int run(int argc, char** argv) {
  const Options o = parse_arguments(argc, argv);
  if (o.help) {
    std::fputs(kUsageText, stdout);
    return kDone;
  }
  if (o.list) return list_filters();
  if (o.describe) {
    // "--describe --json NAME" names the filter after the flag.
    if (o.describe->empty() && o.positional.size() > 1)
      usage_error("--describe takes one filter name, or none for every filter");
    return describe_filter(
        o.describe->empty() && !o.positional.empty() ? o.positional[0] : *o.describe, o.json);
  }
  if (!o.resource.empty()) return write_resource(o);
  if (!o.program.empty()) return o.plan ? print_plan(o) : apply_program(o);
  if (o.positional.empty()) usage_error("nothing to do");
  return apply_named_filter(o);
}

}  // namespace

int main(int argc, char** argv) {
  int status = kDone;
  try {
    InitializeSystem();
    qfRegisterDemoPictures();
    status = run(argc, argv);
  } catch (const ToolError& e) {
    std::fprintf(stderr, "qfapply: %s\n", e.what());
    if (e.status == kUsage) std::fputs("qfapply: see qfapply --help\n", stderr);
    status = e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qfapply: %s\n", e.what());
    status = kFileOrDevice;
  }
  FinalizeSystem();
  return status;
}
