# Checks the Windows binaries' import and export tables with objdump -p.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<plug-in DLL> "-DPROGRAMS_DIRS=<dir>;<dir>..."
#         -P check_binaries.cmake
#
# The plug-in DLL exports load_qel_account_verification alone, undecorated (a
# __stdcall entry would show up as load_qel_account_verification@4), and calls
# DisableThreadLibraryCalls from its DllMain. The DLL and every program under
# PROGRAMS_DIRS import system DLLs only: the compiler's run-time libraries
# (libwinpthread-1.dll, libstdc++-6.dll, libgcc_s_dw2-1.dll) are linked in
# statically, so nothing has to be shipped beside the DLL.
cmake_minimum_required(VERSION 3.25)

set(allowed_imports KERNEL32.dll msvcrt.dll ADVAPI32.dll)
set(failures "")

function(read_pe file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names of the DLLs a binary imports from, as the import table spells them.
function(imported_dlls text out)
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(check_imports file text)
  imported_dlls("${text}" dlls)
  string(TOLOWER "${allowed_imports}" allowed)
  foreach(dll IN LISTS dlls)
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST allowed)
      set(failures "${failures}${file} imports ${dll} (allowed: ${allowed_imports})\n" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# ---- The plug-in DLL ------------------------------------------------------------

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "No plug-in DLL at ${LIBRARY}")
endif()
read_pe("${LIBRARY}" dll_text)

# The export name table: "[Ordinal/Name Pointer] Table" followed by lines of
# the form "\t[   0] name", up to the first blank line.
string(FIND "${dll_text}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  string(APPEND failures "${LIBRARY} has no export name table\n")
else()
  string(SUBSTRING "${dll_text}" ${at} -1 table)
  string(REGEX MATCH "Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)" table "${table}")
  string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
  set(exports "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${entry}")
    string(STRIP "${name}" name)
    list(APPEND exports "${name}")
  endforeach()
  if(NOT exports STREQUAL "load_qel_account_verification")
    string(APPEND failures "${LIBRARY} exports [${exports}], expected exactly [load_qel_account_verification]\n")
  endif()
endif()

check_imports("${LIBRARY}" "${dll_text}")

if(NOT dll_text MATCHES "[ \t]DisableThreadLibraryCalls\n")
  string(APPEND failures "${LIBRARY} does not call DisableThreadLibraryCalls (is DllMain linked in?)\n")
endif()

# ---- The programs -------------------------------------------------------------------

set(programs "")
foreach(dir IN LISTS PROGRAMS_DIRS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${dir}/*.exe")
  list(APPEND programs ${found})
endforeach()
list(FILTER programs EXCLUDE REGEX "/CMakeFiles/")
if(NOT programs)
  string(APPEND failures "No programs found under ${PROGRAMS_DIRS}\n")
endif()
foreach(program IN LISTS programs)
  read_pe("${program}" text)
  check_imports("${program}" "${text}")
endforeach()

if(failures)
  message(FATAL_ERROR "\n${failures}")
endif()
list(LENGTH programs n)
message("The plug-in DLL exports load_qel_account_verification alone; it and ${n} programs import system DLLs only")
