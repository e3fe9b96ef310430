# wr_add_plugin(NAME name SOURCES src... [LIBS lib...] [OUTPUT_DIR dir]
#               [RUNPATH dir...] [EXPORTS file])
#
# A map plug-in: a MODULE library <name>.so that exports the twelve functions
# of plugins/abi/plugin_abi.h and nothing else (hidden visibility and a
# version script), linked with --no-undefined so a missing symbol fails the
# build instead of the later dlopen, and -Bsymbolic so that whatever it
# defines binds to its own definition, never to a copy of the host's. It
# links libwrplat, which the host shares with it.
#
# It is built straight into OUTPUT_DIR, by default the staged program
# folder's plugins/; a build meant to be put in place later (the Smartphone
# build) names a folder beside the staged one. RUNPATH lists the folders,
# relative to the plug-in file ($ORIGIN), where its libraries are found; the
# default is the program folder above plugins/. EXPORTS replaces the version
# script (test fixtures that export more).
function(wr_add_plugin)
  cmake_parse_arguments(P "" "NAME;OUTPUT_DIR;EXPORTS" "SOURCES;LIBS;RUNPATH" ${ARGN})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${WR_STAGE_DIR}/plugins)
  endif()
  if(NOT P_RUNPATH)
    set(P_RUNPATH "$ORIGIN/..")
  endif()
  if(NOT P_EXPORTS)
    set(P_EXPORTS ${PROJECT_SOURCE_DIR}/plugins/abi/exports.map)
  endif()
  add_library(${P_NAME} MODULE ${P_SOURCES})
  set_target_properties(${P_NAME} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR}
    BUILD_RPATH "${P_RUNPATH}"
    INSTALL_RPATH "${P_RUNPATH}"
    LINK_DEPENDS ${P_EXPORTS})
  target_include_directories(${P_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${P_NAME} PRIVATE -Wl,--version-script=${P_EXPORTS} -Wl,--no-undefined -Wl,-Bsymbolic)
  target_link_libraries(${P_NAME} PRIVATE wrplat ${P_LIBS})
endfunction()
