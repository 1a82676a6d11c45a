// Running a child process and collecting its standard error. For tests that
// need to watch a process end (a fatal report aborts the process).
#pragma once

#include <string>
#include <vector>

namespace Vexa::Platform {

struct ProcessResult {
  bool started = false;  // false when the process could not be created
  // POSIX: ended by a signal, whose number is in exitCode. Windows: ended by
  // an exception (a status of 0xC0000000 and up). abort() on Windows is an
  // ordinary exit with code 3.
  bool abnormal = false;
  int exitCode = 0;
  // Everything the child wrote to standard error, with each "\r\n" of a
  // Windows child's text-mode output given as "\n".
  std::string errorText;
};

// Runs argv[0] (a path, not searched for) with argv[1...] and waits for it.
// Standard output is inherited; standard error is captured.
ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace Vexa::Platform
