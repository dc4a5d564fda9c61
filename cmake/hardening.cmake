# Debian's default hardening, for every target of the project: stack
# protectors, the C library's checked calls, and a program that is position
# independent (the static link as -static-pie where the C library has its
# start files: amd64 and arm64, not armhf), with its relocations read-only and
# bound at start. The mingw-w64 build links the stack protector's library
# (g++ adds it when the link has the flag), which its C library lacks. Off in
# the sanitizer builds, which check more.
option(QUENVALE_HARDENING "Build with Debian's default hardening flags" ON)
if(NOT QUENVALE_HARDENING OR EMSCRIPTEN)
  return()
endif()
include(CheckLinkerFlag)
add_compile_options(-fstack-protector-strong)
# _FORTIFY_SOURCE needs the optimiser, which the Debug builds go without.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
if(WIN32)
  add_link_options(-fstack-protector-strong)
else()
  # Position independent as Debian's g++ makes it by default, and the static
  # link with -static-pie (cmd/CMakeLists.txt): not CMake's own
  # POSITION_INDEPENDENT_CODE, whose -pie at the end of the link undoes it.
  add_compile_options(-fPIE)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # A cross build's toolchain links every executable -static, so that qemu
  # needs no loader; -static-pie does that as well, and the two together give
  # a binary that crashes at its start (aarch64): one or the other.
  set(quenvale_linker_flags "${CMAKE_EXE_LINKER_FLAGS}")
  string(REGEX REPLACE "(^| )-static($| )" "\\1-static-pie\\2" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
  check_linker_flag(CXX -static-pie QUENVALE_HAS_STATIC_PIE)
  if(NOT QUENVALE_HAS_STATIC_PIE)
    set(CMAKE_EXE_LINKER_FLAGS "${quenvale_linker_flags}")
  endif()
endif()
