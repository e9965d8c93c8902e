# Helpers shared by every folder of the tree.

# Warnings for the project's own code; third-party headers come in as system
# includes through their imported targets and stay quiet.
add_library(vesperine_warnings INTERFACE)
target_compile_options(vesperine_warnings INTERFACE
  -Wall -Wextra -Werror
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)

# The bundle the tests read: the one this build generates, unless another
# build of the same sources already made it (scripts/test's sanitizer build
# reads the optimised build's rather than generating its own with sanitized
# tools).
set(VESPERINE_TEST_BUNDLE ${CMAKE_BINARY_DIR}/bundle CACHE PATH
  "Bundle the tests read (default: the one this build generates)")

# Environment every test runs in: headless SDL, no shader cache, the test
# bundle, the keychain in the sandbox (never the desktop's keyring). Tests
# that need a home directory make a fresh one themselves.
set(VESPERINE_TEST_ENV
  "SDL_VIDEODRIVER=offscreen"
  "SDL_AUDIODRIVER=dummy"
  "MESA_SHADER_CACHE_DISABLE=true"
  "LIBGL_ALWAYS_SOFTWARE=true"
  "VESPERINE_BUNDLE=${VESPERINE_TEST_BUNDLE}"
  "VESPERINE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "VESPERINE_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
  "VESPERINE_KEYCHAIN=file"
)

# One CTest entry per gtest suite rather than per case: the cases of a suite
# share one process start (cmake/gtest_suites.cmake). On by default in the
# sanitizer builds, where a process start and its leak check at exit cost
# more than most cases; scripts/test turns it on for its first pass too.
if(VESPERINE_SANITIZE)
  set(per_suite_default ON)
else()
  set(per_suite_default OFF)
endif()
option(VESPERINE_TESTS_PER_SUITE "Run each gtest suite in one test process" ${per_suite_default})
# The longest a test may run, and each case of a suite entry (the test
# presets' time limit).
if(VESPERINE_SANITIZE OR VESPERINE_TSAN)
  set(VESPERINE_CASE_TIMEOUT 600)
else()
  set(VESPERINE_CASE_TIMEOUT 300)
endif()
# Test binaries and suites that keep one process per case where suites are
# run whole:
# - e2e_tests: each case starts the programs several times, so a process
#   start of its own costs little, and its long cases get their own time
#   limits and costs by name (tests/CMakeLists.txt).
set(VESPERINE_TESTS_PER_CASE
  e2e_tests
)

# vesperine_discover_suites(<test binary>)
#
# Registers the binary's tests one CTest entry per suite, found as
# gtest_discover_tests' PRE_TEST mode finds them: when CTest starts and the
# binary is newer than the list written last. Sets <binary>_TESTS for the
# scripts that set properties after discovery, like gtest_discover_tests.
function(vesperine_discover_suites binary)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${binary}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${binary}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${binary}>]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${binary}>]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
    vesperine_register_suites(
      EXECUTABLE [==[$<TARGET_FILE:${binary}>]==]
      BINARY ${binary}
      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      CTEST_FILE [==[${ctest_file}]==]
      TEST_LIST ${binary}_TESTS
      RESULTS_DIR [==[${CMAKE_BINARY_DIR}/gtest-results/${binary}]==]
      CASE_TIMEOUT ${VESPERINE_CASE_TIMEOUT}
      PER_CASE ${VESPERINE_TESTS_PER_CASE})
  endif()
  include([==[${ctest_file}]==])
