# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a Qt Linguist catalogue against the sources, then compiles it. Fails, naming the texts, when
# a text of the sources has no translation or the catalogue translates one the sources no longer have.
# cmake -DLUPDATE=... -DLRELEASE=... -DSOURCE_DIR=... "-DSOURCES=dir;dir" -DTS=... -DQM=... -P CheckTranslations.cmake
# Without QM it only checks.
get_filename_component(name "${TS}" NAME_WE)
set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.checked.ts")
if(QM)
  get_filename_component(directory "${QM}" DIRECTORY)
  set(work "${directory}/${name}.checked.ts")
endif()
configure_file("${TS}" "${work}" COPYONLY)
# The texts the sources mark now, merged into a copy: new ones come in unfinished, gone ones vanished.
execute_process(
  COMMAND "${LUPDATE}" -silent -I "${SOURCE_DIR}" -locations none
          -tr-function-alias QT_TRANSLATE_NOOP+=PARLIVOX_TRANSLATABLE ${SOURCES} -ts "${work}"
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE updated OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT updated EQUAL 0)
  message(FATAL_ERROR "lupdate failed:\n${output}")
endif()

file(READ "${work}" catalogue)
file(REMOVE "${work}")
set(untranslated "")
set(obsolete "")
string(FIND "${catalogue}" "<message" start)
while(start GREATER -1)
  string(SUBSTRING "${catalogue}" ${start} -1 catalogue)
  string(FIND "${catalogue}" "</message>" end)
  string(SUBSTRING "${catalogue}" 0 ${end} message)
  string(REGEX MATCH "<source>([^<]*)</source>" source "${message}")
  set(source "${CMAKE_MATCH_1}")
  if(message MATCHES "type=\"unfinished\"")
    string(APPEND untranslated "\n  ${source}")
  elseif(message MATCHES "type=\"(vanished|obsolete)\"")
    string(APPEND obsolete "\n  ${source}")
  endif()
  string(SUBSTRING "${catalogue}" ${end} -1 catalogue)
  string(FIND "${catalogue}" "<message" start)
endwhile()
set(problems "")
if(untranslated)
  string(APPEND problems "\nnot translated in ${TS}:${untranslated}")
endif()
if(obsolete)
  string(APPEND problems "\ntranslated in ${TS} but no longer in the sources:${obsolete}")
endif()
if(problems)
  message(FATAL_ERROR "${problems}\nUpdate the catalogue with lupdate (see the README) and translate it.")
endif()

if(QM)
  execute_process(COMMAND "${LRELEASE}" -silent "${TS}" -qm "${QM}"
                  RESULT_VARIABLE released OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT released EQUAL 0)
    message(FATAL_ERROR "lrelease failed:\n${output}")
  endif()
endif()
