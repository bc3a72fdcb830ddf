# Writes the linker version script of a shared library: the names its public headers declare
# (classes with their members, type information, vtables and thunks; free functions; extern
# variables) stay visible and every other symbol is made local.
#
#   cmake -DHEADERS_FILE=<file listing the headers, one per line> -DOUT=<map> -P export_map.cmake
#
# The headers are clang-formatted, so a declaration at namespace scope starts in column 0; the
# patterns below read only such lines. Globs in a version script match demangled names, and
# "[!a-zA-Z0-9_]" ends a name where the script's syntax has no "(" or "<".
file(STRINGS "${HEADERS_FILE}" headers)
set(classes)
set(functions)
set(variables)
set(operands)
foreach(header IN LISTS headers)
  file(READ "${header}" text)
  # A leading newline lets every pattern anchor on "\n" for a line start, including the first;
  # ";" separates CMake list items, so it is read as "@".
  string(PREPEND text "\n")
  string(REPLACE ";" "@" text "${text}")
  string(REGEX MATCHALL "\n(class|struct) +[A-Za-z_][A-Za-z0-9_]*( final)? *[:{]" heads "${text}")
  foreach(head IN LISTS heads)
    string(REGEX REPLACE "\n(class|struct) +([A-Za-z_][A-Za-z0-9_]*).*" "\\2" name "${head}")
    list(APPEND classes ${name})
  endforeach()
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
  # Operators declared as friends, by the type of their first operand.
  string(REGEX MATCHALL "\n  friend [^(\n]* operator[^(\n]*\\((const )?[A-Za-z_][A-Za-z0-9_]*" ops
         "${text}")
  foreach(op IN LISTS ops)
    string(REGEX REPLACE ".*\\((const )?([A-Za-z_][A-Za-z0-9_]*)$" "\\2" name "${op}")
    list(APPEND operands ${name})
  endforeach()
  # Function declarations: a return type (no "=", ";", "(" or "#") and the name before "(".
  string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?[A-Za-z_][A-Za-z0-9_]*\\(" decls
         "${text}")
  foreach(decl IN LISTS decls)
    string(REGEX REPLACE ".*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" name "${decl}")
    if(NOT decl MATCHES "^\n(return|using|typedef|namespace|template|friend) ")
      list(APPEND functions ${name})
    endif()
  endforeach()
  string(REGEX MATCHALL "\nextern [^@\n(=]*@" vars "${text}")
  foreach(var IN LISTS vars)
    string(STRIP "${var}" var)
    string(REGEX REPLACE "\\[[^@]*\\]@$" "@" var "${var}")
    string(REGEX REPLACE ".*[ *&]([A-Za-z_][A-Za-z0-9_]*)@$" "\\1" name "${var}")
    list(APPEND variables ${name})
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
