# lumora_embed_resources(target FUNCTION name RESOURCES NAME file [NAME file ...]): compiles the
# files into `target` as built-in resources. The generated source defines `void name()`, which
# registers them with RegisterResources; call it from a unit's initialisation or from main,
# never from a static initialiser. Files are read by tools/embed at build time.
function(lumora_embed_resources target)
  cmake_parse_arguments(ARG "" "FUNCTION" "RESOURCES" ${ARGN})
  list(LENGTH ARG_RESOURCES count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "lumora_embed_resources(${target}): RESOURCES wants NAME file pairs")
  endif()
  set(args)
  set(files)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_RESOURCES ${i} name)
    list(GET ARG_RESOURCES ${j} file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args "${name}=${file}")
    list(APPEND files "${file}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND embed "${out}" ${ARG_FUNCTION} ${args}
    DEPENDS embed ${files}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  # Only the toolkit's headers: the target's users link the toolkit (RegisterResources), static
  # or shared, so that a program never holds two resource tables.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
