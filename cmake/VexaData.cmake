# The files that tests and benchmarks read live in the repository (tests/data/,
# bench/data/). A missing one stops the configuration with its path: found
# later, inside a test or a benchmark, it would read as a fault of the code.

# vexa_require_data(<dir> [FILES <paths...>] [GLOBS <patterns...>])
# Every path in FILES exists under <dir>, and every pattern in GLOBS matches at
# least one file there.
function(vexa_require_data dir)
  cmake_parse_arguments(ARG "" "" "FILES;GLOBS" ${ARGN})
  set(missing "")
  foreach(file IN LISTS ARG_FILES)
    if(NOT EXISTS "${dir}/${file}")
      string(APPEND missing "  ${dir}/${file}\n")
    endif()
  endforeach()
  foreach(pattern IN LISTS ARG_GLOBS)
    file(GLOB found "${dir}/${pattern}")
    if(NOT found)
      string(APPEND missing "  ${dir}/${pattern} (no file matches)\n")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Data files missing from the checkout:\n${missing}"
      "They are part of the repository; restore them with git (git checkout -- <path>).")
  endif()
endfunction()

# The public JSON parsing suite (tests/data/json-test-suite): y_ files must be
# accepted, n_ files refused, i_ files are up to the reader.
set(VEXA_JSON_TEST_SUITE_ROOT ${PROJECT_SOURCE_DIR}/tests/data/json-test-suite)
# The three standard JSON documents of the codec benchmarks (bench/data).
set(VEXA_BENCH_DATA_ROOT ${PROJECT_SOURCE_DIR}/bench/data)
set(VEXA_BENCH_DOCUMENTS twitter.json citm_catalog.json canada.json)
