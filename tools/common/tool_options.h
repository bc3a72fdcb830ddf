// Command-line options of the tools as rows of a table: a flag sets a Boolean, a value option
// stores or appends the argument that follows it, an option with an optional value takes the
// argument that follows it unless that is an option; every other argument is positional, and so
// is every argument after "--".
#pragma once

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// A malformed command line; the text says what is wrong.
class EToolUsage : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct ToolOption {
  const char* Name;   // "--device"
  const char* Alias;  // a short form such as "-h", or nullptr
  std::variant<bool*, std::string*, std::vector<std::string>*, std::optional<std::string>*> Target;
};

// Reads argv[1..argc) against `options`; arguments that are not options go to `positional`.
// Throws EToolUsage for an unknown option or a value option at the end of the line.
void ParseToolOptions(int argc, char** argv, std::initializer_list<ToolOption> options,
                      std::vector<std::string>& positional);
