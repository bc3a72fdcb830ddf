# Compiles component stream texts (*.kxt) to binary streams with tools/kxc at build time.
#
#   kxc_compile(<out_var> <file.kxt>...)
#
# sets <out_var> to the generated <name>.bin files in the current binary folder. A target that
# lists them among its sources (or a custom target that depends on them) gets them built, and
# rebuilt when the text or kxc changes; embedding them as resources is the resource embedder's job.
function(kxc_compile out_var)
  set(outputs)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE)
    get_filename_component(name "${src}" NAME_WE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}.bin")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND kxc text2bin "${abs}" "${out}"
      DEPENDS kxc "${abs}"
      COMMENT "Compiling component stream ${name}.kxt"
      VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# kxc_embed_resources(target FUNCTION name RESOURCES NAME file.kxt [NAME file.kxt ...])
# compiles each text to a binary stream and embeds it in `target` as the resource NAME
# (lumora_embed_resources: the generated `name()` registers them; call it from a unit's
# initialisation or from main).
function(kxc_embed_resources target)
  cmake_parse_arguments(ARG "" "FUNCTION" "RESOURCES" ${ARGN})
  list(LENGTH ARG_RESOURCES count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "kxc_embed_resources(${target}): RESOURCES wants NAME file.kxt pairs")
  endif()
  set(pairs)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_RESOURCES ${i} name)
    list(GET ARG_RESOURCES ${j} text)
    kxc_compile(binary "${text}")
    list(APPEND pairs "${name}" "${binary}")
  endforeach()
  lumora_embed_resources(${target} FUNCTION ${ARG_FUNCTION} RESOURCES ${pairs})
endfunction()
