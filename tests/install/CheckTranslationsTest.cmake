# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# The translation check passes a complete catalogue and fails, naming the text, on a text without a
# translation and on a translation of a text the sources no longer have.
# cmake -DLUPDATE=... -DLRELEASE=... -DSOURCE_DIR=... -DWORK=... -P CheckTranslationsTest.cmake
set(fixtures "${SOURCE_DIR}/tests/fixtures/translations")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB catalogues "${fixtures}/*.ts")
foreach(catalogue ${catalogues})
  file(SHA256 "${catalogue}" hash)
  list(APPEND before "${hash}")
endforeach()
# CMake wraps long messages wherever a line runs out: any space may be a line break.
foreach(case "complete|0|-" "untranslated|1|not[ \n]+translated[ \n]+in[^!]*Goodbye"
             "obsolete|1|no[ \n]+longer[ \n]+in[ \n]+the[ \n]+sources:[^!]*See you")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 fails)
  list(GET case 2 expected)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DLUPDATE=${LUPDATE}" "-DLRELEASE=${LRELEASE}" "-DSOURCE_DIR=${SOURCE_DIR}"
            "-DSOURCES=tests/fixtures/translations" "-DTS=${fixtures}/${name}.ts" "-DQM=${WORK}/${name}.qm"
            -P "${SOURCE_DIR}/tools/translations/CheckTranslations.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(fails AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed")
  elseif(NOT fails AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the check failed:\n${output}")
  elseif(fails AND NOT output MATCHES "${expected}")
    message(FATAL_ERROR "${name}: the check did not say \"${expected}\":\n${output}")
  elseif(NOT fails AND NOT EXISTS "${WORK}/${name}.qm")
    message(FATAL_ERROR "${name}: nothing compiled")
  endif()
  if(fails AND EXISTS "${WORK}/${name}.qm")
    message(FATAL_ERROR "${name}: compiled although the check failed")
  endif()
endforeach()
# The catalogues checked are left as they were.
foreach(catalogue ${catalogues})
  file(SHA256 "${catalogue}" hash)
  list(APPEND after "${hash}")
endforeach()
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the check changed the catalogues it checked")
endif()
file(REMOVE_RECURSE "${WORK}")
