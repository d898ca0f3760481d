# Installs the build into a directory of its own and checks that the program, its desktop entry,
# its icon and its sound are where desktops look for them, and that the installed program runs.
# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

foreach(expected
    bin/parlivox
    share/applications/parlivox.desktop
    share/icons/hicolor/16x16/apps/parlivox.png
    share/icons/hicolor/48x48/apps/parlivox.png
    share/icons/hicolor/256x256/apps/parlivox.png
    share/parlivox/switch.wav)
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/parlivox" --version
                RESULT_VARIABLE ran OUTPUT_VARIABLE version)
if(NOT ran EQUAL 0 OR NOT version MATCHES "^parlivox [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "the installed program did not run: ${ran} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
