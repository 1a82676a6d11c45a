// The plug-in's log lines on the console: the level as the plug-in's own log
// shows it ("  OKAY", "  WARN", " ERROR", "ALWAYS"), coloured on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "tools/devhost/options.h"

namespace Vexa::Devhost {

// The six-character text of a level; "     ?" for an unknown one.
const char* LevelText(std::int32_t level);

class ConsoleLog {
 public:
  ConsoleLog(std::FILE* out, LogLevel threshold, bool colour);

  // A line of the plug-in's, printed when its level reaches the threshold.
  void PluginLine(std::int32_t level, const std::string& message);
  // A line of the host's own, always printed.
  void HostLine(const std::string& message);

 private:
  std::mutex mutex_;
  std::FILE* out_;
  LogLevel threshold_;
  bool colour_;
};

}  // namespace Vexa::Devhost
