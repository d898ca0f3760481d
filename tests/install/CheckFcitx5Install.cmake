# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a directory of its own and checks that the fcitx5 addon and its description are where fcitx5 looks for them under that
# prefix, and what the addon links.
# cmake -DBUILD_DIR=... -DPREFIX=... -DARCH=... -P CheckFcitx5Install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(expected lib/${ARCH}/fcitx5/libparlivox.so share/fcitx5/addon/parlivox.conf)
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(READ "${PREFIX}/share/fcitx5/addon/parlivox.conf" description)
if(NOT description MATCHES "Library=libparlivox\n" OR NOT description MATCHES "OnDemand=False\n")
  message(FATAL_ERROR "the addon's description does not load it at start: ${description}")
endif()
# fcitx5's addon list shows it in the user's language.
if(NOT description MATCHES "\nName\\[ru\\]=Parlivox\n" OR NOT description MATCHES "\nComment\\[ru\\]=[^\n]*Shift\n")
  message(FATAL_ERROR "the addon's description is not translated: ${description}")
endif()
# fcitx5 runs on every desktop, Wayland ones without an X server: the addon links neither Qt nor X11.
execute_process(COMMAND readelf --dynamic "${PREFIX}/lib/${ARCH}/fcitx5/libparlivox.so" OUTPUT_VARIABLE dynamic
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "NEEDED[^\n]*\\[(libQt|libX11|libxcb)[^]]*\\]" unwanted "${dynamic}")
if(unwanted)
  message(FATAL_ERROR "the addon links ${unwanted}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
