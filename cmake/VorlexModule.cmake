# One static library per source folder. Sources are the folder's *.cpp files;
# a folder with only headers becomes an interface library. The files compile
# together in batches (a unity build, see vorlex_compile_together).
#
#   vorlex_module(<target> DEPS <targets...>)
function(vorlex_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    vorlex_compile_together(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS} vorlex_build_flags)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  # Record the module under its subsystem: engine/<subsystem>/..., platform/<x>, app.
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(GET parts 0 top)
  if(top STREQUAL "engine")
    list(GET parts 1 subsystem)
  else()
    set(subsystem ${top})
  endif()
  set_property(GLOBAL APPEND PROPERTY VORLEX_MODULES_${subsystem} ${name})
  get_property(known GLOBAL PROPERTY VORLEX_SUBSYSTEMS)
  if(NOT subsystem IN_LIST known)
    set_property(GLOBAL APPEND PROPERTY VORLEX_SUBSYSTEMS ${subsystem})
  endif()
endfunction()

# One test executable per test folder, from its *_test.cpp files plus any
# helper *.cpp in the folder; its test suites are registered with CTest
# (vorlex_add_test_suites).
# ENVIRONMENT sets one more variable for its tests (NAME=VALUE), such as the
# Qt platform of window tests.
#
# The folder's files compile together in batches (a unity build, see
# vorlex_compile_together).
#
#   vorlex_test(<target> DEPS <targets...> [ENVIRONMENT <NAME=VALUE>])
function(vorlex_test name)
  cmake_parse_arguments(T "" "ENVIRONMENT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  vorlex_compile_together(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                        vorlex_build_flags)
  set_property(GLOBAL APPEND PROPERTY VORLEX_TEST_TARGETS ${name})
  set(properties ENVIRONMENT "VORLEX_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
  if(T_ENVIRONMENT)
    string(REGEX REPLACE "^([^=]*)=" "\\1=set:" modification "${T_ENVIRONMENT}")
    list(APPEND properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "${VORLEX_CONCURRENCY_TEST_FOLDERS}" AND NOT rel MATCHES
                                                          "${VORLEX_CONCURRENCY_EXCLUDED}")
    list(APPEND properties LABELS concurrency)
    set_property(GLOBAL APPEND PROPERTY VORLEX_CONCURRENCY_TESTS ${name})
  endif()
  vorlex_add_test_suites(${name} ${properties})
endfunction()

# The files of one folder compile as a few large files (CMake's unity build).
# Most of a file's compile time goes to what its headers bring: parsing them,
# and generating their inline functions and templates (GoogleTest's in the
# tests), which every file generated again; together they are parsed and
# generated once per batch, in about half the time for the engine's files and
# a third for the tests'. The files of a batch share one translation unit, so
# their names in anonymous namespaces and their file-local statics must
# differ: a file whose names clash with another's is listed in
# cmake/VorlexCompileApart.cmake and compiles on its own (scripts/test
# finds new ones itself and names them).
# VORLEX_UNITY=OFF compiles every file on its own. Only debug builds (the
# sanitizer builds of the tests) compile in batches: an optimised batch
# inlines differently, and GCC 12 then warns falsely in other places.
option(VORLEX_UNITY "Compile the files of each folder together in batches (debug builds)" ON)
set(VORLEX_UNITY_BATCH 8 CACHE STRING "Files of one folder compiled together at most")

# The dataset components' folders compile file by file: they join the
# engine's cursor to the data-access library, which name some types alike in
# different headers (TFilterOptions), and no file includes both.
set(VORLEX_UNITY_EXCLUDED "^(tests/)?engine/components(/|$)")

#   vorlex_compile_together(<target>)
function(vorlex_compile_together target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(VORLEX_UNITY AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT folder MATCHES
                                                             "${VORLEX_UNITY_EXCLUDED}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE
                                                                ${VORLEX_UNITY_BATCH})
  endif()
endfunction()

# The files, relative to the checkout, that compile on their own in a unity
# build: their file-local names clash with those of a file beside them.
#
#   vorlex_compile_apart(<files...>)
function(vorlex_compile_apart)
  vorlex_in_build(files ${ARGN})
  foreach(file IN LISTS files)
    get_filename_component(folder ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${folder}
                 PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# Registers the tests of a GoogleTest executable with CTest: one CTest test
# per suite ("<Suite>.*", see VorlexTestSuites.cmake), listed after each link
# of the executable, or with VORLEX_TEST_EACH_CASE one per case, as
# gtest_discover_tests makes them. Every test gets the given properties.
#
#   vorlex_add_test_suites(<target> [<property> <value>]...)
option(VORLEX_TEST_EACH_CASE "Run each test case in a process of its own (one CTest test per case)"
       OFF)
set(VORLEX_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VorlexTestSuites.cmake)

function(vorlex_add_test_suites target)
  if(VORLEX_TEST_EACH_CASE)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${ARGN})
    return()
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(arguments "")
  foreach(argument IN LISTS ARGN)
    string(APPEND arguments " [=[${argument}]=]")
  endforeach()
  file(WRITE ${base}_suite_properties.txt "${arguments}\n")
  add_custom_command(
    TARGET ${target}
    POST_BUILD
    COMMAND
      ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D LIST_FILE=${base}_suites.cmake
      -D PROPERTIES_FILE=${base}_suite_properties.txt -D CASE_TIMEOUT=300 -P
      ${VORLEX_TEST_SUITES_SCRIPT}
    VERBATIM)
  file(
    WRITE ${base}_suites_include.cmake
    "if(EXISTS [=[${base}_suites.cmake]=])\n"
    "  include([=[${base}_suites.cmake]=])\n"
    "else()\n"
    "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()

# The test folders whose tests share files, locks and journals between threads
# and processes: their tests carry the CTest label "concurrency", and the
# target vorlex_concurrency_tests builds just them (scripts/test-tsan runs
# them under ThreadSanitizer). The damaged-file runs below faults are not
# about concurrency and stay out.
set(VORLEX_CONCURRENCY_TEST_FOLDERS "^tests/engine/(storage|foundation/files|faults)(/|$)")
set(VORLEX_CONCURRENCY_EXCLUDED "^tests/engine/faults/hostile(/|$)")

function(vorlex_make_concurrency_target)
  get_property(tests GLOBAL PROPERTY VORLEX_CONCURRENCY_TESTS)
  add_custom_target(vorlex_concurrency_tests DEPENDS ${tests})
endfunction()

# The library of shared test support (stand-ins, fixtures, fresh engines and
# directories), used by test folders and benchmarks alike: its *.cpp files.
#
#   vorlex_test_support(<target> DEPS <targets...>)
function(vorlex_test_support name)
  cmake_parse_arguments(S "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${S_DEPS} vorlex_build_flags)
endfunction()

# One benchmark executable per benchmark file.
#
#   vorlex_benchmark(<target> <source> DEPS <targets...>)
function(vorlex_benchmark name source)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main
                                        vorlex_build_flags)
endfunction()

# The files of <files...> (relative to the checkout) whose folder this build
# added (a build without tests adds no test folder), in <out>.
function(vorlex_in_build out)
  get_property(folders GLOBAL PROPERTY VORLEX_FOLDERS)
  set(found)
  foreach(file IN LISTS ARGN)
    get_filename_component(folder ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${file} AND folder IN_LIST folders)
      list(APPEND found ${file})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Adds every folder below <root> that holds a CMakeLists.txt, in path order.
function(vorlex_add_folders root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
    set_property(GLOBAL APPEND PROPERTY VORLEX_FOLDERS ${PROJECT_SOURCE_DIR}/${dir})
  endforeach()
endfunction()

# One interface library per subsystem folder (vorlex_foundation, vorlex_storage,
# ...) that links every module found below it.
function(vorlex_make_subsystem_libraries)
  get_property(subsystems GLOBAL PROPERTY VORLEX_SUBSYSTEMS)
  foreach(subsystem IN LISTS subsystems)
    get_property(members GLOBAL PROPERTY VORLEX_MODULES_${subsystem})
    add_library(vorlex_${subsystem} INTERFACE)
    target_link_libraries(vorlex_${subsystem} INTERFACE ${members})
  endforeach()
endfunction()
