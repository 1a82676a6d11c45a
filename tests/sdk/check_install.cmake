# Installs a build tree into an empty folder and checks what a plug-in author
# gets there:
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<folder> -DVERSION=<x.y.z> -P check_install.cmake
# - headers under include/vexa/, each "vexa/..." header they include installed
#   too, none that needs RapidJSON or libyaml, none from a folder named
#   internal and none of the account-verification plug-in's;
# - the CMake package in lib/cmake/Vexa, whose version file takes a request of
#   the same major version at most as new as VERSION and refuses the others;
# - in bin/ the tools alone, no test program.
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR PREFIX VERSION)
  if(NOT ${var})
    message(FATAL_ERROR "check_install.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed (${rc}):\n${out}")
endif()

set(failures "")

# ---- Headers ----------------------------------------------------------------------

set(include_dir ${PREFIX}/include)
# One header of each kind of folder: a layer, a part of a layer, a nested
# layer, the stand-in host.
foreach(header
    vexa/abi/handshake.h
    vexa/util/format.h
    vexa/binding/value/property.h
    vexa/platform/testing/stand_ins.h
    vexa/codecs/yaml.h
    vexa/plugin/plugin_entry.h
    vexa/host/plugin_host.h)
  if(NOT EXISTS ${include_dir}/${header})
    string(APPEND failures "${header} is not installed\n")
  endif()
endforeach()
if(EXISTS ${include_dir}/vexa/avs)
  string(APPEND failures "the account-verification plug-in's headers are installed (include/vexa/avs)\n")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES true RELATIVE ${PREFIX} ${PREFIX}/*)
foreach(path ${installed})
  if(path MATCHES "(^|/)internal(/|$)")
    string(APPEND failures "${path}: nothing named internal is installed\n")
  endif()
endforeach()

file(GLOB_RECURSE headers ${include_dir}/*.h)
if(NOT headers)
  string(APPEND failures "no header under ${include_dir}\n")
endif()
foreach(header ${headers})
  file(RELATIVE_PATH name ${include_dir} ${header})
  if(NOT name MATCHES "^vexa/")
    string(APPEND failures "${name} is outside include/vexa/\n")
  endif()
  file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    if(line MATCHES "[<\"](rapidjson/[^>\"]*|yaml\\.h)[>\"]")
      string(APPEND failures "${name} includes ${CMAKE_MATCH_1}: an author would need it to compile\n")
    elseif(line MATCHES "\"(vexa/[^\"]+)\"" AND NOT EXISTS ${include_dir}/${CMAKE_MATCH_1})
      string(APPEND failures "${name} includes ${CMAKE_MATCH_1}, which is not installed\n")
    endif()
  endforeach()
endforeach()

# ---- The CMake package ----------------------------------------------------------------

set(package_dir ${PREFIX}/lib/cmake/Vexa)
foreach(file VexaConfig.cmake VexaConfigVersion.cmake VexaTargets.cmake VexaPlugin.cmake
             version.rc.in ship_library.cmake mingw-i686.cmake)
  if(NOT EXISTS ${package_dir}/${file})
    string(APPEND failures "lib/cmake/Vexa/${file} is not installed\n")
  endif()
endforeach()

# What find_package(Vexa <request> CONFIG) makes of the version file.
function(version_compatible request out)
  set(PACKAGE_FIND_VERSION ${request})
  string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR ${request})
  include(${package_dir}/VexaConfigVersion.cmake)
  set(${out} "${PACKAGE_VERSION_COMPATIBLE}" PARENT_SCOPE)
endfunction()

string(REGEX MATCH "^[0-9]+" major ${VERSION})
math(EXPR older "${major} - 1")
math(EXPR newer "${major} + 1")
if(EXISTS ${package_dir}/VexaConfigVersion.cmake)
  foreach(case "${older}.0:FALSE" "${major}.0:TRUE" "${VERSION}:TRUE" "${major}.99:FALSE" "${newer}.0:FALSE")
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 request)
    list(GET case 1 expected)
    version_compatible(${request} compatible)
    if(NOT compatible STREQUAL expected)
      string(APPEND failures "find_package(Vexa ${request}): compatible is '${compatible}', expected ${expected}\n")
    endif()
  endforeach()
endif()

# ---- Programs -----------------------------------------------------------------------

file(GLOB programs RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
foreach(program ${programs})
  if(NOT program MATCHES "^vexa-(devhost|convert)(\\.exe)?$")
    string(APPEND failures "bin/${program} is installed; only the tools are\n")
  endif()
endforeach()
if(NOT programs MATCHES "vexa-convert")
  string(APPEND failures "bin/vexa-convert is not installed\n")
endif()

if(failures)
  message(FATAL_ERROR "\nThe package installed in ${PREFIX}:\n${failures}")
endif()
