# SPDX-License-Identifier: GPL-3.0-or-later
# The man page as man shows it: no warning from man or groff, and every option --help lists.
# cmake -DPAGE=... -DPROGRAM=... -P CheckManPage.cmake
execute_process(COMMAND man --warnings -E UTF-8 -l -Tutf8 "${PAGE}"
                ENCODING UTF-8 RESULT_VARIABLE shown OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT shown EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man ${PAGE}: status ${shown}\n${warnings}")
endif()
# Without the overstrikes of bold and underlined text.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" page "${page}")

execute_process(COMMAND "${PROGRAM}" --help RESULT_VARIABLE helped OUTPUT_VARIABLE help)
if(NOT helped EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help: status ${helped}")
endif()
string(REGEX MATCHALL "\n  -[-a-z]+(, -[-a-z]+)?" listed "${help}")
if(NOT listed)
  message(FATAL_ERROR "--help lists no option:\n${help}")
endif()
foreach(line ${listed})
  string(REGEX MATCHALL "-[-a-z]+" options "${line}")
  foreach(option ${options})
    if(NOT page MATCHES "[ \n]${option}[ ,\n]")
      message(FATAL_ERROR "the man page does not describe ${option}")
    endif()
  endforeach()
endforeach()
