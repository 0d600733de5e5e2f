# Common settings for every target of our own.
function(arvenzo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# Sources of one folder, found again when files are added.
function(arvenzo_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes every Qt Widgets header an error for `target`: the models hold no widgets, so views can
# change without touching them. Bare names (<QWidget>) already fail, as Qt Widgets is not linked; the
# <QtWidgets/...> form would still resolve through Qt's common include folder, so it meets a stub.
function(arvenzo_forbid_widgets target)
  set(stubs ${CMAKE_BINARY_DIR}/no-widgets)
  if(NOT EXISTS ${stubs}/QtWidgets)
    get_target_property(dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir ${dirs})
      if(dir MATCHES "/QtWidgets$")
        file(GLOB headers RELATIVE ${dir} ${dir}/*)
        foreach(header ${headers})
          if(NOT IS_DIRECTORY ${dir}/${header})
            file(WRITE ${stubs}/QtWidgets/${header}
              "#error \"${target} code must not use widgets (QtWidgets/${header}); it belongs in the ui library\"\n")
          endif()
        endforeach()
      endif()
    endforeach()
  endif()
  target_include_directories(${target} BEFORE PRIVATE ${stubs})
endfunction()

# The name the dynamic loader knows `library` of pkg-config module `prefix` by (zip: "libzip.so.4"),
# for a library opened on first use instead of linked.
function(arvenzo_soname out prefix library)
  find_library(${prefix}_SHARED_FILE NAMES lib${library}.so HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE REQUIRED)
  execute_process(COMMAND ${CMAKE_READELF} -d ${${prefix}_SHARED_FILE} OUTPUT_VARIABLE dynamic
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dynamic MATCHES "\\(SONAME\\)[^[]*\\[([^]]+)\\]")
    message(FATAL_ERROR "${${prefix}_SHARED_FILE} names no SONAME")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
