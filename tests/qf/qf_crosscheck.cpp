// Cross-check of two shader devices and the random ARB program generator.
#include "qf_crosscheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "qf/qf_shader.h"
#include "qf_program_filter.h"

namespace {

// What one job gave on one device. An empty error means nothing went wrong; pixels stay empty when
// the job produced no output picture. Both can be filled, since a rejected shader is noted but the
// filter is still run.
struct DeviceRun {
  std::vector<uint32_t> pixels;
  std::string error;
};

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// A rejected shader of a filter or program, with the device's diagnostic.
std::string shader_errors(const TqfShaderFilter& filter, bool has_text) {
  // Passes are numbered from 1, so Shaders[0] is not looked at; a zero handle marks a pass the
  // device did not accept.
  std::string errors;
  for (int pass = 1; pass <= filter.PassCount; ++pass)
    if (filter.Shaders[pass] == 0 && has_text)
      errors += "pass " + std::to_string(pass) + " rejected; ";
  // The device's message is added once, after the list of passes, and only when a pass was
  // rejected, so an old message never turns a good run into an error.
  if (!errors.empty() && ShaderDevice()) errors += ShaderDevice()->LastError();
  return errors;
}

// Builds the filter while the wanted device is selected, notes rejected shaders, then draws and
// copies the output. The filter lives only for this call and refers to the pictures of the caller.
DeviceRun run_job(const TqfCrossCheckJob& job, TestPicture& input, TestPicture& target) {
  DeviceRun run;
  std::unique_ptr<TqfFilter> filter;
  if (!job.Filter.empty()) {
    filter = CreateFilterByName(job.Filter);
    if (!filter) {
      run.error = "no filter named " + job.Filter;
      return run;
    }
    // Parameters go in before the output is asked for, so the one draw below already uses them.
    for (const auto& [name, value] : job.Params)
      filter->SetValue(name, value);
    if (auto* shader_filter = dynamic_cast<TqfShaderFilter*>(filter.get()))
      run.error = shader_errors(*shader_filter, true);
  } else {
    // These pointers reach into the strings of job.Passes, which stay put because the job outlives
    // the filter made here.
    std::vector<const char*> texts;
    for (const std::string& pass : job.Passes)
      texts.push_back(pass.c_str());
    auto program = std::make_unique<ProgramFilter>(texts);
    program->Constants = job.Constants;
    program->PaddedInput = job.Padded;
    run.error = shader_errors(*program, true);
    filter = std::move(program);
  }
  filter->SetBitmap("Input", &input);
  filter->SetBitmap("Target", &target);
  filter->Target = &target;
  // The pixels are copied because the filter, and with it its hold on the output, goes away on
  // return. Another kind of picture, or none, leaves them empty.
  if (auto* out = dynamic_cast<TestPicture*>(filter->GetBitmap("Output"))) run.pixels = out->pixels;
  return run;
}

// Runs the jobs in order on one device, so that runs[i] belongs to jobs[i]. The device stays
// selected afterwards.
std::vector<DeviceRun> run_all(std::string_view device, const std::vector<TqfCrossCheckJob>& jobs,
                               TestPicture& input, TestPicture& target) {
  std::vector<DeviceRun> runs(jobs.size());
  // Without the device each job still gets an entry with an error, which keeps the result as long
  // as the job list.
  if (!SelectShaderDevice(device)) {
    for (DeviceRun& run : runs)
      run.error = "no device of class " + std::string(device);
    return runs;
  }
  for (size_t i = 0; i < jobs.size(); ++i)
    runs[i] = run_job(jobs[i], input, target);
  return runs;
}

}  // namespace

// For a filter job, its name and parameters on one line; for a program job, everything needed to
// read the case: constants, padding and the full text of each pass. Constants are shown to four
// decimals, while the job itself keeps the full floats.
std::string TqfCrossCheckJob::Describe() const {
  std::string text;
  if (!Filter.empty()) {
    text = Filter;
    for (const auto& [name, value] : Params)
      text += " " + name + "=" + value.AsString();
    return text;
  }
  for (const auto& [reg, c] : Constants) {
    char line[128];
    std::snprintf(line, sizeof line, "local[%d] = {%.4f, %.4f, %.4f, %.4f}\n", reg, c[0], c[1],
                  c[2], c[3]);
    text += line;
  }
  if (Padded) text += "padded input\n";
  for (size_t i = 0; i < Passes.size(); ++i)
    text += "pass " + std::to_string(i + 1) + ":\n" + Passes[i];
  return text;
}

