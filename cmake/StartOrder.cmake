# Start-up code side by side: the build folder's start_order.txt lists the
# code sections of the functions a start runs (sorted by name). With every
# function in a section of its own, the linker's own script, with those
# sections put first in .text, lays them out side by side, so a start faults
# in a few dense code pages instead of touching most of each binary (every
# code fault maps the 64 KiB around it).
#
# The list is made from the built code, never kept in the tree: the target
# `start_order` (not part of the default build) runs scripts/start-order,
# which traces a headless start of dashboard_demo and writes the list; the
# next build reads it and links every binary again with it. Until then the
# list holds no section and the binaries link in the plain order. The list
# only orders code: a stale one costs start-up time, never correctness. The
# sanitizer and fuzz builds keep their plain link.
option(WR_START_ORDER "Link the functions run at start first, side by side" ON)
set(_wr_order_list ${CMAKE_BINARY_DIR}/start_order.txt)
if(WR_START_ORDER AND NOT WR_SANITIZE AND NOT WR_TSAN AND NOT WR_FUZZ
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The list always exists, so that the build can watch it: a new list makes
  # the next build configure again and link with it.
  if(NOT EXISTS ${_wr_order_list})
    file(WRITE ${_wr_order_list}
         "# Code sections run at start, in order: none yet (cmake --build BUILD --target start_order).\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_wr_order_list})
  # Compiled the same with and without a list, so a new list only links again.
  add_compile_options(-ffunction-sections)
  add_custom_target(start_order
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/start-order ${CMAKE_BINARY_DIR}
    COMMENT "Tracing a start for the start-up order list (the next build links with it)"
    USES_TERMINAL)
  add_dependencies(start_order dashboard_demo assets mark_icons)
  file(STRINGS ${_wr_order_list} _wr_order_sections REGEX "^[.]text[.][A-Za-z0-9_.$]+$")
endif()
if(_wr_order_sections)
  list(TRANSFORM _wr_order_sections PREPEND "    *(")
  list(TRANSFORM _wr_order_sections APPEND ")")
  list(JOIN _wr_order_sections "\n" _wr_order_sections)
  set(_wr_order_probe ${CMAKE_BINARY_DIR}/CMakeFiles/start_order_probe.c)
  file(WRITE ${_wr_order_probe} "int main(void) { return 0; }\n")
  set(_wr_order_relocs "")
  if(WR_HAVE_PACKED_RELOCS)
    set(_wr_order_relocs -Wl,-z,pack-relative-relocs)
  endif()
  # The linker's default script for programs and for shared libraries, as the
  # compiler's own link asks for it.
  foreach(kind exe shared)
    set(_wr_order_mode "")
    if(kind STREQUAL "shared")
      set(_wr_order_mode -shared -fPIC)
    endif()
    execute_process(
      COMMAND ${CMAKE_C_COMPILER} ${_wr_order_mode} ${_wr_order_relocs} -Wl,--verbose ${_wr_order_probe}
              -o ${CMAKE_BINARY_DIR}/CMakeFiles/start_order_probe
      OUTPUT_VARIABLE _wr_order_out ERROR_QUIET RESULT_VARIABLE _wr_order_rc)
    set(_wr_order_script "")
    if(_wr_order_rc EQUAL 0 AND _wr_order_out MATCHES "\n=+\n(.*)\n=+\n")
      set(_wr_order_default "${CMAKE_MATCH_1}")
      set(_wr_order_text "\n  .text           :\n  {\n")
      string(FIND "${_wr_order_default}" "${_wr_order_text}" _wr_order_at)
      if(_wr_order_at GREATER -1)
        string(REPLACE "${_wr_order_text}" "${_wr_order_text}${_wr_order_sections}\n" _wr_order_script
                       "${_wr_order_default}")
      endif()
    endif()
    if(NOT _wr_order_script)
      message(STATUS "Start-up order: the linker's default script was not found; binaries link unordered")
      return()
    endif()
    # Named after its content, so a new list changes the link lines and every
    # binary is linked again.
    string(MD5 _wr_order_hash "${_wr_order_script}")
    string(SUBSTRING ${_wr_order_hash} 0 12 _wr_order_hash)
    set(_wr_order_file_${kind} ${CMAKE_BINARY_DIR}/start_order.${kind}.${_wr_order_hash}.ld)
    file(GLOB _wr_order_old ${CMAKE_BINARY_DIR}/start_order.${kind}.*.ld)
    list(REMOVE_ITEM _wr_order_old ${_wr_order_file_${kind}})
    if(_wr_order_old)
      file(REMOVE ${_wr_order_old})
    endif()
    file(CONFIGURE OUTPUT ${_wr_order_file_${kind}} CONTENT "${_wr_order_script}\n")
  endforeach()
  set(_wr_order_type $<TARGET_PROPERTY:TYPE>)
  add_link_options("$<$<STREQUAL:${_wr_order_type},EXECUTABLE>:LINKER:-T,${_wr_order_file_exe}>"
                   "$<$<IN_LIST:${_wr_order_type},SHARED_LIBRARY;MODULE_LIBRARY>:LINKER:-T,${_wr_order_file_shared}>")
endif()
