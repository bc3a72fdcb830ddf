// Recipes: reading and writing their JSON form, and building them into chains.
#include "tools/common/tool_recipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tk/tk_files.h"
#include "tools/common/tool_filters.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"
#include "tools/common/tool_text.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A recipe is a short list of steps; a longer file is a mistake, never read whole into memory.
constexpr size_t kMaxRecipeBytes = size_t{1} << 24;

// The keys allowed at the top of a recipe and in a step. They are matched exactly, case included,
// and also serve as the candidates for the "did you mean" hint.
const std::vector<std::string> kRecipeKeys = {"lumora_recipe", "steps"};
const std::vector<std::string> kStepKeys = {"filter", "set", "target"};

// Callers rely on this not returning: they go on to use the pointer or iterator they have just
// tested without an else branch.
[[noreturn]] void fail(const std::string& path, const std::string& problem) {
  throw ERecipeError(path + ": " + problem);
}

// "; did you mean X?" for the closest of `names`, or empty.
std::string did_you_mean(const std::string& wanted, const std::vector<std::string>& names) {
  const std::vector<std::string> near = ClosestNames(wanted, names, 1);
  return near.empty() ? std::string() : "; did you mean " + near[0] + "?";
}

// Stops at the first unknown key, in file order since the JSON type keeps it. At the top `path` is
// empty and the key stands alone; in a step it follows the path, as in "steps[0].filtr".
void check_keys(const json& object, const std::string& path, const std::vector<std::string>& keys) {
  for (const auto& [key, value] : object.items())
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
      fail(path.empty() ? key : path + "." + key, "unknown key" + did_you_mean(key, keys));
}

// A JSON number exactly as it was written, in the form --set reads it.
std::string number_text(const json& value) {
  return value.dump();
}

// A value in the form --set takes it: numbers, [x, y] points, texts, and for colours also
// 0xAARRGGBB as a whole number. Empty with `problem` set when the value has no such form.
std::string value_text(const json& value, uint8_t kind, std::string& problem) {
  if (value.is_string()) {
    // Colours may also be written as the 0xAARRGGBB number they are, in a text since JSON has
    // no hexadecimal numbers.
    std::string text = value.get<std::string>();
    // Ten characters are the prefix and all eight digits: "0x80FF0000" becomes "#80FF0000". A
    // shorter form passes unchanged and is left to the check in AddRecipeStep.
    if (kind == qvColor && text.size() == 10 && (text.starts_with("0x") || text.starts_with("0X")))
      text = "#" + text.substr(2);
    return text;
  }
  if (value.is_number()) {
    if (kind != qvColor) return number_text(value);
    // 4278190335 becomes "#FF0000FF". Negative numbers and numbers with a fraction part, even
    // 255.0, are not unsigned to the JSON library and get the problem text below.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFu) {
      char text[16];
      std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(value.get<uint64_t>()));
      return text;
    }
    problem = number_text(value) + " is no colour; write 0xAARRGGBB as a whole number from 0 " +
              "to 4294967295, or a colour text";
    return {};
  }
  // [0.5, 0.25] becomes "0.5,0.25" whatever the parameter's kind; whether the parameter takes a
  // point is decided later, by ParseParameterValue.
  if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number())
    return number_text(value[0]) + "," + number_text(value[1]);
  problem = "takes a number, an [x, y] point or a text, not " +
            value.dump(-1, ' ', false, json::error_handler_t::replace);
  return {};
}

// The target file of a step, relative to the recipe's folder unless absolute.
std::string target_path(const std::string& target, const std::string& base_dir) {
  const fs::path path(target);
  if (path.is_absolute() || base_dir.empty()) return path.string();
  // Normalised as text, without looking at the disk: "../a.png" in the folder "recipes" becomes
  // "a.png".
  return (fs::path(base_dir) / path).lexically_normal().string();
}

