// How FromJson drives RapidJSON's reader, shared with the tests that hold it
// against the reader's recursive mode and with the fuzzer and benchmarks.
//
// The reader runs in its iterative mode, so nesting costs heap rather than
// thread stack. Its results are made to equal those of the recursive mode with
// default flags, event for event, error code and offset included; the one place
// where the two modes disagree is corrected here (CorrectIterativeResult).
//
// Before reading, negative exponents too large to matter are shortened (see
// GuardExponents): RapidJSON 1.1.0 adds the exponent to the fraction's digit
// count in a plain int, and for exponents near 2^31 the sum wraps and the
// reader indexes its power-of-ten table far out of range.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include <rapidjson/reader.h>

#include "codecs/json_allocator.h"

namespace Vexa::JsonDetail {

using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

// Default flags, read without recursion.
inline constexpr unsigned kParseFlags = rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag;

// When the first `length` bytes of `text` hold a number whose negative
// exponent has seven or more significant digits, copies them into `patched`
// with each such exponent's digits replaced by as many digits worth 999999, and
// returns true; otherwise returns false and leaves `patched` alone. Any of these
// exponents makes the number 0 (or -0), before and after, and the text keeps
// its length, so every other value and every error offset stays as it was.
bool GuardExponents(const char* text, std::size_t length, std::string& patched);

// The iterative reader's result made equal to the recursive reader's for the
// same `text`: at the root, a ']', '}', ',' or ':' is "The document is empty."
// to the iterative reader but "Invalid value." to the recursive one (which
// reports an empty document only where the text ends).
rapidjson::ParseResult CorrectIterativeResult(rapidjson::ParseResult result, const char* text) noexcept;

// Reads the NUL-terminated `text`, feeding `handler`, as FromJson does.
template <class Handler>
rapidjson::ParseResult ParseJson(const char* text, Handler& handler) {
  std::string patched;
  const char* source = text;
  if (GuardExponents(text, std::strlen(text), patched)) {
    source = patched.c_str();
  }
  rapidjson::StringStream stream(source);
  Reader reader;
  return CorrectIterativeResult(reader.Parse<kParseFlags>(stream, handler), source);
}

}  // namespace Vexa::JsonDetail
