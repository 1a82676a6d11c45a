#include "vexa/log/internal/message_format.h"

#include <cstdio>

namespace Vexa::Internal {
namespace {

// The direct way, for formats of plain characters, "%s" and "%%"; false,
// having written nothing that counts, for any other conversion (or a null
// text, which run-times print differently).
bool FormatPlain(char* buffer, std::size_t size, const char* format, std::va_list arguments) noexcept {
  const std::size_t room = size - 1;
  std::size_t length = 0;
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      if (length < room) buffer[length++] = *at;
      continue;
    }
    if (at[1] == '%') {
      if (length < room) buffer[length++] = '%';
      ++at;
      continue;
    }
    if (at[1] != 's') return false;
    ++at;
    const char* text = va_arg(arguments, const char*);
    if (text == nullptr) return false;
    while (length < room && *text != '\0') buffer[length++] = *text++;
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
