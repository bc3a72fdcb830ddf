# Third-party libraries, all from Debian packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(LUMORA_TESTS)
  find_package(GTest REQUIRED)
endif()
