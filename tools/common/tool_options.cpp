// Command-line options of the tools read against a table of rows.
#include "tools/common/tool_options.h"

#include <cstring>

namespace {

// Walks the arguments from left to right, matching each against the table by exact name or alias.
// Results are written through the pointer in the row's Target, whose type also decides whether a
// value follows, so those variables must outlive the call. Unmatched arguments become positional
// or throw EToolUsage; targets written before a throw keep their new values.
const ToolOption* find_option(std::initializer_list<ToolOption> options, const char* arg) {
  for (const ToolOption& option : options)
    if (std::strcmp(option.Name, arg) == 0 || (option.Alias && std::strcmp(option.Alias, arg) == 0))
      return &option;
  return nullptr;
}

}  // namespace

void ParseToolOptions(int argc, char** argv, std::initializer_list<ToolOption> options,
                      std::vector<std::string>& positional) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      // Everything after "--" is a name, however it starts: files called "-x.png" stay files.
      positional.insert(positional.end(), argv + i + 1, argv + argc);
      return;
    }
    const ToolOption* option = find_option(options, arg);
    if (!option) {
      // A lone "-" is not an option and stays positional.
      if (arg[0] == '-' && arg[1] != '\0') throw EToolUsage(std::string("unknown option ") + arg);
      positional.emplace_back(arg);
      continue;
    }
    if (bool* const* flag = std::get_if<bool*>(&option->Target)) {
      **flag = true;
      continue;
    }
    if (auto* const* optional = std::get_if<std::optional<std::string>*>(&option->Target)) {
      // The next argument is taken unless it looks like an option: "-" is a value, while "-x"
      // leaves this one empty and is parsed next.
      const bool has_value = i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] != '\0');
      **optional = has_value ? argv[++i] : "";
      continue;
    }
    // A required value is taken as it comes, even if it starts with a dash.
    if (i + 1 >= argc) throw EToolUsage(std::string(arg) + " needs a value");
    const char* value = argv[++i];
    if (std::string* const* text = std::get_if<std::string*>(&option->Target))
      **text = value;
    else
      std::get<std::vector<std::string>*>(option->Target)->emplace_back(value);
  }
}
