# Installs the build into a private staging folder and checks what a distribution would ship: the
# desktop entry and the AppStream metadata validate, the icon and the manual page are in place, and
# the installed program starts from there (its libraries found beside it).
#   cmake -DBUILD_DIR=... -DSTAGE=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
  OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

file(GLOB_RECURSE installed ${STAGE}/*)
function(installed_file variable pattern)
  set(found ${installed})
  list(FILTER found INCLUDE REGEX "${pattern}$")
  set(${variable} ${found} PARENT_SCOPE)
endfunction()
installed_file(desktop_entries "/share/applications/com\\.quenlith\\.arvenzo-pro\\.desktop")
installed_file(metainfo "/share/metainfo/com\\.quenlith\\.arvenzo-pro\\.metainfo\\.xml")
installed_file(svg_icon "/icons/hicolor/scalable/apps/com\\.quenlith\\.arvenzo-pro\\.svg")
installed_file(png_icon "/icons/hicolor/48x48/apps/com\\.quenlith\\.arvenzo-pro\\.png")
installed_file(man_page "/man/man1/arvenzo\\.1")
installed_file(program "/libexec/arvenzo-pro/arvenzo-app")
installed_file(command "/bin/arvenzo")
foreach(wanted desktop_entries metainfo svg_icon png_icon man_page program command)
  list(LENGTH ${wanted} count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the install holds ${count} of ${wanted}")
  endif()
endforeach()

execute_process(COMMAND desktop-file-validate ${desktop_entries} RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate: ${said}")
endif()
file(STRINGS ${desktop_entries} icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=com.quenlith.arvenzo-pro")
  message(FATAL_ERROR "the desktop entry names another icon: ${icon_line}")
endif()
execute_process(COMMAND appstreamcli validate --no-net ${metainfo} RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${said}")
endif()

# The installed program answers --help from its own folder, with no library of the build tree; so
# does the command, through the program it runs from there.
foreach(started_program ${program} ${command})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen ${started_program} --help
    RESULT_VARIABLE started OUTPUT_VARIABLE help ERROR_VARIABLE errors)
  if(NOT started EQUAL 0 OR NOT help MATCHES "Usage: arvenzo")
    message(FATAL_ERROR "the installed ${started_program} did not start (${started}): ${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
