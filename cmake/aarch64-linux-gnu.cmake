# aarch64 Linux, with Debian's g++-aarch64-linux-gnu and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUENVALE_TRIPLE aarch64-linux-gnu)
set(QUENVALE_DEB_ARCH arm64)
set(QUENVALE_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
