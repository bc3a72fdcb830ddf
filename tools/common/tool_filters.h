// Filter helpers shared by the command-line tools: the catalogue, descriptions, parameter
// values from text, and a one-pass filter built from a user's ARB program.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qf/qf_core.h"
#include "qf/qf_shader.h"

// (category, filter name) in registry order.
std::vector<std::pair<std::string, std::string>> Catalogue();
std::vector<std::string> AllFilterNames();
std::string FilterName(const TqfFilterClass& cls);

// The class's parameters as text (a title line "Name: description", the column header
// kDescribeHeader, then one tab-separated row per parameter: name, kind, default, min, max,
// description) or as a JSON object, which also names the
// filter's category, class and number of passes, and the stored form of each parameter's
// default, min and max. Row-described filters also give the picture resource their programs
// sample as a texture (empty for none) and whether the input is uploaded with a border.
std::string DescribeFilter(const TqfFilterClass& cls, bool json);
extern const char* const kDescribeHeader;
// Every filter of the registry in its order: the text descriptions separated by blank lines, or
// a JSON array with one filter per line.
std::string DescribeCatalogue(bool json);

// The name of a parameter kind as descriptions show it: "float", "point", "color", "object".
const char* ParameterKindName(uint8_t kind);
// A stored value in the form people type it back ("#AARRGGBB" for colours, "x,y" for points).
std::string ParameterValueText(uint8_t kind, const TVariant& value);

// What to say about a filter name the registry does not know, with the closest names as
// suggestions; the caller adds where the full list can be seen.
std::string UnknownFilterMessage(const std::string& name);

// The filter's parameter named `name` ignoring case, or null.
const TqfValueRec* FindParameter(TqfFilter& filter, const std::string& name);
// The filter's own parameter names, comma-separated (Input and Output left out).
std::string ParameterNames(TqfFilter& filter);

// A parameter value from its text: a number for floats, "x,y" in input pixels for points,
// "#AARRGGBB", "#RRGGBB" or one of the 147 CSS Color Level 3 keywords for colours. On a
// malformed text `problem` says why.
TVariant ParseParameterValue(const TqfValueRec& rec, const std::string& text, std::string& problem);
// Sets the parameter `param` (ignoring case) of `filter` from its value text. EToolUsage names an
// unknown parameter (listing the filter's own) or a malformed value. A number outside the
// parameter's range is clamped by the filter; the result then says so ("BlurAmount=50 is out of
// range [0.01, 10]; clamped to 10"), and is empty otherwise.
std::string SetParameterText(TqfFilter& filter, const std::string& param, const std::string& text);
// Why the filter would produce no picture because of its output's size (a crop or a perspective
// corner far outside), or empty: the filter itself stays silent about it.
std::string OutputSizeProblem(TqfFilter& filter);
// Why the filter's output would have no pixels (a crop whose corners are the wrong way round,
// which it names with their values), or empty when it has some.
std::string EmptyOutputReason(TqfFilter& filter);

// Each parameter set by ApplySettings with the value it then held, so that further filters of the
// same class take the same settings without reading (or remarking on) them again.
using ToolSettings = std::vector<std::pair<std::string, TVariant>>;

// Sets every "PARAM=VALUE" of `sets` on the filter through SetParameterText, and returns them.
// Throws EToolUsage for a setting without "=" and whatever SetParameterText throws; a clamped
// number is remarked on by a line on standard error starting with `tool`.
ToolSettings ApplySettings(TqfFilter& filter, const std::vector<std::string>& sets,
                           const char* tool);

// A one-pass filter running `program` on the current device, with sampler 0 the input and
// sampler 1 the "Target"; null with `diagnostic` ("LINE:COL: message") when the device cannot
// run the text.
std::unique_ptr<TqfShaderFilter> CreateProgramFilter(const std::string& program,
                                                     std::string& diagnostic);
// Sets local parameter `index` of such a filter.
void SetProgramLocal(TqfShaderFilter& filter, int index, const std::vector<double>& xyzw);