std::string TqfPixelDiff::Describe() const {
  if (Differing == 0) return "identical";
  // The order follows the channel index of ComparePixels, which counts bytes from the lowest: 0 is
  // bits 0 to 7, blue, and 3 is bits 24 to 31, alpha.
  static const char* const kChannels[] = {"blue", "green", "red", "alpha"};
  return "largest difference " + std::to_string(MaxDiff) + " in " + kChannels[Channel] + " at (" +
         std::to_string(X) + ", " + std::to_string(Y) + "): " + hex(A) + " against " + hex(B) +
         "; " + std::to_string(Differing) + " pixels differ";
}

// A pixel counts by its worst channel, and a difference equal to the tolerance is still accepted.
// With tolerance 1, per-pixel maxima of 0, 1, 2 and 5 give 2.
size_t TqfPixelDiff::Beyond(int tolerance) const {
  return static_cast<size_t>(std::count_if(PixelMax.begin(), PixelMax.end(),
                                           [tolerance](uint8_t d) { return d > tolerance; }));
}

// Compares channel by channel and keeps both the worst single difference and the worst of each
// pixel. For 0xFF102030 against 0xFF132031 blue differs by 1 and red by 3, so the pixel's entry is
// 3 and red is the channel reported.
TqfPixelDiff ComparePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                           int width) {
  TqfPixelDiff diff;
  // Pictures of different sizes have no matching pixels, so each pixel of the larger one counts as
  // differing by the full 255. This is also how a run that failed on one device only shows up.
  if (a.size() != b.size() || width <= 0) {
    diff.MaxDiff = 255;
    diff.Differing = std::max(a.size(), b.size());
    diff.X = diff.Y = diff.Channel = 0;
    diff.PixelMax.assign(diff.Differing, 255);
    return diff;
  }
  diff.PixelMax.assign(a.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++diff.Differing;
    for (int channel = 0; channel < 4; ++channel) {
      const int ca = static_cast<int>((a[i] >> (8 * channel)) & 0xFF);
      const int cb = static_cast<int>((b[i] >> (8 * channel)) & 0xFF);
      diff.PixelMax[i] = static_cast<uint8_t>(std::max<int>(diff.PixelMax[i], std::abs(ca - cb)));
      // The strict comparison keeps the first place of the largest difference: the earliest pixel
      // in row order and, within a pixel, the lowest channel.
      if (std::abs(ca - cb) > diff.MaxDiff) {
        diff.MaxDiff = std::abs(ca - cb);
        // The index runs along the rows: with width 5, index 13 is x = 3, y = 2.
        diff.X = static_cast<int>(i % static_cast<size_t>(width));
        diff.Y = static_cast<int>(i / static_cast<size_t>(width));
        diff.Channel = channel;
        diff.A = a[i];
        diff.B = b[i];
      }
    }
  }
  return diff;
}

// Runs the whole list on the first device and then on the second, so the device is switched once
// per list and not per job. Both devices read the same two pictures, and results[i] belongs to
// jobs[i].
std::vector<TqfCrossCheckResult> CrossCheck(std::string_view device_a, std::string_view device_b,
                                            const std::vector<TqfCrossCheckJob>& jobs,
                                            TestPicture& input, TestPicture& target) {
  // The adapter is a local registered by its address, so it must be unregistered before this
  // function returns, and only after both lists have run.
  TestPictureAdapter adapter;
  RegisterAdapter(&adapter);
  const std::vector<DeviceRun> a = run_all(device_a, jobs, input, target);
  const std::vector<DeviceRun> b = run_all(device_b, jobs, input, target);
  UnregisterAdapter(&adapter);

  std::vector<TqfCrossCheckResult> results(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::string& error = results[i].Error;
    // Errors of both devices are joined into one text, each behind its device's name, the first
    // device first.
    for (const auto& [name, run] : {std::pair{device_a, &a[i]}, std::pair{device_b, &b[i]}}) {
      if (run->error.empty()) continue;
      if (!error.empty()) error += "; ";
      error.append(name).append(": ").append(run->error);
    }
    // The comparison is made even after an error. Two empty outputs have no differing pixels, so a
    // result has to be read together with its Error.
    results[i].Diff = ComparePixels(a[i].pixels, b[i].pixels, input.width);
  }
  return results;
}

