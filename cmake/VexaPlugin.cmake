# vexa_add_plugin: a plug-in library as the client loads it.
#
#   vexa_add_plugin(<target> NAME <plugin-name> SOURCES <files...> [LINK <targets...>])
#
# <plugin-name> is lower-case words of letters and digits joined by single "-"
# ("qel-account-verification"); it names the file and the entry point, and
# anything else stops the configuration. Made:
# - <target>_code, an OBJECT library of SOURCES linking Vexa::plugin,
#   Vexa::rest and LINK, with VEXA_PLUGIN_NAME="<plugin-name>" and
#   VEXA_PLUGIN_ENTRY=load_<plugin_name> defined; one source holds
#   VEXA_PLUGIN(<class>) ("vexa/plugin/plugin_entry.h"). A test program can
#   link it and attach &load_<plugin_name> to the stand-in host in-process.
# - <target>, the shared library: tmk-be-<plugin-name> with the platform's
#   suffix and no "lib", at the top of the build tree. It exports
#   load_<plugin_name> and nothing else, carries its own C++ runtime (its
#   allocation hooks replace the global allocation functions, so every block
#   it allocates is one it counts and frees) and, on Windows, a version
#   resource that names the plug-in.
# - With VEXA_RELEASE set: the file that ships, in VEXA_RELEASE_DIR, without
#   debug information and with it in <file>.debug beside (ship_library.cmake),
#   made by the target <target>_release, part of vexa_release and of the
#   default build. A Windows DLL over VEXA_RELEASE_SIZE_BUDGET fails it.
# The target's properties VEXA_PLUGIN_FILE_NAME, VEXA_RC_DESCRIPTION,
# VEXA_RC_PRODUCT_NAME and VEXA_SHIPPED_LIBRARY say what was made.
#
# Included by the framework's own build and by the installed package's
# VexaConfig.cmake, which set VEXA_PLUGIN_API_VERSION (and its _MAJOR, _MINOR,
# _PATCH parts) first.
include_guard(GLOBAL)

set(VEXA_PLUGIN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
if(NOT DEFINED VEXA_COMMIT)
  set(VEXA_COMMIT unknown)
endif()
if(NOT DEFINED VEXA_RELEASE_DIR)
  set(VEXA_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
endif()
# The stripped DLL's budget: it is what the client's installer carries.
set(VEXA_RELEASE_SIZE_BUDGET 1048576 CACHE STRING "Largest size in bytes of a shipped Windows plug-in DLL")
if(WIN32)
  # The version resource; enable_language may not be called inside a function.
  enable_language(RC)
endif()

# Stops the configuration unless `name` is a valid plug-in name, saying what is
# wrong with it.
function(vexa_check_plugin_name target name)
  set(why "")
  if(name STREQUAL "")
    set(why "it is empty")
  elseif(NOT name MATCHES "^[a-z]")
    set(why "it must start with a lower-case letter")
  elseif(NOT name MATCHES "^[a-z0-9-]+$")
    set(why "it may hold only lower-case letters, digits and \"-\"")
  elseif(name MATCHES "--|-$")
    set(why "its words are joined by single \"-\", with none at the end")
  endif()
  if(why)
    message(FATAL_ERROR "vexa_add_plugin(${target}): \"${name}\" is not a valid plug-in name: ${why}. "
      "The name becomes the file name (tmk-be-<name>) and, with \"-\" as \"_\", the C name of the "
      "entry point (load_<name>), so it is lower-case words of letters and digits joined by \"-\", "
      "such as \"account-verification\".")
  endif()
endfunction()

# The file among `sources` that holds VEXA_PLUGIN(...), as the debug
# information records its path; empty when none does.
function(vexa_plugin_entry_source out)
  set(found "")
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.(c|cc|cpp|cxx)$" AND EXISTS ${path})
      file(STRINGS ${path} lines REGEX "^[ \t]*VEXA_PLUGIN\\(")
      if(lines)
        set(found ${path})
        break()
      endif()
    endif()
  endforeach()
  # A reproducible build writes the source tree's paths under a prefix of its own.
  if(found AND DEFINED VEXA_RELEASE_PREFIX)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${found}" NORMALIZE inside)
    if(inside)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${found})
      set(found ${VEXA_RELEASE_PREFIX}/${relative})
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The Windows version resource of `target`'s file `file_name`.
function(vexa_plugin_version_resource target name file_name)
  set(version "${PROJECT_VERSION}")
  if(NOT version MATCHES "^([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?")
    set(version 0.0.0)
  endif()
  string(REGEX MATCH "^([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?" version "${version}")
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_3})
  set(patch ${CMAKE_MATCH_5})
  foreach(part minor patch)
    if(NOT ${part})
      set(${part} 0)
    endif()
  endforeach()
  # The template's names; four 16-bit numbers each, the fourth unused.
  set(PROJECT_VERSION ${major}.${minor}.${patch})
  set(VEXA_RC_FILE_VERSION "${major},${minor},${patch},0")
  set(VEXA_RC_PRODUCT_VERSION
    "${VEXA_PLUGIN_API_VERSION_MAJOR},${VEXA_PLUGIN_API_VERSION_MINOR},${VEXA_PLUGIN_API_VERSION_PATCH},0")
  string(SUBSTRING "${VEXA_COMMIT}" 0 12 VEXA_RC_SHORT_COMMIT)
  get_target_property(VEXA_RC_DESCRIPTION ${target} VEXA_RC_DESCRIPTION)
  get_target_property(VEXA_RC_PRODUCT_NAME ${target} VEXA_RC_PRODUCT_NAME)
  get_filename_component(VEXA_RC_INTERNAL_NAME ${file_name} NAME_WE)
  set(VEXA_RC_FILE_NAME ${file_name})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${VEXA_PLUGIN_CMAKE_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The release form of `target`: the shipped file and its debug file.
function(vexa_plugin_release target entry entry_source)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_OBJDUMP OR NOT CMAKE_NM OR NOT CMAKE_ADDR2LINE)
    message(FATAL_ERROR "A release build needs objcopy, objdump, nm and addr2line for this toolchain "
      "(found: '${CMAKE_OBJCOPY}', '${CMAKE_OBJDUMP}', '${CMAKE_NM}', '${CMAKE_ADDR2LINE}')")
  endif()
  get_target_property(file_name ${target} VEXA_PLUGIN_FILE_NAME)
  set(shipped ${VEXA_RELEASE_DIR}/${file_name})
  set(budget "")
  if(WIN32)
    set(budget ${VEXA_RELEASE_SIZE_BUDGET})
  endif()
  if(NOT DEFINED VEXA_SOURCE_DATE_EPOCH)
    set(VEXA_SOURCE_DATE_EPOCH 0)
  endif()
  add_custom_command(
    OUTPUT ${shipped} ${shipped}.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VEXA_SOURCE_DATE_EPOCH}
      ${CMAKE_COMMAND}
        -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=${CMAKE_OBJDUMP} -DNM=${CMAKE_NM} -DADDR2LINE=${CMAKE_ADDR2LINE}
        -DLIBRARY=$<TARGET_FILE:${target}> -DSHIPPED=${shipped}
        -DENTRY=${entry} -DENTRY_SOURCE=${entry_source}
        -DBUDGET=${budget}
        -P ${VEXA_PLUGIN_CMAKE_DIR}/ship_library.cmake
    DEPENDS ${target} ${VEXA_PLUGIN_CMAKE_DIR}/ship_library.cmake
    COMMENT "Shipping ${file_name} to ${VEXA_RELEASE_DIR}"
    VERBATIM)
  add_custom_target(${target}_release ALL DEPENDS ${shipped} ${shipped}.debug)
  if(NOT TARGET vexa_release)
    add_custom_target(vexa_release ALL)
  endif()
  add_dependencies(vexa_release ${target}_release)
  set_target_properties(${target} PROPERTIES VEXA_SHIPPED_LIBRARY ${shipped})
