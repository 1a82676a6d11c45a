# Runs vexa-convert once and compares its exit code, standard output and
# standard error with what the case expects.
#
#   cmake -DCOMMAND=<emulator|program> -DARGS=<arguments joined by |> [-DSTDIN=<file>]
#         -DEXIT=<code> [-DSTDOUT=<file with the exact bytes>] [-DSTDERR=<text>]
#         -P check_convert.cmake
# Without STDOUT, standard output must be empty; without STDERR, standard error.
string(REPLACE "|" ";" COMMAND "${COMMAND}")
string(REPLACE "|" ";" ARGS "${ARGS}")
set(input_option)
if(DEFINED STDIN)
  set(input_option INPUT_FILE ${STDIN})
endif()
execute_process(COMMAND ${COMMAND} ${ARGS}
  ${input_option}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(expected_out "")
if(DEFINED STDOUT)
  file(READ ${STDOUT} expected_out)
endif()
set(expected_err "")
if(DEFINED STDERR)
  set(expected_err "${STDERR}\n")
endif()

set(problems "")
if(NOT rc STREQUAL EXIT)
  string(APPEND problems "exit code ${rc}, expected ${EXIT}\n")
endif()
if(NOT out STREQUAL expected_out)
  string(APPEND problems "standard output:\n[${out}]\nexpected:\n[${expected_out}]\n")
endif()
if(NOT err STREQUAL expected_err)
  string(APPEND problems "standard error:\n[${err}]\nexpected:\n[${expected_err}]\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
