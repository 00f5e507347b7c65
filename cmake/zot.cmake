# Helpers shared by every folder's CMakeLists.

# zot_library(NAME SOURCES... [DEPS libs...] [UNITY_APART sources...] [NO_UNITY])
# One static library per folder; public include root is the repository root,
# so headers are included as "platform/rtl/sysutils.h". Outside Release the
# sources are compiled ZOT_UNITY_BATCH at a time (ZOT_UNITY_LIBS, see
# zot_test); UNITY_APART names the sources compiled alone, NO_UNITY keeps
# a library whose files share file-level names out of it. Release, the
# build of the benchmarks, compiles every file alone.
function(zot_library name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;DEPS;PRIVATE_DEPS;UNITY_APART" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  if(ZOT_UNITY_LIBS AND NOT ARG_NO_UNITY AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZOT_UNITY_BATCH})
    if(ARG_UNITY_APART)
      set_source_files_properties(${ARG_UNITY_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

set(ZOT_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites.cmake)

# zot_test(NAME SOURCES... DEPS libs... [CASES_APART regex] [UNITY_APART sources...])
# One GoogleTest program per library. After each link its cases are listed
# and ctest gets one test per suite ("Suite", run as --gtest_filter=Suite.*):
# a process start of a test program costs about as much as a small case, and
# there are four times as many cases as suites. Suites whose names match
# CASES_APART get one test (one process) per case, "Suite.Case", for cases
# that cannot share a process. Widget tests get the offscreen platform
# through the environment.
function(zot_test name)
  cmake_parse_arguments(ARG "" "CASES_APART" "SOURCES;DEPS;UNITY_APART" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZOT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZOT_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # The test program's own sources (cases, fixtures) at -Og in the everyday
  # build: they compile in about half the time of -O2, while the libraries
  # under test keep the build's -O2 (docs/build-flags.md, "Build cost").
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  # Unity build: the sources are compiled ZOT_UNITY_BATCH at a time as one
  # file, so the standard library, Qt and GoogleTest headers (most of a test
  # file's compile) are parsed once a batch. Names at file level must then
  # differ between the files of a program; UNITY_APART lists the sources
  # compiled alone instead.
  if(ZOT_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZOT_UNITY_BATCH})
    if(ARG_UNITY_APART)
      set_source_files_properties(${ARG_UNITY_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
      -D CTEST_FILE=${ctest_file} -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=60
      -D ENVIRONMENT=QT_QPA_PLATFORM=offscreen -D CASES_APART=${ARG_CASES_APART}
      -P ${ZOT_GTEST_SUITES_SCRIPT}
    VERBATIM)
  # Until the program is built, ctest shows it as one test that is not there.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\n"
    "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