else()
  add_test(${binary}_NOT_BUILT ${binary}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vesperine_glob(<variable> [RECURSE] <globbing expressions>...)
#
# file(GLOB) (or GLOB_RECURSE) whose folders become inputs of the build's
# re-configuration: adding, removing or renaming a file in them makes the next
# build configure again and see it. Unlike CONFIGURE_DEPENDS nothing is
# checked on a build where no folder changed, so a build with nothing to do
# does no work at all.
function(vesperine_glob variable)
  set(expressions ${ARGN})
  set(mode GLOB)
  if(expressions AND "${ARGV1}" STREQUAL "RECURSE")
    list(REMOVE_AT expressions 0)
    set(mode GLOB_RECURSE)
  endif()
  file(${mode} matches ${expressions})
  set(folders)
  foreach(expression IN LISTS expressions)
    get_filename_component(folder ${expression} DIRECTORY)
    if(IS_DIRECTORY ${folder})
      list(APPEND folders ${folder})
      if(mode STREQUAL "GLOB_RECURSE")
        file(GLOB_RECURSE below LIST_DIRECTORIES true ${folder}/*)
        foreach(entry IN LISTS below)
          if(IS_DIRECTORY ${entry})
            list(APPEND folders ${entry})
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folders})
  set(${variable} ${matches} PARENT_SCOPE)
endfunction()

# Sources compiled together in one generated unity file (0 or 1: every file
# on its own, which shows a file that does not include what it uses).
set(VESPERINE_UNITY_SIZE 8 CACHE STRING "C++ files of a module compiled as one unit (0: each alone)")
# A module's test files share more of their parsing than its library files
# (GoogleTest and the test helpers come on top of the module's headers) and
# are compiled at -O1, so that parsing is a larger part of their compile
# time: they are grouped in larger units. Only where VESPERINE_UNITY_SIZE
# groups at all.
set(VESPERINE_TEST_UNITY_SIZE 24 CACHE STRING "Test files of a module compiled as one unit")

# vesperine_unity(<variable> <name> <sources>... [SIZE <files>] [EXCLUDE <files>...])
#
# Replaces the C++ files of <sources> by generated files that each include
# SIZE of them (default VESPERINE_UNITY_SIZE; no grouping at all while that
# is below 2), so that a module's common headers are parsed once a group
# instead of once a file. The generated files name the sources
# relative to the top of the source tree (which every module has as include
# path), so that they are the same in every clone and the compiler cache
# shares their objects between clones. They are rewritten only when their
# content changes. C files and the files of EXCLUDE (names relative to the
# folder; files whose file-local names clash with another's) are compiled on
# their own.
function(vesperine_unity variable name)
  cmake_parse_arguments(ARG "" "SIZE" "EXCLUDE" ${ARGN})
  set(sources ${ARG_UNPARSED_ARGUMENTS})
  set(size ${VESPERINE_UNITY_SIZE})
  if(ARG_SIZE)
    set(size ${ARG_SIZE})
  endif()
  if(VESPERINE_UNITY_SIZE LESS 2 OR size LESS 2)
    set(${variable} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(alone)
  set(grouped)
  foreach(source IN LISTS sources)
    get_filename_component(file ${source} NAME)
    if(source MATCHES "\\.cpp$" AND NOT file IN_LIST ARG_EXCLUDE)
      list(APPEND grouped ${source})
    else()
      list(APPEND alone ${source})
    endif()
  endforeach()
  list(LENGTH grouped count)
  if(count LESS 2)
    set(${variable} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT grouped)
  set(units)
  set(index 0)
  set(group 0)
  set(text "")
  foreach(source IN LISTS grouped)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR left "${count} - ${index}")
    math(EXPR filled "${index} % ${size}")
    if(filled EQUAL 0 OR left EQUAL 0)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${group}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "// Generated by vesperine_unity.\n${text}" @ONLY)
      list(APPEND units ${unit})
      math(EXPR group "${group} + 1")
      set(text "")
    endif()
  endforeach()
  # GCC warns of a class whose member's type is file-local unless the class
  # is defined in the compiled file itself: in a unit the sources are
  # included files, but each is still a file of its own.
  set_source_files_properties(${units} PROPERTIES
    COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # The sources stay listed in the target (for editors), compiled only
  # through their unit.
  set_source_files_properties(${grouped} PROPERTIES HEADER_FILE_ONLY ON)
  set(${variable} ${alone} ${units} ${grouped} PARENT_SCOPE)
endfunction()

# vesperine_module_part(<part> <module>
#   SOURCES <files>...         files of the folder (names relative to it)
#   [DEPS <targets>...])       libraries the part links publicly
#
# A small library of a few of a module's files, for programs that need those
# alone: a fuzz target of a reader that sits in a large module links the
# part rather than the whole module and everything below it, so the fuzz
# build compiles only what the target runs. The module (declared after its
# parts, in the same folder) leaves the files out and links its parts
# publicly, so whatever links the module links them as before. DEPS name
# modules among the module's own; the include check counts the part's files
# as the module's.
function(vesperine_module_part part module)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  vesperine_unity(sources ${part} ${ARG_SOURCES})
  add_library(${part} STATIC ${sources})
  target_include_directories(${part} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${part} PUBLIC ${ARG_DEPS} PRIVATE vesperine_warnings)
  set_property(DIRECTORY APPEND PROPERTY VESPERINE_PART_SOURCES_${module} ${ARG_SOURCES})
  set_property(DIRECTORY APPEND PROPERTY VESPERINE_PARTS_${module} ${part})
endfunction()

# vesperine_module(<target>
#   [DEPS <targets>...]        libraries the module links publicly
#   [TEST_DEPS <targets>...]   extra libraries for the module's test binary
#   [TEST_LABELS <labels>...]
#   [UNITY]                    compile the C++ files in groups (vesperine_unity)
#   [UNITY_EXCLUDE <files>...]) files of the folder compiled on their own
#
# Builds one static library from the folder's *.cpp / *.c files (tests and
# benchmarks excluded) and, when the folder has *_test.cpp files, one gtest
# binary <target>_tests registered with CTest. Include paths are rooted at the
# top of the source tree: #include "os/core/RunLoop.h".
function(vesperine_module target)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;TEST_DEPS;TEST_LABELS;UNITY_EXCLUDE" ${ARGN})
  vesperine_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  vesperine_glob(tests ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # main.cpp holds a folder's program entry point, never library code.
  list(FILTER sources EXCLUDE REGEX "(_(test|bench)\\.cpp|/main\\.cpp)$")
  # Files of the module's parts (vesperine_module_part) are compiled there.
  get_property(part_sources DIRECTORY PROPERTY VESPERINE_PART_SOURCES_${target})
  get_property(parts DIRECTORY PROPERTY VESPERINE_PARTS_${target})
  if(part_sources)
    list(REMOVE_ITEM sources ${part_sources})
  endif()
  if(ARG_UNITY)
    vesperine_unity(sources ${target} ${sources} EXCLUDE ${ARG_UNITY_EXCLUDE})
    vesperine_unity(tests ${target}_tests ${tests}
      SIZE ${VESPERINE_TEST_UNITY_SIZE} EXCLUDE ${ARG_UNITY_EXCLUDE})
  endif()

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${parts} ${ARG_DEPS} PRIVATE vesperine_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${parts} ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VESPERINE_MODULES ${target})
  # For the include check (vesperine_write_module_map).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY VESPERINE_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY VESPERINE_DEPS_${target} ${ARG_DEPS})
  set_property(GLOBAL PROPERTY VESPERINE_TEST_DEPS_${target} ${ARG_TEST_DEPS})

  if(tests AND VESPERINE_BUILD_TESTS)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE
      ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main vesperine_warnings)
    # Test code needs no heavy optimisation: at -O1 without debug information
    # a test file compiles in well under half the time of -O2 -g, which keeps
    # CI inside its budget. The code under test keeps the build's own flags;
    # the Debug (sanitizer) build keeps its debug information for tests too.
    target_compile_options(${target}_tests PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1 -g0>)
    # Tests read the generated bundle (VESPERINE_BUNDLE), which the `bundle`
    # target (resources/CMakeLists.txt) writes as part of every build. It is
    # no dependency of the test binaries, so that their compiling does not
    # wait for the bundle's generation.
    if(VESPERINE_TESTS_PER_SUITE)
      vesperine_discover_suites(${target}_tests)
    else()
      gtest_discover_tests(${target}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60)
    endif()
    # gtest_discover_tests (CMake 3.25) splits list-valued properties such as
    # ENVIRONMENT into separate arguments, so that only the first variable
    # would be set. A script run after discovery sets them on the discovered
    # tests instead.
    # Each test is labelled with its binary's name too, so that a run can
    # pick the tests of the binaries it built (scripts/test's sanitizer pass).
    set(properties_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_properties.cmake)
    file(WRITE ${properties_script}
      "if(${target}_tests_TESTS)\n"
      "  set_tests_properties(\${${target}_tests_TESTS} PROPERTIES\n"
      "    ENVIRONMENT [==[${VESPERINE_TEST_ENV}]==] LABELS [==[${target}_tests;${ARG_TEST_LABELS}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_script})
  endif()
endfunction()

# Writes every module's folder and dependencies into the build tree and
# registers the include check (cmake/check_includes.cmake) as a test, so that
# an #include reaching a module its CMake file does not list fails the suite.
# Called once, after every folder has been added.
function(vesperine_write_module_map)
  get_property(modules GLOBAL PROPERTY VESPERINE_MODULES)
  set(map_file ${CMAKE_BINARY_DIR}/module_map.cmake)
  set(text "set(VESPERINE_MODULES [==[${modules}]==])\n")
  foreach(module IN LISTS modules)
    get_property(folder GLOBAL PROPERTY VESPERINE_FOLDER_${module})
    get_property(deps GLOBAL PROPERTY VESPERINE_DEPS_${module})
    get_property(test_deps GLOBAL PROPERTY VESPERINE_TEST_DEPS_${module})
    string(APPEND text
      "set(VESPERINE_FOLDER_${module} [==[${folder}]==])\n"
      "set(VESPERINE_DEPS_${module} [==[${deps}]==])\n"
      "set(VESPERINE_TEST_DEPS_${module} [==[${test_deps}]==])\n")
  endforeach()
  # Rewritten only when it changes, so that nothing depending on it reruns.
  file(CONFIGURE OUTPUT ${map_file} CONTENT "${text}" @ONLY)
  if(VESPERINE_BUILD_TESTS)
    add_test(NAME IncludeCheck.ModuleDependencies
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DMODULE_MAP=${map_file}
        -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  endif()
endfunction()

# vesperine_fuzz_target(<name>
#   SOURCE <file>              defines LLVMFuzzerTestOneInput(data, size) and,
#                              when it needs set-up, LLVMFuzzerInitialize
#   CORPUS <dir>               seed inputs, one per file
#   [MAX_LEN <bytes>]          longest input the fuzzer makes (default 4096)
#   [DEPS <targets>...])       libraries holding the code under test
#
# With VESPERINE_FUZZ (preset fuzz: clang, AddressSanitizer, UBSan and
# libFuzzer's coverage on the whole tree) the target is a libFuzzer program,
# part of `fuzz_targets` (and so of `fuzz`), and listed with its corpus and
# input limit in <build>/fuzz_targets.txt, which scripts/fuzz reads to run
# every target.
# Otherwise a plain driver (tests/fuzz/replay_main.cpp) replays every seed
# through the same function and CTest runs it, so each corpus stays a
# regression test under every compiler and sanitizer build.
function(vesperine_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS;MAX_LEN" "DEPS" ${ARGN})
  if(NOT VESPERINE_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  # The sources every target shares (and, for the replay programs, their
  # entry point) are compiled once for all of them.
  if(NOT TARGET vesperine_fuzz_support)
    set(shared ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_support.cpp)
    if(NOT VESPERINE_FUZZ)
      list(APPEND shared ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    endif()
    add_library(vesperine_fuzz_support STATIC ${shared})
    target_include_directories(vesperine_fuzz_support PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(vesperine_fuzz_support PRIVATE vesperine_warnings)
  endif()
  if(VESPERINE_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
    set_property(GLOBAL APPEND PROPERTY VESPERINE_FUZZ_TARGETS
      "${name}\t$<TARGET_FILE:${name}>\t${ARG_CORPUS}\t${ARG_MAX_LEN}")
  else()
    add_executable(${name} ${ARG_SOURCE})
    add_test(NAME ${name} COMMAND ${name} ${ARG_CORPUS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "${VESPERINE_TEST_ENV}")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vesperine_fuzz_support vesperine_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Writes <build>/fuzz_targets.txt (name, program, corpus, longest input; one
# target a line, tab-separated) for scripts/fuzz. Called once, after every
# module and fuzz target has been declared.
function(vesperine_write_fuzz_manifest)
  if(NOT VESPERINE_FUZZ)
    return()
  endif()
  # Every library of the tree is compiled too, so that code clang refuses
  # fails this build (the test script's fuzz pass) and not only the preset
  # clang.
  get_property(modules GLOBAL PROPERTY VESPERINE_MODULES)
  foreach(module IN LISTS modules)
    get_target_property(type ${module} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      add_dependencies(fuzz ${module})
    endif()
  endforeach()
  get_property(targets GLOBAL PROPERTY VESPERINE_FUZZ_TARGETS)
  list(JOIN targets "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()
