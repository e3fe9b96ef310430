# Checks the one-way layers: every #include "..." of a source file names a
# header of its own layer or room or of one below it, and every target of
# the build links only targets its own files could include.
#   cmake -DSOURCE_DIR=<checkout> [-DLINKS_FILE=<build>/layer_links.txt] -P cmake/CheckLayers.cmake
# Prints each include and each link that points upward and fails when there
# is one. The links come from LINKS_FILE, which configuring the build writes
# (cmake/LayerLinks.cmake); by default <checkout>/build/layer_links.txt, and
# without one only the includes are checked.
#
# Layers, lowest first: util <- platform <- base <- skinner, gps <- app;
# skinner and gps stand side by side on base, and gps/controls on both.
# The rooms of skinner, lowest first: skinfile <- core <- menus <- controls.
# The rooms of gps: gps/ itself (points, units, marks) <- receiver, and
# gps/ <- storage <- archive (receiver and storage do not use each other);
# none of them uses skinner (the GPS library is free of any user interface).
# gps/controls stands on every gps room and every skinner room.
# app/document uses every gps room but gps/controls, and no skinner;
# app/file_browser stands on skinner and base only (the Smartphone plug-in
# links it).
# slategfx stands on platform; the plug-ins on their ABI header (which names
# the platform's handle types), platform and slategfx, the Smartphone plug-in
# also on base and skinner. The launcher and the setup hooks stand on
# platform, base and skinner, and never on gps or the application.
# Tools, tests, benchmarks and fuzz targets may use every layer.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The place of a path (relative to the checkout) among the layers: "" for a
# file outside them.
function(layer_of path out)
  set(place "")
  foreach(room skinfile core menus controls)
    if(path MATCHES "^skinner/${room}/")
      set(place "skinner/${room}")
    endif()
  endforeach()
  if(place STREQUAL "")
    foreach(prefix util platform base skinner gps/receiver gps/storage gps/archive gps/controls gps app/document
                   app/file_browser app slategfx plugins/abi plugins/qzr_sm plugins launcher setup)
      if(place STREQUAL "" AND path MATCHES "^${prefix}/")
        set(place "${prefix}")
      endif()
    endforeach()
  endif()
  set(${out} "${place}" PARENT_SCOPE)
endfunction()

