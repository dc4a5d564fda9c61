# armhf Linux, with Debian's g++-arm-linux-gnueabihf and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUENVALE_TRIPLE arm-linux-gnueabihf)
set(QUENVALE_DEB_ARCH armhf)
set(QUENVALE_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
