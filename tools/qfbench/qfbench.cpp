// qfbench: times what the window's Benchmark button measures (set the input, run the filter)
// for every filter on every device, against the memory floor of copying input and output.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/kx_startup.h"
#include "kx/scene/kx_scene.h"
#include "pictures/qf_pictures.h"
#include "qf/qf_core.h"
#include "qf/qf_shader.h"
#include "tk/tk_files.h"
#include "tools/common/tool_filters.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"
#include "tools/common/tool_text.h"

namespace {

// Times filters on shader devices and prints the results, in one of two ways. A single batch run
// measures a memory copy first, then each chosen filter on each chosen device, and closes with a
// geometric mean per device; the serving loop instead answers one timing request per input line.
// Both set up a filter the same way (second picture, then settings) and pass it to the same timing
// loop, whose samples are reduced to mean, median and 95th percentile. The selected shader device
// is process-wide state, so it must be selected before a filter is created and timed.
const char kUsageText[] =
    "usage: qfbench [--device cpu|gl|all] [--size WxH | --input FILE] [--runs N] [--json]\n"
    "               [--set PARAM=VALUE]... [FILTER...]\n"
    "       qfbench --serve [--device cpu|gl] [--input FILE]\n"
    "--set gives every filter run that value (a filter without the parameter is an error).\n"
    "--size 1x1 measures the fixed cost of one run: the closing line gives its median.\n"
    "--serve reads requests 'WxH RUNS FILTER [PARAM=VALUE]...' from standard input, one a line,\n"
    "and answers each with the median milliseconds of a run and the output's WxH (or a line\n"
    "starting 'error:'), for benchmark drivers that interleave our runs with another library's\n"
    "in one process pair.\n";

// Filled by parse_arguments, then passed as const to run or serve. width and height are set
// together, so testing width alone tells whether a size was given.
struct Options {
  std::string device;  // empty: the device chosen at start-up
  int width = 0;       // 0: the picture's own size
  int height = 0;
  std::string input;
  int runs = 200;
  bool json = false;
  bool serve = false;
  std::vector<std::string> sets;  // PARAM=VALUE for every filter run
  std::vector<std::string> filters;
};

// All times are in milliseconds. parts holds per-run means and is meaningful only while has_parts
// is true; print_row leaves those columns out otherwise.
struct Stats {
  double mean = 0, median = 0, p95 = 0;
  TqfShaderDevice::Timings parts;
  bool has_parts = false;
};

struct Row {
  std::string device;
  std::string filter;
  Stats stats;
};

[[noreturn]] void usage_error(const std::string& message) {
  throw EToolUsage(message);
}

// Numbers arrive as text and are checked here, so later code can rely on at least one run and on
// sides from 1 to 16384. --help exits from inside this function, before main starts the library.
Options parse_arguments(int argc, char** argv) {
  Options o;
  std::string size, runs;
  bool help = false;
  ParseToolOptions(argc, argv,
                   {{"--device", nullptr, &o.device},
                    {"--size", nullptr, &size},
                    {"--input", nullptr, &o.input},
                    {"--runs", nullptr, &runs},
                    {"--json", nullptr, &o.json},
                    {"--set", nullptr, &o.sets},
                    {"--serve", nullptr, &o.serve},
                    {"--help", "-h", &help}},
                   o.filters);
  if (help) {
    std::fputs(kUsageText, stdout);
    std::exit(0);
  }
  if (!o.device.empty() && o.device != "cpu" && o.device != "gl" && o.device != "all")
    usage_error("--device takes cpu, gl or all");
  // "all" is refused because serve selects one device before its loop and keeps it for every
  // request.
  if (o.serve && (o.device == "all" || !size.empty() || !o.filters.empty() || !o.sets.empty()))
    usage_error("--serve takes its sizes, filters and settings from each request");
  if (!size.empty() && (std::sscanf(size.c_str(), "%dx%d", &o.width, &o.height) != 2 ||
                        o.width <= 0 || o.height <= 0 || o.width > 16384 || o.height > 16384))
    usage_error("--size takes WxH, each from 1 to 16384");
  if (!runs.empty()) {
    // The floor test refuses fractions, such as 2.5 against 2, and also NaN, which passes both
    // range comparisons but is unequal to itself. Only then is the cast to int exact.
    const auto n = ParseNumber(runs);
    if (!n || *n < 1 || *n > 1000000 || *n != std::floor(*n))
      usage_error("--runs takes a whole number");
    o.runs = static_cast<int>(*n);
  }
  return o;
}

// Sorts the caller's samples in place and needs at least one, since it divides by the count and
// indexes the result.
Stats summarise(std::vector<double>& ms, const TqfShaderDevice::Timings& parts, bool has_parts) {
  std::sort(ms.begin(), ms.end());
  Stats s;
  for (double v : ms)
    s.mean += v;
  s.mean /= static_cast<double>(ms.size());
  // With an even count this is the upper of the two middle samples: 200 runs give index 100, with
  // no averaging.
  s.median = ms[ms.size() / 2];
  // Nearest-rank percentile: for 10 samples, ceil(9.5) is 10, so index 9, the slowest; for a
  // single sample it is index 0.
  s.p95 = ms[std::min(ms.size() - 1,
                      static_cast<size_t>(std::ceil(0.95 * static_cast<double>(ms.size()))) - 1)];
  s.parts = parts;
  s.has_parts = has_parts;
  return s;
}

// The steady clock never steps backwards, so differences stay valid when the system time is
// changed. The value itself has no meaning as a date.
double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the Benchmark button times: hand the filter its input, then read the result.
Stats time_filter(TqfFilter& filter, TkxBitmap& input, int runs) {
  for (int i = 0; i < 3; ++i) {  // warm-up: first-use costs are not what is measured
    filter.SetBitmap("Input", &input);
    filter.GetBitmap("Output");
  }
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(runs));
  TqfShaderDevice::Timings sum;
  bool has_parts = true;
  for (int i = 0; i < runs; ++i) {
    // Both calls lie inside the timed span, so a sample covers handing over the input as well as
    // fetching the result.
    const double start = now_ms();
    filter.SetBitmap("Input", &input);
    filter.GetBitmap("Output");
    ms.push_back(now_ms() - start);
    TqfShaderDevice::Timings t;
    // Read after the sample is stored, so the query is not timed. Each part is divided by runs as
    // it is added, making the sum a mean: four runs with 2 ms of upload add 0.5 each and give 2.
    if (ShaderDevice()->LastTimings(t)) {
      sum.UploadMs += t.UploadMs / runs;
      sum.PassesMs += t.PassesMs / runs;
      sum.ReadBackMs += t.ReadBackMs / runs;
    } else {
      // One run without timings drops the parts for the whole row, as the sum would then cover
      // only some of the runs.
      has_parts = false;
    }
  }
  return summarise(ms, sum, has_parts);
}

