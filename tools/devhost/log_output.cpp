/*
 * Prints log lines to one stream under a mutex, flushing after each, so lines from different
 * threads stay whole and appear at once. Plug-in lines are filtered by the threshold and tagged
 * with their level.
 */
#include "tools/devhost/log_output.h"

namespace Vexa::Devhost {

const char* LevelText(std::int32_t level) {
  static constexpr const char* kTexts[] = {"  OKAY", "  WARN", " ERROR", "ALWAYS"};
  // Levels 0 to 3 index the table; anything else, negative numbers included, gets the question
  // mark.
  return level >= 0 && level < 4 ? kTexts[level] : "     ?";
}

ConsoleLog::ConsoleLog(std::FILE* out, LogLevel threshold, bool colour)
    : out_(out), threshold_(threshold), colour_(colour) {}

void ConsoleLog::PluginLine(std::int32_t level, const std::string& message) {
  if (threshold_ == LogLevel::kNone || level < static_cast<std::int32_t>(threshold_)) return;
  // Green, yellow, red, cyan.
  static constexpr const char* kColours[] = {"\x1b[32m", "\x1b[33m", "\x1b[31m", "\x1b[36m"};
  // An unknown level prints uncoloured, since there is no colour to index.
  const bool coloured = colour_ && level >= 0 && level < 4;
  std::lock_guard lock(mutex_);
  if (coloured) {
    std::fprintf(out_, "%s%s\x1b[0m| %s\n", kColours[level], LevelText(level), message.c_str());
  } else {
    std::fprintf(out_, "%s| %s\n", LevelText(level), message.c_str());
  }
  std::fflush(out_);
}

void ConsoleLog::HostLine(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (colour_) {
    std::fprintf(out_, "\x1b[1mvexa-devhost\x1b[0m: %s\n", message.c_str());
  } else {
    std::fprintf(out_, "vexa-devhost: %s\n", message.c_str());
  }
  std::fflush(out_);
}

}  // namespace Vexa::Devhost
