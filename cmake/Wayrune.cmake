# Helpers shared by every module's CMakeLists.

# wr_test_folder_label(VAR): the label of the tests of the calling test folder,
# its name with "-" for "_" (tests/gps_receiver: gps-receiver), or "" outside
# a folder of tests/.
function(wr_test_folder_label var)
  set(label "")
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR PARENT_PATH parent)
  if(parent STREQUAL "${PROJECT_SOURCE_DIR}/tests")
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
    string(REPLACE "_" "-" label "${folder}")
  endif()
  set(${var} "${label}" PARENT_SCOPE)
endfunction()

# wr_add_test(NAME name LABEL label SOURCES src... [LIBS lib...] [TIMEOUT seconds])
# One GoogleTest executable; its tests are discovered into CTest with the label
# of the module and the reference-data folder in the environment. The time
# limit (300 s unless given) grows with WR_TIME_SCALE in the slower builds. In a folder
# of tests/ the label is the folder's (wr_test_folder_label).
function(wr_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  wr_test_folder_label(folder_label)
  if(folder_label AND NOT T_LABEL STREQUAL folder_label)
    message(FATAL_ERROR "${T_NAME}: the tests of ${CMAKE_CURRENT_SOURCE_DIR} are labelled ${folder_label}, not ${T_LABEL}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Tests never write into the user's own folders (tests/support/test_home.cpp).
  if(TARGET wr_test_home)
    target_link_libraries(${T_NAME} PRIVATE wr_test_home)
  endif()
  # Tests include shared support as "tests/support/...".
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    WR_TEST_DATA_DIR="${WR_TEST_DATA_DIR}"
    WR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    WR_BINARY_DIR="${PROJECT_BINARY_DIR}"
    WR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    WR_TIME_SCALE=${WR_TIME_SCALE})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${WR_TIME_SCALE}")
  # One variable only: gtest_discover_tests splits a property list at ";".
  # The other folders reach the tests as the compile definitions above.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "WR_TEST_DATA_DIR=${WR_TEST_DATA_DIR}")
endfunction()

# wr_stage(target [SUBDIR dir]): copy a built target into the staged program folder.
function(wr_stage target)
  cmake_parse_arguments(S "" "SUBDIR" "" ${ARGN})
  set(dest ${WR_STAGE_DIR})
  if(S_SUBDIR)
    set(dest ${WR_STAGE_DIR}/${S_SUBDIR})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${dest}/
    VERBATIM)
endfunction()

# wr_build_targets(OUT): every target the build's folders define, folder by
# folder from the top, into OUT. Call it once every folder has been added.
function(wr_build_targets out)
  set(all "")
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# wr_programs_load_window_backend(): every program of the build depends on the
# window backend's module (libwrplat_sdl.so), which libwrplat opens at run time
# rather than linking, so that building any program or test builds it too.
function(wr_programs_load_window_backend)
  if(NOT TARGET wrplat_sdl)
    return()
  endif()
  wr_build_targets(targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${t} wrplat_sdl)
    endif()
  endforeach()
endfunction()

# wr_soname(VAR LIBRARY...): the SONAME of the first shared library file among
# LIBRARY (full paths, as pkg-config or find_package give them), kept in the
# cache as VAR, for opening the library at run time by the name the dynamic
# loader knows.
function(wr_soname var)
  foreach(lib ${ARGN})
    if(lib MATCHES "\\.so" AND EXISTS "${lib}")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${lib} OUTPUT_VARIABLE dump ERROR_QUIET)
      if(dump MATCHES "SONAME +([^\n ]+)")
        set(${var} ${CMAKE_MATCH_1} CACHE INTERNAL "SONAME opened at run time")
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "no SONAME found in ${ARGN}")
endfunction()

# wr_runtime_library_names(target): the names of the libraries the platform
# code opens at run time (set by platform/CMakeLists.txt), for a target that
# compiles that code.
function(wr_runtime_library_names target)
  target_compile_definitions(${target} PRIVATE WR_FONTCONFIG_SONAME="${WR_FONTCONFIG_SONAME}"
                             WR_JPEG_SONAME="${WR_JPEG_SONAME}" WR_GIF_SONAME="${WR_GIF_SONAME}")
endfunction()

# The user interface's code (the skinned framework, the controls, the
# program's forms and gadgets) and the device services that run once per
# start or per event run once per event or paint, and what a start pays for
# is the pages of their code: they are compiled for size. The data paths
# (NMEA, tracks, archives, the platform's drawing and picture codecs) stay
# compiled for speed. Sanitizer, fuzz and debug builds keep their flags.
option(WR_UI_FOR_SIZE "Compile the user interface's code for size" ON)
set(WR_SIZE_FLAGS "")
if(WR_UI_FOR_SIZE AND WR_LEAN_LINK AND NOT WR_SANITIZE AND NOT WR_TSAN AND NOT WR_FUZZ)
  set(WR_SIZE_FLAGS "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Os>")
endif()
# Every target of the calling folder (and those below it).
macro(wr_optimise_for_size)
  add_compile_options(${WR_SIZE_FLAGS})
endmacro()
# The named sources only.
function(wr_optimise_sources_for_size)
  if(WR_SIZE_FLAGS)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${WR_SIZE_FLAGS}")
  endif()
endfunction()
