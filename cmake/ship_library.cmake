# Splits a built plug-in library into the file we ship and its debug file,
# and checks that the pair can be used:
#   cmake -DOBJCOPY=... -DOBJDUMP=... -DNM=... -DADDR2LINE=...
#         -DLIBRARY=<built library> -DSHIPPED=<path of the shipped file>
#         -DENTRY=<exported entry point> [-DENTRY_SOURCE=<its source file, as recorded>]
#         [-DBUDGET=<largest size in bytes>] -P ship_library.cmake
#
# <SHIPPED> keeps the code, data, imports, exports and relocations and loses
# every symbol and debug section; <SHIPPED>.debug holds the debug sections and
# the symbols. The shipped file names its debug file (no directory) with its
# CRC in .gnu_debuglink, so debuggers find it beside the library or in their
# debug folders. Checked: the shipped file has no debug section and is within
# the budget, and the entry point's address in the shipped file, looked up in
# the debug file, gives the entry point and its source: what symbolising a
# crash address from the field needs.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJCOPY OBJDUMP NM ADDR2LINE LIBRARY SHIPPED ENTRY)
  if(NOT ${var})
    message(FATAL_ERROR "ship_library.cmake: ${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

get_filename_component(dir ${SHIPPED} DIRECTORY)
get_filename_component(name ${SHIPPED} NAME)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${SHIPPED} ${SHIPPED}.debug)

# Run in the release folder with bare names: .gnu_debuglink records the name
# as given, and it must not carry a build path.
run(${OBJCOPY} --only-keep-debug ${LIBRARY} ${SHIPPED}.debug)
execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${name}.debug ${LIBRARY} ${name}
  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Stripping ${LIBRARY} failed (${rc}):\n${err}")
endif()

set(failures "")

# ---- Sections -------------------------------------------------------------------

run(${OBJDUMP} -h ${SHIPPED})
if(output MATCHES "[ \t](\\.debug_[a-z_]+)")
  string(APPEND failures "${SHIPPED} still has debug information (${CMAKE_MATCH_1})\n")
endif()
if(NOT output MATCHES "[ \t]\\.gnu_debuglink[ \t]")
  string(APPEND failures "${SHIPPED} has no .gnu_debuglink section\n")
endif()
run(${OBJDUMP} -h ${SHIPPED}.debug)
if(NOT output MATCHES "[ \t]\\.debug_info[ \t]")
  string(APPEND failures "${SHIPPED}.debug has no .debug_info section\n")
endif()

# ---- Size ------------------------------------------------------------------------

file(SIZE ${SHIPPED} size)
file(SIZE ${SHIPPED}.debug debug_size)
if(BUDGET AND size GREATER_EQUAL BUDGET)
  string(APPEND failures "${SHIPPED} is ${size} bytes, over its budget of ${BUDGET}\n")
endif()

# ---- A crash address symbolised with the debug file ----------------------------------

# The entry point's address as the loader sees it: for a DLL the preferred
# image base plus the export's RVA, for an ELF library its dynamic symbol.
run(${OBJDUMP} -p ${SHIPPED})
set(pe_text "${output}")
set(address "")
if(pe_text MATCHES "ImageBase[ \t]+([0-9a-fA-F]+)")
  set(image_base ${CMAKE_MATCH_1})
  # The one export: its RVA, and its name.
  if(pe_text MATCHES "\\[ *0\\] \\+base\\[ *1\\] ([0-9a-fA-F]+) Export RVA")
    set(rva ${CMAKE_MATCH_1})
    if(pe_text MATCHES "\\[Ordinal/Name Pointer\\] Table[ \t]*\n[ \t]*\\[ *0\\] ${ENTRY}\n")
      math(EXPR address "0x${image_base} + 0x${rva}" OUTPUT_FORMAT HEXADECIMAL)
    endif()
  endif()
else()
  run(${NM} -D --defined-only ${SHIPPED})
  if(output MATCHES "([0-9a-fA-F]+) T ${ENTRY}\n")
    set(address 0x${CMAKE_MATCH_1})
  endif()
endif()
if(NOT address)
  string(APPEND failures "${SHIPPED}: cannot find the address of ${ENTRY} among its exports\n")
else()
  run(${ADDR2LINE} -f -e ${SHIPPED}.debug ${address})
  # Without ENTRY_SOURCE any source will do, as long as there is one.
  set(source_pattern "${ENTRY_SOURCE}")
  if(NOT source_pattern)
    set(source_pattern "[^?\n][^\n]*")
  endif()
  if(NOT output MATCHES "^_?${ENTRY}\n${source_pattern}:[0-9]+")
    string(APPEND failures "${SHIPPED}.debug symbolises ${ENTRY}'s address ${address} as:\n${output}"
      "expected ${ENTRY} in ${source_pattern}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "\n${failures}")
endif()
message("${name}: ${size} bytes shipped, ${debug_size} bytes of debug information in ${name}.debug")
