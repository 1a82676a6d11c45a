// The text of a log message, made from its printf format and arguments.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace Vexa::Internal {

// Writes what vsnprintf writes for `format` and `arguments` into `buffer` of
// `size` bytes (at least 1): cut at size - 1 bytes and always terminated, also
// where an older C run-time leaves a cut text unterminated. A text of plain
// characters, "%s" and "%%" alone, as most log lines are, is put together
// here without the run-time's general machinery.
void FormatMessageText(char* buffer, std::size_t size, const char* format, std::va_list arguments) noexcept;

}  // namespace Vexa::Internal