// A value text as JSON: numbers as numbers (whole ones without a fraction), points as [x, y],
// everything else as the text.
json value_json(uint8_t kind, const std::string& text) {
  const auto number = [](double v) -> json {
    // 2.0 is written as 2 and 2.5 stays as it is. Below 1e15 a whole double is exact and fits the
    // 64-bit integer; larger values stay doubles, as the cast would be undefined beyond that
    // type's range.
    if (std::floor(v) == v && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
    return v;
  };
  // JSON has no infinite numbers: such a value stays the text it was given in.
  if (kind == qvFloat)
    if (const auto v = ParseNumber(text); v && std::isfinite(*v)) return number(*v);
  // One coordinate that is not finite keeps the whole point as text.
  if (kind == qvPoint)
    if (const auto p = ParsePair(text); p && std::isfinite(p->first) && std::isfinite(p->second))
      return json::array({number(p->first), number(p->second)});
  return text;
}

std::string step_path(size_t index) {
  return "steps[" + std::to_string(index) + "]";
}

}  // namespace

// Builds the step on the side and appends it last, so a step that fails a check leaves the recipe
// unchanged. ParseRecipe passes its steps through here as well, after turning their values into
// text.
void AddRecipeStep(ToolRecipe& recipe, const std::string& filter,
                   const std::vector<std::pair<std::string, std::string>>& settings,
                   const std::string& target, const std::string& base_dir) {
  // The new step is not in the list yet, so the current count is its index in messages.
  const std::string path = step_path(recipe.Steps.size());
  const TqfFilterClass* cls = FindFilterClass(filter);
  if (!cls) fail(path + ".filter", UnknownFilterMessage(filter));
  TqfFilterRec rec;
  cls->FilterAttr(rec);
  ToolRecipeStep step;
  // Takes the registered spelling rather than the caller's, so later lookups and the written JSON
  // agree on one name.
  step.Filter = rec.Name;

  std::vector<std::string> names;
  // Picture parameters are left out, so that a hint does not suggest a name that "set" refuses.
  for (const TqfValueRec& v : rec.Values)
    if (v.ValueType != qvObject) names.push_back(v.Name);
  for (const auto& setting : settings) {
    // Named once more, since a lambda cannot capture a structured binding in every compiler.
    const std::string& name = setting.first;
    const std::string& text = setting.second;
    const std::string where = path + ".set." + name;
    const auto found = std::find_if(rec.Values.begin(), rec.Values.end(),
                                    [&](const TqfValueRec& v) { return SameText(v.Name, name); });
    if (found == rec.Values.end() || found->ValueType == qvObject) {
      if (SameText(name, "Target") || SameText(name, "Input") || SameText(name, "Output"))
        fail(where, "pictures are not set; a step names its second picture with \"target\"");
      std::string hint = did_you_mean(name, names);
      // With no name close enough, the message lists the filter's settable parameters instead.
      if (hint.empty()) {
        hint = "; the parameters of " + rec.Name + ":";
        for (size_t n = 0; n < names.size(); ++n)
          hint += (n ? ", " : " ") + names[n];
        if (names.empty()) hint += " none";
      }
      fail(where, "no such parameter" + hint);
    }
    std::string problem;
    // Called for its verdict alone: the parsed value is dropped, and MakeRecipeChain sets the
    // parameter from the text later.
    ParseParameterValue(*found, text, problem);
    if (!problem.empty()) fail(where, problem);
    // Two settings of one parameter, such as the same name in different case, are both kept, in
    // the order given.
    step.Settings.push_back({found->Name, found->ValueType, text});
  }

  // A filter needs a second picture exactly when it has a picture parameter named Target; the
  // branches below refuse a target without one and the lack of a target with one.
  const bool takes_target = std::any_of(rec.Values.begin(), rec.Values.end(), [](const auto& v) {
    return SameText(v.Name, "Target") && v.ValueType == qvObject;
  });
  if (!target.empty()) {
    if (!takes_target) fail(path + ".target", rec.Name + " takes no target picture");
    // Both forms are kept: the name as given for writing the recipe back, and the resolved path
    // for opening the file.
    step.Target = target;
    step.TargetPath = target_path(target, base_dir);
    std::error_code ec;
    // Looks only for the file's presence; decoding waits for LoadRecipeTargets. With the error
    // code, a folder that cannot be searched counts as a missing file instead of raising a
    // filesystem error.
    if (!fs::exists(step.TargetPath, ec))
      fail(path + ".target", "no such picture file: " + step.TargetPath);
  } else if (takes_target) {
    fail(path, rec.Name + " blends the input into a second picture: name its file with \"target\"");
  }
  recipe.Steps.push_back(std::move(step));
}

