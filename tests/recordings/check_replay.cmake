# Replays a recording, or a copy of it made broken on purpose, and checks the
# exit status and that the output holds a text.
#
#   cmake -DCOMMAND=<emulator|vexa-replay joined by |> -DLIBRARY=<plug-in library>
#         -DRECORDING=<file> [-DMAKE=<how to change the copy>] -DCOPY=<file>
#         -DEXIT=<code> [-DOUTPUT=<regular expression>] -P check_replay.cmake
#
# MAKE: answer (one answer text of the library is changed: its line must be
# the first difference), cut (the file ends inside a line), not-json (a line
# that is not JSON), other-plugin (the header names another plug-in).
string(REPLACE "|" ";" COMMAND "${COMMAND}")
set(replayed "${RECORDING}")
if(DEFINED MAKE)
  file(READ "${RECORDING}" text)
  if(MAKE STREQUAL "answer")
    # The first return of a dispatch whose answer says "Account is verified".
    string(REGEX MATCH "\n[^\n]*Account is verified[^\n]*\"ret\":\"dispatch\"[^\n]*" line "${text}")
    if(NOT line)
      message(FATAL_ERROR "${RECORDING} has no answer \"Account is verified\"")
    endif()
    string(FIND "${text}" "${line}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR number "${count} + 2")
    string(REPLACE "Account is verified" "Account is not verified" changed "${line}")
    string(REPLACE "${line}" "${changed}" text "${text}")
    set(OUTPUT "^vexa-replay: difference at line ${number}: the answer to dispatch differs")
  elseif(MAKE STREQUAL "cut")
    string(LENGTH "${text}" length)
    math(EXPR half "${length} / 2")
    string(SUBSTRING "${text}" 0 ${half} text)
  elseif(MAKE STREQUAL "not-json")
    string(REGEX REPLACE "\n[^\n]*\"in\":\"start\"[^\n]*" "\n{\"in\":\"start\",oops}" text "${text}")
  elseif(MAKE STREQUAL "other-plugin")
    string(REPLACE "\"plugin\":\"qel-account-verification\"" "\"plugin\":\"another-plugin\"" text "${text}")
  else()
    message(FATAL_ERROR "unknown MAKE ${MAKE}")
  endif()
  file(WRITE "${COPY}" "${text}")
  set(replayed "${COPY}")
endif()

execute_process(COMMAND ${COMMAND} "${replayed}" "${LIBRARY}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(NOT rc STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${rc}, expected ${EXIT}:\n${all}")
endif()
if(DEFINED OUTPUT AND NOT all MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not match \"${OUTPUT}\":\n${all}")
endif()
message(STATUS "${all}")
