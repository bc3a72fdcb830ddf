// qfapply: runs one effect, a recipe of effects or a user's own ARB program over a picture file
// or a batch of them, lists the catalogue, describes a filter's parameters or a recipe's steps,
// and writes built-in picture resources.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/kx_startup.h"
#include "kx/picture/kx_scene_codec.h"
#include "kx/scene/kx_scene.h"
#include "pictures/qf_pictures.h"
#include "qf/arb/qf_arb.h"
#include "qf/qf_core.h"
#include "qf/qf_shader.h"
#include "tk/tk_files.h"
#include "tools/common/tool_filters.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"
#include "tools/common/tool_recipe.h"
#include "tools/common/tool_text.h"
#include "tools/qfapply/qfapply_batch.h"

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
    "  qfapply NAME INPUT... -o DIR [--from-list FILE|-]... [--json] [--jobs N] [--shard I/N]\n"
    "          [options above]\n"
    "  qfapply --resource NAME OUTPUT\n"
    "  qfapply --program FILE.arb INPUT OUTPUT [--local N=X,Y,Z,W]... [--target FILE]\n"
    "          [--device cpu|gl]\n"
    "  qfapply --program FILE.arb INPUT... -o DIR [--from-list FILE|-]... [--json] [--jobs N]\n"
    "          [--shard I/N]\n"
    "  qfapply --program FILE.arb --plan\n"
    "  qfapply --recipe FILE INPUT OUTPUT [--device cpu|gl]\n"
    "  qfapply --recipe FILE INPUT... -o DIR [--from-list FILE|-]... [--json] [--jobs N]\n"
    "          [--shard I/N]\n"
    "  qfapply --describe-recipe FILE [--json]\n"
    "common options: [--format png|jpg|jpeg|bmp|tif|tiff|gif] [--max-pixels N] [--band-rows N]\n"
    "VALUE: a number for numbers, \"x,y\" in input pixels for points; for colours \"#AARRGGBB\",\n"
    "\"#RRGGBB\" (opaque) or one of the 147 colour keywords of CSS Color Level 3 (the SVG names,\n"
    "such as cornflowerblue; any case; later additions such as rebeccapurple are not among them).\n"
    "A filter with a Target (the transitions, NormalBlend) needs --target FILE: the picture the\n"
    "input is blended into. --describe prints a header line, then one row per parameter.\n"
    "Pictures are read in any supported format; the output's format is\n"
    "--format or the one its extension names. OUTPUT \"-\" is standard output (needs --format).\n"
    "--max-pixels refuses input pictures of more pixels (default 16384 x 16384).\n"
    "--band-rows computes and writes PNG, JPEG and TIFF results N rows at a time, so that the\n"
    "whole result is never held in memory (default: bands of 16 MiB for results of 64 MiB and\n"
    "more).\n"
    "--plan prints the steps the CPU device's SIMD engine runs for the program.\n"
    "A recipe is a JSON file of steps run one after another, each a filter with its settings\n"
    "(values as --set takes them: numbers, [x, y] points, colour texts or 0xAARRGGBB numbers)\n"
    "and, for transitions and blends, a \"target\" picture file relative to the recipe:\n"
    "  {\"lumora_recipe\": 1,\n"
    "   \"steps\": [{\"filter\": \"GaussianBlur\", \"set\": {\"BlurAmount\": 2}},\n"
    "             {\"filter\": \"Swirl\", \"set\": {\"Strength\": 30, \"Center\": [150, 150]}}]}\n"
    "A mistake in it is named by its place (steps[1].set.Strenght) and is a usage error.\n"
    "--describe-recipe prints the steps as they will run, every parameter filled in (--json: as\n"
    "a recipe).\n"
    "Batch form: every INPUT (and every name of each --from-list file, one per line; \"-\" reads\n"
    "the names from standard input) is written to DIR under its own name and in its own format\n"
    "(--format: in that format, with its extension). DIR is made when missing; an input is never\n"
    "overwritten. Pictures run side by side, --jobs at a time (default: one per core); big ones\n"
    "one at a time. A failed picture is reported and skipped. --json prints one line per\n"
    "picture as it is done: {\"name\",\"output\",\"width\",\"height\",\"ms\",\"error\"}. A "
    "progress\n"
    "bar is drawn on standard error when it is a terminal. --shard I/N runs this run's share:\n"
    "every N-th picture of the whole list from the I-th (0 <= I < N), so that N runs, on one\n"
    "machine or many, together do the whole batch and never write the same file. \"--\" ends\n"
    "the options, for names that start with \"-\".\n"
    "exit status: 0 done, 1 file or device failure (batch: some picture failed), 2 usage (also\n"
    "settings whose output would exceed 16384 pixels a side), 3 the filter produced no picture\n"
    "(an empty output, such as a crop whose RightBottom is not right of and below its LeftTop)\n";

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
  std::vector<std::string> from_lists;
  std::string output_dir;
  std::string jobs_text;
  int jobs = 0;  // 0: one per core
  std::string shard_text;
  size_t shard_index = 0;
  size_t shard_count = 0;  // 0: no --shard
  std::string target;
  std::string device;
  std::string program;
  std::string recipe;
  std::string describe_recipe;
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
                      {"--recipe", nullptr, &o.recipe},
                      {"--describe-recipe", nullptr, &o.describe_recipe},
                      {"--set", nullptr, &o.sets},
                      {"--local", nullptr, &o.locals},
                      {"--target", nullptr, &o.target},
                      {"--device", nullptr, &o.device},
                      {"--format", nullptr, &o.format},
                      {"--max-pixels", nullptr, &o.max_pixels},
                      {"--band-rows", nullptr, &o.band_rows_text},
                      {"--output-dir", "-o", &o.output_dir},
                      {"--from-list", nullptr, &o.from_lists},
                      {"--jobs", "-j", &o.jobs_text},
                      {"--shard", nullptr, &o.shard_text}},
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
  if (!o.jobs_text.empty()) {
    const auto n = ParseNumber(o.jobs_text);
    if (!n || *n < 1 || *n > 1024 || *n != std::floor(*n))
      usage_error("--jobs takes a whole number from 1 to 1024, not " + o.jobs_text);
    o.jobs = static_cast<int>(*n);
  }
  if (!o.shard_text.empty()) {
    const size_t slash = o.shard_text.find('/');
    const std::string which = o.shard_text.substr(0, slash);
    const std::string of = slash == std::string::npos ? "" : o.shard_text.substr(slash + 1);
    const auto whole = [](const std::string& t) {
      return !t.empty() && t.size() <= 9 &&
             std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!whole(which) || !whole(of) || std::stoul(which) >= std::stoul(of))
      usage_error(
          "--shard takes I/N, whole numbers with 0 <= I < N (every N-th input from the "
          "I-th, counted from 0), not " +
          o.shard_text);
    o.shard_index = std::stoul(which);
    o.shard_count = std::stoul(of);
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
  usage_error(UnknownFilterMessage(name) + " (qfapply --list shows them all)");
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

// Sets every --set PARAM=VALUE on the filter and returns them; a malformed one is a usage
// error.
ToolSettings apply_settings(TqfFilter& filter, const std::vector<std::string>& sets) {
  try {
    return ApplySettings(filter, sets, "qfapply");
  } catch (const EToolUsage& e) {
    usage_error(e.what());
  }
}

// Says why a filter would produce no picture because of its output's size, which the filter
// itself stays silent about: settings that ask for more than the size limit (a crop or a
// perspective corner far outside) are a usage error; an empty output (an inverted crop) is no
// picture, with the reason.
void check_output_size(TqfFilter& filter) {
  if (const std::string problem = OutputSizeProblem(filter); !problem.empty()) usage_error(problem);
  if (const std::string empty = EmptyOutputReason(filter); !empty.empty())
    throw ToolError(kNoPicture, empty);
}

// A filter with a Target blends the input into it: without --target it would blend into
// nothing (transparent black) and report success, so the target is required. A target for a
// filter that takes none is only remarked on.
// Checked from the class's description, before any picture is read.
void check_target(const TqfFilterClass& cls, bool given) {
  TqfFilterRec rec;
  cls.FilterAttr(rec);
  const bool takes = std::any_of(rec.Values.begin(), rec.Values.end(),
                                 [](const TqfValueRec& v) { return SameText(v.Name, "Target"); });
  if (takes && !given)
    usage_error(FilterName(cls) +
                " blends the input into a second picture: give it with --target FILE");
  if (given && !takes)
    std::fprintf(stderr, "qfapply: %s takes no target; --target is ignored\n",
                 FilterName(cls).c_str());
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
// result is large) and gives its size; nothing when the result is small and no band size was
// asked for, the format needs the whole picture or the device cannot run in bands (the caller
// then applies as usual).
std::optional<TkxImageSize> save_in_bands(TqfFilter& filter, const std::string& output,
                                          const std::string& format, int band_rows) {
  auto* shader = dynamic_cast<TqfShaderFilter*>(&filter);
  if (!shader || !CanSavePictureRows(output, format)) return std::nullopt;
  int width = 0;
  int height = 0;
  shader->CalcSize(width, height);
  if (width <= 0 || height <= 0) return std::nullopt;
  if (band_rows == 0) {
    if (static_cast<int64_t>(width) * height < kBandedPixels) return std::nullopt;
    band_rows = static_cast<int>(std::max<int64_t>(1, kBandPixels / width));
  }
  std::unique_ptr<TqfBandRun> run = shader->ApplyInBands();
  if (!run) return std::nullopt;
  TBandRows rows(*run, band_rows);
  const bool alpha = rows.HasAlpha();
  if (!SavePictureRows(run->Width(), run->Height(), alpha, rows, output, format))
    return std::nullopt;
  return TkxImageSize{run->Width(), run->Height()};
}

// Runs the filter over `input` (and `target`, may be null) and writes the result; gives its
// size. `release` frees the pictures once the filter has read them, before the result is
// encoded, which leaves room for the encoder when the pictures are large.
TkxImageSize run_filter(TqfFilter& filter, TkxBitmap* input, TkxBitmap* target,
                        const std::function<void()>& release, const std::string& output,
                        const std::string& format, int band_rows) {
  filter.SetBitmap("Input", input);
  if (target) filter.SetBitmap("Target", target);
  check_output_size(filter);
  if (const auto size = save_in_bands(filter, output, format, band_rows)) return *size;
  auto* result = dynamic_cast<TkxBitmap*>(filter.GetBitmap("Output"));
  if (!result || result->IsEmpty()) throw ToolError(kNoPicture, "the filter produced no picture");
  filter.SetBitmap("Input", nullptr);
  if (target) filter.SetBitmap("Target", nullptr);
  release();
  SavePicture(*result, output, format);
  return {result->Width(), result->Height()};
}

// The single-picture form's run: the pictures are the run's own.
int run_filter(TqfFilter& filter, std::unique_ptr<TkxBitmap> input,
               std::unique_ptr<TkxBitmap> target, const std::string& output,
               const std::string& format, int band_rows) {
  run_filter(
      filter, input.get(), target.get(),
      [&] {
        input.reset();
        target.reset();
      },
      output, format, band_rows);
  return kDone;
}

int apply_named_filter(const Options& o) {
  if (o.positional.size() != 3)
    usage_error("expected NAME INPUT OUTPUT (for many pictures: NAME INPUT... -o DIR)");
  const TqfFilterClass& cls = find_filter(o.positional[0]);
  const std::string format = output_format(o, o.positional[2]);
  check_target(cls, !o.target.empty());
  select_device(o.device);
  std::unique_ptr<TkxBitmap> input = LoadPicture(o.positional[1]);
  std::unique_ptr<TkxBitmap> target = o.target.empty() ? nullptr : LoadPicture(o.target);
  std::unique_ptr<TqfFilter> filter(cls.Create());
  apply_settings(*filter, o.sets);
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

// A filter running the --program text with its --local values; a usage error when the device
// cannot run the text or a value is malformed.
std::unique_ptr<TqfShaderFilter> make_program_filter(const Options& o, const std::string& text) {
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
  return filter;
}

int apply_program(const Options& o) {
  if (o.positional.size() != 2) usage_error("--program takes FILE.arb INPUT OUTPUT");
  const std::string format = output_format(o, o.positional[1]);
  select_device(o.device);
  const std::string text = ReadFileText(o.program);
  std::unique_ptr<TkxBitmap> input = LoadPicture(o.positional[0]);
  std::unique_ptr<TkxBitmap> target = o.target.empty() ? nullptr : LoadPicture(o.target);
  std::unique_ptr<TqfShaderFilter> filter = make_program_filter(o, text);
  return run_filter(*filter, std::move(input), std::move(target), o.positional[1], format,
                    o.band_rows);
}

// A recipe brings its steps' settings and targets: options that would set them as well are a
// mistake.
void check_recipe_options(const Options& o) {
  if (!o.sets.empty() || !o.target.empty())
    usage_error("a recipe holds its steps' settings and targets: no --set or --target");
}

// The recipe file, every mistake in it a usage error.
ToolRecipe read_recipe(const std::string& path) {
  try {
    return ReadRecipeFile(path);
  } catch (const ERecipeError& e) {
    usage_error(e.what());
  }
}

// The recipe's chain with its settings; clamped values are remarked on when `notes` is set.
std::unique_ptr<TqfChainFilter> make_recipe_chain(const ToolRecipe& recipe,
                                                  const ToolRecipeTargets& targets, bool notes) {
  std::vector<std::string> lines;
  std::unique_ptr<TqfChainFilter> chain = MakeRecipeChain(recipe, targets, &lines);
  if (notes)
    for (const std::string& line : lines)
      std::fprintf(stderr, "qfapply: %s\n", line.c_str());
  return chain;
}

ToolRecipeTargets load_recipe_targets(const ToolRecipe& recipe) {
  try {
    return LoadRecipeTargets(recipe);
  } catch (const ERecipeError& e) {
    throw ToolError(kFileOrDevice, e.what());
  }
}

int apply_recipe(const Options& o) {
  if (o.positional.size() != 2)
    usage_error("--recipe takes FILE INPUT OUTPUT (for many pictures: FILE INPUT... -o DIR)");
  check_recipe_options(o);
  const std::string format = output_format(o, o.positional[1]);
  const ToolRecipe recipe = read_recipe(o.recipe);
  select_device(o.device);
  const ToolRecipeTargets targets = load_recipe_targets(recipe);
  std::unique_ptr<TkxBitmap> input = LoadPicture(o.positional[0]);
  std::unique_ptr<TqfChainFilter> chain = make_recipe_chain(recipe, targets, true);
  try {
    return run_filter(*chain, std::move(input), nullptr, o.positional[1], format, o.band_rows);
  } catch (const ERecipeError& e) {
    usage_error(e.what());
  } catch (const ERecipeNoPicture& e) {
    throw ToolError(kNoPicture, e.what());
  }
}

int describe_recipe(const Options& o) {
  if (!o.positional.empty()) usage_error("--describe-recipe takes the recipe file alone");
  const ToolRecipe recipe = read_recipe(o.describe_recipe);
  select_device(o.device);
  std::fputs((o.json ? RecipeJson(FilledRecipe(recipe)) : DescribeRecipe(recipe)).c_str(), stdout);
  return kDone;
}

// Every name of a --from-list file ("-": standard input), one per line. Blank lines are
// skipped; every other line is a name exactly as it stands, blanks included, less the carriage
// return of a line ended the Windows way (which no picture name ends with on purpose).
void read_name_list(const std::string& list, std::vector<std::string>& names) {
  std::string text;
  if (list == "-") {
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
      text.append(buffer, count);
    if (std::ferror(stdin))
      throw ToolError(kFileOrDevice, "cannot read the names on standard input");
  } else {
    text = ReadFileText(list);
  }
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() + 1 : end + 1;
    if (end == std::string::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    if (end > start) names.push_back(text.substr(start, end - start));
    start = next;
  }
}

// The batch form: the filter made once here to check its settings, then again by each worker
// with the settings it took.
int apply_batch(const Options& o) {
  if (o.output_dir.empty()) usage_error("--from-list needs the output folder: -o DIR");
  if (std::count(o.from_lists.begin(), o.from_lists.end(), "-") > 1)
    usage_error("--from-list - can read standard input only once");
  TBatchJob job;
  job.OutputDir = o.output_dir;
  job.Format = o.format;
  job.Jobs = o.jobs;
  job.Json = o.json;
  if (o.shard_count > 0) {
    job.ShardIndex = o.shard_index;
    job.ShardCount = o.shard_count;
  }
  if (!job.Format.empty() && !TkxFilter::IsFormatName(job.Format))
    usage_error("unknown picture format \"" + job.Format +
                "\"; the formats that can be written: " + TkxFilter::FormatNames());
  const bool recipe = !o.recipe.empty();
  const bool named = o.program.empty() && !recipe;
  if (named && o.positional.empty()) usage_error("expected NAME INPUT... -o DIR");
  if (recipe) check_recipe_options(o);
  job.Inputs.assign(o.positional.begin() + (named ? 1 : 0), o.positional.end());
  for (const std::string& input : job.Inputs)
    if (input == "-")
      usage_error("the batch form reads no picture from standard input; name the file \"./-\"");
  if (job.Inputs.empty() && o.from_lists.empty()) usage_error("no input pictures");
  if (named) check_target(find_filter(o.positional[0]), !o.target.empty());
  const ToolRecipe steps = recipe ? read_recipe(o.recipe) : ToolRecipe{};
  select_device(o.device);

  std::unique_ptr<TkxBitmap> target = o.target.empty() ? nullptr : LoadPicture(o.target);
  // The recipe's target pictures, like --target's, are read once and shared by every worker.
  const ToolRecipeTargets targets = load_recipe_targets(steps);
  if (recipe) {
    make_recipe_chain(steps, targets, true);
    job.MakeFilter = [&steps, &targets]() -> std::unique_ptr<TqfFilter> {
      return make_recipe_chain(steps, targets, false);
    };
  } else if (named) {
    const TqfFilterClass& cls = find_filter(o.positional[0]);
    ToolSettings settings;
    {
      // Gone before the workers start: the big pictures' filters share its device.
      const std::unique_ptr<TqfFilter> probe(cls.Create());
      settings = apply_settings(*probe, o.sets);
    }
    job.MakeFilter = [&cls, settings] {
      std::unique_ptr<TqfFilter> filter(cls.Create());
      for (const auto& [name, value] : settings)
        filter->SetValue(name, value);
      return filter;
    };
  } else {
    const std::string text = ReadFileText(o.program);
    make_program_filter(o, text);
    job.MakeFilter = [&o, text]() -> std::unique_ptr<TqfFilter> {
      return make_program_filter(o, text);
    };
  }
  for (const std::string& list : o.from_lists)
    read_name_list(list, job.Inputs);
  // The target is only read by the filters, so every worker can share the one picture.
  job.Run = [&](TqfFilter& filter, std::unique_ptr<TkxBitmap> input, const std::string& output,
                const std::string& format) {
    return run_filter(
        filter, input.get(), target.get(), [&] { input.reset(); }, output, format, o.band_rows);
  };
  return RunBatch(job) == 0 ? kDone : kFileOrDevice;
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
  if (!o.describe_recipe.empty()) return describe_recipe(o);
  if (!o.recipe.empty() && !o.program.empty())
    usage_error("--recipe and --program exclude each other");
  const bool batch = !o.output_dir.empty() || !o.from_lists.empty();
  if (!batch && o.jobs != 0) usage_error("--jobs belongs to the batch form: NAME INPUT... -o DIR");
  if (!batch && o.shard_count != 0)
    usage_error("--shard belongs to the batch form: NAME INPUT... -o DIR");
  if (batch && !o.plan) return apply_batch(o);
  if (!o.program.empty()) return o.plan ? print_plan(o) : apply_program(o);
  if (!o.recipe.empty()) return apply_recipe(o);
  if (o.positional.empty()) usage_error("nothing to do");
  return apply_named_filter(o);
}

}  // namespace

int main(int argc, char** argv) {
  // First, before any thread starts: an interrupted batch or banded run leaves no partial file.
  RemoveTemporaryFilesOnSignals();
  int status = kDone;
  try {
    kxStartup();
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
  kxShutdown();
  return FinishStandardOutput("qfapply", status);
}
