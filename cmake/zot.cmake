# Helpers shared by every folder's CMakeLists.

# zot_library(NAME SOURCES... [DEPS libs...])
# One static library per folder; public include root is the repository root,
# so headers are included as "platform/rtl/sysutils.h".
function(zot_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# zot_test(NAME SOURCES... DEPS libs...)
# One GoogleTest program per library; cases are discovered for ctest.
# Widget tests get the offscreen platform through the environment.
function(zot_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZOT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZOT_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # The test program's own sources (cases, fixtures) at -Og in the everyday
  # build: they compile in about half the time of -O2, while the libraries
  # under test keep the build's -O2 (docs/build-flags.md, "Build cost").
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
