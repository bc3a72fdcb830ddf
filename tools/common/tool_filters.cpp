// Filter helpers shared by the command-line tools.
#include "tools/common/tool_filters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "qf/qf_filter_rows.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"
#include "tools/common/tool_text.h"

// Turns filter metadata into text and command-line text into filter settings. Listings walk
// GetFilterCatalogue, and descriptions print the record that a class fills in through FilterAttr.
// The other way round, ApplySettings splits each setting, SetParameterText finds the parameter and
// has ParseParameterValue convert the text, and the filter's stored value is then read back. The
// size checks ask a shader filter what its present settings give, so they belong after the
// settings are applied. A user's program is wrapped in ProgramFilter, which holds its locals until
// PreparePass hands them to the device.
std::vector<std::pair<std::string, std::string>> Catalogue() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TqfFilterCategory& category : GetFilterCatalogue())
    for (const TqfCatalogueFilter& filter : category.Filters)
      out.emplace_back(category.Name, filter.Name);
  return out;
}

std::vector<std::string> AllFilterNames() {
  std::vector<std::string> names;
  for (auto& [category, name] : Catalogue())
    names.push_back(name);
  return names;
}

// Reads the name from the record the class fills in; ClassName() is a different string, which
// DescribeFilter prints under "class".
std::string FilterName(const TqfFilterClass& cls) {
  TqfFilterRec rec;
  cls.FilterAttr(rec);
  return rec.Name;
}

namespace {

// The stored form of a value, as a description names it: streams keep whether a bound is a small
// integer, a currency or a double, so the description says which.
const char* stored_form(const TVariant& v) {
  // Indexed by the numeric value of TVarType, so the names must stand in the enum's order. The
  // assertion below checks only how many there are: reordering the enum would still compile and
  // mislabel the values.
  static constexpr const char* kNames[] = {"null",     "shortint", "smallint", "integer",
                                           "longword", "int64",    "boolean",  "single",
                                           "double",   "currency", "string"};
  static_assert(std::size(kNames) == static_cast<size_t>(TVarType::String) + 1,
                "one name per stored form");
  return kNames[static_cast<size_t>(v.VarType())];
}

// The category a filter is listed under; empty for a filter outside the registry.
std::string category_of(const TqfFilterClass& cls) {
  // Matches by address, so cls must be the very object the registry points to; another instance of
  // the same class counts as unlisted.
  for (const TqfFilterCategory& category : GetFilterCatalogue())
    for (const TqfCatalogueFilter& filter : category.Filters)
      if (filter.Class == &cls) return category.Name;
  return {};
}

}  // namespace

const char* ParameterKindName(uint8_t kind) {
  switch (kind) {
    case qvFloat:
      return "float";
    case qvPoint:
      return "point";
    case qvColor:
      return "color";
    case qvObject:
      return "object";
    default:
      return "unknown";
  }
}

std::string ParameterValueText(uint8_t kind, const TVariant& v) {
  // Null comes before the kinds, so a parameter without a default or bounds gives an empty column
  // whatever its kind.
  if (v.IsNull()) return "";
  switch (kind) {
    case qvPoint: {
      // VariantToPoint is reached only for a variant that holds a point; anything else under this
      // kind prints as empty.
      if (!IsPointVariant(v)) return "";
      const TqfPoint p = VariantToPoint(v);
      return FloatToStrG(p.X) + "," + FloatToStrG(p.Y);
    }
    case qvColor: {
      // A colour held as text is passed through as it stands; only numbers are formatted as hex.
      if (!v.IsNumeric()) return v.AsString();
      char buf[16];
      // The mask keeps the low 32 bits, so a colour held as a negative integer still prints eight
      // digits: -1 becomes #FFFFFFFF. That is nine characters and a NUL, which fit the buffer.
      std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(v.AsInt64() & 0xFFFFFFFF));
      return buf;
    }
    case qvObject:
      return "";
    default:
      return v.AsString();
  }
}

std::string UnknownFilterMessage(const std::string& name) {
  std::string message = "unknown filter '" + name + "'";
  // With suggestions A and B the message ends "; did you mean A, B?"; with none it stops after the
  // quoted name.
  const auto near = ClosestNames(name, AllFilterNames());
  if (!near.empty()) {
    message += "; did you mean";
    for (size_t i = 0; i < near.size(); ++i)
      message += (i ? ", " : " ") + near[i];
    message += "?";
  }
  return message;
}

// The columns must stay in the order in which DescribeFilter writes its text rows. The extern
// declaration in the header gives this const pointer external linkage.
const char* const kDescribeHeader = "parameter\tkind\tdefault\tmin\tmax\tdescription";

