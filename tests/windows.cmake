# The Windows build's tests, run under wine. The OpenSSL cross-checks stay on
# Linux, where OpenSSL is.
if(NOT QUENVALE_WINE64 OR NOT QUENVALE_WINESERVER)
  message(FATAL_ERROR "The Windows tests run under wine64: install wine64 and wine "
                      "(scripts/install-deps g++-mingw-w64-x86-64-posix wine64 wine googletest)")
endif()

include(${PROJECT_SOURCE_DIR}/cmake/googletest-source.cmake)

set(quenvale_wine_environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEDEBUG=-all")
set(quenvale_wine_session sh ${CMAKE_CURRENT_SOURCE_DIR}/support/wine_session.sh)
add_test(NAME Wine.Start
         COMMAND ${quenvale_wine_session} start ${QUENVALE_WINE64} ${QUENVALE_WINESERVER})
add_test(NAME Wine.Stop
         COMMAND ${quenvale_wine_session} stop ${QUENVALE_WINE64} ${QUENVALE_WINESERVER})
set_tests_properties(Wine.Start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(Wine.Stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(Wine.Start Wine.Stop PROPERTIES ENVIRONMENT "${quenvale_wine_environment}")

# A GoogleTest exe of `sources` against `library`, its tests run under wine.
function(quenvale_wine_tests target library)
  add_executable(${target} support/vectors.cpp ${ARGN})
  target_compile_definitions(${target} PRIVATE
    # Wine's drive Z: is the Unix root.
    QUENVALE_TEST_DATA_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/data")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/core support)
  target_link_libraries(${target} PRIVATE ${library} quenvale_warnings gtest_main)
  # No libstdc++, libgcc or winpthread DLL beside the exe.
  target_link_options(${target} PRIVATE -static)
  # Listed from the sources: discovering them by running the exe would start
  # wine outside the fixture.
  gtest_add_tests(TARGET ${target} SOURCES ${ARGN} TEST_LIST names)
  set_tests_properties(${names} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "${quenvale_wine_environment}")
endfunction()

quenvale_wine_tests(quenvale_core_tests quenvale_core
  unit/core/md5_test.cpp
  unit/core/hmac_md5_test.cpp
  unit/core/chain_hash_test.cpp
  unit/core/password_test.cpp)
# Replaces the global array new and delete: a binary of its own.
quenvale_wine_tests(quenvale_secret_tests quenvale_core unit/core/secret_test.cpp)
# The console program: its shared readers, the UTF-16 conversion, and the
# decoding of piped text.
quenvale_wine_tests(quenvale_cmd_tests quenvale_cmd
  unit/cmd/masked_reader_test.cpp
  unit/cmd/line_editor_test.cpp
  unit/cmd/line_reader_test.cpp
  unit/cmd/word_reader_test.cpp
  unit/cmd/utf16_test.cpp
  unit/cmd/utf8_sequence_test.cpp
  unit/cmd/piped_text_test.cpp
  unit/cmd/windows_arguments_test.cpp)

# Shows a console's mode and code pages around a run of the program.
add_executable(console_probe wine/console_probe.cpp)
target_link_libraries(console_probe PRIVATE quenvale_warnings)
target_link_options(console_probe PRIVATE -static)

# Reads the clipboard that quenvale.exe left, from a process of its own.
add_executable(clipboard_probe wine/clipboard_probe.cpp)
target_link_libraries(clipboard_probe PRIVATE quenvale_warnings)
target_link_options(clipboard_probe PRIVATE -static)

# Reads quenvale.exe's command line from outside while it waits.
add_executable(command_line_probe wine/command_line_probe.cpp)
target_link_libraries(command_line_probe PRIVATE quenvale_warnings ntdll)
target_link_options(command_line_probe PRIVATE -static)

# quenvale.exe needs no DLL but the system's.
add_test(NAME Windows.NeedsOnlySystemLibraries
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine/system_dlls_only.sh
                 ${CMAKE_OBJDUMP} $<TARGET_FILE:quenvale>)

# The host side: Linux tests that run quenvale.exe under wine, built with
# the host's compiler into a folder of their own.
include(ExternalProject)
ExternalProject_Add(quenvale_wine_host
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine
  BINARY_DIR ${CMAKE_BINARY_DIR}/wine-host
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DQUENVALE_EXE=$<TARGET_FILE:quenvale>
    -DQUENVALE_PROBE=$<TARGET_FILE:console_probe>
    -DQUENVALE_CLIPBOARD_PROBE=$<TARGET_FILE:clipboard_probe>
    -DQUENVALE_COMMAND_LINE_PROBE=$<TARGET_FILE:command_line_probe>
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
add_dependencies(quenvale_wine_host quenvale console_probe clipboard_probe command_line_probe)
set(quenvale_wine_host_tests ${CMAKE_BINARY_DIR}/wine-host/quenvale_wine_tests)
set(quenvale_wine_host_environment
    "${quenvale_wine_environment};QUENVALE_WINE64=${QUENVALE_WINE64};QUENVALE_TEST_WRAPPER=${QUENVALE_WINE64}")
# The console tests one by one, listed from their source (the host binary
# cannot be listed at configure time, before it is built): each takes seconds
# to minutes under wine, and each gets the whole time limit, so that a slow
# machine does not end a suite that is only slow; a wait that times out says
# what it waited for.
gtest_add_tests(TARGET ${quenvale_wine_host_tests} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wine/console_test.cpp
                TEST_PREFIX Wine. TEST_LIST quenvale_console_tests)
set_tests_properties(${quenvale_console_tests} PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${quenvale_wine_host_environment}")
# The process-level suites shared with Linux, one ctest test per suite.
# Program.ArgumentBytesAreTakenUnchanged passes bytes that are not UTF-8,
# which a Windows command line (UTF-16) cannot carry; console_test.cpp has
# the Windows form of the Arguments cases.
foreach(filter Program.*:-Program.ArgumentBytesAreTakenUnchanged Transcripts/Dialogue.* Options.* WindowsClipboard.*)
  string(REGEX REPLACE "[.:].*" "" suite "${filter}")
  string(REPLACE "/" "." name "Wine.${suite}")
  add_test(NAME ${name} COMMAND ${quenvale_wine_host_tests} --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${quenvale_wine_host_environment}")
endforeach()

add_test(NAME Windows.ZipPackage
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine/zip_package.sh ${CMAKE_BINARY_DIR} ${QUENVALE_WINE64}
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/password_vectors.tsv ${PROJECT_VERSION})
set_tests_properties(Windows.ZipPackage PROPERTIES
  FIXTURES_REQUIRED wine
  ENVIRONMENT "${quenvale_wine_environment}")
