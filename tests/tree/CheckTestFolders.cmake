# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a folder with sources has no test folder of the same path under tests/ with a test in
# it: a class's tests are found by its path. The tests, benchmarks and fuzz targets mirror the
# sources themselves.
#   cmake -DSOURCE_DIR=<root> -P CheckTestFolders.cmake
cmake_minimum_required(VERSION 3.25)

# Programs run by hand (./dev run, ./dev screenshots) and checked by eye.
set(UNTESTED tools/demo tools/screenshots)
set(MIRRORS tests bench fuzz)

file(GLOB top LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(missing "")
foreach(dir ${top})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${dir} OR dir MATCHES "^(\\.|build)" OR dir IN_LIST MIRRORS)
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  set(folders "")
  foreach(source ${sources})
    get_filename_component(folder ${source} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    if(folder IN_LIST UNTESTED)
      continue()
    endif()
    file(GLOB tests ${SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT tests)
      list(APPEND missing ${folder})
    endif()
  endforeach()
endforeach()

if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "source folders without tests under tests/:\n  ${shown}")
endif()
