# Checks that every #include of another module's file is a dependency that
# the including module's CMake file lists, so the arrows of the module graph
# cannot turn around unseen.
#
#   cmake -DSOURCE_DIR=<top of the tree> -DMODULE_MAP=<build>/module_map.cmake
#         [-DWRITE_PICTURE=ON] -P cmake/check_includes.cmake
#
# MODULE_MAP (written at configure time by vesperine_write_module_map) sets
# VESPERINE_MODULES and, per module, its folder, DEPS and TEST_DEPS. A file's
# includes may reach its own module and the modules in DEPS; test code
# (*_test.cpp, and headers whose names contain "test" or "fixture") may also
# reach TEST_DEPS. An include of a file of the tree outside every module is an
# error too.
#
# The arrows themselves point down: VESPERINE_MODULES lists the modules in
# the order of the layers (the top CMakeLists.txt adds the folders bottom up),
# and a module's DEPS may only name modules listed before it, which also rules
# out cycles. Tests may link modules above their own (TEST_DEPS).
#
# It also draws the module picture, docs/modules.md, from the same map: the
# modules by layer, top first, each with the modules it lists in DEPS
# (arrows implied by others left out). A picture that differs from the build
# is an error too; -DWRITE_PICTURE=ON rewrites it instead.
#
# Exits non-zero after listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT MODULE_MAP)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DMODULE_MAP=... -P check_includes.cmake")
endif()
include(${MODULE_MAP})

foreach(module IN LISTS VESPERINE_MODULES)
  set(folder ${VESPERINE_FOLDER_${module}})
  set(module_of_${folder} ${module})
  list(APPEND folders ${folder})
endforeach()

# The module whose folder holds `path` (a path from the top of the tree), or
# empty when no module's folder does.
function(owning_module path out)
  get_filename_component(dir ${path} DIRECTORY)
  while(dir)
    if(DEFINED module_of_${dir})
      set(${out} ${module_of_${dir}} PARENT_SCOPE)
      return()
    endif()
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(problems "")
set(checked 0)

set(below "")
foreach(module IN LISTS VESPERINE_MODULES)
  foreach(dep IN LISTS VESPERINE_DEPS_${module})
    if(dep IN_LIST VESPERINE_MODULES AND NOT dep IN_LIST below)
      string(APPEND problems
        "${VESPERINE_FOLDER_${module}}: ${module} depends on ${dep}, which is not below it in the layers\n")
    endif()
  endforeach()
  list(APPEND below ${module})
endforeach()

foreach(module IN LISTS VESPERINE_MODULES)
  set(folder ${VESPERINE_FOLDER_${module}})
  file(GLOB files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    set(allowed ${module} ${VESPERINE_DEPS_${module}})
    if(name MATCHES "_test\\.cpp$" OR (name MATCHES "\\.h$" AND name MATCHES "test|fixture"))
      list(APPEND allowed ${VESPERINE_TEST_DEPS_${module}})
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      math(EXPR checked "${checked} + 1")
      if(NOT included MATCHES "/")
        continue() # not a path of the tree (the tree's own includes start at its top)
      endif()
      owning_module(${included} target)
      if(NOT target)
        if(EXISTS ${SOURCE_DIR}/${included})
          string(APPEND problems "${file}: includes \"${included}\", which belongs to no module\n")
        endif()
        continue()
      endif()
      if(NOT target IN_LIST allowed)
        string(APPEND problems
          "${file}: includes \"${included}\" of ${target}, which ${module} does not list as a dependency\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# The modules `module` reaches through DEPS, itself left out. Modules come
# bottom up, so the closures of its dependencies are known already.
foreach(module IN LISTS VESPERINE_MODULES)
  set(reach_${module} "")
  foreach(dep IN LISTS VESPERINE_DEPS_${module})
    if(dep IN_LIST VESPERINE_MODULES)
      list(APPEND reach_${module} ${dep} ${reach_${dep}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES reach_${module})
endforeach()

# The modules `module` lists that none of its other dependencies reaches.
function(direct_arrows module out)
  set(direct "")
  foreach(dep IN LISTS VESPERINE_DEPS_${module})
    if(NOT dep IN_LIST VESPERINE_MODULES)
      continue()
    endif()
    set(implied FALSE)
    foreach(other IN LISTS VESPERINE_DEPS_${module})
      if(NOT other STREQUAL dep AND other IN_LIST VESPERINE_MODULES AND dep IN_LIST reach_${other})
        set(implied TRUE)
      endif()
    endforeach()
    if(NOT implied)
      list(APPEND direct ${dep})
    endif()
  endforeach()
  list(JOIN direct ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(CONCAT picture "# Modules\n\n"
  "Generated from the build's module map by cmake/check_includes.cmake: the\n"
  "IncludeCheck test fails when it is stale, and the check run with\n"
  "-DWRITE_PICTURE=ON redraws it. One static library per folder, top layer\n"
  "first. \"Depends on\" names the modules of the library's DEPS that none of\n"
  "the others already reaches; each lies further down the table.\n\n"
  "| module | folder | depends on |\n"
  "|---|---|---|\n")
set(top_first ${VESPERINE_MODULES})
list(REVERSE top_first)
foreach(module IN LISTS top_first)
  direct_arrows(${module} arrows)
  string(APPEND picture "| ${module} | ${VESPERINE_FOLDER_${module}}/ | ${arrows} |\n")
endforeach()

set(picture_file ${SOURCE_DIR}/docs/modules.md)
if(WRITE_PICTURE)
  file(WRITE ${picture_file} "${picture}")
  message(STATUS "include check: wrote ${picture_file}")
else()
  set(drawn "")
  if(EXISTS ${picture_file})
    file(READ ${picture_file} drawn)
  endif()
  if(NOT drawn STREQUAL picture)
    string(APPEND problems "docs/modules.md: the module picture differs from the build's modules; "
      "rerun the include check with -DWRITE_PICTURE=ON\n")
  endif()
endif()

if(problems)
  message(NOTICE "${problems}")
  message(FATAL_ERROR "the includes or the module picture above do not follow the CMake dependencies")
endif()
message(STATUS "include check: ${checked} includes of ${SOURCE_DIR} follow the declared dependencies")
