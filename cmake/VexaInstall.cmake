# What `cmake --install` puts in a prefix for plug-in authors: the framework's
# headers under include/vexa/, its static libraries, the plug-in runtime's
# objects, the stand-in host as the testing kit, the tools, and the CMake
# package Vexa (find_package(Vexa 18.0 CONFIG REQUIRED), vexa_add_plugin).
# The account-verification plug-in, the tests and the headers of internal/
# folders stay out. Included once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VEXA_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vexa)

# Exported as Vexa::<EXPORT_NAME> (vexa_package_name).
set(VEXA_INSTALLED_TARGETS
  vexa_abi vexa_platform vexa_platform_testing vexa_util vexa_log
  vexa_binding_value vexa_binding_types vexa_binding_conversion vexa_binding
  vexa_codecs vexa_rest vexa_plugin vexa_plugin_library vexa_host)

install(TARGETS ${VEXA_INSTALLED_TARGETS} EXPORT VexaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/vexa-objects
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT VexaTargets NAMESPACE Vexa:: DESTINATION ${VEXA_PACKAGE_DIR})

# The headers of each installed layer's own folder, as the tree includes them
# ("vexa/<layer>/<file>.h"); internal/ and nested layers are folders of their own.
get_property(_vexa_layers GLOBAL PROPERTY VEXA_LAYERS)
foreach(_vexa_layer ${_vexa_layers})
  get_property(_vexa_target GLOBAL PROPERTY VEXA_LAYER_TARGET_${_vexa_layer})
  if(_vexa_target IN_LIST VEXA_INSTALLED_TARGETS)
    get_property(_vexa_dir GLOBAL PROPERTY VEXA_LAYER_DIR_${_vexa_layer})
    file(GLOB _vexa_headers ${_vexa_dir}/*.h)
    install(FILES ${_vexa_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexa/${_vexa_layer})
  endif()
endforeach()

foreach(_vexa_tool vexa-devhost vexa-convert)
  if(TARGET ${_vexa_tool})
    install(TARGETS ${_vexa_tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# libyaml, which the codecs layer links: found again on Linux (the shared
# library of the system's package); the Windows build's own static copy goes
# into the prefix, so that it needs nothing from the build machine.
set(VEXA_PACKAGE_STATIC_YAML OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(VEXA_PACKAGE_STATIC_YAML ON)
  install(FILES ${VEXA_WINDOWS_LIBYAML_DIR}/lib/libyaml.a DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VexaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VexaConfig.cmake
  INSTALL_DESTINATION ${VEXA_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VexaConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/VexaConfig.cmake
    ${PROJECT_BINARY_DIR}/package/VexaConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/VexaPlugin.cmake
    ${CMAKE_CURRENT_LIST_DIR}/version.rc.in
    ${CMAKE_CURRENT_LIST_DIR}/ship_library.cmake
    ${CMAKE_CURRENT_LIST_DIR}/toolchains/mingw-i686.cmake
  DESTINATION ${VEXA_PACKAGE_DIR})
# The toolchain's runner of test programs under Wine, found beside it.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/wine-run DESTINATION ${VEXA_PACKAGE_DIR})

unset(_vexa_layers)
unset(_vexa_layer)
unset(_vexa_target)
unset(_vexa_dir)
unset(_vexa_headers)
unset(_vexa_tool)
