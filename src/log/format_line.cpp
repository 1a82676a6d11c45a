// Rendering a record as one line of the #-code format.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "vexa/log/internal/logger_lock.h"
#include "vexa/log/log.h"

namespace Vexa {
namespace {

// Appends to a buffer of fixed capacity; whatever does not fit is cut.
class LineWriter {
 public:
  LineWriter(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  bool full() const { return length_ >= capacity_; }
  std::size_t length() const { return length_; }

  void Put(char c) {
    if (!full()) buffer_[length_++] = c;
  }
  // Stops at the terminator or at the end of the room left, whichever comes
  // first, so text is never read further than it can be used.
  void Put(const char* text) {
    if (text == nullptr) return;
    while (!full() && *text != '\0') buffer_[length_++] = *text++;
  }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

constexpr const char* kTimestampFormat = "%04d-%02d-%02dT%02d:%02d:%02d.%03d";

}  // namespace

std::size_t FormatLine(char* buffer, std::size_t n, const char* format, const LogRecord& record) {
  if (buffer == nullptr || n == 0) return 0;
  if (n == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (format == nullptr) format = "";

  // Two bytes stay free for the line break and the terminator.
  LineWriter line(buffer, n - 2);
  char scratch[Internal::kCategoryNamesSize];
  for (const char* p = format; *p != '\0' && !line.full(); ++p) {
    if (*p != '#') {
      line.Put(*p);
      continue;
    }
    const char code = *++p;
    if (code == '\0') break;  // a "#" that ends the format produces nothing
    switch (code) {
      case 'D':
        std::snprintf(scratch, sizeof scratch, kTimestampFormat, record.year, record.month, record.day, record.hour,
                      record.minute, record.second, record.millisecond);
        line.Put(scratch);
        break;
      case 'E':
        line.Put(Internal::ExecutableBaseName());
        break;
      case 'G':
        Internal::CategoryNamesInto(record.categories, scratch);
        line.Put(scratch);
        break;
      case 'H': {
        std::int64_t seconds = 0;
        std::int32_t milliseconds = 0;
        Internal::ElapsedSinceFirstUse(seconds, milliseconds);
        std::snprintf(scratch, sizeof scratch, "%06" PRId64 ".%03" PRId32, seconds, milliseconds);
        line.Put(scratch);
        break;
      }
      case 'L':
        line.Put(LevelText(record.level));
        break;
      case 'M':
        line.Put(record.message);
        break;
      case 'T':
        // Eight upper-case digits on every system, whatever "%p" prints there.
        std::snprintf(scratch, sizeof scratch, "%08" PRIX32, Platform::CurrentThreadId());
        line.Put(scratch);
        break;
      default:
        line.Put(code);
        break;
    }
  }

  std::size_t length = line.length();
  if (length == 0 || buffer[length - 1] != '\n') buffer[length++] = '\n';
  buffer[length] = '\0';
  return length;
}

std::string TimestampText(const LogRecord& record) {
  char text[128];
  std::snprintf(text, sizeof text, kTimestampFormat, record.year, record.month, record.day, record.hour, record.minute,
                record.second, record.millisecond);
  return text;
}

std::string FileTimestampText(const LogRecord& record) {
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02d", record.year, record.month, record.day, record.hour,
                record.minute, record.second);
  return text;
}

}  // namespace Vexa
