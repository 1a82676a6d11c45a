# Fails when a source of a layer includes a header of a layer its target does
# not link.
#   cmake -DLAYERS=<layers.cmake> -DSOURCE_ROOT=<src> -P CheckLayers.cmake
# LAYERS sets VEXA_LAYERS and, per layer, VEXA_LAYER_SEES_<layer>: the layers
# whose headers it may include (itself among them). A layer is a folder under
# SOURCE_ROOT, possibly nested ("binding/value"), or, when LAYERS sets
# VEXA_LAYER_DIR_<layer>, that folder (host/ and tools/ beside src/); a header
# belongs to the layer with the longest folder that holds it.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
get_filename_component(SOURCE_ROOT "${SOURCE_ROOT}" ABSOLUTE)

# The layer a header or source belongs to: the longest layer folder that is a
# prefix of `path` (a header's include path, or a source's path in the tree).
function(owning_layer path out)
  set(found "")
  foreach(candidate ${VEXA_LAYERS})
    string(LENGTH "${candidate}" candidate_length)
    string(LENGTH "${found}" found_length)
    string(FIND "${path}" "${candidate}/" at)
    if(at EQUAL 0 AND candidate_length GREATER found_length)
      set(found ${candidate})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(offences "")
foreach(layer ${VEXA_LAYERS})
  # Layers beside src/ (host, tools/...) name their folder; the others are
  # folders of SOURCE_ROOT.
  set(folder "${VEXA_LAYER_DIR_${layer}}")
  if(NOT folder)
    set(folder ${SOURCE_ROOT}/${layer})
  endif()
  file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
  foreach(source ${sources})
    # A source of a layer nested in this one ("platform/testing") is checked
    # as that layer's.
    file(RELATIVE_PATH inside ${folder} ${source})
    owning_layer("${layer}/${inside}" source_layer)
    if(NOT source_layer STREQUAL layer)
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      # Installed headers are spelled "vexa/<layer>/...".
      string(REGEX REPLACE "^vexa/" "" header_path "${header}")
      owning_layer("${header_path}" target_layer)
      if(target_layer AND NOT target_layer IN_LIST VEXA_LAYER_SEES_${layer})
        string(APPEND offences "  ${layer}/${inside} includes \"${header}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "Layers reaching beyond what they link:\n${offences}")
endif()
message(STATUS "Every layer includes only its own headers and those of the layers it links.")
