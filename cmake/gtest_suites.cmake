# Registers a gtest binary's tests with CTest one entry per test suite
# (`binary --gtest_filter='Suite.*'`), so that a suite's cases share one
# process start: under the sanitizers the start and the leak check at exit
# take longer than most cases. Included by the CTest file a binary's
# registration writes (vesperine_module), which calls
# vesperine_register_suites when the binary is newer than the list it wrote
# last, so that the binary is asked for its tests once per build.
#
# Each suite entry writes gtest's XML report to <RESULTS_DIR>/<Suite>.xml, which
# scripts/test reads to count cases rather than suites. Suites named in
# PER_CASE (and every suite of a binary named there) keep one entry per case,
# named Suite.Case as before.

# CTest reads this file outside any project: the policies it relies on.
cmake_policy(VERSION 3.25)

# vesperine_register_suites(EXECUTABLE <file> BINARY <name> WORKING_DIR <dir>
#   CTEST_FILE <file> TEST_LIST <variable> RESULTS_DIR <dir>
#   CASE_TIMEOUT <seconds> [PER_CASE <binary or suite names>...])
function(vesperine_register_suites)
  cmake_parse_arguments(ARG "" "EXECUTABLE;BINARY;WORKING_DIR;CTEST_FILE;TEST_LIST;RESULTS_DIR;CASE_TIMEOUT"
    "PER_CASE" ${ARGN})
  execute_process(COMMAND ${ARG_EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${ARG_WORKING_DIR}
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARG_EXECUTABLE} --gtest_list_tests failed (${status}):\n${output}\n${errors}")
  endif()

  # Suites in the order gtest runs them, each with its cases. A suite's line
  # is not indented and ends with a dot; its cases follow indented. Typed and
  # parameterised names carry a comment after "  #".
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite ${CMAKE_MATCH_1})
      list(APPEND suites ${suite})
      set(cases_${suite})
    elseif(suite AND line MATCHES "^  ([^ ]+)$")
      list(APPEND cases_${suite} ${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^(Running main\\(\\).*)?$")
      set(suite "")
    endif()
  endforeach()

  set(text "")
  set(names)
  set(whole_binary_per_case FALSE)
  if(ARG_BINARY IN_LIST ARG_PER_CASE)
    set(whole_binary_per_case TRUE)
  endif()
  foreach(suite IN LISTS suites)
    # Disabled cases stay out, as gtest leaves them out of a run.
    set(cases ${cases_${suite}})
    list(FILTER cases EXCLUDE REGEX "^DISABLED_")
    if(NOT cases OR suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    if(whole_binary_per_case OR suite IN_LIST ARG_PER_CASE)
      foreach(case IN LISTS cases)
        set(name "${suite}.${case}")
        string(APPEND text
          "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
          "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
          " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
        list(APPEND names ${name})
      endforeach()
      continue()
    endif()
    # The suite may take as long as its cases would each on their own, up
    # to three cases' time: a suite that hangs is still stopped well inside
    # the run's budget. A case skipped in the suite does not make the whole
    # entry skipped (the case counts come from the report). Without timings
    # of an earlier run CTest starts the suites with more cases first, so
    # that a long one does not run on alone at the end.
    list(LENGTH cases count)
    set(limit ${count})
    if(limit GREATER 3)
      set(limit 3)
    endif()
    math(EXPR timeout "${limit} * ${ARG_CASE_TIMEOUT}")
    set(name "${suite}.*")
    string(APPEND text
      "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${name}]==]"
      " [==[--gtest_output=xml:${ARG_RESULTS_DIR}/${suite}.xml]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
      " TIMEOUT ${timeout} COST ${count})\n")
    list(APPEND names ${name})
  endforeach()
  # The list of names, for scripts that set properties after discovery.
  string(APPEND text "set(${ARG_TEST_LIST} [==[${names}]==])\n")
  file(WRITE ${ARG_CTEST_FILE} "${text}")
endfunction()