std::string DescribeFilter(const TqfFilterClass& cls, bool json) {
  TqfFilterRec rec;
  cls.FilterAttr(rec);
  std::ostringstream out;
  if (json) {
    out << "{\"name\": " << JsonString(rec.Name)
        << ", \"category\": " << JsonString(category_of(cls))
        << ", \"class\": " << JsonString(cls.ClassName())
        << ", \"description\": " << JsonString(rec.Desc);
    // Classes that are not row-described leave these three keys out altogether, so a reader of the
    // JSON must accept their absence.
    if (const auto* row = dynamic_cast<const TqfFilterRow*>(&cls))
      out << ", \"passes\": " << row->Passes().size()
          << ", \"texture\": " << JsonString(row->TextureName())
          << ", \"padded_input\": " << (row->PaddedInput() ? "true" : "false");
    out << ", \"parameters\": [";
    for (size_t i = 0; i < rec.Values.size(); ++i) {
      // Default, min and max are written as JSON strings even for numbers, because they pass
      // through ParameterValueText. The "stored" array gives their forms in that same order:
      // default, min, max.
      const TqfValueRec& v = rec.Values[i];
      out << (i ? ", " : "") << "{\"name\": " << JsonString(v.Name)
          << ", \"kind\": " << JsonString(ParameterKindName(v.ValueType))
          << ", \"default\": " << JsonString(ParameterValueText(v.ValueType, v.Default))
          << ", \"min\": " << JsonString(ParameterValueText(v.ValueType, v.Min))
          << ", \"max\": " << JsonString(ParameterValueText(v.ValueType, v.Max))
          << ", \"stored\": [" << JsonString(stored_form(v.Default)) << ", "
          << JsonString(stored_form(v.Min)) << ", " << JsonString(stored_form(v.Max)) << "]"
          << ", \"description\": " << JsonString(v.Desc) << "}";
    }
    // The newline has to stay the last character and the only one added here: DescribeCatalogue
    // removes exactly one character before it joins the objects.
    out << "]}\n";
    return out.str();
  }
  out << rec.Name << ": " << rec.Desc << "\n";
  out << kDescribeHeader << "\n";
  for (const TqfValueRec& v : rec.Values)
    out << v.Name << "\t" << ParameterKindName(v.ValueType) << "\t"
        << ParameterValueText(v.ValueType, v.Default) << "\t"
        << ParameterValueText(v.ValueType, v.Min) << "\t" << ParameterValueText(v.ValueType, v.Max)
        << "\t" << v.Desc << "\n";
  return out.str();
}

std::string DescribeCatalogue(bool json) {
  std::string out = json ? "[\n" : "";
  bool first = true;
  for (const TqfFilterCategory& category : GetFilterCatalogue())
    for (const TqfCatalogueFilter& filter : category.Filters) {
      std::string one = DescribeFilter(*filter.Class, json);
      if (json) {
        one.pop_back();  // the newline: filters are separated by commas
        out += (first ? "" : ",\n") + one;
      } else {
        // A text description already ends in a newline, so one more in front of the next makes a
        // single blank line between filters and none at the end.
        out += (first ? "" : "\n") + one;
      }
      first = false;
    }
  // An empty registry gives "[", a blank line and "]", which is still a valid JSON array.
  if (json) out += "\n]\n";
  return out;
}

// The result points into filter.Values, so it must not outlive the filter or a change to that
// list.
const TqfValueRec* FindParameter(TqfFilter& filter, const std::string& name) {
  for (const TqfValueRec& rec : filter.Values)
    if (SameText(rec.Name, name)) return &rec;
  return nullptr;
}

std::string ParameterNames(TqfFilter& filter) {
  std::string out;
  for (const TqfValueRec& rec : filter.Values) {
    if (SameText(rec.Name, "Input") || SameText(rec.Name, "Output")) continue;
    out += (out.empty() ? "" : ", ") + rec.Name;
  }
  // The placeholder keeps SetParameterText's "its parameters: " from ending in nothing.
  return out.empty() ? "(none)" : out;
}

