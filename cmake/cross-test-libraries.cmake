# A cross build's tests link the target's own GoogleTest and OpenSSL, which
# scripts/fetch-sysroot downloads once into QUENVALE_SYSROOT (apt-get
# download on a private state, so the host's dpkg keeps one architecture).
# Fetched here, when the tests are configured, rather than in the toolchain
# file, which CMake reads again for every check it compiles.
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-sysroot ${QUENVALE_DEB_ARCH} ${QUENVALE_SYSROOT}
  RESULT_VARIABLE quenvale_fetched)
if(NOT quenvale_fetched EQUAL 0)
  message(WARNING "could not fetch the ${QUENVALE_DEB_ARCH} test libraries into ${QUENVALE_SYSROOT}")
endif()
