# SPDX-License-Identifier: GPL-3.0-or-later
# One static library per source folder, its sources listed by name.
#
#   parlivox_library(<name> <folder> SOURCES <file>... [LINKS <parlivox library>...] [EXTERNAL <target>...])
#
# LINKS are the libraries of the folders below this one that it uses; EXTERNAL the packages'. A
# library compiles against its own folder and those of its LINKS (and theirs) only: each folder is
# seen through a directory of links of its own, so an include of a higher folder's header does not
# compile, and a use of its code does not link.
function(parlivox_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LINKS;EXTERNAL")
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)
  add_library(${name} STATIC ${arg_SOURCES})
  parlivox_folder_view(view ${folder})
  target_include_directories(${name} PUBLIC ${view})
  target_link_libraries(${name} PUBLIC ${arg_LINKS} ${arg_EXTERNAL})
  set_target_properties(${name} PROPERTIES PARLIVOX_VIEW ${view} PARLIVOX_LINKS "${arg_LINKS}"
                                           PARLIVOX_EXTERNAL "${arg_EXTERNAL}")
endfunction()

# A directory in <out> through which `folder`, and nothing else of the tree, is seen.
function(parlivox_folder_view out folder)
  string(REPLACE "/" "-" name ${folder})
  set(view ${CMAKE_BINARY_DIR}/folders/${name})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# The folder views of `libraries` and of every library below them, in <out>: for code that is
# compiled against them but linked with another build of them.
function(parlivox_views out)
  set(views "")
  foreach(library ${ARGN})
    get_target_property(view ${library} PARLIVOX_VIEW)
    get_target_property(links ${library} PARLIVOX_LINKS)
    set(below "")
    if(links)
      parlivox_views(below ${links})
    endif()
    list(APPEND views ${view} ${below})
  endforeach()
  list(REMOVE_DUPLICATES views)
  set(${out} ${views} PARENT_SCOPE)
endfunction()

# A second build of `library` and of every library below it, named <library>_plain, made with the
# compile options of the directory that calls this (the fcitx5 addon's, without the sanitizers); its
# name in <out>.
function(parlivox_plain_build out library)
  set(plain ${library}_plain)
  if(NOT TARGET ${plain})
    get_target_property(sources ${library} SOURCES)
    get_target_property(view ${library} PARLIVOX_VIEW)
    get_target_property(links ${library} PARLIVOX_LINKS)
    get_target_property(external ${library} PARLIVOX_EXTERNAL)
    set(plain_links "")
    if(NOT links)
      set(links "")
    endif()
    if(NOT external)
      set(external "")
    endif()
    foreach(link ${links})
      parlivox_plain_build(plain_link ${link})
      list(APPEND plain_links ${plain_link})
    endforeach()
    add_library(${plain} STATIC ${sources})
    target_include_directories(${plain} PUBLIC ${view})
    target_link_libraries(${plain} PUBLIC ${plain_links} ${external})
    foreach(scope PRIVATE INTERFACE)
      set(property COMPILE_DEFINITIONS)
      if(scope STREQUAL INTERFACE)
        set(property INTERFACE_COMPILE_DEFINITIONS)
      endif()
      get_target_property(definitions ${library} ${property})
      if(definitions)
        target_compile_definitions(${plain} ${scope} ${definitions})
      endif()
    endforeach()
  endif()
  set(${out} ${plain} PARENT_SCOPE)
endfunction()
