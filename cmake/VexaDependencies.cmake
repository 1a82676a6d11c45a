# Third-party dependencies, all from Debian's packages.
find_package(Threads REQUIRED)

if(VEXA_BUILD_TESTS AND NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
  if(NOT TARGET GTest::gmock)
    find_library(VEXA_GMOCK_LIBRARY gmock REQUIRED)
    add_library(GTest::gmock UNKNOWN IMPORTED)
    set_target_properties(GTest::gmock PROPERTIES IMPORTED_LOCATION ${VEXA_GMOCK_LIBRARY})
  endif()
endif()
