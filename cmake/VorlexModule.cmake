# One static library per source folder. Sources are the folder's *.cpp files;
# a folder with only headers becomes an interface library.
#
#   vorlex_module(<target> DEPS <targets...>)
function(vorlex_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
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
# helper *.cpp in the folder; each test case is registered with CTest.
# ENVIRONMENT sets one more variable for its tests (NAME=VALUE), such as the
# Qt platform of window tests.
#
#   vorlex_test(<target> DEPS <targets...> [ENVIRONMENT <NAME=VALUE>])
function(vorlex_test name)
  cmake_parse_arguments(T "" "ENVIRONMENT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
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

# Adds every folder below <root> that holds a CMakeLists.txt, in path order.
function(vorlex_add_folders root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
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
