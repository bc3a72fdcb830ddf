# Third-party libraries, all from Debian packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(LUMORA_TESTS)
  find_package(GTest REQUIRED)
endif()

# Picture codecs of the scene bitmap. giflib has no pkg-config module on Debian 12.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(lumora_gif INTERFACE)
target_include_directories(lumora_gif INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(lumora_gif INTERFACE ${GIF_LIBRARY})

# Highway: SIMD with run-time dispatch for the CPU shader device.
pkg_check_modules(HWY REQUIRED IMPORTED_TARGET libhwy)
# Recipes are JSON files, read and written by a well-kept header-only library.
find_package(nlohmann_json 3.10 REQUIRED)
# Canvas back end (cairo, pango, fontconfig) and the toolkit's windows (SDL2).
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
