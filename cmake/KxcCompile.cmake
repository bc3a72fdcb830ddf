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