// Fills a picture that already has its size with smooth waves, one formula per channel. The
// channels vary independently, so a colour may exceed its alpha.
void FillCrossCheckPicture(TestPicture& picture, int seed) {
  // Periodic in both directions, so repeat addressing wraps smoothly too.
  constexpr double kTau = 6.283185307179586;
  // The seed only shifts the waves, so two pictures with different seeds have the same smoothness
  // but different content.
  const double phase = seed * 0.7;
  auto level = [](double f) {
    return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255));
  };
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const double u = (x + 0.5) / picture.width;
      const double v = (y + 0.5) / picture.height;
      // The wave stays between 0.05 and 0.95, that is levels 13 to 242, so the clamp in level()
      // never flattens it.
      const uint32_t r = level(0.5 + 0.45 * std::sin(kTau * u + phase));
      const uint32_t g = level(0.5 + 0.45 * std::cos(kTau * v - phase));
      const uint32_t b = level(0.5 + 0.4 * std::sin(kTau * (u + v) + 2 * phase));
      // Alpha runs from 0.25 to 0.95, levels 64 to 242, so no pixel is fully transparent or fully
      // opaque.
      const uint32_t a = level(0.6 + 0.35 * std::cos(kTau * v + phase));
      picture.pixels[static_cast<size_t>(y * picture.width + x)] = a << 24 | r << 16 | g << 8 | b;
    }
}

