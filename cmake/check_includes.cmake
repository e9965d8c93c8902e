# Checks that every #include of another module's file is a dependency that
# the including module's CMake file lists, so the arrows of the module graph
# cannot turn around unseen.
#
#   cmake -DSOURCE_DIR=<top of the tree> -DMODULE_MAP=<build>/module_map.cmake
#         -P cmake/check_includes.cmake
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

if(problems)
  message(NOTICE "${problems}")
  message(FATAL_ERROR "includes above reach modules not listed in the CMake dependencies")
endif()
message(STATUS "include check: ${checked} includes of ${SOURCE_DIR} follow the declared dependencies")
