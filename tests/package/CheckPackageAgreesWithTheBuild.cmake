# SPDX-License-Identifier: GPL-3.0-or-later
# debian/ says what the top CMakeLists.txt says: the version and its date, the maintainer, the
# homepage, the copyright and the licence.
# cmake -DSOURCE_DIR=... -DVERSION=... -DRELEASE_DATE=... -DMAINTAINER=... -DHOMEPAGE=... -DCOPYRIGHT=...
#       -P CheckPackageAgreesWithTheBuild.cmake
set(problems "")
macro(expect what found expected)
  if(NOT "${found}" STREQUAL "${expected}")
    list(APPEND problems "${what}: \"${found}\", the build says \"${expected}\"")
  endif()
endmacro()
foreach(field Version Date Maintainer)
  execute_process(COMMAND dpkg-parsechangelog -l "${SOURCE_DIR}/debian/changelog" -S ${field}
                  OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
expect("debian/changelog's version" "${Version}" "${VERSION}")
execute_process(COMMAND date -u -d "${Date}" +%F OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
expect("debian/changelog's date" "${day}" "${RELEASE_DATE}")
expect("debian/changelog's maintainer" "${Maintainer}" "${MAINTAINER}")

file(READ "${SOURCE_DIR}/debian/control" control)
string(REGEX MATCH "\nMaintainer: ([^\n]*)" ignored "${control}")
expect("debian/control's maintainer" "${CMAKE_MATCH_1}" "${MAINTAINER}")
string(REGEX MATCH "\nHomepage: ([^\n]*)" ignored "${control}")
expect("debian/control's homepage" "${CMAKE_MATCH_1}" "${HOMEPAGE}")

file(READ "${SOURCE_DIR}/debian/copyright" copyright)
string(REGEX MATCH "\nFiles: \\*\nCopyright: ([^\n]*)\nLicense: ([^\n]*)" ignored "${copyright}")
expect("debian/copyright's copyright" "${CMAKE_MATCH_1}" "${COPYRIGHT}")
expect("debian/copyright's licence" "${CMAKE_MATCH_2}" "GPL-3+")
string(REGEX MATCH "\nSource: ([^\n]*)" ignored "${copyright}")
expect("debian/copyright's source" "${CMAKE_MATCH_1}" "${HOMEPAGE}")
file(READ "${SOURCE_DIR}/LICENSE" licence)
file(READ /usr/share/common-licenses/GPL-3 gpl)
if(NOT licence STREQUAL gpl)
  list(APPEND problems "LICENSE is not the GNU GPL version 3")
endif()

if(problems)
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "debian/ and the build disagree:\n  ${shown}")
endif()
