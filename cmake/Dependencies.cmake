# Third-party libraries, all from Debian packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(LUMORA_TESTS)
  find_package(GTest REQUIRED)
endif()
# Highway: SIMD with run-time dispatch for the CPU shader device.
pkg_check_modules(HWY REQUIRED IMPORTED_TARGET libhwy)
