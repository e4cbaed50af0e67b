# What keeps a cold build of the test configuration short: a faster linker
# and GoogleTest with the standard library compiled once for every test
# executable instead of once per test file.

# lld links the large sanitizer executables in a fraction of the time the
# default linker takes; where the compiler cannot use it the default stays.
option(VORLEX_LLD "Link with lld where the compiler can use it" ON)
if(VORLEX_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VORLEX_HAVE_LLD)
  if(VORLEX_HAVE_LLD)
    target_link_options(vorlex_build_flags INTERFACE -fuse-ld=lld)
  endif()
endif()

# One precompiled header of GoogleTest and the standard headers most test
# files include, built once and reused by every test executable (see
# vorlex_use_test_pch). A target whose compile options differ from it (Qt's
# position-independent code) builds without it.
option(VORLEX_TEST_PCH "Precompile GoogleTest and the standard headers for the tests" ON)

function(vorlex_make_test_pch)
  if(NOT VORLEX_TEST_PCH)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/vorlex_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own object.\n")
  add_library(vorlex_test_pch STATIC ${source})
  target_link_libraries(vorlex_test_pch PRIVATE GTest::gtest vorlex_build_flags)
  target_precompile_headers(
    vorlex_test_pch
    PRIVATE
    <gtest/gtest.h>
    <algorithm>
    <array>
    <atomic>
    <chrono>
    <cstdint>
    <cstdlib>
    <cstring>
    <filesystem>
    <fstream>
    <functional>
    <map>
    <memory>
    <optional>
    <random>
    <set>
    <stdexcept>
    <string>
    <thread>
    <vector>)
endfunction()

# True in <out> when <target> links Qt, directly or through its libraries:
# Qt makes its users compile position-independent code, which a
# precompiled header must have been made with as well. With WIDGETS, true
# when it links Qt's widgets.
function(vorlex_links_qt target out)
  cmake_parse_arguments(L "WIDGETS" "" "" ${ARGN})
  set(pattern "^Qt[0-9]*::")
  if(L_WIDGETS)
    set(pattern "^Qt[0-9]*::Widgets$")
  endif()
  set(pending ${target})
  set(seen)
  set(result FALSE)
  while(pending)
    list(POP_FRONT pending item)
    # Links made from another folder carry its id; static libraries' own
    # links appear as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    string(REGEX REPLACE "::@.*$" "" item "${item}")
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "${pattern}")
      set(result TRUE)
      break()
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Every test executable that compiles as the precompiled header did reuses it.
function(vorlex_use_test_pch)
  if(NOT TARGET vorlex_test_pch)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY VORLEX_TEST_TARGETS)
  foreach(target IN LISTS targets)
    vorlex_links_qt(${target} qt)
    if(NOT qt)
      target_precompile_headers(${target} REUSE_FROM vorlex_test_pch)
    endif()
  endforeach()
endfunction()

# The targets below <dir> that compile sources, in its folders too: the
# executables, or with LIBRARIES the static libraries as well.
function(vorlex_targets_below dir out)
  cmake_parse_arguments(B "LIBRARIES" "" "" ${ARGN})
  set(types EXECUTABLE)
  if(B_LIBRARIES)
    list(APPEND types STATIC_LIBRARY)
  endif()
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type IN_LIST types)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    vorlex_targets_below(${folder} below ${ARGN})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The test executables and the helper programs the tests start link as
# position-dependent executables: a sanitizer build's test process spends a
# good part of its start applying the relocations a position-independent one
# needs, and the suite starts one process per test case. Those linking Qt
# stay position-independent, as Qt requires.
option(VORLEX_TEST_NO_PIE "Link the test programs as position-dependent executables" ON)

function(vorlex_link_tests_without_pie)
  if(NOT VORLEX_TEST_NO_PIE)
    return()
  endif()
  vorlex_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
      continue()
    endif()
    vorlex_links_qt(${target} qt)
    if(NOT qt)
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endforeach()
endfunction()

# The code of the tests, the fuzz targets' replay programs and the
# benchmarks compiles without optimisation in a debug build: the engine
# libraries they exercise keep the build's optimisation and sanitizers, so
# the tests' speed and their sanitizer reports stay as they were, while
# these files, most of the build's sources and full of inlined test macros,
# compile in about half the time. The precompiled header the tests reuse
# must have been made with the same level.
option(VORLEX_TEST_CODE_O0 "Compile the test, replay and benchmark code without optimisation in debug builds" ON)

