# Cross-compiles for Linux on another CPU with Debian's g++-<triple>, and runs
# what it builds (the tests) under qemu-user. Included by the per-CPU files,
# which set QUENVALE_TRIPLE, QUENVALE_DEB_ARCH, QUENVALE_QEMU and
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUENVALE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUENVALE_TRIPLE}-g++)

# The target's GoogleTest and OpenSSL, unpacked beside the build when the
# tests are configured (cmake/cross-test-libraries.cmake); the cross
# compiler's own libraries stay where Debian puts them.
if(NOT QUENVALE_SYSROOT)
  set(QUENVALE_SYSROOT "${CMAKE_BINARY_DIR}/sysroot")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENVALE_SYSROOT)
set(CMAKE_FIND_ROOT_PATH "${QUENVALE_SYSROOT}" /usr/${QUENVALE_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${QUENVALE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's cross g++ searches /usr/<triple>/include but not the multiarch
# folder, where OpenSSL keeps its configuration header.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${QUENVALE_SYSROOT}/usr/include/${QUENVALE_TRIPLE}")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${QUENVALE_SYSROOT}/usr/include/${QUENVALE_TRIPLE}")
# Only the static libraries were fetched; every executable, the tests' too,
# links statically, so qemu needs no target loader.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(QUENVALE_QEMU_PATH ${QUENVALE_QEMU})
if(QUENVALE_QEMU_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUENVALE_QEMU_PATH}")
endif()
