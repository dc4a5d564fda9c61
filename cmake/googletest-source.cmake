# GoogleTest built from Debian's sources (the googletest package), for the
# builds whose compiler Debian's libgtest-dev was not made with: Windows and
# WebAssembly. The targets gtest and gtest_main, and CMake's GoogleTest
# module. Options for GoogleTest's own build (gtest_disable_pthreads) are set
# before the include.
include_guard(GLOBAL)
set(QUENVALE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${QUENVALE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "These tests build GoogleTest from its sources, and ${QUENVALE_GOOGLETEST_SOURCE} "
                      "has none: install googletest (scripts/install-deps googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUENVALE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
