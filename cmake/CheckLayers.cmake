# Fails when a source file includes a header of a folder above its own, so that folders never come
# to include each other in circles. Run as: cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
#
# Folders from lowest to highest; a file may include its own folder and those before it. The
# interface folders (app, views, sheets, settings, shelf, rename, and every widgets/ folder) form the
# top layer and may include one another.
set(layer_order
  platform
  helper
  model/utilities
  archives
  tools
  model/prefs
  devices
  network
  model/files
  model/dirs
  info
  search
  operations
  model/listing
  ui)
set(ui_folders app views sheets settings shelf rename)

# The layer of a path relative to src/, or nothing for files outside the layered folders.
function(layer_of path out)
  set(result "")
  if(path MATCHES "/widgets/")
    set(result ui)
  else()
    string(REGEX MATCH "^[^/]+" top "${path}")
    if(top STREQUAL "model")
      string(REGEX MATCH "^model/[^/]+" top "${path}")
    endif()
    list(FIND ui_folders "${top}" ui_index)
    if(ui_index GREATER -1)
      set(result ui)
    else()
      list(FIND layer_order "${top}" index)
      if(index GREATER -1)
        set(result "${top}")
      endif()
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(failures "")
foreach(source ${sources})
  layer_of("${source}" own)
  if(own STREQUAL "")
    continue()
  endif()
  list(FIND layer_order "${own}" own_rank)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of("${header}" theirs)
    if(theirs STREQUAL "")
      continue()
    endif()
    list(FIND layer_order "${theirs}" their_rank)
    if(their_rank GREATER own_rank)
      string(APPEND failures "  ${source} includes ${header}: ${theirs} is above ${own}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the folder order (see README, Layout):\n${failures}")
endif()
