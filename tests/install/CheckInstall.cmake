# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a directory of its own and checks that the program, its desktop entry,
# metainfo, man page, icons, translations and sound are where desktops look for them, and that the
# installed program runs.
# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

foreach(expected
    bin/parlivox
    share/applications/io.github.parlivox.Parlivox.desktop
    share/metainfo/io.github.parlivox.Parlivox.metainfo.xml
    share/man/man1/parlivox.1
    share/icons/hicolor/16x16/apps/io.github.parlivox.Parlivox.png
    share/icons/hicolor/48x48/apps/io.github.parlivox.Parlivox.png
    share/icons/hicolor/256x256/apps/io.github.parlivox.Parlivox.png
    share/icons/hicolor/scalable/apps/io.github.parlivox.Parlivox.svg
    share/icons/hicolor/scalable/status/io.github.parlivox.Parlivox-monochrome-dark.svg
    share/icons/hicolor/scalable/status/io.github.parlivox.Parlivox-monochrome-light.svg
    share/parlivox/translations/parlivox_ru.qm
    share/parlivox/switch.wav
    share/parlivox/language/en.model
    share/parlivox/language/ru.model)
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/parlivox" --version
                RESULT_VARIABLE ran OUTPUT_VARIABLE version)
if(NOT ran EQUAL 0 OR NOT version MATCHES "^parlivox [0-9]+\\.[0-9]+\\.[0-9]+\nCopyright .*GPL version 3 or later")
  message(FATAL_ERROR "the installed program did not run: ${ran} ${version}")
endif()
# It finds its translations where they were installed.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LANG=ru_RU.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE=
                        "${PREFIX}/bin/parlivox" --help
                RESULT_VARIABLE ran OUTPUT_VARIABLE help)
if(NOT ran EQUAL 0 OR NOT help MATCHES "Использование: parlivox")
  message(FATAL_ERROR "the installed program did not speak Russian: ${ran} ${help}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
