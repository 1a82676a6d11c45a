# Reads the version resource back from a built DLL and checks its fields.
#   cmake -DLIBRARY=<dll> -DFILE_VERSION=<x.y.z> -DPRODUCT_VERSION=<x.y.z>
#         -DFILE_NAME=<name.dll> -DDESCRIPTION=<text> -DPRODUCT_NAME=<text>
#         -DCOMMIT=<commit at configure time> [-DSOURCE_DIR=<checkout>]
#         -P check_version_resource.cmake
#
# The resource is found in the file's bytes: VS_FIXEDFILEINFO by its signature
# 0xFEEF04BD, each string of StringFileInfo as its UTF-16 key, the key's NUL,
# padding to four bytes and its UTF-16 value. With SOURCE_DIR a git checkout,
# the commit must also be the one checked out now: a DLL that names another
# commit was not rebuilt after it.
cmake_minimum_required(VERSION 3.25)

foreach(var LIBRARY FILE_VERSION PRODUCT_VERSION FILE_NAME DESCRIPTION PRODUCT_NAME COMMIT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_version_resource.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "No DLL at ${LIBRARY}")
endif()

file(READ "${LIBRARY}" bytes HEX)
set(failures "")

# ---- VS_FIXEDFILEINFO --------------------------------------------------------------

# The 32-bit little-endian number at hex offset `at` of `bytes`.
function(read_dword at out)
  string(SUBSTRING "${bytes}" ${at} 8 le)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" be "${le}")
  math(EXPR value "0x${be}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# "x.y.z" from the two numbers of a fixed version (x.y in the high word).
function(fixed_version at out)
  read_dword(${at} ms)
  math(EXPR ls_at "${at} + 8")
  read_dword(${ls_at} ls)
  math(EXPR major "${ms} >> 16")
  math(EXPR minor "${ms} & 0xFFFF")
  math(EXPR patch "${ls} >> 16")
  math(EXPR build "${ls} & 0xFFFF")
  set(${out} "${major}.${minor}.${patch}.${build}" PARENT_SCOPE)
endfunction()

string(FIND "${bytes}" "bd04effe" signature)
if(signature EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} has no version resource (no VS_FIXEDFILEINFO signature)")
endif()
# Signature, structure version, then file version (MS, LS), product version (MS, LS).
math(EXPR file_at "${signature} + 16")
math(EXPR product_at "${signature} + 32")
fixed_version(${file_at} fixed_file)
fixed_version(${product_at} fixed_product)
if(NOT fixed_file STREQUAL "${FILE_VERSION}.0")
  string(APPEND failures "FILEVERSION is ${fixed_file}, expected ${FILE_VERSION}.0\n")
endif()
if(NOT fixed_product STREQUAL "${PRODUCT_VERSION}.0")
  string(APPEND failures "PRODUCTVERSION is ${fixed_product}, expected ${PRODUCT_VERSION}.0\n")
endif()

# ---- StringFileInfo --------------------------------------------------------------------

# The strings follow the fixed part inside the resource, which is small.
string(SUBSTRING "${bytes}" ${signature} 8192 resource)

# Hex of `text` in UTF-16LE (ASCII texts only).
function(utf16_hex text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The value of string `key`, or "<missing>".
function(string_value key out)
  utf16_hex("${key}" key_hex)
  # Non-NUL UTF-16 units of ASCII text, up to the value's NUL.
  if(resource MATCHES "${key_hex}0000(0000)?((([1-9a-f][0-9a-f]|0[1-9a-f])00)*)0000")
    string(REGEX REPLACE "(..)00" "\\1" value_hex "${CMAKE_MATCH_2}")
    # Back from hex to text, one byte at a time.
    set(value "")
    string(LENGTH "${value_hex}" n)
    set(i 0)
    while(i LESS n)
      string(SUBSTRING "${value_hex}" ${i} 2 byte)
      math(EXPR code "0x${byte}")
      string(ASCII ${code} char)
      string(APPEND value "${char}")
      math(EXPR i "${i} + 2")
    endwhile()
    set(${out} "${value}" PARENT_SCOPE)
  else()
    set(${out} "<missing>" PARENT_SCOPE)
  endif()
endfunction()

set(commit "${COMMIT}")
if(SOURCE_DIR AND EXISTS "${SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE head ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0)
      set(commit "${head}")
    endif()
  endif()
endif()
if(NOT commit MATCHES "^([0-9a-f]+|unknown)$")
  string(APPEND failures "the expected commit '${commit}' is neither a hash nor 'unknown'\n")
endif()
string(SUBSTRING "${commit}" 0 12 short_commit)
get_filename_component(internal_name "${FILE_NAME}" NAME_WE)

set(expected
  "FileDescription=${DESCRIPTION}"
  "FileVersion=${FILE_VERSION} (${short_commit})"
  "InternalName=${internal_name}"
  "OriginalFilename=${FILE_NAME}"
  "ProductName=${PRODUCT_NAME}"
  "ProductVersion=${PRODUCT_VERSION}"
  "PluginApiVersion=${PRODUCT_VERSION}"
  "Commit=${commit}")
set(found "")
foreach(pair IN LISTS expected)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${pair}")
  set(key "${CMAKE_MATCH_1}")
  set(want "${CMAKE_MATCH_2}")
  string_value("${key}" got)
  string(APPEND found "  ${key}: ${got}\n")
  if(NOT got STREQUAL want)
    string(APPEND failures "${key} is '${got}', expected '${want}'\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${LIBRARY}:\n${failures}")
endif()
message("${LIBRARY}: version ${fixed_file}, product version ${fixed_product}\n${found}")
