# What a shipped binary says about itself, read once at configure time:
#   VEXA_COMMIT              the commit checked out (40 hex digits), "unknown"
#                            outside a git checkout
#   VEXA_SOURCE_DATE_EPOCH   the commit's time in seconds since 1970; the
#                            environment's SOURCE_DATE_EPOCH or 0 without git.
#                            Stands in for "now" wherever a tool would write
#                            the time into a binary.
#   VEXA_PLUGIN_API_VERSION  the plug-in API version the code declares
#                            (kPluginApiVersion), as "major.minor.patch"
# A new commit re-runs the configuration, so the values never go stale.

set(VEXA_COMMIT unknown)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VEXA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(VEXA_SOURCE_DATE_EPOCH 0)
endif()

find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H%n%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    RESULT_VARIABLE _vexa_git_rc OUTPUT_VARIABLE _vexa_git_out ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_vexa_git_rc EQUAL 0 AND _vexa_git_out MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    set(VEXA_COMMIT ${CMAKE_MATCH_1})
    set(VEXA_SOURCE_DATE_EPOCH ${CMAKE_MATCH_2})
    # HEAD names the branch; the branch's file (or packed-refs) names the commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _vexa_git_dir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(_vexa_ref HEAD packed-refs)
      if(EXISTS ${_vexa_git_dir}/${_vexa_ref})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vexa_git_dir}/${_vexa_ref})
      endif()
    endforeach()
    file(READ ${_vexa_git_dir}/HEAD _vexa_head)
    if(_vexa_head MATCHES "^ref: ([^\n]+)" AND EXISTS ${_vexa_git_dir}/${CMAKE_MATCH_1})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${_vexa_git_dir}/${CMAKE_MATCH_1})
    endif()
  endif()
endif()

# The one place the version is written is the code; a change of form there
# must not silently leave the binaries with another number.
set(_vexa_api_source ${PROJECT_SOURCE_DIR}/src/plugin/plugin_api_version.cpp)
file(READ ${_vexa_api_source} _vexa_api_text)
if(NOT _vexa_api_text MATCHES "kPluginApiVersion *{ *([0-9]+), *([0-9]+), *([0-9]+)")
  message(FATAL_ERROR "Cannot read kPluginApiVersion{major, minor, patch, ...} from ${_vexa_api_source}")
endif()
set(VEXA_PLUGIN_API_VERSION_MAJOR ${CMAKE_MATCH_1})
set(VEXA_PLUGIN_API_VERSION_MINOR ${CMAKE_MATCH_2})
set(VEXA_PLUGIN_API_VERSION_PATCH ${CMAKE_MATCH_3})
set(VEXA_PLUGIN_API_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vexa_api_source})

unset(_vexa_api_source)
unset(_vexa_api_text)
unset(_vexa_git_rc)
unset(_vexa_git_out)
unset(_vexa_git_dir)
unset(_vexa_head)
unset(_vexa_ref)
