# The layers of src/ and what each may see.
#
# A layer is named by its folder under src/ ("util", "binding/value") and its
# headers are included as "vexa/<layer>/<file>.h", as they are once installed
# (the vexa/ prefix keeps them apart from a plug-in author's own folders).
# Instead of handing every target the whole of src/ as its include root, each
# layer gets a root of its own in the build tree that holds one link,
# vexa/<layer> -> src/<layer>; linking a layer
# passes its root on. So a layer sees its own headers and those of the layers
# it links, and an include that reaches any further fails to compile. The
# check registered by vexa_check_layers says the same thing with names,
# without compiling anything.

set(VEXA_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layer-include)

# vexa_layer_include_root(<target> <PUBLIC|INTERFACE>)
# Gives <target> the include root of the layer in the current source folder and
# records the layer for the check.
function(vexa_layer_include_root target scope)
  file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  # A part of a layer ("binding/value") has a root of its own too, so that its
  # siblings' headers stay out of its reach.
  string(REPLACE "/" "-" root_name ${layer})
  set(root ${VEXA_LAYER_ROOTS}/${root_name})
  get_filename_component(link_folder ${root}/vexa/${layer} DIRECTORY)
  file(MAKE_DIRECTORY ${link_folder})
  if(NOT IS_SYMLINK ${root}/vexa/${layer})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/vexa/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  set_property(GLOBAL APPEND PROPERTY VEXA_LAYERS ${layer})
  set_property(GLOBAL PROPERTY VEXA_LAYER_TARGET_${layer} ${target})
  set_property(GLOBAL PROPERTY VEXA_LAYER_DIR_${layer} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# vexa_beside_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> [CHECK_AS_LAYER] [INSTALLED])
# The same for a folder beside src/ (host/, tools/devhost/): its headers are
# included as "<folder>/<file>.h" ("tools/devhost/router.h"), or with INSTALLED
# as "vexa/<folder>/<file>.h" ("vexa/host/plugin_host.h"), through a root that
# holds that one folder, so that it reaches src/ only through the layers it
# links. With CHECK_AS_LAYER, <target>'s links are what the check allows the
# folder's sources to include (name the folder's widest target).
function(vexa_beside_include_root target scope)
  cmake_parse_arguments(ARG "CHECK_AS_LAYER;INSTALLED" "" "" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "-" root_name ${folder})
  set(root ${VEXA_LAYER_ROOTS}/${root_name})
  set(link ${root}/${folder})
  if(ARG_INSTALLED)
    set(link ${root}/vexa/${folder})
  endif()
  get_filename_component(link_folder ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${link_folder})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  if(ARG_CHECK_AS_LAYER)
    set_property(GLOBAL APPEND PROPERTY VEXA_LAYERS ${folder})
    set_property(GLOBAL PROPERTY VEXA_LAYER_TARGET_${folder} ${target})
    set_property(GLOBAL PROPERTY VEXA_LAYER_DIR_${folder} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()

# vexa_add_layer_group(<name> PARTS <targets...>)
# An interface target that links the parts of a layer, so that the layers above
# may link the whole of it by one name. The check looks through it to the parts.
function(vexa_add_layer_group name)
  cmake_parse_arguments(ARG "" "" "PARTS" ${ARGN})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARG_PARTS})
  set_property(GLOBAL APPEND PROPERTY VEXA_LAYER_GROUPS ${name})
  string(REGEX REPLACE "^vexa_" "" package_name ${name})
  vexa_package_name(${name} ${package_name})
endfunction()

# The layers `target` links, directly or through other layers and groups.
function(vexa_layer_closure target layers out)
  get_property(groups GLOBAL PROPERTY VEXA_LAYER_GROUPS)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${current} ${property})
      if(NOT links)
        continue()
      endif()
      foreach(link ${links})
        if(link IN_LIST groups AND NOT link IN_LIST pending)
          list(APPEND pending ${link})
          continue()
        endif()
        foreach(layer ${layers})
          get_property(layer_target GLOBAL PROPERTY VEXA_LAYER_TARGET_${layer})
          if(link STREQUAL layer_target AND NOT layer IN_LIST seen)
            list(APPEND seen ${layer})
            list(APPEND pending ${link})
          endif()
        endforeach()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Writes what each layer may include and registers the check as a test. Call
# once, after every layer is declared.
function(vexa_check_layers)
  get_property(layers GLOBAL PROPERTY VEXA_LAYERS)
  set(table "")
  foreach(layer ${layers})
    get_property(target GLOBAL PROPERTY VEXA_LAYER_TARGET_${layer})
    vexa_layer_closure(${target} "${layers}" sees)
    get_property(dir GLOBAL PROPERTY VEXA_LAYER_DIR_${layer})
    string(APPEND table "set(VEXA_LAYER_SEES_${layer} \"${layer};${sees}\")\n")
    string(APPEND table "set(VEXA_LAYER_DIR_${layer} \"${dir}\")\n")
  endforeach()
  string(APPEND table "set(VEXA_LAYERS \"${layers}\")\n")
  file(WRITE ${PROJECT_BINARY_DIR}/layers.cmake "${table}")

  add_test(NAME vexa_layering
    COMMAND ${CMAKE_COMMAND} -DLAYERS=${PROJECT_BINARY_DIR}/layers.cmake -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/src
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  # The check itself must catch a layer that reaches up: a small tree where the
  # bottom layer includes the top one, the value part of binding includes its
  # conversion part, and a tool includes a layer it does not link. Each test
  # names one of the offences.
  vexa_reach_up_test(vexa_layering_catches_reach_up "util/format.cpp includes \"vexa/plugin/app_module.h\"")
  vexa_reach_up_test(vexa_layering_catches_reach_up_between_parts
    "binding/value/property.cpp includes \"vexa/binding/conversion/converters.h\"")
  vexa_reach_up_test(vexa_layering_catches_reach_up_from_tools
    "tools/convert/main.cpp includes \"vexa/plugin/app_module.h\"")
endfunction()

# A test that runs the check on tests/layering/reach_up and passes when the
# check names `offence`.
function(vexa_reach_up_test name offence)
  set(tree ${PROJECT_SOURCE_DIR}/tests/layering/reach_up)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLAYERS=${tree}/layers.cmake -DSOURCE_ROOT=${tree}/src
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${offence}")
endfunction()
