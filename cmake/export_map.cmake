# Writes the linker version script of a shared library: the names its public headers declare
# (classes with their members, type information, vtables and thunks; free functions; extern
# variables) stay visible and every other symbol is made local.
#
#   cmake -DHEADERS_FILE=<file listing the headers, one per line> -DOUT=<map> -P export_map.cmake
#
# The headers are clang-formatted, so a declaration at namespace scope starts in column 0 (and a
# namespace closes with a "}" there); the patterns below read only such lines. Globs in a
# version script match demangled names, and "[!a-zA-Z0-9_]" ends a name where the script's
# syntax has no "(" or "<".
file(STRINGS "${HEADERS_FILE}" headers)
set(classes)
set(functions)
set(variables)
set(operands)
foreach(header IN LISTS headers)
  file(READ "${header}" text)
  # ";" separates CMake list items and square brackets hide it, so they are read as "@" and "`".
  string(REPLACE ";" "@" text "${text}")
  string(REGEX REPLACE "[][]" "`" text "${text}")
  # Classes a list macro declares ("#define KX_BUTTONS(X) X(TkxRoundButton) ..."): every name
  # such a list hands to X. Names of enumerators that come this way give no symbols.
  string(REGEX MATCHALL "\n#define [A-Za-z_][A-Za-z0-9_]*\\(X\\)([^\n]*\\\\\n)*[^\n]*" lists "${text}")
  foreach(list_macro IN LISTS lists)
    string(REGEX MATCHALL "X\\([A-Za-z_][A-Za-z0-9_]*" items "${list_macro}")
    foreach(item IN LISTS items)
      string(SUBSTRING "${item}" 2 -1 name)
      list(APPEND classes ${name})
    endforeach()
  endforeach()
  # Line by line, knowing the namespace a declaration is in: its names are qualified by it.
  string(REPLACE "\n" ";" lines "${text}")
  set(ns "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace ([A-Za-z_][A-Za-z0-9_:]*) {")
      set(ns "${CMAKE_MATCH_1}::")
    elseif(line MATCHES "^}( *//.*)?$")
      set(ns "")
    elseif(line MATCHES "^(class|struct) +([A-Za-z_][A-Za-z0-9_]*)( final)?( *[:{].*)?$")
      list(APPEND classes ${ns}${CMAKE_MATCH_2})
    elseif(line MATCHES "^extern [^@(=]*[ *&]([A-Za-z_][A-Za-z0-9_]*)(`[^@]*`)?@( *//.*)?$")
      list(APPEND variables ${ns}${CMAKE_MATCH_1})
    elseif(line MATCHES "^(return|using|typedef|template|friend|static_assert|namespace)[ (<]")
      # Not a declaration of a name with a symbol of its own.
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?([A-Za-z_][A-Za-z0-9_]*)\\(")
      # A function: a result type (no "=", ";" or "(") and the name before "(".
      list(APPEND functions ${ns}${CMAKE_MATCH_1})
    elseif(line MATCHES "^  friend [^(]* operator[^(]*\\((const )?([A-Za-z_][A-Za-z0-9_]*)")
      # Operators declared as friends, by the type of their first operand.
      list(APPEND operands ${ns}${CMAKE_MATCH_2})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES classes)
list(REMOVE_DUPLICATES functions)
list(REMOVE_DUPLICATES variables)
list(REMOVE_DUPLICATES operands)
list(SORT classes)
list(SORT functions)
list(SORT variables)

set(word_end "[!a-zA-Z0-9_]")
set(map "{\n  global:\n    extern \"C++\" {\n")
foreach(name IN LISTS classes)
  # Members and template instances; "typeinfo for", "vtable for", "VTT for", "guard variable
  # for"; "non-virtual thunk to" of classes with more than one base.
  string(APPEND map "      ${name}${word_end}*;\n      *for?${name};\n"
         "      *for?${name}${word_end}*;\n      *to?${name}${word_end}*;\n")
endforeach()
foreach(name IN LISTS functions)
  string(APPEND map "      ${name}${word_end}*;\n")
endforeach()
foreach(name IN LISTS operands)
  string(APPEND map "      operator${word_end}*${name}${word_end}*;\n")
endforeach()
foreach(name IN LISTS variables)
  string(APPEND map "      ${name};\n")
endforeach()
string(APPEND map "    };\n  local: *;\n};\n")
# Rewriting an unchanged map would relink the library for nothing.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL map)
  file(WRITE "${OUT}" "${map}")
endif()
