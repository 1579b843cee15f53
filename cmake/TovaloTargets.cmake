# Libraries of the system come in two builds, as the programs have them: the desktop build
# (<name>) and the handheld build (<name>_pda, compiled with NX_BUILD_PDA). A dependency that
# is itself a dual library is linked in the matching build. Every dual library is declared
# once in the top-level list TOVALO_DUAL_LIBRARIES, so a target can name one that a later
# folder defines.

# Test programs of threaded code carry the option THREADS: they get the ctest label "threads"
# and join the target tovalo_threads_tests. The ThreadSanitizer configuration (TOVALO_TSAN)
# defines only these test programs, and scripts/test builds that one target there and runs
# `ctest -L threads`, so the sanitizer build stays small.
add_custom_target(tovalo_threads_tests)

# Makes a library position-independent, as a shared library (the conduit) that holds it needs.
# Its functions are still called and inlined within the library as in a program: nothing
# replaces them at load time, and without -fno-semantic-interposition GCC keeps every call to
# a function of the library out of line (the record codec's and the engine's small helpers).
function(tovalo_position_independent target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
endfunction()

# Precompiled headers of the test programs: the test framework, the standard headers they use
# most and the common library's heaviest headers, parsed once instead of once per test file. A
# target of its own compiles them for each build of the common library's headers (the desktop, the
# handheld) with the test programs' options, and the test programs of that build take them from
# it. A test file sees the headers as if it included them first. The compiler refuses a precompiled
# header compiled with other options or macros (clang always; GCC with -Winvalid-pch, which CMake
# passes, an error with TOVALO_WERROR) rather than parsing the headers again unnoticed.
# TOVALO_PCH=OFF compiles without them (every file must still compile so, with the includes it
# needs).
set(TOVALO_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>
  "${PROJECT_SOURCE_DIR}/NX_Common_V1/NX_DbFile.h"
  "${PROJECT_SOURCE_DIR}/NX_Common_V1/NX_Recordset.h"
  "${PROJECT_SOURCE_DIR}/NX_Common_V1/NX_Frame.h"
  "${PROJECT_SOURCE_DIR}/platform/win/plat_commctrl.h")

# Makes <holder> the target that compiles the headers <ARGN> once (from an empty source), unless
# it exists, and lets <target> take them from it.
function(_tovalo_pch target holder)
  if(NOT TARGET ${holder})
    set(source "${PROJECT_BINARY_DIR}/generated/tovalo_pch.cpp")
    if(NOT EXISTS "${source}")
      file(WRITE "${source}" "// Compiled with a target's precompiled headers (cmake/TovaloTargets.cmake).\n")
    endif()
    add_library(${holder} OBJECT "${source}")
    target_precompile_headers(${holder} PRIVATE ${ARGN})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

function(_tovalo_build_deps out suffix)
  set(result "")
  foreach(dep IN LISTS ARGN)
    if(dep IN_LIST TOVALO_DUAL_LIBRARIES)
      list(APPEND result "${dep}${suffix}")
    else()
      list(APPEND result "${dep}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# tovalo_dual_library(<name> SOURCES ... [DESKTOP_SOURCES ...] [DEPS ...] [DESKTOP_DEPS ...]
#                     [PDA_DEPS ...])
function(tovalo_dual_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DESKTOP_SOURCES;DEPS;DESKTOP_DEPS;PDA_DEPS" ${ARGN})
  foreach(build IN ITEMS desktop pda)
    if(build STREQUAL "desktop")
      set(target ${name})
      set(suffix "")
      set(sources ${ARG_SOURCES} ${ARG_DESKTOP_SOURCES})
      set(deps ${ARG_DEPS} ${ARG_DESKTOP_DEPS})
    else()
      set(target ${name}_pda)
      set(suffix "_pda")
      set(sources ${ARG_SOURCES})
      set(deps ${ARG_DEPS} ${ARG_PDA_DEPS})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(build STREQUAL "pda")
      target_compile_definitions(${target} PUBLIC NX_BUILD_PDA=1)
    else()
      # A shared library (the conduit) holds the desktop build.
      tovalo_position_independent(${target})
    endif()
    _tovalo_build_deps(linked "${suffix}" ${deps})
    target_link_libraries(${target} PUBLIC ${linked})
    tovalo_target_warnings(${target})
  endforeach()
  if(NOT name IN_LIST TOVALO_DUAL_LIBRARIES)
    message(FATAL_ERROR "dual library ${name} is missing from TOVALO_DUAL_LIBRARIES")
  endif()
endfunction()

# tovalo_library(<name> SOURCES ... [DEPS ...]): a library with one build (platform layer,
# test support), position-independent like the desktop build.
function(tovalo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tovalo_position_independent(${name})
  tovalo_target_warnings(${name})
endfunction()

# Registers the tests of a program with ctest under the given labels. The tests of a handheld
# build carry the prefix "pda." so that each ctest name is unique and its labels are its own.
# gtest_discover_tests flattens a list given as one property value, so the labels are set by a
# small file of our own that ctest reads after the discovered tests. A cost other than 0 is
# the seconds a test of the program takes: ctest starts the costliest tests first, so that
# they do not run on alone at the end.
function(_tovalo_register_tests target labels prefix cost)
  set(environment_property "")
  if(ARGN)
    set(environment_property ENVIRONMENT "${ARGN}")
  endif()
  set(cost_property "")
  if(cost)
    set(cost_property " COST ${cost}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${prefix}"
    PROPERTIES TIMEOUT 300 ${environment_property})
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${label_file}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\"${cost_property})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

# Test code is compiled without optimisation in sanitizer builds: optimising gtest's expanded
# macros under the sanitizers triples the build's time, while the code under test (the
# libraries) keeps the sanitizer build's optimisation.
function(_tovalo_test_code_options target)
  if(TOVALO_SANITIZE OR TOVALO_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The test framework's, the standard and the common library's heaviest headers of a test program
# of the desktop or the handheld (<build> pda) build.
function(_tovalo_test_pch target build)
  if(NOT TOVALO_PCH)
    return()
  endif()
  set(holder tovalo_pch_tests_${build})
  if(NOT TARGET ${holder})
    _tovalo_pch(${target} ${holder} ${TOVALO_TEST_PCH_HEADERS})
    set(libraries nx_common tovalo_testing)
    if(build STREQUAL "pda")
      set(libraries nx_common_pda tovalo_testing_pda)
    endif()
    target_link_libraries(${holder} PRIVATE ${libraries} GTest::gtest)
    tovalo_target_warnings(${holder})
    _tovalo_test_code_options(${holder})
  else()
    _tovalo_pch(${target} ${holder})
  endif()
endfunction()

# Unity builds of the test programs (TOVALO_UNITY): their files are compiled in groups, each group
# one translation unit, which parses the headers and instantiates the templates the files share
# once. cmake/unity_groups.py makes the groups so that each file means in its group what it means
# alone (it reads the files with universal-ctags); a file it cannot vouch for compiles alone. The
# groups are made again whenever a file they were made from changes.
if(TOVALO_UNITY AND TOVALO_BUILD_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # Debian's universal-ctags; "ctags" alone may name another program that reads no C++ scopes.
  find_program(TOVALO_CTAGS NAMES ctags-universal ctags REQUIRED)
endif()

# Sets <out> to the sources of the test program <name> as it compiles them; <builds> is
# "desktop", "pda" or both: the builds the sources are compiled in, whose configuration macros
# decide the includes that stand under conditions on them.
function(_tovalo_unity_sources out name builds)
  if(NOT TOVALO_UNITY)
    set(${out} "${ARGN}" PARENT_SCOPE)
    return()
  endif()
  set(sanitizer "")
  if(TOVALO_SANITIZE)
    set(sanitizer TOVALO_ASAN)
  elseif(TOVALO_TSAN)
    set(sanitizer TOVALO_TSAN)
  endif()
  set(configurations "")
  foreach(build IN LISTS builds)
    set(defined "${sanitizer}")
    if(build STREQUAL "pda")
      list(APPEND defined NX_BUILD_PDA)
    endif()
    string(REPLACE ";" "," defined "${defined}")
    list(APPEND configurations "--configuration=${defined}")
  endforeach()
  set(sources "")
  foreach(source IN LISTS ARGN)
    get_filename_component(source "${source}" ABSOLUTE)
    list(APPEND sources "${source}")
  endforeach()
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/unity_groups.py"
            --root "${PROJECT_SOURCE_DIR}" --ctags "${TOVALO_CTAGS}"
            --out "${CMAKE_CURRENT_BINARY_DIR}/unity" --name "${name}" ${configurations}
            ${sources}
    OUTPUT_VARIABLE grouping
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "grouping the files of ${name} for a unity build failed")
  endif()
  string(REPLACE "\n" ";" lines "${grouping}")
  set(compiled "${sources}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^unity (.+)$")
      list(APPEND compiled "${CMAKE_MATCH_1}")
      # GCC warns of a class whose base is in an anonymous namespace (a test fixture) when the
      # class stands in an included file, for a header would define it in every file including
      # it; a grouped file is included once.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties("${CMAKE_MATCH_1}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
    elseif(line MATCHES "^member (.+)$")
      list(REMOVE_ITEM compiled "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^depends (.+)$")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${compiled}" PARENT_SCOPE)
endfunction()

# Whether a test program belongs in this configuration: under ThreadSanitizer only the THREADS
# ones do.
function(_tovalo_test_wanted out threads)
  if(TOVALO_TSAN AND NOT threads)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(_tovalo_threads_labels out threads labels)
  if(threads)
    list(APPEND labels threads)
  endif()
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# tovalo_test(<name> LABEL <label>... [THREADS] [PDA] [COST <seconds>] SOURCES ... DEPS ...
#             [ENVIRONMENT VAR=value...]): one test program (COST: what each of its tests takes,
# for tests that run programs and take many seconds),
# one build; with PDA the handheld build (the handheld program's own libraries, which link the
# handheld builds of the dual libraries), labelled "pda" too. Test programs take their main from
# the test support library (testing/TestMain.cpp), which sets the defaults the tests run under.
function(tovalo_test name)
  cmake_parse_arguments(ARG "THREADS;PDA" "COST" "LABEL;SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  _tovalo_test_wanted(wanted "${ARG_THREADS}")
  if(NOT wanted)
    return()
  endif()
  set(testing tovalo_testing)
  set(build_labels "${ARG_LABEL}")
  if(ARG_PDA)
    set(testing tovalo_testing_pda)
    list(APPEND build_labels pda)
  endif()
  # A handheld program is compiled for the handheld; another one may link a library that is
  # (and then is compiled for it too).
  if(ARG_PDA)
    _tovalo_unity_sources(sources ${name} pda ${ARG_SOURCES})
  else()
    _tovalo_unity_sources(sources ${name} "desktop;pda" ${ARG_SOURCES})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${testing} GTest::gmock GTest::gtest)
  tovalo_target_warnings(${name})
  _tovalo_test_code_options(${name})
  if(ARG_PDA)
    _tovalo_test_pch(${name} pda)
  else()
    _tovalo_test_pch(${name} desktop)
  endif()
  _tovalo_threads_labels(labels "${ARG_THREADS}" "${build_labels}")
  _tovalo_register_tests(${name} "${labels}" "" "${ARG_COST}" ${ARG_ENVIRONMENT})
  if(ARG_THREADS)
    add_dependencies(tovalo_threads_tests ${name})
  endif()
endfunction()

# tovalo_dual_test(<name> LABEL <label> [THREADS] SOURCES ... DEPS ...): the same tests
# compiled and run against both builds of the dual libraries they use (<name> and <name>_pda).
function(tovalo_dual_test name)
  cmake_parse_arguments(ARG "THREADS" "" "LABEL;SOURCES;DEPS" ${ARGN})
  _tovalo_test_wanted(wanted "${ARG_THREADS}")
  if(NOT wanted)
    return()
  endif()
  _tovalo_unity_sources(sources ${name} "desktop;pda" ${ARG_SOURCES})
  foreach(suffix IN ITEMS "" "_pda")
    set(target ${name}${suffix})
    _tovalo_build_deps(linked "${suffix}" ${ARG_DEPS} tovalo_testing)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${linked} GTest::gmock GTest::gtest)
    tovalo_target_warnings(${target})
    _tovalo_test_code_options(${target})
    if(suffix STREQUAL "_pda")
      _tovalo_test_pch(${target} pda)
    else()
      _tovalo_test_pch(${target} desktop)
    endif()
    if(suffix STREQUAL "_pda")
      _tovalo_threads_labels(labels "${ARG_THREADS}" "${ARG_LABEL};pda")
      _tovalo_register_tests(${target} "${labels}" "pda." "")
    else()
      _tovalo_threads_labels(labels "${ARG_THREADS}" "${ARG_LABEL};desktop")
      _tovalo_register_tests(${target} "${labels}" "" "")
    endif()
    if(ARG_THREADS)
      add_dependencies(tovalo_threads_tests ${target})
    endif()
  endforeach()
endfunction()

# tovalo_fuzz_target(<name> SOURCES ... DEPS ... CORPUS <folder> LABEL <label> [DUAL|PDA]): a
# fuzz target whose sources define LLVMFuzzerTestOneInput. <name>_replay runs every file of the
# committed corpus through it as a test, in every build and with any compiler (with DUAL also
# <name>_replay_pda against the handheld build; with PDA the one program is of the handheld
# program's own libraries and is labelled so); with TOVALO_FUZZ (clang only) <name> is also
# built as a libFuzzer program (scripts/fuzz runs it on the corpus), with the sanitizer defaults
# of testing/fuzz/FuzzSanitizerOptions.cpp.
function(tovalo_fuzz_target name)
  cmake_parse_arguments(ARG "DUAL;PDA" "CORPUS;LABEL" "SOURCES;DEPS" ${ARGN})
  get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE)
  _tovalo_test_wanted(wanted FALSE)
  if(TOVALO_BUILD_TESTS AND wanted)
    set(suffixes "")
    if(ARG_DUAL)
      list(APPEND suffixes "_pda")
    endif()
    # The replay's test is compiled once for every replay program; each program names its corpus
    # in a source of its own.
    if(NOT TARGET tovalo_fuzz_replay)
      add_library(tovalo_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/testing/fuzz/FuzzReplay.cpp)
      target_include_directories(tovalo_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
      target_link_libraries(tovalo_fuzz_replay PRIVATE GTest::gtest)
      tovalo_target_warnings(tovalo_fuzz_replay)
    endif()
    set(corpus_source "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus.cpp")
    file(CONFIGURE OUTPUT "${corpus_source}" CONTENT
      "// The committed corpus that ${name}_replay runs (testing/fuzz/FuzzReplay.cpp).\n\
extern const char kFuzzReplayCorpus[];\n\
const char kFuzzReplayCorpus[] = \"${corpus}\";\n")
    foreach(suffix IN ITEMS "" ${suffixes})
      set(target ${name}_replay${suffix})
      _tovalo_build_deps(linked "${suffix}" ${ARG_DEPS})
      add_executable(${target} ${ARG_SOURCES} ${corpus_source})
      target_link_libraries(${target} PRIVATE tovalo_fuzz_replay ${linked} GTest::gtest_main)
      tovalo_target_warnings(${target})
      if(suffix STREQUAL "_pda" OR ARG_PDA)
        _tovalo_register_tests(${target} "${ARG_LABEL};fuzz;pda" "pda.${name}." "")
      else()
        _tovalo_register_tests(${target} "${ARG_LABEL};fuzz;desktop" "${name}." "")
      endif()
    endforeach()
  endif()
  if(TOVALO_FUZZ)
    add_executable(${name} ${ARG_SOURCES}
                           ${PROJECT_SOURCE_DIR}/testing/fuzz/FuzzSanitizerOptions.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    tovalo_target_warnings(${name})
  endif()
endfunction()
