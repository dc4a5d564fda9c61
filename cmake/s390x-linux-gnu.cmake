# s390x Linux, with Debian's g++-s390x-linux-gnu and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUENVALE_TRIPLE s390x-linux-gnu)
set(QUENVALE_DEB_ARCH s390x)
set(QUENVALE_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
