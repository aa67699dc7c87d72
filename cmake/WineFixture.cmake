# Windows test executables run under Wine through cmake/wine-run.sh (set as
# CMAKE_CROSSCOMPILING_EMULATOR by cmake/toolchain-mingw-w64.cmake, with the
# private prefix as its first argument).
#
# The prefix is made at build time. One wineserver stays up for the whole
# CTest run (a fixture); without it every test pays for a server start-up.
# Tests name the fixture through CHANSPECT_TEST_FIXTURE: one name, because
# gtest_discover_tests flattens a list given to FIXTURES_REQUIRED.
list(LENGTH CMAKE_CROSSCOMPILING_EMULATOR _wine_emulator_len)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine-run\\.sh" OR _wine_emulator_len LESS 2)
  message(STATUS "Emulator is not cmake/wine-run.sh; no Wine fixture")
  return()
endif()
list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 CHANSPECT_WINEPREFIX)

# A stamp, not the prefix's own files: Wine rewrites those, and a clean must
# not leave a half-deleted prefix.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/wineprefix.stamp
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/wineprefix.stamp
  COMMENT "Creating the Wine prefix ${CHANSPECT_WINEPREFIX}"
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${CMAKE_BINARY_DIR}/wineprefix.stamp)

add_test(NAME wineserver_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --server-start)
add_test(NAME wineserver_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --server-stop)
set_tests_properties(wineserver_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wineserver_stop PROPERTIES FIXTURES_CLEANUP wine)
set(CHANSPECT_TEST_FIXTURE wine)