# What each place may include, itself included.
set(below_util util)
set(below_platform util platform)
set(below_base ${below_platform} base)
set(below_skinner_skinfile ${below_base} skinner/skinfile)
set(below_skinner_core ${below_skinner_skinfile} skinner/core)
set(below_skinner_menus ${below_skinner_core} skinner/menus)
set(below_skinner_controls ${below_skinner_menus} skinner/controls)
set(below_gps ${below_base} gps)
set(below_gps_receiver ${below_gps} gps/receiver)
set(below_gps_storage ${below_gps} gps/storage)
set(below_gps_archive ${below_gps_storage} gps/archive)
set(gps_rooms gps gps/receiver gps/storage gps/archive)
set(below_gps_controls ${below_skinner_controls} ${gps_rooms} gps/controls)
set(below_app_document ${below_base} ${gps_rooms} app/document)
set(below_app_file_browser ${below_skinner_controls} app/file_browser)
set(below_app ${below_gps_controls} app/document app/file_browser app plugins/abi)
set(below_slategfx ${below_platform} slategfx)
set(below_plugins_abi ${below_platform} plugins/abi)
set(below_plugins ${below_platform} slategfx plugins/abi plugins)
set(below_plugins_qzr_sm ${below_skinner_controls} app/file_browser slategfx plugins/abi plugins plugins/qzr_sm)
set(below_launcher ${below_skinner_controls} launcher)
set(below_setup ${below_skinner_controls} setup)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/util/*.h ${SOURCE_DIR}/util/*.cpp
  ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/base/*.h ${SOURCE_DIR}/base/*.cpp
  ${SOURCE_DIR}/skinner/*.h ${SOURCE_DIR}/skinner/*.cpp
  ${SOURCE_DIR}/gps/*.h ${SOURCE_DIR}/gps/*.cpp
  ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp
  ${SOURCE_DIR}/slategfx/*.h ${SOURCE_DIR}/slategfx/*.cpp
  ${SOURCE_DIR}/plugins/*.h ${SOURCE_DIR}/plugins/*.cpp ${SOURCE_DIR}/plugins/*.c
  ${SOURCE_DIR}/launcher/*.h ${SOURCE_DIR}/launcher/*.cpp
  ${SOURCE_DIR}/setup/*.h ${SOURCE_DIR}/setup/*.cpp)
set(upward 0)
foreach(source ${sources})
  layer_of("${source}" from)
  if(from STREQUAL "")
    continue()
  endif()
  string(REPLACE "/" "_" key "${from}")
  set(allowed ${below_${key}})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of("${header}" to)
    if(to STREQUAL "")
      continue()  # a header beside the file, or not one of the layers'
    endif()
    list(FIND allowed "${to}" at)
    if(at LESS 0)
      message("${source}: includes ${header} (${from} may not use ${to})")
      math(EXPR upward "${upward} + 1")
    endif()
  endforeach()
endforeach()

# The links. A target's places are those of its source files in the layers
# (a target with none is not checked, nor a tool's, a test's, a benchmark's
# or a fuzz target's, which may compile a library's file beside its own); it
# may link a target whose every place one of its own places may include. A
# target that carries another's objects links it.
if(NOT DEFINED LINKS_FILE AND EXISTS ${SOURCE_DIR}/build/layer_links.txt)
  set(LINKS_FILE ${SOURCE_DIR}/build/layer_links.txt)
endif()
set(upward_links 0)
if(LINKS_FILE)
  if(NOT EXISTS ${LINKS_FILE} OR IS_DIRECTORY ${LINKS_FILE})
    message(FATAL_ERROR "${LINKS_FILE} does not exist (configuring the build writes it)")
  endif()
  file(STRINGS ${LINKS_FILE} facts)
  set(targets "")
  set(link_facts "")
  foreach(fact ${facts})
    if(fact MATCHES "^target ([^ ]+) ")
      list(APPEND targets ${CMAKE_MATCH_1})
      set(places_${CMAKE_MATCH_1} "")
    elseif(fact MATCHES "^source ([^ ]+) (.+)$")
      set(t ${CMAKE_MATCH_1})
      set(path "${CMAKE_MATCH_2}")
      layer_of("${path}" place)
      if(path MATCHES "^(tests|tools|bench|fuzz)/")
        set(free_${t} ON)
      elseif(NOT place STREQUAL "")
        list(APPEND places_${t} ${place})
        list(REMOVE_DUPLICATES places_${t})
      endif()
    elseif(fact MATCHES "^link ")
      list(APPEND link_facts "${fact}")
    endif()
  endforeach()
  foreach(fact ${link_facts})
    string(REGEX REPLACE "^link ([^ ]+) ([^ ]+)$" "\\1" from_target "${fact}")
    string(REGEX REPLACE "^link ([^ ]+) ([^ ]+)$" "\\2" to_target "${fact}")
    if(free_${from_target} OR NOT places_${from_target} OR NOT places_${to_target})
      continue()  # a target outside the layers, or one the file does not know
    endif()
    set(allowed "")
    foreach(place ${places_${from_target}})
      string(REPLACE "/" "_" key "${place}")
      list(APPEND allowed ${below_${key}})
    endforeach()
    foreach(place ${places_${to_target}})
      list(FIND allowed "${place}" at)
      if(at LESS 0)
        string(REPLACE ";" ", " from_places "${places_${from_target}}")
        message("${from_target}: links ${to_target} (${from_places} may not use ${place})")
        math(EXPR upward_links "${upward_links} + 1")
        break()
      endif()
    endforeach()
  endforeach()
else()
  message("links not checked: no LINKS_FILE")
endif()

if(upward GREATER 0 OR upward_links GREATER 0)
  message(FATAL_ERROR "${upward} include(s) and ${upward_links} link(s) point upward")
endif()
message("layers hold: ${SOURCE_DIR}")