namespace {

// How an opcode's operands look and how large its result can get from operands bounded by
// a, b and c (largest magnitude of any component).
enum class Shape {
  kVector,    // vector operands
  kScalar,    // one scalar operand, result replicated
  kPositive,  // scalar operand made >= 0.5 first (RCP, RSQ, LG2: no pole, no log of 0)
  kPow,       // positive base, scalar exponent
  kSinCos,    // SCS: scalar operand, writes x and y only
  kSwizzle,   // SWZ with an extended swizzle
  kCompare,   // CMP, SLT, SGE on the threshold register
  kTexture,   // TEX, TXB, TXP at a computed coordinate
};

// One instruction the generator can write. `operands` counts the sources without the texture unit,
// and `bound` gets 0 for operands the instruction lacks. For kPositive and kPow the first bound is
// that of the source before 0.5 is added; the functions allow for that themselves.
struct Opcode {
  const char* name;
  int operands;
  Shape shape;
  double (*bound)(double a, double b, double c);
};

// Bounds are worst cases. LRP is a * b + (1 - a) * c, and 1 - a can reach 1 + a when a is
// negative. The positive operand is at least 0.5, so RCP gives at most 2 and RSQ at most 1.42. POW
// needs the second term because a base of 0.5 with exponent -b gives 2^b. Entries are drawn with
// equal chance, so adding or moving one changes the programs a seed gives.
const Opcode kOpcodes[] = {
    {"ABS", 1, Shape::kVector, [](double a, double, double) { return a; }},
    {"ADD", 2, Shape::kVector, [](double a, double b, double) { return a + b; }},
    {"SUB", 2, Shape::kVector, [](double a, double b, double) { return a + b; }},
    {"MUL", 2, Shape::kVector, [](double a, double b, double) { return a * b; }},
    {"MAD", 3, Shape::kVector, [](double a, double b, double c) { return a * b + c; }},
    {"MIN", 2, Shape::kVector, [](double a, double b, double) { return std::max(a, b); }},
    {"MAX", 2, Shape::kVector, [](double a, double b, double) { return std::max(a, b); }},
    {"MOV", 1, Shape::kVector, [](double a, double, double) { return a; }},
    {"LRP", 3, Shape::kVector, [](double a, double b, double c) { return a * b + (1 + a) * c; }},
    {"DP3", 2, Shape::kVector, [](double a, double b, double) { return 3 * a * b; }},
    {"DP4", 2, Shape::kVector, [](double a, double b, double) { return 4 * a * b; }},
    {"DPH", 2, Shape::kVector, [](double a, double b, double) { return 3 * a * b + b; }},
    {"XPD", 2, Shape::kVector, [](double a, double b, double) { return 2 * a * b; }},
    {"DST", 2, Shape::kVector,
     [](double a, double b, double) {
       // DST yields (1, a.y * b.y, a.z, b.w), so the bound is the largest of these four.
       return std::max({1.0, a * b, a, b});
     }},
    {"SIN", 1, Shape::kScalar, [](double, double, double) { return 1.0; }},
    {"COS", 1, Shape::kScalar, [](double, double, double) { return 1.0; }},
    {"EX2", 1, Shape::kScalar, [](double a, double, double) { return std::exp2(a); }},
    {"RCP", 1, Shape::kPositive, [](double, double, double) { return 2.0; }},
    {"RSQ", 1, Shape::kPositive, [](double, double, double) { return 1.5; }},
    {"LG2", 1, Shape::kPositive,
     [](double a, double, double) { return std::max(1.0, std::log2(a + 0.5)); }},
    {"POW", 2, Shape::kPow,
     [](double a, double b, double) { return std::max(std::pow(a + 0.5, b), std::exp2(b)); }},
    {"SCS", 1, Shape::kSinCos, [](double, double, double) { return 1.0; }},
    {"SWZ", 1, Shape::kSwizzle, [](double a, double, double) { return std::max(a, 1.0); }},
    {"CMP", 3, Shape::kCompare, [](double, double b, double c) { return std::max(b, c); }},
    {"SLT", 2, Shape::kCompare, [](double, double, double) { return 1.0; }},
    {"SGE", 2, Shape::kCompare, [](double, double, double) { return 1.0; }},
    {"TEX", 1, Shape::kTexture, [](double, double, double) { return 1.0; }},
    {"TXB", 1, Shape::kTexture, [](double, double, double) { return 1.0; }},
    {"TXP", 1, Shape::kTexture, [](double, double, double) { return 1.0; }},
};

// Beyond this a result is saturated, so no value ever strays far from [0, 1].
constexpr double kMaxBound = 2.5;
// Must agree with the t registers in the TEMP line of Write(), which also has to give each of them
// a first value.
constexpr int kTemps = 6;
// The array also holds the terminating zero, so indices into it must stay within 0 to 3.
constexpr const char kComponents[] = "xyzw";

// Writes one random program, statement by statement, into text_. Alongside, bounds_ tracks how
// large each temporary can be, and instruction() saturates a result that could grow too far. cnd
// and pos are kept out of the random choice of temporaries: cnd keeps its thresholds, pos is
// scratch.
class ProgramWriter {
 public:
  ProgramWriter(std::mt19937& rng, int width, int height)
      : rng_(rng), width_(width), height_(height) {}