ToolRecipe ParseRecipe(std::string_view text, const std::string& base_dir) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error, or a number too large for any value. The library's message leads with
    // its own error code, which says nothing to a user.
    std::string message = e.what();
    // Cuts a lead such as "[json.exception.parse_error.101] " up to and including the bracket and
    // the space.
    if (const size_t end = message.find("] "); message.starts_with("[") && end != message.npos)
      message.erase(0, end + 2);
    throw ERecipeError("not a JSON text: " + message);
  }
  if (!root.is_object())
    fail("(top)", "a recipe is a JSON object: {\"lumora_recipe\": 1, \"steps\": [...]}");
  check_keys(root, "", kRecipeKeys);

  const auto version = root.find("lumora_recipe");
  if (version == root.end())
    fail("lumora_recipe", "missing; a recipe starts with {\"lumora_recipe\": 1, ...");
  // 1.0 is a floating-point number to the JSON library and is refused like a text.
  if (!version->is_number_integer() || version->get<int64_t>() < 1)
    fail("lumora_recipe", "takes the recipe version, the whole number 1, not " + version->dump());
  // Tested before the steps are looked at, so a later recipe whose steps have another form is
  // refused for its version and not for a detail in them.
  if (version->get<int64_t>() > kRecipeVersion)
    fail("lumora_recipe", "version " + version->dump() +
                              " is newer than this program reads (up to " +
                              std::to_string(kRecipeVersion) + "); a newer Lumora reads it");

  const auto steps = root.find("steps");
  if (steps == root.end()) fail("steps", "missing; a recipe lists its steps");
  if (!steps->is_array() || steps->empty())
    fail("steps", "takes a list of one step or more: [{\"filter\": NAME, \"set\": {...}}, ...]");

  ToolRecipe recipe;
  for (size_t i = 0; i < steps->size(); ++i) {
    const json& step = (*steps)[i];
    const std::string path = step_path(i);
    if (!step.is_object()) fail(path, "a step is an object: {\"filter\": NAME, \"set\": {...}}");
    check_keys(step, path, kStepKeys);
    const auto filter = step.find("filter");
    if (filter == step.end()) fail(path + ".filter", "missing; every step names its filter");
    if (!filter->is_string()) fail(path + ".filter", "takes a filter name, not " + filter->dump());
    // AddRecipeStep looks the filter up again; it is needed here already because value_text
    // depends on each parameter's kind.
    const TqfFilterClass* cls = FindFilterClass(filter->get<std::string>());
    if (!cls) fail(path + ".filter", UnknownFilterMessage(filter->get<std::string>()));
    TqfFilterRec rec;
    cls->FilterAttr(rec);

    std::vector<std::pair<std::string, std::string>> settings;
    if (const auto set = step.find("set"); set != step.end()) {
      if (!set->is_object()) fail(path + ".set", "takes an object of PARAM: VALUE");
      for (const auto& item : set->items()) {
        const std::string& name = item.key();
        const json& value = item.value();
        const auto found =
            std::find_if(rec.Values.begin(), rec.Values.end(),
                         [&](const TqfValueRec& v) { return SameText(v.Name, name); });
        std::string problem;
        // The value of an unknown name is converted as if it were a qvFloat and any problem with
        // it dropped; AddRecipeStep then refuses the name itself.
        std::string value_as_text = value_text(
            value, found == rec.Values.end() ? uint8_t{qvFloat} : found->ValueType, problem);
        // An unknown name is reported before a value it might have had.
        if (!problem.empty() && found != rec.Values.end()) fail(path + ".set." + name, problem);
        settings.emplace_back(name, std::move(value_as_text));
      }
    }
    std::string target;
    if (const auto t = step.find("target"); t != step.end()) {
      // An empty name is refused here because AddRecipeStep takes an empty target to mean that the
      // step has none.
      if (!t->is_string() || t->get<std::string>().empty())
        fail(path + ".target", "takes a picture file name, not " + t->dump());
      target = t->get<std::string>();
    }
    AddRecipeStep(recipe, filter->get<std::string>(), settings, target, base_dir);
  }
  return recipe;
}

