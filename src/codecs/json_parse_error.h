// The texts of the JSON reader's error codes and the failure message built
// from them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Vexa {

// The reader's English text for an error code ("The document is empty." for
// 1); "Unknown error." for a code without one.
std::string_view JsonParseErrorText(unsigned code) noexcept;

// "Error: <text of code> at offset <offset>."
std::string JsonParseErrorMessage(unsigned code, std::size_t offset);

}  // namespace Vexa
