# Fails when a source of a layer includes a header of a layer its target does
# not link.
#   cmake -DLAYERS=<layers.cmake> -DSOURCE_ROOT=<src> -P CheckLayers.cmake
# LAYERS sets VEXA_LAYERS and, per layer, VEXA_LAYER_SEES_<layer>: the layers
# whose headers it may include (itself among them). A layer is a folder under
# SOURCE_ROOT, possibly nested ("binding/value"); a header belongs to the layer
# with the longest folder that holds it.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
get_filename_component(SOURCE_ROOT "${SOURCE_ROOT}" ABSOLUTE)

set(offences "")
foreach(layer ${VEXA_LAYERS})
  file(GLOB_RECURSE sources ${SOURCE_ROOT}/${layer}/*.h ${SOURCE_ROOT}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      set(target_layer "")
      foreach(candidate ${VEXA_LAYERS})
        string(LENGTH "${candidate}" candidate_length)
        string(LENGTH "${target_layer}" target_length)
        string(FIND "${header}" "${candidate}/" at)
        if(at EQUAL 0 AND candidate_length GREATER target_length)
          set(target_layer ${candidate})
        endif()
      endforeach()
      if(target_layer AND NOT target_layer IN_LIST VEXA_LAYER_SEES_${layer})
        file(RELATIVE_PATH where ${SOURCE_ROOT} ${source})
        string(APPEND offences "  ${where} includes \"${header}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "Layers reaching beyond what they link:\n${offences}")
endif()
message(STATUS "Every layer includes only its own headers and those of the layers it links.")
