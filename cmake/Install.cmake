# What `cmake --install` puts under a prefix: the shared libraries, their public headers under
# include/lumora (so that code includes <qf/qf_core.h> as it does inside this tree), the tools,
# the CMake package (find_package(Lumora CONFIG)) and one pkg-config file per library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(LUMORA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/lumora)
set(LUMORA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumora)
include(${CMAKE_CURRENT_LIST_DIR}/SharedLibraries.cmake)

set(lumora_installed_libraries tk_core tk_forms lumora talvoro)
foreach(name IN LISTS lumora_installed_libraries)
  install(TARGETS ${name}_shared EXPORT LumoraTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
  get_target_property(headers ${name}_shared LUMORA_PUBLIC_HEADERS)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(folder ${relative} DIRECTORY)
    install(FILES ${header} DESTINATION ${LUMORA_INSTALL_INCLUDEDIR}/${folder}
            COMPONENT development)
  endforeach()
endforeach()

# The cairo canvas that libtalvoro loads beside itself when it first draws.
install(TARGETS talvoro_cairo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)

# The tools and the demonstration program find the libraries beside them, wherever the prefix is.
file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(lumora_installed_tools qfapply qfbench kxc kxrender qfshow)
set_target_properties(${lumora_installed_tools} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
install(TARGETS ${lumora_installed_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT runtime)

install(EXPORT LumoraTargets NAMESPACE Lumora:: DESTINATION ${LUMORA_INSTALL_CMAKEDIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/LumoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/LumoraConfig.cmake INSTALL_DESTINATION ${LUMORA_INSTALL_CMAKEDIR})
# Before 1.0 a new minor version may break what the last one offered.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/LumoraConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/LumoraConfig.cmake
              ${CMAKE_BINARY_DIR}/package/LumoraConfigVersion.cmake
        DESTINATION ${LUMORA_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config files, one row per library: name, description, what its users' code needs
# (Requires), and what only linking it statically needs (Requires.private, Libs.private). The
# prefix is found from the file's own place, so the tree can be installed anywhere.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
function(lumora_pkg_config name description requires requires_private libs_private)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES "${requires}")
  set(PC_REQUIRES_PRIVATE "${requires_private}")
  set(PC_LIBS_PRIVATE "${libs_private}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package/library.pc.in
                 ${CMAKE_BINARY_DIR}/package/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
lumora_pkg_config(tk_core "The toolkit core: objects, variants, strings, streams, resources" "" "" "")
lumora_pkg_config(tk_forms "The toolkit's application object and windows" "tk_core" "sdl2" "")
lumora_pkg_config(lumora "Image effects as fragment programs, with the CPU shader device"
  "tk_core" "libhwy" "-pthread -ldl")
lumora_pkg_config(talvoro "Retained-mode scene framework: bitmaps, animations, styles, controls"
  "lumora tk_core"
  "libpng libturbojpeg libjpeg libtiff-4 cairo pangocairo fontconfig libhwy" "-lgif")
