/*
 * Runs a child with CreateProcessA, sends its standard error into an anonymous pipe and shares the
 * parent's standard input and output with it. It reads the pipe to its end, folds each \r\n into
 * \n, and then waits for the exit code. The command line is rebuilt from argv with AppendQuoted,
 * so the child's run-time splits it back into the same arguments.
 */
#include <windows.h>

#include "vexa/platform/process.h"

namespace Vexa::Platform {
namespace {

// Quotes one argument the way the C run-time's command-line parser reads it
// back: backslashes double only in front of a quote.
void AppendQuoted(std::string& line, const std::string& argument) {
  if (!line.empty()) line += ' ';
  // An argument with no space, tab or quote goes in bare; an empty argument must be quoted, or it
  // would disappear from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // For example, one backslash followed by a quote becomes three backslashes and the quote,
    // while backslashes followed by any other character stay as they are.
    if (c == '"')
      line.append(backslashes * 2 + 1, '\\');
    else
      line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // Trailing backslashes are doubled so that the closing quote is not read as escaped.
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  if (argv.empty()) return result;

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return result;
  // Only the write end goes to the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::string commandLine;
  for (const std::string& argument : argv) AppendQuoted(commandLine, argument);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessA(argv[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  // The parent's write end is closed at once, so ReadFile reports the end of the pipe once the
  // child's copy closes.
  CloseHandle(writeEnd);
  if (!created) {
    CloseHandle(readEnd);
    return result;
  }
  result.started = true;

  char chunk[4096];
  DWORD count = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &count, nullptr) && count != 0) result.errorText.append(chunk, count);
  CloseHandle(readEnd);
  // The child's C run-time wrote its standard error in text mode.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < result.errorText.size(); ++i) {
    if (result.errorText[i] == '\r' && i + 1 < result.errorText.size() && result.errorText[i + 1] == '\n') continue;
    result.errorText[kept++] = result.errorText[i];
  }
  result.errorText.resize(kept);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(process.hProcess, &exitCode)) result.abnormal = true;
  result.exitCode = static_cast<int>(exitCode);
  if (exitCode >= 0xC0000000u) result.abnormal = true;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace Vexa::Platform
