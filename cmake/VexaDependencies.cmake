# Third-party dependencies, all from Debian's packages.
#
# Targets for the project's code, the same on every target system:
#   vexa::yaml       libyaml (the YAML reader)
#   vexa::rapidjson  RapidJSON's headers (the JSON reader and writers)
#   GTest::gtest, GTest::gtest_main, GTest::gmock   for the test programs
#
# Linux (x86_64 and i386) uses the installed packages. libyaml is linked as a
# shared library there: Debian's i386 libyaml.a is not position-independent,
# and linked into the plug-in it would add text relocations and export
# libyaml's symbols from it.
#
# The Windows cross build uses nothing from the build host's /usr/include or
# /usr/lib; everything it needs is built or gathered in <build>/_deps:
#   libyaml     a static library built from Debian's source package;
#   RapidJSON   a copy of /usr/include/rapidjson alone (/usr/include on the
#               include path would bring glibc's headers into the build);
#   GoogleTest  built from the sources Debian ships in /usr/src/googletest.
find_package(Threads REQUIRED)

set(VEXA_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)
# Where the Windows build installs the libyaml it builds (see below).
set(VEXA_WINDOWS_LIBYAML_DIR ${VEXA_DEPS_DIR}/libyaml-size)

# ---- Windows: libyaml from Debian's source package --------------------------

# Runs a command at configure time and stops with its output when it fails.
function(vexa_deps_run what)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

# Fetches libyaml's source package into <build>/_deps/src, builds it as a
# static library with this build's toolchain and installs it into
# <build>/_deps/libyaml-size. Done once per build tree; delete that folder to
# redo. Built for size (-Os): it reads arguments and configuration documents of
# a few kilobytes, and its code counts against the DLL's 1 MiB budget.
function(vexa_build_windows_libyaml)
  set(prefix ${VEXA_WINDOWS_LIBYAML_DIR})
  if(EXISTS ${prefix}/lib/libyaml.a AND EXISTS ${prefix}/include/yaml.h)
    return()
  endif()
  set(src_root ${VEXA_DEPS_DIR}/src)
  file(MAKE_DIRECTORY ${src_root})

  file(GLOB dsc ${src_root}/libyaml_*.dsc)
  if(NOT dsc)
    message(STATUS "Fetching libyaml's Debian source package")
    find_program(VEXA_APT_GET apt-get REQUIRED)
    vexa_deps_run("apt-get source --download-only libyaml (run scripts/install-deps windows)"
      ${CMAKE_COMMAND} -E chdir ${src_root} ${VEXA_APT_GET} source --download-only libyaml)
    file(GLOB dsc ${src_root}/libyaml_*.dsc)
  endif()
  list(LENGTH dsc n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "Expected one libyaml_*.dsc in ${src_root}, found: ${dsc}")
  endif()

  # dpkg-source applies Debian's patches, if the package has any.
  set(src ${src_root}/libyaml)
  file(REMOVE_RECURSE ${src})
  find_program(VEXA_DPKG_SOURCE dpkg-source REQUIRED)
  vexa_deps_run("Unpacking ${dsc}"
    ${VEXA_DPKG_SOURCE} --no-check -x ${dsc} ${src})

  message(STATUS "Building libyaml for Windows")
  set(build ${VEXA_DEPS_DIR}/libyaml-build)
  file(REMOVE_RECURSE ${build})
  vexa_deps_run("Configuring libyaml"
    ${CMAKE_COMMAND} -S ${src} -B ${build} -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DCMAKE_INSTALL_PREFIX=${prefix}
      -DCMAKE_CROSSCOMPILING_EMULATOR=
      -DBUILD_SHARED_LIBS=OFF
      -DBUILD_TESTING=OFF)
  vexa_deps_run("Building libyaml"
    ${CMAKE_COMMAND} --build ${build} --target install --parallel 2)
endfunction()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  vexa_build_windows_libyaml()
  add_library(vexa::yaml STATIC IMPORTED GLOBAL)
  set_target_properties(vexa::yaml PROPERTIES
    IMPORTED_LOCATION ${VEXA_WINDOWS_LIBYAML_DIR}/lib/libyaml.a
    INTERFACE_INCLUDE_DIRECTORIES ${VEXA_WINDOWS_LIBYAML_DIR}/include
    # Without it yaml.h declares the functions as imported from a DLL.
    INTERFACE_COMPILE_DEFINITIONS YAML_DECLARE_STATIC)
else()
  find_path(VEXA_YAML_INCLUDE_DIR yaml.h REQUIRED)
  find_library(VEXA_YAML_LIBRARY NAMES yaml REQUIRED)
  add_library(vexa::yaml UNKNOWN IMPORTED GLOBAL)
  set_target_properties(vexa::yaml PROPERTIES
    IMPORTED_LOCATION ${VEXA_YAML_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VEXA_YAML_INCLUDE_DIR})
endif()

# ---- RapidJSON ----------------------------------------------------------------

# Debian's RapidJSON CMake package only names /usr/include, which is fine on
# Linux and wrong for a cross build, so it is not used on either.
# Imported targets' include directories are SYSTEM ones.
add_library(vexa::rapidjson INTERFACE IMPORTED GLOBAL)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(VEXA_RAPIDJSON_SOURCE /usr/include/rapidjson)
  if(NOT EXISTS ${VEXA_RAPIDJSON_SOURCE}/rapidjson.h)
    message(FATAL_ERROR "RapidJSON's headers are missing: run scripts/install-deps windows")
  endif()
  file(COPY ${VEXA_RAPIDJSON_SOURCE} DESTINATION ${VEXA_DEPS_DIR}/include)
  set(VEXA_RAPIDJSON_INCLUDE_DIR ${VEXA_DEPS_DIR}/include)
else()
  find_path(VEXA_RAPIDJSON_INCLUDE_DIR rapidjson/rapidjson.h REQUIRED)
endif()
set_target_properties(vexa::rapidjson PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${VEXA_RAPIDJSON_INCLUDE_DIR})

# ---- GoogleTest -----------------------------------------------------------------

if(VEXA_BUILD_TESTS AND NOT TARGET GTest::gtest)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(VEXA_GOOGLETEST_SOURCE /usr/src/googletest)
    if(NOT EXISTS ${VEXA_GOOGLETEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest's sources are missing: run scripts/install-deps windows")
    endif()
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # SYSTEM: the project's warnings do not apply to GoogleTest's headers.
    add_subdirectory(${VEXA_GOOGLETEST_SOURCE} ${VEXA_DEPS_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
    if(NOT TARGET GTest::gmock)
      find_library(VEXA_GMOCK_LIBRARY gmock REQUIRED)
      add_library(GTest::gmock UNKNOWN IMPORTED)
      set_target_properties(GTest::gmock PROPERTIES IMPORTED_LOCATION ${VEXA_GMOCK_LIBRARY})
    endif()
  endif()
endif()
