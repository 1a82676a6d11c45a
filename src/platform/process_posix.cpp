/*
 * Runs a child with posix_spawn, its standard error redirected into a pipe, reads that pipe until
 * end of file, then reaps the child with waitpid and turns its wait status into a ProcessResult.
 * The parent closes its own copy of the write end right after spawning, so end of file arrives
 * once every copy still held on the child's side is closed.
 */
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexa/platform/process.h"

extern char** environ;

namespace Vexa::Platform {

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  if (argv.empty()) return result;

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  // After the dup2, the child's copies of both pipe ends are closed, which leaves descriptor 2 as
  // its only link to the pipe.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t child = 0;
  const int spawnError = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawnError != 0) {
    close(pipeEnds[0]);
    return result;
  }
  result.started = true;

  char chunk[4096];
  for (;;) {
    const ssize_t count = read(pipeEnds[0], chunk, sizeof chunk);
    if (count > 0) {
      result.errorText.append(chunk, static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(pipeEnds[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      result.abnormal = true;
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.abnormal = true;
    result.exitCode = WTERMSIG(status);
  } else {
    result.abnormal = true;
  }
  return result;
}

}  // namespace Vexa::Platform
