# What turns the plug-in library into the file we ship; included after the
# targets exist.
# - Windows: a version resource in the DLL (file and product version, file
#   name, description, the commit it was built from), in every build, so that
#   the test build checks it too.
# - Release builds (VEXA_RELEASE): the target vexa_release, part of the default
#   build, writes into VEXA_RELEASE_DIR the library without debug information
#   and its debug information in a file of its own (<library>.debug), linked
#   to it by name and checksum (a .gnu_debuglink section), and checks both
#   (cmake/ship_library.cmake).

set(VEXA_PLUGIN_TARGET qel_account_verification)
get_target_property(_vexa_output_name ${VEXA_PLUGIN_TARGET} OUTPUT_NAME)
set(VEXA_PLUGIN_FILE_NAME ${_vexa_output_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
unset(_vexa_output_name)

# The stripped DLL's budget: it is what the client's installer carries.
set(VEXA_RELEASE_SIZE_BUDGET 1048576 CACHE STRING "Largest size in bytes of the shipped Windows DLL")

# ---- Windows version resource ---------------------------------------------------

if(WIN32)
  enable_language(RC)
  # Four 16-bit numbers each; the fourth is unused.
  set(VEXA_RC_FILE_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(VEXA_RC_PRODUCT_VERSION
    "${VEXA_PLUGIN_API_VERSION_MAJOR},${VEXA_PLUGIN_API_VERSION_MINOR},${VEXA_PLUGIN_API_VERSION_PATCH},0")
  string(SUBSTRING "${VEXA_COMMIT}" 0 12 VEXA_RC_SHORT_COMMIT)
  set(VEXA_RC_DESCRIPTION "qel-account-verification back-end plug-in")
  set(VEXA_RC_PRODUCT_NAME "qel-account-verification")
  get_filename_component(VEXA_RC_INTERNAL_NAME ${VEXA_PLUGIN_FILE_NAME} NAME_WE)
  set(VEXA_RC_FILE_NAME ${VEXA_PLUGIN_FILE_NAME})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${PROJECT_BINARY_DIR}/version/plugin_version.rc @ONLY)
  target_sources(${VEXA_PLUGIN_TARGET} PRIVATE ${PROJECT_BINARY_DIR}/version/plugin_version.rc)
endif()

# ---- Release files --------------------------------------------------------------------

if(VEXA_RELEASE)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_OBJDUMP OR NOT CMAKE_NM OR NOT CMAKE_ADDR2LINE)
    message(FATAL_ERROR "A release build needs objcopy, objdump, nm and addr2line for this toolchain "
      "(found: '${CMAKE_OBJCOPY}', '${CMAKE_OBJDUMP}', '${CMAKE_NM}', '${CMAKE_ADDR2LINE}')")
  endif()
  set(VEXA_SHIPPED_LIBRARY ${VEXA_RELEASE_DIR}/${VEXA_PLUGIN_FILE_NAME})
  set(_vexa_budget "")
  if(WIN32)
    set(_vexa_budget ${VEXA_RELEASE_SIZE_BUDGET})
  endif()
  add_custom_command(
    OUTPUT ${VEXA_SHIPPED_LIBRARY} ${VEXA_SHIPPED_LIBRARY}.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VEXA_SOURCE_DATE_EPOCH}
      ${CMAKE_COMMAND}
        -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=${CMAKE_OBJDUMP} -DNM=${CMAKE_NM} -DADDR2LINE=${CMAKE_ADDR2LINE}
        -DLIBRARY=$<TARGET_FILE:${VEXA_PLUGIN_TARGET}> -DSHIPPED=${VEXA_SHIPPED_LIBRARY}
        -DENTRY=load_qel_account_verification -DENTRY_SOURCE=${VEXA_RELEASE_PREFIX}/src/avs/library/entry.cpp
        -DBUDGET=${_vexa_budget}
        -P ${CMAKE_CURRENT_LIST_DIR}/ship_library.cmake
    DEPENDS ${VEXA_PLUGIN_TARGET} ${CMAKE_CURRENT_LIST_DIR}/ship_library.cmake
    COMMENT "Shipping ${VEXA_PLUGIN_FILE_NAME} to ${VEXA_RELEASE_DIR}"
    VERBATIM)
  add_custom_target(vexa_release ALL DEPENDS ${VEXA_SHIPPED_LIBRARY} ${VEXA_SHIPPED_LIBRARY}.debug)
  unset(_vexa_budget)
endif()
