# Fails when a source file includes a header of a folder above its own, so that folders never come
# to include each other in circles. Run as: cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
#
# The layers from the bottom: the platform, the helper's protocol, then src/model's folders in the
# order below; a file may include its own layer and those before it. The interface (app, sheets,
# settings, views) is the top layer: there, each of app, sheets, settings and views/<area> is a
# folder of its own, views never include app, a file view (table, list, grid, gallery) never includes
# another view or the sidebar, and no two folders include each other both ways.
set(model_layers
  utilities archives tools prefs devices network files dirs info search operations listing rename shelf
  commands)
set(layer_order platform helper)
foreach(layer ${model_layers})
  list(APPEND layer_order model/${layer})
endforeach()
list(APPEND layer_order ui)

# The layer of a path relative to src/, or nothing for files outside the layered folders.
function(layer_of path out)
  set(result "")
  if(path MATCHES "^(app|sheets|settings|views)/")
    set(result ui)
  elseif(path MATCHES "^(platform|helper|model/[^/]+)/")
    list(FIND layer_order "${CMAKE_MATCH_1}" index)
    if(index GREATER -1)
      set(result "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The interface folder of a path relative to src/ (app, views/table ...), or nothing.
function(interface_unit_of path out)
  set(result "")
  if(path MATCHES "^(views/[^/]+|app|sheets|settings)/")
    set(result "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(interface_edges "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(failures "")
foreach(source ${sources})
  layer_of("${source}" own)
  if(own STREQUAL "")
    continue()
  endif()
  list(FIND layer_order "${own}" own_rank)
  interface_unit_of("${source}" own_unit)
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
    interface_unit_of("${header}" their_unit)
    if(own_unit AND their_unit AND NOT own_unit STREQUAL their_unit)
      if(own_unit MATCHES "^views" AND their_unit STREQUAL "app")
        string(APPEND failures "  ${source} includes ${header}: views never include app\n")
      endif()
      if(own_unit MATCHES "^views/(table|list|grid|gallery)$" AND their_unit MATCHES "^views/(table|list|grid|gallery|sidebar)$")
        string(APPEND failures "  ${source} includes ${header}: a file view never includes another view\n")
      endif()
      set(edge "${own_unit}>${their_unit}")
      string(MAKE_C_IDENTIFIER "${edge}" edge_id)
      if(NOT DEFINED example_${edge_id})
        set(example_${edge_id} "${source} includes ${header}")
        list(APPEND interface_edges "${edge}")
      endif()
    endif()
  endforeach()
endforeach()

foreach(edge ${interface_edges})
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  set(reverse "${to}>${from}")
  list(FIND interface_edges "${reverse}" reverse_index)
  # Each pair once: from the side whose name sorts first.
  if(reverse_index GREATER -1 AND from STRLESS to)
    string(MAKE_C_IDENTIFIER "${edge}" edge_id)
    string(MAKE_C_IDENTIFIER "${reverse}" reverse_id)
    string(APPEND failures
      "  ${from} and ${to} include each other: ${example_${edge_id}}; ${example_${reverse_id}}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the folder order (see README, Layout):\n${failures}")
endif()