endfunction()

function(vexa_add_plugin target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINK" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vexa_add_plugin(${target}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  vexa_check_plugin_name(${target} "${ARG_NAME}")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "vexa_add_plugin(${target}): no SOURCES")
  endif()
  string(REPLACE "-" "_" entry "load_${ARG_NAME}")

  # The plug-in's own code, hidden inside the library like everything else.
  add_library(${target}_code OBJECT ${ARG_SOURCES})
  target_link_libraries(${target}_code PUBLIC Vexa::plugin Vexa::rest ${ARG_LINK})
  target_compile_definitions(${target}_code PUBLIC VEXA_PLUGIN_NAME="${ARG_NAME}" VEXA_PLUGIN_ENTRY=${entry})
  set_target_properties(${target}_code PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(TARGET vexa_warnings)
    target_link_libraries(${target}_code PRIVATE vexa_warnings)
  endif()

  add_library(${target} SHARED)
  target_link_libraries(${target} PRIVATE ${target}_code Vexa::plugin_library Threads::Threads)
  set(file_base tmk-be-${ARG_NAME})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${file_base}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    VEXA_PLUGIN_FILE_NAME ${file_base}${CMAKE_SHARED_LIBRARY_SUFFIX}
    VEXA_RC_DESCRIPTION "${ARG_NAME} back-end plug-in"
    VEXA_RC_PRODUCT_NAME "${ARG_NAME}")
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    # Only what the entry point reaches is kept (of code compiled with
    # -ffunction-sections, as the release builds are); sanitizer runtimes
    # register their own sections, which the linker cannot see being used.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
      target_link_options(${target} PRIVATE -Wl,--gc-sections)
    endif()
  endif()
  if(NOT WIN32)
    # On Windows only what is marked for export is exported; elsewhere a
    # version script says so, and the static libraries' symbols stay inside.
    set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map)
    file(CONFIGURE OUTPUT ${exports} CONTENT "{\n  global: ${entry};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${exports} -Wl,--exclude-libs,ALL)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
    # Every symbol resolved at link time; sanitizer runtimes are the exception,
    # as some compilers leave them to the executable.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
      target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
  endif()

  get_target_property(file_name ${target} VEXA_PLUGIN_FILE_NAME)
  if(WIN32)
    vexa_plugin_version_resource(${target} ${ARG_NAME} ${file_name})
  endif()
  if(VEXA_RELEASE)
    vexa_plugin_entry_source(entry_source ${ARG_SOURCES})
    vexa_plugin_release(${target} ${entry} "${entry_source}")
  endif()
endfunction()