ToolRecipe ReadRecipeFile(const std::string& path) {
  // Outside the try block, so read errors pass on unchanged. The limit is 2^24 bytes, or 16 MiB.
  const std::string text = ReadFileText(path, kMaxRecipeBytes);
  std::string base = fs::path(path).parent_path().string();
  try {
    // A bare file name has no parent path; "." then stands for the current folder.
    return ParseRecipe(text, base.empty() ? "." : base);
  } catch (const ERecipeError& e) {
    // Puts the file before the JSON path, as in "a.json: steps[0].filter: ...".
    throw ERecipeError(path + ": " + e.what());
  }
}

std::string RecipeJson(const ToolRecipe& recipe) {
  // One step a line, as people write them.
  std::string out = "{\"lumora_recipe\": " + std::to_string(kRecipeVersion) + ",\n \"steps\": [";
  // Each step is dumped on its own to get one line per step, inside an outer object written by
  // hand. A recipe without steps gives an empty list, which ParseRecipe refuses.
  for (size_t i = 0; i < recipe.Steps.size(); ++i) {
    const ToolRecipeStep& step = recipe.Steps[i];
    json one;
    // The JSON type keeps insertion order, so these assignments fix the order of the keys in the
    // file.
    one["filter"] = step.Filter;
    json set = json::object();
    for (const ToolRecipeSetting& s : step.Settings)
      set[s.Name] = value_json(s.Kind, s.Text);
    one["set"] = std::move(set);
    if (!step.Target.empty()) one["target"] = step.Target;
    // A target name or text that is not valid UTF-8 would make a plain dump throw; here the bad
    // bytes become replacement characters.
    out += (i ? ",\n           " : "") + one.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return out + "]}\n";
}

// Changes a copy, so the caller's recipe keeps its target names. Saving to /r/a.json with a target
// at /p/b.png writes "../p/b.png". A relative TargetPath is resolved against the current folder,
// which must still be the one it was made for.
std::string RecipeFileText(const ToolRecipe& recipe, const std::string& path) {
  ToolRecipe saved = recipe;
  const fs::path folder = fs::absolute(fs::path(path)).parent_path();
  for (ToolRecipeStep& step : saved.Steps)
    if (!step.TargetPath.empty())
      step.Target = fs::absolute(step.TargetPath).lexically_relative(folder).string();
  return RecipeJson(saved);
}

void SaveRecipeFile(const ToolRecipe& recipe, const std::string& path) {
  // The text is complete before the output is opened, so a failure while building it does not
  // touch the file.
  const std::string text = RecipeFileText(recipe, path);
  TSafeFileStream out(path);
  out.Write(text.data(), text.size());
  out.Commit();
}

ToolRecipeTargets LoadRecipeTargets(const ToolRecipe& recipe) {
  ToolRecipeTargets targets;
  for (size_t i = 0; i < recipe.Steps.size(); ++i) {
    const ToolRecipeStep& step = recipe.Steps[i];
    if (step.TargetPath.empty()) {
      // The null entry keeps the list in step with the recipe: MakeRecipeChain pairs targets and
      // steps by index.
      targets.emplace_back();
      continue;
    }
    try {
      targets.push_back(LoadPicture(step.TargetPath));
    } catch (const std::exception& e) {
      fail(step_path(i) + ".target", e.what());
    }
  }
  return targets;
}

std::unique_ptr<TqfChainFilter> MakeRecipeChain(const ToolRecipe& recipe,
                                                const ToolRecipeTargets& targets,
                                                std::vector<std::string>* notes) {
  auto chain = std::make_unique<TqfChainFilter>();
  for (size_t i = 0; i < recipe.Steps.size(); ++i) {
    const ToolRecipeStep& step = recipe.Steps[i];
    // The lookup result is used without a test, which relies on steps made by AddRecipeStep, where
    // the filter was found.
    TqfFilter& filter = chain->AddStep(*FindFilterClass(step.Filter));
    for (const ToolRecipeSetting& s : step.Settings) {
      // The returned note starts with the parameter's name, so the step's path can go straight in
      // front of it.
      const std::string note = SetParameterText(filter, s.Name, s.Text);
      if (!note.empty() && notes) notes->push_back(step_path(i) + ".set." + note);
    }
    // The list may be shorter than the recipe, even empty as FilledRecipe passes it; those steps
    // get no picture. The filter is given a plain pointer, and ownership stays with `targets`.
    if (i < targets.size() && targets[i]) filter.SetBitmap("Target", targets[i].get());
  }
  // The callback is stored in the chain it refers to, so a plain pointer is enough: it stays valid
  // when the unique_ptr is handed to the caller.
  TqfChainFilter* self = chain.get();
  // Runs later, when the chain comes to a step, so these exceptions come from running the chain
  // and not from this function.
  chain->CheckStep = [self](size_t index, TqfFilter& step) {
    if (std::string problem = OutputSizeProblem(step); !problem.empty())
      throw ERecipeError(self->StepName(index) + ": " + problem);
    if (std::string reason = EmptyOutputReason(step); !reason.empty())
      throw ERecipeNoPicture(self->StepName(index) + ": " + reason);
  };
  return chain;
}

ToolRecipe FilledRecipe(const ToolRecipe& recipe) {
  // Sets up the real filters and reads their values back, so defaults and clamping come from the
  // filters themselves. No target is loaded and no step is run, and clamping notes are dropped.
  const std::unique_ptr<TqfChainFilter> chain = MakeRecipeChain(recipe, {});
  ToolRecipe filled;
  for (size_t i = 0; i < recipe.Steps.size(); ++i) {
    ToolRecipeStep step = recipe.Steps[i];
    // The given settings are replaced by the filter's full list, in the filter's own order; the
    // filter name and the target stay.
    step.Settings.clear();
    TqfFilter& filter = chain->Step(i);
    for (size_t v = 0; v < filter.Values.size(); ++v) {
      const TqfValueRec& rec = filter.Values[v];
      if (rec.ValueType == qvObject) continue;
      step.Settings.push_back(
          {rec.Name, rec.ValueType,
           ParameterValueText(rec.ValueType, filter.GetValueAt(static_cast<int>(v)))});
    }
    filled.Steps.push_back(std::move(step));
  }
  return filled;
}

std::string DescribeRecipe(const ToolRecipe& recipe) {
  const ToolRecipe filled = FilledRecipe(recipe);
  std::string out;
  for (size_t i = 0; i < filled.Steps.size(); ++i) {
    const ToolRecipeStep& step = filled.Steps[i];
    out += step_path(i) + ": " + step.Filter + "\n";
    if (!step.Target.empty()) out += "  target " + step.TargetPath + "\n";
    const auto& given = recipe.Steps[i].Settings;
    for (const ToolRecipeSetting& s : step.Settings) {
      // Both sides carry the filter's own spelling, so a plain comparison is enough. A parameter
      // set to the very value of its default still counts as set and gets no mark.
      const bool set = std::any_of(given.begin(), given.end(),
                                   [&](const ToolRecipeSetting& g) { return g.Name == s.Name; });
      out += "  " + s.Name + "=" + s.Text + (set ? "" : "  (default)") + "\n";
    }
  }
  return out;
}
