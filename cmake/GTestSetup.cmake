# GoogleTest: the Debian package ships both the installed library and its
# sources; a cross build compiles the sources with the target compiler.
if(CMAKE_CROSSCOMPILING)
  set(_gtest_src /usr/src/googletest)
  if(NOT EXISTS ${_gtest_src}/CMakeLists.txt)
    message(FATAL_ERROR "googletest sources not found in ${_gtest_src} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${_gtest_src} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # googletest 1.11+ defines the GTest:: aliases itself.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/WineFixture.cmake)
endif()

# chanspect_add_gtest(<name> <sources>...): a GoogleTest executable linked to
# the core, registered with CTest. Under a cross build CTest runs it through
# CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(chanspect_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE chanspect_core GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(_props "")
  if(CHANSPECT_TEST_FIXTURE)
    set(_props PROPERTIES FIXTURES_REQUIRED ${CHANSPECT_TEST_FIXTURE})
  elseif(CHANSPECT_TEST_LOCPATH)
    # Lets a test switch to ru_RU.UTF-8 without installing it system-wide.
    add_dependencies(${name} chanspect_test_locale)
    set(_props PROPERTIES ENVIRONMENT "LOCPATH=${CHANSPECT_TEST_LOCPATH}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${_props})
endfunction()