// Writes to problem only on failure and never clears it. Callers pass in an empty string and test
// that afterwards, not the returned variant.
TVariant ParseParameterValue(const TqfValueRec& rec, const std::string& text,
                             std::string& problem) {
  switch (rec.ValueType) {
    case qvFloat:
      if (auto v = ParseNumber(text)) return TVariant(*v);
      problem = "'" + text + "' is not a number";
      return {};
    case qvPoint:
      // Points are given in pixels of the input picture, the way filters hold them.
      if (auto p = ParsePair(text))
        return PointToVariant(static_cast<float>(p->first), static_cast<float>(p->second));
      problem = "'" + text + "' is not a point; write x,y in input pixels";
      return {};
    case qvColor: {
      uint32_t color = 0;
      // Kept as an unsigned 32-bit value, so an alpha of 0x80 or more does not make the number
      // negative.
      if (ParseColorText(text, color)) return TVariant::LongWord(color);
      problem = "'" + text + "' is not a colour; write #AARRGGBB, #RRGGBB or one of the 147 " +
                "CSS Color Level 3 keywords (such as cornflowerblue)";
      return {};
    }
    case qvObject:
      problem = "pictures are given with --target, not --set";
      return {};
    default:
      problem = "this parameter cannot be set";
      return {};
  }
}

std::string SetParameterText(TqfFilter& filter, const std::string& param, const std::string& text) {
  // The name is looked up once; the value is set and read back by its index.
  const int index = filter.IndexOf(param);
  if (index < 0)
    throw EToolUsage("unknown parameter '" + param + "' of " + FilterName(filter.ClassType()) +
                     "; its parameters: " + ParameterNames(filter));
  const TqfValueRec& rec = filter.Values[static_cast<size_t>(index)];
  std::string problem;
  const TVariant value = ParseParameterValue(rec, text, problem);
  // Thrown before SetValueAt, so a malformed text leaves the parameter as it was.
  if (!problem.empty()) throw EToolUsage("malformed value for " + rec.Name + ": " + problem);
  filter.SetValueAt(index, value);
  if (rec.ValueType != qvFloat) return {};
  // Clamping is detected by comparing the stored number with the requested one. With a range of
  // [0.01, 10], 50 reads back as 10 and gives the note, while 5 reads back as 5 and gives an empty
  // string.
  const TVariant stored = filter.GetValueAt(index);
  if (stored.AsDouble() == value.AsDouble()) return {};
  return rec.Name + "=" + text + " is out of range [" + rec.Min.AsString() + ", " +
         rec.Max.AsString() + "]; clamped to " + stored.AsString();
}

namespace {

// The output size a shader filter's settings give, before it runs; false for other filters.
bool settings_output_size(TqfFilter& filter, int& width, int& height) {
  auto* shader = dynamic_cast<TqfShaderFilter*>(&filter);
  if (!shader) return false;
  // Starting from zero means that a side CalcSize leaves untouched reads as 0, which
  // EmptyOutputReason reports as empty.
  width = 0;
  height = 0;
  shader->CalcSize(width, height);
  return true;
}

}  // namespace

std::string OutputSizeProblem(TqfFilter& filter) {
  int width = 0;
  int height = 0;
  if (!settings_output_size(filter, width, height)) return {};
  constexpr int kMax = TqfShaderFilter::kMaxOutputSide;
  // The limit holds for each side by itself and is inclusive: kMax x kMax passes, while kMax + 1
  // by 1 is reported.
  if (width <= kMax && height <= kMax) return {};
  return "the output picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels exceeds the limit of " + std::to_string(kMax) + " x " + std::to_string(kMax);
}

std::string EmptyOutputReason(TqfFilter& filter) {
  int width = 0;
  int height = 0;
  if (!settings_output_size(filter, width, height)) return {};
  if (width > 0 && height > 0) return {};
  // Negative sides are shown as 0, so -20 by 30 reads "0 x 30".
  std::string reason = "the output picture would be " + std::to_string(std::max(width, 0)) + " x " +
                       std::to_string(std::max(height, 0)) + " pixels";
  // A rectangle given by two corners (the crop) is empty when they are the wrong way round.
  const TqfValueRec* first = FindParameter(filter, "LeftTop");
  const TqfValueRec* last = FindParameter(filter, "RightBottom");
  // Recognised by parameter names and kinds, not by class, so a filter with two such points gets
  // this explanation. The kinds are checked before the values are converted to points.
  if (first && last && first->ValueType == qvPoint && last->ValueType == qvPoint) {
    const TqfPoint lt = VariantToPoint(filter.GetValue(first->Name));
    const TqfPoint rb = VariantToPoint(filter.GetValue(last->Name));
    reason += ": RightBottom (" + FloatToStrG(rb.X) + ", " + FloatToStrG(rb.Y) +
              ") must lie right of and below LeftTop (" + FloatToStrG(lt.X) + ", " +
              FloatToStrG(lt.Y) + ") by at least a pixel";
  } else {
    reason += ": the filter's settings give it no area";
  }
  return reason;
}

