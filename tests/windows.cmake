# The Windows build tests the core only, under wine. The OpenSSL cross-checks
# stay on Linux, where OpenSSL is.
if(NOT QUENVALE_WINE64 OR NOT QUENVALE_WINESERVER)
  message(FATAL_ERROR "The Windows tests run under wine64: install wine64 and wine "
                      "(scripts/install-deps g++-mingw-w64-x86-64-posix wine64 wine googletest)")
endif()

# Debian's libgtest-dev holds Linux libraries only; its googletest sources
# build for Windows as well.
set(QUENVALE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUENVALE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(quenvale_core_test_sources
  core/secret_test.cpp
  core/md5_test.cpp
  core/hmac_md5_test.cpp
  core/chain_hash_test.cpp
  core/password_test.cpp)
add_executable(quenvale_core_tests support/vectors.cpp ${quenvale_core_test_sources})
target_compile_definitions(quenvale_core_tests PRIVATE
  # Wine's drive Z: is the Unix root.
  QUENVALE_TEST_DATA_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/data")
target_include_directories(quenvale_core_tests PRIVATE ${PROJECT_SOURCE_DIR}/core support)
target_link_libraries(quenvale_core_tests PRIVATE quenvale_core quenvale_warnings gtest_main)
# No libstdc++, libgcc or winpthread DLL beside the exe.
target_link_options(quenvale_core_tests PRIVATE -static)

set(quenvale_wine_environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEDEBUG=-all")
set(quenvale_wine_session sh ${CMAKE_CURRENT_SOURCE_DIR}/support/wine_session.sh)
add_test(NAME Wine.Start
         COMMAND ${quenvale_wine_session} start ${QUENVALE_WINE64} ${QUENVALE_WINESERVER})
add_test(NAME Wine.Stop
         COMMAND ${quenvale_wine_session} stop ${QUENVALE_WINE64} ${QUENVALE_WINESERVER})
set_tests_properties(Wine.Start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(Wine.Stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(Wine.Start Wine.Stop PROPERTIES ENVIRONMENT "${quenvale_wine_environment}")

# Listed from the sources: discovering them by running the exe would start
# wine outside the fixture.
gtest_add_tests(TARGET quenvale_core_tests SOURCES ${quenvale_core_test_sources}
                TEST_LIST quenvale_core_test_names)
set_tests_properties(${quenvale_core_test_names} PROPERTIES
  FIXTURES_REQUIRED wine
  ENVIRONMENT "${quenvale_wine_environment}")
