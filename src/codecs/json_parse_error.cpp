/*
 * Turns the reader's numeric error codes into its English texts, looked up by code in a fixed
 * table, and builds the failure message that FromJson attaches to a result from a code and a byte
 * offset.
 */
#include "vexa/codecs/json_parse_error.h"

#include <array>
#include <cstdint>

#include "vexa/util/format.h"

namespace Vexa {

namespace {

// By code; these are the reader's own words, which callers and host logs show.
constexpr std::array<std::string_view, 18> kTexts = {
    "No error.",
    "The document is empty.",
    "The document root must not be followed by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};

}  // namespace

// Codes 0 to 17 pick the table entry with that index, so code 4 gives "Missing a name for object
// member."; any code from 18 up gives "Unknown error."
std::string_view JsonParseErrorText(unsigned code) noexcept {
  return code < kTexts.size() ? kTexts[code] : std::string_view("Unknown error.");
}

std::string JsonParseErrorMessage(unsigned code, std::size_t offset) {
  const std::string text(JsonParseErrorText(code));
  // With code 4 and offset 7 this gives "Error: Missing a name for object member. at offset 7."
  return FormatMessage("Error: %s at offset %u.", text, static_cast<std::uint64_t>(offset));
}

}  // namespace Vexa
