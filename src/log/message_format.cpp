#include "vexa/log/internal/message_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Vexa::Internal {
namespace {

// The direct way, for formats of plain characters, "%s" and "%%"; false,
// having written nothing that counts, for any other conversion (or a null
// text, which run-times print differently).
bool FormatPlain(char* buffer, std::size_t size, const char* format, std::va_list arguments) noexcept {
  const std::size_t room = size - 1;
  std::size_t length = 0;
  // Appends what fits of count bytes.
  auto put = [&](const char* bytes, std::size_t count) {
    count = std::min(count, room - length);
    std::memcpy(buffer + length, bytes, count);
    length += count;
  };
  for (const char* at = format;;) {
    const char* percent = std::strchr(at, '%');
    if (percent == nullptr) {
      put(at, std::strlen(at));
      break;
    }
    put(at, static_cast<std::size_t>(percent - at));
    if (percent[1] == '%') {
      put(percent, 1);
    } else if (percent[1] == 's') {
      const char* text = va_arg(arguments, const char*);
      if (text == nullptr) return false;
      // Read no further than what can be used.
      std::size_t count = 0;
      while (count < room - length && text[count] != '\0') ++count;
      put(text, count);
    } else {
      return false;
    }
    at = percent + 2;
  }
  buffer[length] = '\0';
  return true;
}

}  // namespace

void FormatMessageText(char* buffer, std::size_t size, const char* format, std::va_list arguments) noexcept {
  std::va_list plain;
  va_copy(plain, arguments);
  const bool done = FormatPlain(buffer, size, format, plain);
  va_end(plain);
  if (done) return;
  if (std::vsnprintf(buffer, size, format, arguments) < 0) buffer[0] = '\0';
  buffer[size - 1] = '\0';
}

}  // namespace Vexa::Internal
