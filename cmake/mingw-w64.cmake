# Cross-compiles for 64-bit Windows with Debian's mingw-w64, and runs what it
# builds (the tests) under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: GCC 12's win32 thread model has no std::thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian keeps the wine64 loader in wine's library folder, off PATH; other
# systems put it on PATH. The wineserver must be the one beside it.
find_program(QUENVALE_WINE64 wine64
  PATHS /usr/lib/wine /usr/lib64/wine /usr/lib/x86_64-linux-gnu/wine /opt/wine-stable/bin)
if(QUENVALE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUENVALE_WINE64}")
  get_filename_component(quenvale_wine_dir "${QUENVALE_WINE64}" DIRECTORY)
  find_program(QUENVALE_WINESERVER NAMES wineserver64 wineserver HINTS "${quenvale_wine_dir}")
endif()