// The memory floor: copying the input picture and an output of the same size.
Stats time_memcpy(const TkxBitmap& input, int runs) {
  // Four bytes per pixel, widened before multiplying so that a large picture does not overflow
  // int. The copy below starts at row 0 and runs through all rows, so it relies on them lying one
  // after another in memory.
  const size_t bytes = static_cast<size_t>(input.Width()) * static_cast<size_t>(input.Height()) * 4;
  // Constructing the vectors fills them with zeros, so their memory has already been touched
  // before the first timed copy.
  std::vector<uint8_t> a(bytes), b(bytes), c(bytes);
  std::memcpy(a.data(), input.ScanLine(0), bytes);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const double start = now_ms();
    std::memcpy(b.data(), a.data(), bytes);
    std::memcpy(c.data(), b.data(), bytes);
    ms.push_back(now_ms() - start);
  }
  return summarise(ms, {}, false);
}

// In JSON the comma goes before a row rather than after it, so no trailing comma is left whichever
// row is last. The caller keeps one flag for the whole array, and this call clears it.
void print_row(const Row& r, bool json, bool& first) {
  const Stats& s = r.stats;
  if (json) {
    std::printf(
        "%s\n  {\"device\": %s, \"filter\": %s, \"mean_ms\": %.4f, \"median_ms\": %.4f, "
        "\"p95_ms\": %.4f",
        first ? "" : ",", JsonString(r.device).c_str(), JsonString(r.filter).c_str(), s.mean,
        s.median, s.p95);
    if (s.has_parts)
      std::printf(", \"upload_ms\": %.4f, \"passes_ms\": %.4f, \"readback_ms\": %.4f",
                  s.parts.UploadMs, s.parts.PassesMs, s.parts.ReadBackMs);
    std::printf("}");
  } else {
    std::printf("%-4s %-26s %9.3f %9.3f %9.3f", r.device.c_str(), r.filter.c_str(), s.mean,
                s.median, s.p95);
    if (s.has_parts)
      std::printf("   %8.3f %8.3f %8.3f", s.parts.UploadMs, s.parts.PassesMs, s.parts.ReadBackMs);
    std::printf("\n");
  }
  first = false;
}

