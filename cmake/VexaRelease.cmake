# Release builds (the *-release presets, make release): the same compiler,
# optimisation and static linking as the test builds, made reproducible, so that two
# builds of one commit give the same bytes wherever they ran:
# - source and build paths are written as /vexa/... into debug information
#   and wherever the code names its own file;
# - every tool that would write the time into a binary (the Windows linker's
#   header time stamp, above all) reads SOURCE_DATE_EPOCH, the commit's time.
# vexa_add_plugin (VexaPlugin.cmake) splits the shipped library into the file
# that ships and its debug information.

option(VEXA_RELEASE "Build the plug-in library for shipping (reproducible, split debug information)" OFF)
set(VEXA_RELEASE_DIR "${PROJECT_BINARY_DIR}/release" CACHE PATH
  "Where a release build puts the stripped library and its debug file")

include(VexaBuildInfo)

if(VEXA_RELEASE)
  set(VEXA_RELEASE_PREFIX /vexa)
  # The build tree usually sits inside the source tree (build/<preset>), and
  # then is /vexa/build/<preset>; one elsewhere gets a name of its own.
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE _vexa_binary_inside)
  set(_vexa_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=${VEXA_RELEASE_PREFIX}/)
  if(NOT _vexa_binary_inside)
    list(APPEND _vexa_maps -ffile-prefix-map=${PROJECT_BINARY_DIR}/=${VEXA_RELEASE_PREFIX}-build/)
  endif()
  # C and C++ only: the Windows resource compiler takes no such option.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${_vexa_maps}>")
  unset(_vexa_maps)
  unset(_vexa_binary_inside)

  # Each function and datum in a section of its own: the plug-in's link
  # (vexa_add_plugin) then drops what nothing in the library reaches, the
  # framework's parts a plug-in does not use above all.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>")

  # Every link runs with SOURCE_DATE_EPOCH set, whoever started the build.
  set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VEXA_SOURCE_DATE_EPOCH})
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})
endif()

# Release builds compile these targets, or with SOURCES these files of the
# calling directory, for size (-Os); other builds leave them.
#   vexa_optimize_for_size(<target>...)
#   vexa_optimize_for_size(SOURCES <file>...)
function(vexa_optimize_for_size)
  if(NOT (VEXA_RELEASE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"))
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -Os)
  endif()
  foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
    target_compile_options(${target} PRIVATE -Os)
  endforeach()
endfunction()
