# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source, build or script file does not say its licence in one of its first three
# lines (an SPDX identifier), so that a file copied out of the tree still says under what terms.
#   cmake -DSOURCE_DIR=<root> -P CheckLicenseLines.cmake
cmake_minimum_required(VERSION 3.25)

set(LINE "SPDX-License-Identifier: GPL-3.0-or-later")
# Scripts without a name ending that tells what they are.
set(SCRIPTS dev .ci/run fuzz/run debian/rules tests/package/check-packages)

file(GLOB top LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.ci)
set(files "")
foreach(entry ${top})
  if(entry MATCHES "^(build|\\.git$)")
    continue()
  endif()
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${entry}/*)
    list(APPEND files ${found})
  else()
    list(APPEND files ${entry})
  endif()
endforeach()

list(REMOVE_DUPLICATES files)
set(missing "")
foreach(file ${files})
  # Small trees that break a rule on purpose, and inputs read as they are.
  if(file MATCHES "^tests/fixtures/")
    continue()
  endif()
  get_filename_component(name ${file} NAME)
  if(NOT (name MATCHES "\\.(cpp|h|cmake|py|sh)$" OR name STREQUAL "CMakeLists.txt" OR file IN_LIST SCRIPTS))
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} head LIMIT_COUNT 3)
  string(FIND "${head}" "${LINE}" at)
  if(at EQUAL -1)
    list(APPEND missing ${file})
  endif()
endforeach()

if(missing)
  list(SORT missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "files without \"${LINE}\" in their first lines:\n  ${shown}")
endif()