int run(const Options& o) {
  std::unique_ptr<TkxBitmap> input =
      o.input.empty() ? PictureFromResource("SOURCE") : LoadPicture(o.input);
  std::unique_ptr<TkxBitmap> target = PictureFromResource("TARGET");
  // Scaling happens once, before any timing. The target picture keeps its own size.
  if (o.width > 0) input = ScalePicture(*input, o.width, o.height);

  std::vector<std::string> devices;
  // "all" skips a device that is not available, while a device asked for by name raises an error.
  // With neither, the device chosen at start-up is measured.
  if (o.device == "all") {
    for (const char* name : {"cpu", "gl"})
      if (FindShaderDeviceClass(name)) devices.push_back(name);
  } else if (!o.device.empty()) {
    if (!FindShaderDeviceClass(o.device))
      throw std::runtime_error("the " + o.device + " device is not available");
    devices.push_back(o.device);
  } else {
    if (!ShaderDevice()) throw std::runtime_error("no shader device is available");
    devices.push_back(ShaderDevice()->DeviceName());
  }

  std::vector<std::string> names = o.filters.empty() ? AllFilterNames() : o.filters;
  // Every name is resolved before the first line is printed, so an unknown filter stops the run
  // with no partial table. The name is replaced by the class's own, which the rows then show.
  for (std::string& name : names) {
    const TqfFilterClass* cls = FindFilterClass(name);
    if (!cls) throw std::invalid_argument("unknown filter '" + name + "'");
    name = FilterName(*cls);
  }

  if (!o.json) {
    std::printf("input %dx%d, target %dx%d, %d runs each\n", input->Width(), input->Height(),
                target->Width(), target->Height(), o.runs);
    std::printf("%-4s %-26s %9s %9s %9s   %8s %8s %8s\n", "dev", "filter", "mean ms", "median",
                "p95", "upload", "passes", "readback");
  } else {
    std::printf("{\"rows\": [");
  }
  bool first = true;
  print_row({"mem", "memcpy in+out", time_memcpy(*input, o.runs)}, o.json, first);

  std::map<std::string, std::vector<double>> means, medians;
  for (const std::string& device : devices) {
    SelectShaderDevice(device);
    for (const std::string& name : names) {
      // A new filter for each device and name, created after the device is selected, so no
      // settings carry over from one row to the next.
      std::unique_ptr<TqfFilter> filter = CreateFilterByName(name);
      if (FindParameter(*filter, "Target")) filter->SetBitmap("Target", target.get());
      ApplySettings(*filter, o.sets, "qfbench");
      Row row{device, name, time_filter(*filter, *input, o.runs)};
      means[device].push_back(row.stats.mean);
      medians[device].push_back(row.stats.median);
      print_row(row, o.json, first);
    }
  }
  // Geometric mean over the filters, per device, and each device's ratio to the CPU device.
  std::map<std::string, double> geomean;
  // The exponential of the mean logarithm: means of 1 and 4 ms give 2 ms, so a slow filter weighs
  // less than in a plain average. The lower bound of 1e-6 keeps a zero time from turning the
  // logarithm into minus infinity.
  for (auto& [device, values] : means) {
    double log_sum = 0;
    for (double v : values)
      log_sum += std::log(std::max(v, 1e-6));
    geomean[device] = std::exp(log_sum / static_cast<double>(values.size()));
  }
  std::string line = "geomean";
  char buf[64];
  for (const std::string& device : devices) {
    std::snprintf(buf, sizeof buf, " %s %.3f", device.c_str(), geomean[device]);
    line += buf;
  }
  // Ratios need the cpu device among those measured. 3 ms on gl against 6 ms on cpu prints "gl/cpu
  // 0.50", so below 1 means faster than the cpu device.
  if (geomean.count("cpu"))
    for (const std::string& device : devices)
      if (device != "cpu") {
        std::snprintf(buf, sizeof buf, " %s/cpu %.2f", device.c_str(),
                      geomean[device] / geomean["cpu"]);
        line += buf;
      }
  if (o.json) {
    // Closes the "rows" array opened before the memcpy row, so the whole output is one JSON
    // object.
    std::printf("\n],\n \"geomean_ms\": {");
    for (size_t i = 0; i < devices.size(); ++i)
      std::printf("%s%s: %.4f", i ? ", " : "", JsonString(devices[i]).c_str(), geomean[devices[i]]);
    std::printf("}}\n");
  } else {
    std::printf("%s\n", line.c_str());
    // A picture of one pixel costs next to nothing to compute, so what a run takes is what
    // every run pays whatever its size. Filters whose output has a size of its own (Crop)
    // are not meant here, hence the median over the filters rather than the mean.
    if (input->Width() == 1 && input->Height() == 1) {
      line = "fixed cost per Apply (median over the filters' medians, ms):";
      for (const std::string& device : devices) {
        std::vector<double>& m = medians[device];
        // Sorting loses the filter order, which nothing reads after this point.
        std::sort(m.begin(), m.end());
        std::snprintf(buf, sizeof buf, " %s %.4f", device.c_str(), m[m.size() / 2]);
        line += buf;
      }
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;
}

// Answers timing requests from standard input until it ends; see the usage text. The input
// picture is scaled once per size and kept, so requests cost only their runs.
int serve(const Options& o) {
  const std::unique_ptr<TkxBitmap> source =
      o.input.empty() ? PictureFromResource("SOURCE") : LoadPicture(o.input);
  const std::unique_ptr<TkxBitmap> target = PictureFromResource("TARGET");
  if (!o.device.empty()) {
    if (!FindShaderDeviceClass(o.device))
      throw std::runtime_error("the " + o.device + " device is not available");
    SelectShaderDevice(o.device);
  }
  if (!ShaderDevice()) throw std::runtime_error("no shader device is available");
  // Lives as long as the loop, so each distinct size asked for keeps its scaled picture in memory
  // until input ends.
  std::map<std::pair<int, int>, std::unique_ptr<TkxBitmap>> scaled;
  char text[4096];
  while (std::fgets(text, sizeof text, stdin)) {
    // The try is inside the loop, so a bad request costs one error line and the next one is still
    // served.
    try {
      std::vector<std::string> words;
      for (const char* p = std::strtok(text, " \t\r\n"); p; p = std::strtok(nullptr, " \t\r\n"))
        words.emplace_back(p);
      // A blank line gets no answer at all, so a driver must not wait for one.
      if (words.empty()) continue;
      int width = 0, height = 0;
      double runs = 0;
      // With fewer than three words runs stays 0, which the range test below refuses, so words[2]
      // and the settings after it are read only when they exist.
      if (words.size() >= 3) runs = ParseNumber(words[1]).value_or(0);
      if (std::sscanf(words[0].c_str(), "%dx%d", &width, &height) != 2 || width <= 0 ||
          height <= 0 || width > 16384 || height > 16384 || runs < 1 || runs > 1000000 ||
          runs != std::floor(runs))
        throw EToolUsage("a request is 'WxH RUNS FILTER [PARAM=VALUE]...'");
      const TqfFilterClass* cls = FindFilterClass(words[2]);
      if (!cls) throw EToolUsage("unknown filter '" + words[2] + "'");
      // A reference to the map's slot, created empty for a new size. If scaling raises, the slot
      // stays empty and the next request for that size tries again.
      std::unique_ptr<TkxBitmap>& input = scaled[{width, height}];
      if (!input) input = ScalePicture(*source, width, height);
      std::unique_ptr<TqfFilter> filter = CreateFilterByName(words[2]);
      if (FindParameter(*filter, "Target")) filter->SetBitmap("Target", target.get());
      ApplySettings(*filter, {words.begin() + 3, words.end()}, "qfbench");
      const double median = time_filter(*filter, *input, static_cast<int>(runs)).median;
      // The output's size, so that a driver can ask the other library for the same picture.
      const auto* output = dynamic_cast<TkxBitmap*>(filter->GetBitmap("Output"));
      // An output that is not a TkxBitmap is answered as 0x0, keeping the line's form the same.
      std::printf("%.5f %dx%d\n", median, output ? output->Width() : 0,
                  output ? output->Height() : 0);
    } catch (const std::exception& e) {
      std::printf("error: %s\n", e.what());
    }
    // Standard output to a pipe is normally buffered in full; without this flush a driver waiting
    // for its answer before sending the next request would hang.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  try {
    // Options are parsed before the library starts, so a mistyped command line fails without that
    // cost.
    const Options o = parse_arguments(argc, argv);
    kxStartup();
    qfRegisterDemoPictures();
    // Both functions own their pictures and filters locally, so these are destroyed before
    // kxShutdown below.
    status = o.serve ? serve(o) : run(o);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "qfbench: %s\n%s", e.what(), kUsageText);
    // Status 2 with the usage text marks an invalid argument, such as an unknown filter name;
    // other failures give 1 and the message alone.
    status = 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qfbench: %s\n", e.what());
    status = 1;
  }
  kxShutdown();
  return FinishStandardOutput("qfbench", status);
}
