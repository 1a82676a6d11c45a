# Small helpers so that every layer, test and tool is declared the same way.

# Warnings for the project's own code; third-party headers come in as SYSTEM.
add_library(vexa_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vexa_warnings INTERFACE -Wall -Wextra -Wpedantic)
endif()

include(VexaLayers)

# vexa_package_name(<target> <name>)
# The name <target> has for plug-in authors, Vexa::<name>: an alias in this
# tree, the exported name in the installed package (cmake/VexaInstall.cmake).
function(vexa_package_name target name)
  add_library(Vexa::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endfunction()

# vexa_add_layer(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# A static library for one layer of src/. Headers are included as "vexa/<layer>/<file>.h";
# the layer sees its own and those of the layers in DEPS (and theirs), no more.
# It is Vexa::<name without vexa_> too.
function(vexa_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vexa_layer_include_root(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:vexa_warnings> ${ARG_PRIVATE_DEPS})
  string(REGEX REPLACE "^vexa_" "" package_name ${name})
  vexa_package_name(${name} ${package_name})
endfunction()

# The include root of the tests' own headers: one link, tests -> tests/.
set(VEXA_TESTS_ROOT ${VEXA_LAYER_ROOTS}/tests)
file(MAKE_DIRECTORY ${VEXA_TESTS_ROOT})
if(NOT IS_SYMLINK ${VEXA_TESTS_ROOT}/tests)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${VEXA_TESTS_ROOT}/tests SYMBOLIC)
endif()

# vexa_add_test(<name> SOURCES <files...> [DEPS <targets...>] [NO_MAIN])
# One GoogleTest program, registered with ctest as one test. Under a cross build
# ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(vexa_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock vexa_warnings)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main vexa_warnings)
  endif()
  # Layers come through DEPS; the tests' own helpers are "tests/<folder>/<file>.h".
  target_include_directories(${name} PRIVATE ${VEXA_TESTS_ROOT})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()