  // Declarations come first, then a first value for each temporary, then 6 to 16 random
  // statements, then the colour. Both text_ and bounds_ are set afresh here.
  TqfCrossCheckJob Write() {
    TqfCrossCheckJob job;
    text_ = "!!ARBfp1.0\n";
    text_ += "ATTRIB tc = fragment.texcoord[0];\n";
    for (int k = 0; k < 4; ++k) {
      std::array<float, 4> value;
      for (float& f : value)
        f = static_cast<float>(uniform(-1, 1));
      // The values travel in the job and not in the text; index k is the number of the
      // program.local the next line binds.
      job.Constants[k] = value;
      text_ += "PARAM k" + std::to_string(k) + " = program.local[" + std::to_string(k) + "];\n";
    }
    text_ += "PARAM lit = " + literal_vector() + ";\n";
    text_ += "TEMP t0, t1, t2, t3, t4, t5, cnd, pos;\n";
    text_ += "ALIAS a3 = t3;\n";
    text_ += "OUTPUT out = result.color;\n";
    // Thresholds midway between pixel centres: tc - threshold is at least half a pixel away
    // from 0 at every pixel, so comparisons and KIL decide alike on every device.
    text_ += "SUB cnd, tc, {" + threshold(width_) + ", " + threshold(height_) + ", " +
             threshold(width_) + ", " + threshold(height_) + "};\n";
    // Each of t0 to t5 is written before the random part, because reading an unwritten temporary
    // is undefined and two devices could then differ rightly.
    text_ += "MOV t0, tc;\n";
    text_ += "TEX t1, tc, texture[0], 2D;\n";
    text_ += "TEX t2, tc, texture[1], 2D;\n";
    text_ += "MOV t3, k0;\n";
    text_ += "MUL t4, t1, k1;\n";
    text_ += "MOV t5, lit;\n";
    // Coordinates, samples, constants and literals lie within [-1, 1], and t4 is a product of two
    // such values, so 1 holds for all six.
    bounds_.fill(1.0);

    const int count = static_cast<int>(uniform_int(6, 16));
    bool killed = false;
    for (int i = 0; i < count; ++i) {
      // At most one KIL per program, so that repeated kills do not empty the picture; it takes the
      // place of one of the counted statements.
      if (!killed && uniform(0, 1) < 0.08) {
        text_ += "KIL " + negation() + "cnd" + swizzle() + ";\n";
        killed = true;
        continue;
      }
      instruction(kOpcodes[uniform_int(0, std::size(kOpcodes) - 1)]);
    }
    // The colour: all four channels from one temporary, sometimes mapped from [-1, 1], then
    // perhaps one channel replaced.
    const int last = pick_temp();
    // Maps -1 to 0, 0 to 0.5 and 1 to 1, so negative values remain visible where a plain MOV_SAT
    // would turn them into 0.
    if (uniform(0, 1) < 0.5)
      text_ += "MAD_SAT out, t" + std::to_string(last) + ", 0.5, 0.5;\n";
    else
      text_ += "MOV_SAT out, " + temp_name(last) + ";\n";
    if (uniform(0, 1) < 0.3)
      text_ += "MOV_SAT out" + std::string(".") + kComponents[uniform_int(0, 3)] + ", t" +
               std::to_string(pick_temp()) + "." + kComponents[uniform_int(0, 3)] + ";\n";
    text_ += "END\n";
    job.Passes.push_back(text_);
    return job;
  }

