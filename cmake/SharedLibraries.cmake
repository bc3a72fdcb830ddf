# The shared libraries that install: each is linked from the objects of the static libraries the
# tests use, so nothing compiles twice, and exports only the names its public headers declare.
#
#   lumora_shared_library(<name> FROM <static target>... [EXCLUDE <regex>] HEADERS <header>...
#                         [PUBLIC <target>...] [PRIVATE <target>...])
#
# EXCLUDE leaves out the objects whose paths match (a part the library loads as a module).
#
# makes the target <name>_shared, built as lib<name>.so with a SONAME, and records its headers
# in the target property LUMORA_PUBLIC_HEADERS for the install rules. The tests keep linking the
# static libraries, which also reach the internals the shared ones hide.
function(lumora_shared_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "FROM;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  set(target ${name}_shared)
  set(objects)
  foreach(lib IN LISTS ARG_FROM)
    if(ARG_EXCLUDE)
      list(APPEND objects $<FILTER:$<TARGET_OBJECTS:${lib}>,EXCLUDE,${ARG_EXCLUDE}>)
    else()
      list(APPEND objects $<TARGET_OBJECTS:${lib}>)
    endif()
  endforeach()

  # The linker version script is written from the headers at build time, so that a new public
  # class or function is exported without touching the build files.
  set(dir ${CMAKE_BINARY_DIR}/exports)
  set(headers_file ${dir}/${name}_headers.txt)
  set(map ${dir}/${name}.map)
  list(JOIN ARG_HEADERS "\n" header_lines)
  file(CONFIGURE OUTPUT ${headers_file} CONTENT "${header_lines}\n")
  set(declaring ${ARG_HEADERS})
  list(FILTER declaring INCLUDE REGEX "\\.h$")
  add_custom_command(
    OUTPUT ${map}
    COMMAND ${CMAKE_COMMAND} -DHEADERS_FILE=${headers_file} -DOUT=${map}
            -P ${PROJECT_SOURCE_DIR}/cmake/export_map.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/export_map.cmake ${headers_file} ${declaring}
    COMMENT "Listing the public names of lib${name}"
    VERBATIM)

  add_library(${target} SHARED ${objects} ${map})
  # Before 1.0 every minor version may break the ABI, so the SONAME carries both numbers.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    LINK_DEPENDS ${map}
    INSTALL_RPATH "$ORIGIN"
    LUMORA_PUBLIC_HEADERS "${ARG_HEADERS}")
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  # --no-undefined: a library that calls a name another library hides fails here, not in a
  # user's program. Sanitizer runtimes come with the program, so there the names stay open.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:${LUMORA_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# The public headers of a folder: its headers and the lists they include, without the private
# ones (*_p.h).
function(lumora_public_headers out_var)
  set(found)
  foreach(pattern IN LISTS ARGN)
    file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
    list(APPEND found ${files})
  endforeach()
  list(FILTER found EXCLUDE REGEX "_p\\.h$")
  list(SORT found)
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

lumora_public_headers(tk_headers tk/*.h)
list(FILTER tk_headers EXCLUDE REGEX "/tk_forms\\.h$")
lumora_shared_library(tk_core FROM tk_io tk_core HEADERS ${tk_headers})

lumora_public_headers(tk_forms_headers tk/tk_forms.h)
lumora_shared_library(tk_forms FROM tk_forms HEADERS ${tk_forms_headers}
  PUBLIC tk_core_shared PRIVATE PkgConfig::SDL2)

# The effects library carries its CPU engine; of the engine only its one public header.
lumora_public_headers(lumora_headers qf/*.h qf/arb/qf_arb.h)
lumora_shared_library(lumora FROM lumora lumora_arb HEADERS ${lumora_headers}
  PUBLIC tk_core_shared Threads::Threads PRIVATE ${CMAKE_DL_LIBS})

lumora_public_headers(talvoro_headers kx/*.h kx/*/*.h kx/*/*.def)
# The cairo canvas (its back end and the unit that links it in) stays out of the library: the
# library's own unit loads it as the module below when the first canvas is made, so programs that
# never draw start without mapping cairo, pango, fontconfig and glib.
set(talvoro_cairo_objects "/canvas/kx_canvas_cairo(_text)?\\.cpp\\.o$")
add_library(talvoro_cairo_loader OBJECT ${PROJECT_SOURCE_DIR}/kx/canvas/kx_canvas_cairo_module.cpp)
target_include_directories(talvoro_cairo_loader PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvoro_cairo_loader PRIVATE lumora_warnings)
set(talvoro_cairo_module
    ${CMAKE_SHARED_MODULE_PREFIX}talvoro_cairo-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${CMAKE_SHARED_MODULE_SUFFIX})
target_compile_definitions(talvoro_cairo_loader PRIVATE KX_CAIRO_MODULE="${talvoro_cairo_module}")
lumora_shared_library(talvoro FROM talvoro talvoro_cairo_loader
  EXCLUDE "/canvas/kx_canvas_cairo(_text|_unit)?\\.cpp\\.o$"
  HEADERS ${talvoro_headers}
  PUBLIC lumora_shared tk_core_shared
  PRIVATE PkgConfig::PNG PkgConfig::TURBOJPEG PkgConfig::LIBJPEG lumora_gif ${CMAKE_DL_LIBS})
# The scene framework's effects dispatch with Highway too, and the effects library keeps its copy
# of the target detection to itself.
target_sources(talvoro_shared PRIVATE ${PROJECT_SOURCE_DIR}/qf/qf_simd_targets.cpp)

add_library(talvoro_cairo MODULE $<FILTER:$<TARGET_OBJECTS:talvoro>,INCLUDE,${talvoro_cairo_objects}>)
set_target_properties(talvoro_cairo PROPERTIES OUTPUT_NAME talvoro_cairo-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
                                               INSTALL_RPATH "$ORIGIN")
target_link_options(talvoro_cairo PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/cairo_module.map)
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  target_link_options(talvoro_cairo PRIVATE -Wl,--no-undefined)
endif()
target_link_libraries(talvoro_cairo PRIVATE talvoro_shared PkgConfig::CAIRO PkgConfig::PANGOCAIRO
                                            PkgConfig::FONTCONFIG)