function(vorlex_compile_test_code_unoptimised)
  if(NOT VORLEX_TEST_CODE_O0 OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  set(roots tests bench)
  # libFuzzer builds are for long runs: their targets keep the optimisation.
  if(NOT VORLEX_FUZZ)
    list(APPEND roots fuzz)
  endif()
  list(JOIN roots "|" roots)
  vorlex_targets_below(${PROJECT_SOURCE_DIR} all LIBRARIES)
  set(targets)
  foreach(target IN LISTS all)
    get_target_property(folder ${target} SOURCE_DIR)
    if(folder MATCHES "^${PROJECT_SOURCE_DIR}/(${roots})(/|$)")
      list(APPEND targets ${target})
    endif()
  endforeach()
  foreach(pch vorlex_test_pch vorlex_qt_test_pch)
    if(TARGET ${pch})
      list(APPEND targets ${pch})
    endif()
  endforeach()
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE -O0)
  endforeach()
endfunction()

# Two precompiled headers of the Qt headers the application's files include
# most: parsing them is most of a Qt file's compile time. One for the
# application's and the Qt binding's code, one (with GoogleTest) for the Qt
# tests, which compile unoptimised. Each target that links Qt, directly or
# through its libraries, reuses the one for its kind; a precompiled header
# does not depend on which other Qt modules the target links, as long as it
# only holds Core, Gui and Widgets headers.
option(VORLEX_QT_PCH "Precompile the Qt headers for the application, its binding and their tests"
       ON)

set(VORLEX_QT_PCH_HEADERS
    <QAction>
    <QApplication>
    <QButtonGroup>
    <QCheckBox>
    <QComboBox>
    <QDateEdit>
    <QDialog>
    <QDir>
    <QFile>
    <QFileDialog>
    <QFormLayout>
    <QGroupBox>
    <QHBoxLayout>
    <QHeaderView>
    <QImage>
    <QKeyEvent>
    <QLabel>
    <QLineEdit>
    <QMenu>
    <QPainter>
    <QPlainTextEdit>
    <QPushButton>
    <QSpinBox>
    <QString>
    <QTableWidget>
    <QTimer>
    <QTreeWidget>
    <QVBoxLayout>
    <QWidget>
    <functional>
    <map>
    <memory>
    <string>
    <vector>)

# vorlex_make_qt_pch(<target> [GTEST]): the target that makes one of them.
function(vorlex_make_qt_pch target)
  cmake_parse_arguments(P "GTEST" "" "" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own object.\n")
  add_library(${target} STATIC ${source})
  target_link_libraries(${target} PRIVATE Qt6::Widgets vorlex_build_flags)
  set(headers ${VORLEX_QT_PCH_HEADERS})
  if(P_GTEST)
    target_link_libraries(${target} PRIVATE GTest::gtest)
    list(PREPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Every library and program below app/ and platform/ and every test program
# that links Qt's widgets reuses the Qt precompiled header of its kind. Called once every folder is added.
function(vorlex_use_qt_pch)
  if(NOT VORLEX_QT_PCH)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  vorlex_make_qt_pch(vorlex_qt_pch)
  if(VORLEX_TESTS)
    vorlex_make_qt_pch(vorlex_qt_test_pch GTEST)
  endif()
  vorlex_targets_below(${PROJECT_SOURCE_DIR} targets LIBRARIES)
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/(app|platform|tests)(/|$)")
      continue()
    endif()
    set(root ${CMAKE_MATCH_1})
    # The headers are the widgets' (and their definitions): targets that link
    # only Qt's core compile without them.
    vorlex_links_qt(${target} qt WIDGETS)
    if(qt)
      get_target_property(type ${target} TYPE)
      if(root STREQUAL "tests")
        # The test programs; the test support libraries compile without
        # GoogleTest's definitions.
        if(TARGET vorlex_qt_test_pch AND type STREQUAL "EXECUTABLE")
          target_precompile_headers(${target} REUSE_FROM vorlex_qt_test_pch)
        endif()
      else()
        target_precompile_headers(${target} REUSE_FROM vorlex_qt_pch)
      endif()
    endif()
  endforeach()
endfunction()

# GCC 12 optimising (-O2, -O3) warns -Wrestrict in std::string concatenations
# and inserts that it inlines from char_traits: a false positive of that
# compiler, which reports the same copy as -Wstringop-overflow once
# -Wrestrict is off, and in some files as -Warray-bounds or
# -Wstringop-overread. They are silenced only in the files where they arise,
# only for the optimised builds, so that a user's build prints no warning.
#
#   vorlex_quiet_gcc12_restrict(<source files relative to the checkout...>)
function(vorlex_quiet_gcc12_restrict)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12)
    return()
  endif()
  vorlex_in_build(files ${ARGN})
  foreach(file IN LISTS files)
    get_filename_component(folder ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    set_property(
      SOURCE ${PROJECT_SOURCE_DIR}/${file}
      DIRECTORY ${folder}
      APPEND
      PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>
               $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow>
               $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds>
               $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overread>)
  endforeach()
endfunction()