 private:
  // The upper end is excluded, so `uniform(0, 1) < p` holds with chance p. The standard leaves the
  // algorithm of the distributions to the library, so a seed repeats a program only with the same
  // library.
  double uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng_); }
  // Both ends are included, hence the size minus 1 in calls that pick from a table; lo must not
  // exceed hi.
  size_t uniform_int(size_t lo, size_t hi) {
    return std::uniform_int_distribution<size_t>(lo, hi)(rng_);
  }

  static std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
  }
  std::string literal_vector() {
    return "{" + number(uniform(-1, 1)) + ", " + number(uniform(-1, 1)) + ", " +
           number(uniform(-1, 1)) + ", " + number(uniform(-1, 1)) + "}";
  }
  // A multiple of 1 / size strictly between 0 and 1, so size must be at least 2. For size 8 a draw
  // of 3 gives 0.3750, between the pixel centres 0.3125 and 0.4375.
  std::string threshold(int size) {
    return number(static_cast<double>(uniform_int(1, static_cast<size_t>(size - 1))) / size);
  }
  std::string negation() { return uniform(0, 1) < 0.25 ? "-" : ""; }
  // No suffix, a replicating scalar suffix or a full swizzle.
  std::string swizzle() {
    // About 35 % no suffix, 20 % one component and 45 % four independent ones, in which a
    // component may repeat, as in .zxxw.
    const double r = uniform(0, 1);
    if (r < 0.35) return "";
    if (r < 0.55) return std::string(".") + kComponents[uniform_int(0, 3)];
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
      s += kComponents[uniform_int(0, 3)];
    return s;
  }
  std::string scalar() { return std::string(".") + kComponents[uniform_int(0, 3)]; }
  // A write mask over the first `limit` components; SCS defines only x and y, XPD only x, y
  // and z, so their masks never reach the undefined ones.
  std::string write_mask(int limit) {
    // An empty mask means the whole register, allowed only when the instruction defines all four
    // components. instruction() relies on this meaning when it updates the bound.
    if (limit == 4 && uniform(0, 1) < 0.5) return "";
    std::string mask;
    // Repeats until a component is chosen, since a lone dot is no mask. Walking from x to w keeps
    // the letters in the order the syntax demands; a limit of 2 can give .x, .y or .xy.
    while (mask.empty())
      for (int i = 0; i < limit; ++i)
        if (uniform(0, 1) < 0.5) mask += kComponents[i];
    return "." + mask;
  }

  int pick_temp() { return static_cast<int>(uniform_int(0, kTemps - 1)); }
  // t3 is also reachable through its alias.
  std::string temp_name(int t) {
    if (t == 3 && uniform(0, 1) < 0.5) return "a3";
    std::string name = "t";
    name += std::to_string(t);
    return name;
  }

  // A source and its bound: a temporary mostly, sometimes a parameter, the texture coordinate
  // or (for vector operands) a literal, never swizzled or negated.
  std::pair<std::string, double> source(bool scalar_suffix) {
    // About 70 % temporaries, 10 % constants, 7 % the coordinate and 6 % `lit`; the last 7 % are
    // literals, or `lit` again for a scalar operand.
    const double r = uniform(0, 1);
    const std::string suffix = scalar_suffix ? scalar() : swizzle();
    if (r < 0.7) {
      const int t = pick_temp();
      // The bound covers the magnitude of all four components, so neither the sign nor the swizzle
      // can change it.
      return {negation() + temp_name(t) + suffix, bounds_[static_cast<size_t>(t)]};
    }
    if (r < 0.8) return {negation() + "k" + std::to_string(uniform_int(0, 3)) + suffix, 1.0};
    if (r < 0.87) return {negation() + "tc" + suffix, 1.0};
    // A scalar operand needs a component selector, which a bare literal cannot carry.
    if (r < 0.93 || scalar_suffix) return {negation() + "lit" + suffix, 1.0};
    return uniform(0, 1) < 0.5 ? std::pair<std::string, double>{number(uniform(-1, 1)), 1.0}
                               : std::pair<std::string, double>{literal_vector(), 1.0};
  }

  // Writes `pos.x` >= 0.5 from a scalar source: no pole, no logarithm of zero.
  double positive_scalar() {
    // Returns the bound of the source as it was, without the 0.5 added here. Each call overwrites
    // pos.x, so the instruction using it must be written before the next call.
    auto [src, bound] = source(true);
    text_ += "ABS pos.x, " + src + ";\n";
    text_ += "ADD pos.x, pos.x, 0.5;\n";
    return bound;
  }

  // Chooses destination, mask and operands, and appends the instruction last, because some shapes
  // first append helper lines that set pos. The destination may also be a source; its old bound is
  // read before the new one is stored.
  void instruction(const Opcode& op) {
    const int dest = pick_temp();
    const int defined = op.shape == Shape::kSinCos ? 2 : std::string_view(op.name) == "XPD" ? 3 : 4;
    std::string mask = write_mask(defined);
    std::string args;
    double bound = 1.0;
    switch (op.shape) {
      case Shape::kVector: {
        double b[3] = {0, 0, 0};
        for (int i = 0; i < op.operands; ++i) {
          auto [src, src_bound] = source(false);
          args += ", " + src;
          b[i] = src_bound;
        }
        // MAD with bounds 1, 2 and 0.5 gives 2.5 and may stay as it is; with 1, 2 and 1 it gives 3
        // and is saturated below.
        bound = op.bound(b[0], b[1], b[2]);
        break;
      }
      case Shape::kScalar:
      case Shape::kSinCos: {
        auto [src, src_bound] = source(true);
        args = ", " + src;
        bound = op.bound(src_bound, 0, 0);
        break;
      }
      case Shape::kPositive: {
        bound = op.bound(positive_scalar(), 0, 0);
        args = ", pos.x";
        break;
      }
      case Shape::kPow: {
        const double base = positive_scalar();
        auto [exponent, exponent_bound] = source(true);
        args = ", pos.x, " + exponent;
        bound = op.bound(base, exponent_bound, 0);
        break;
      }
      case Shape::kSwizzle: {
        const int t = pick_temp();
        // Each component is chosen by itself and may be a constant or negated, giving for example
        // `SWZ t1, t2, x,0,-w,1`. The constants are why the bound of SWZ is at least 1.
        static const char* const kExtended[] = {"x", "y", "z", "w", "0", "1", "-x", "-w", "-1"};
        args = ", t" + std::to_string(t);
        for (int i = 0; i < 4; ++i)
          args += std::string(i ? "," : ", ") + kExtended[uniform_int(0, 8)];
        bound = op.bound(bounds_[static_cast<size_t>(t)], 0, 0);
        break;
      }
      case Shape::kCompare: {
        // CMP selects by the sign of its first operand, so that operand is cnd, whose sign does
        // not hang on rounding.
        args = ", " + negation() + "cnd" + swizzle();
        // The first bound stands for cnd; the loop starts at 1 because that operand is already
        // written.
        double b[3] = {1, 0, 0};
        for (int i = 1; i < op.operands; ++i) {
          auto [src, src_bound] = source(false);
          args += ", " + src;
          b[i] = src_bound;
        }
        bound = op.bound(b[0], b[1], b[2]);
        break;
      }
      case Shape::kTexture: {
        // Any coordinate will do: sampling is bilinear and repeats. TXP divides by w, which
        // is made >= 0.5 first.
        auto [coordinate, coordinate_bound] = source(false);
        (void)coordinate_bound;
        // The coordinate is copied to pos so that its w can be changed without touching the
        // source, which may be a constant. A w of -0.2 becomes 0.7.
        if (std::string_view(op.name) == "TXP") {
          text_ += "MOV pos, " + coordinate + ";\n";
          text_ += "ABS pos.w, pos.w;\n";
          text_ += "ADD pos.w, pos.w, 0.5;\n";
          coordinate = "pos";
        }
        args = ", " + coordinate + ", texture[" + std::to_string(uniform_int(0, 1)) + "], 2D";
        bound = 1.0;
        break;
      }
    }
    bool saturate = uniform(0, 1) < 0.2;
    // _SAT clamps to [0, 1], so the bound falls back to 1. EX2 of a value up to 1 gives 2 and
    // passes; up to 2 it gives 4 and is saturated.
    if (!(bound <= kMaxBound)) saturate = true;  // also catches infinities
    if (saturate) bound = 1.0;
    text_ += std::string(op.name) + (saturate ? "_SAT " : " ") + "t" + std::to_string(dest) + mask +
             args + ";\n";
    // A masked write keeps the other components: the bound covers both.
    double& kept = bounds_[static_cast<size_t>(dest)];
    // With t2 bounded by 2, writing only t2.x with a bound of 1 leaves 2, while a full write
    // lowers it to 1.
    kept = mask.empty() ? bound : std::max(kept, bound);
  }

  // The caller's generator, not a copy: it advances with each draw, so successive programs differ.
  std::mt19937& rng_;
  int width_;
  int height_;
  std::string text_;
  // The largest magnitude any component of t0 to t5 can have at the current point of the text; a3
  // shares the entry of t3.
  std::array<double, kTemps> bounds_{};
};

}  // namespace

// Gives a job with one pass. Width and height are those of the picture it will be drawn on, as the
// thresholds are placed between its pixel centres; both must be at least 2.
TqfCrossCheckJob RandomArbProgram(std::mt19937& rng, int width, int height) {
  return ProgramWriter(rng, width, height).Write();
}