namespace {

// A user's program as a filter: one pass, the program's locals set from the command line.
class ProgramFilter : public TqfShaderFilter {
 public:
  class Class : public TqfFilterClass {
   public:
    Class() : TqfFilterClass("TqfProgramFilter") {}
    TqfFilter* Create() const override { return nullptr; }  // built from a text, never by class
    void FilterAttr(TqfFilterRec& rec) const override {
      rec =
          MakeFilterRec("Program", "A user's ARB fragment program.",
                        {MakeValueRec("Target", "", qvObject, TVariant(), TVariant(), TVariant())});
    }
  };

  // The pass is given a bare pointer into text_, not into the caller's string. text_ is
  // initialised before the body runs and must not change while the filter lives.
  explicit ProgramFilter(const std::string& text) : TqfShaderFilter(kClass), text_(text) {
    CreatePasses({TqfProgramPair{text_.c_str()}});
  }

  // Locals of an ARB program belong to the program that is bound, so the shader is set before
  // them. Only indices present in the map are sent.
  void PreparePass(TqfShaderDevice& device) override {
    device.SetShader(Shaders[Pass]);
    for (const auto& [index, v] : locals)
      device.SetShaderConstant(index, v[0], v[1], v[2], v[3]);
  }

  // Keyed by local parameter index; setting an index again replaces its four values.
  std::map<int, std::array<float, 4>> locals;

 private:
  static const Class kClass;
  std::string text_;
};

const ProgramFilter::Class ProgramFilter::kClass;

}  // namespace

std::unique_ptr<TqfShaderFilter> CreateProgramFilter(const std::string& program,
                                                     std::string& diagnostic) {
  // The devices take the text up to its first NUL byte; a NUL inside would silently cut the
  // program there, so it is reported where it stands, as the lexer reports any other byte.
  if (const size_t nul = program.find('\0'); nul != std::string::npos) {
    const size_t line_start = program.rfind('\n', nul);
    // Both numbers count from 1. For "ab", a newline, "c" and then the NUL, nul is 4 and
    // line_start is 2, which gives "2:2"; on the first line the column is nul + 1.
    const size_t column = line_start == std::string::npos ? nul + 1 : nul - line_start;
    const auto line =
        std::count(program.begin(), program.begin() + static_cast<ptrdiff_t>(nul), '\n') + 1;
    diagnostic = std::to_string(line) + ":" + std::to_string(column) + ": unexpected byte 0";
    return nullptr;
  }
  auto filter = std::make_unique<ProgramFilter>(program);
  // The constructor reports no failure itself: a program the device did not accept shows as a zero
  // handle for the single pass, which has index 1.
  if (filter->Shaders[1] == 0) {
    diagnostic = ShaderDevice() ? ShaderDevice()->LastError() : "no shader device";
    if (diagnostic.empty()) diagnostic = "1:1: the device cannot run this program";
    return nullptr;
  }
  return filter;
}

// The cast is unchecked, so the filter must come from CreateProgramFilter, and xyzw must hold at
// least four numbers.
void SetProgramLocal(TqfShaderFilter& filter, int index, const std::vector<double>& xyzw) {
  auto& program = static_cast<ProgramFilter&>(filter);
  program.locals[index] = {static_cast<float>(xyzw[0]), static_cast<float>(xyzw[1]),
                           static_cast<float>(xyzw[2]), static_cast<float>(xyzw[3])};
  // Writing to the map bypasses the filter's own setters, so the flag is raised by hand.
  program.Modified = true;
}

// Settings are applied in the order given, so the last of two for the same parameter wins on the
// filter, though both are returned. If one throws, those before it remain set.
ToolSettings ApplySettings(TqfFilter& filter, const std::vector<std::string>& sets,
                           const char* tool) {
  ToolSettings settings;
  for (const std::string& set : sets) {
    // Splits at the first "=", so "A=b=c" sets A to "b=c".
    const size_t eq = set.find('=');
    if (eq == std::string::npos) throw EToolUsage("--set takes PARAM=VALUE, not '" + set + "'");
    const std::string note = SetParameterText(filter, set.substr(0, eq), set.substr(eq + 1));
    if (!note.empty()) std::fprintf(stderr, "%s: %s\n", tool, note.c_str());
    // An unknown name has already thrown in SetParameterText, so the lookup finds a record. Its
    // Name gives the filter's own spelling, and the value recorded below is the one held after
    // clamping.
    const std::string& name = FindParameter(filter, set.substr(0, eq))->Name;
    settings.emplace_back(name, filter.GetValue(name));
  }
  return settings;
}
