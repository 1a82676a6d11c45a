// How FromJson drives RapidJSON's reader, shared with the tests that hold it
// against the reader's recursive mode and with the fuzzer and benchmarks.
//
// The results are those of the recursive reader with default flags, event for
// event, error code and offset included. That reader recurses per level, so it
// reads only while the nesting stays shallow: a handler that goes deeper than
// kRecursiveDepthLimit stops it, is reset, and the text is read again from the
// start in the reader's iterative mode, where nesting costs heap rather than
// thread stack. The one place where the two modes disagree is corrected
// (CorrectIterativeResult).
//
// Before reading, negative exponents too large to matter are shortened (see
// GuardExponents): RapidJSON 1.1.0 adds the exponent to the fraction's digit
// count in a plain int, and for exponents near 2^31 the sum wraps and the
// reader indexes its power-of-ten table far out of range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <rapidjson/reader.h>

#include "vexa/codecs/json_allocator.h"

namespace Vexa::JsonDetail {

using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

// Default flags; the second set reads without recursion.
inline constexpr unsigned kRecursiveParseFlags = rapidjson::kParseDefaultFlags;
inline constexpr unsigned kParseFlags = rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag;

// The deepest nesting read with the recursive reader. A level costs it a few
// hundred bytes of stack at most (more under sanitizers), far below the
// 1 MiB that host threads have.
inline constexpr unsigned kRecursiveDepthLimit = 128;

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

// Forwards every event to the handler and stops the reader (by returning
// false) when the nesting goes deeper than kRecursiveDepthLimit.
template <class Handler>
class DepthGuard {
 public:
  using Ch = char;

  explicit DepthGuard(Handler& handler) noexcept : handler_(handler) {}

  bool TooDeep() const noexcept { return tooDeep_; }

  bool Null() { return handler_.Null(); }
  bool Bool(bool value) { return handler_.Bool(value); }
  bool Int(int value) { return handler_.Int(value); }
  bool Uint(unsigned value) { return handler_.Uint(value); }
  bool Int64(std::int64_t value) { return handler_.Int64(value); }
  bool Uint64(std::uint64_t value) { return handler_.Uint64(value); }
  bool Double(double value) { return handler_.Double(value); }
  bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) {
    return handler_.RawNumber(text, length, copy);
  }
  bool String(const Ch* text, rapidjson::SizeType length, bool copy) { return handler_.String(text, length, copy); }
  bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return handler_.Key(text, length, copy); }
  bool StartObject() { return Enter() && handler_.StartObject(); }
  bool EndObject(rapidjson::SizeType count) {
    --depth_;
    return handler_.EndObject(count);
  }
  bool StartArray() { return Enter() && handler_.StartArray(); }
  bool EndArray(rapidjson::SizeType count) {
    --depth_;
    return handler_.EndArray(count);
  }

 private:
  bool Enter() noexcept {
    if (++depth_ > kRecursiveDepthLimit) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }

  Handler& handler_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
};

// Reads `text` (`length` bytes, NUL-terminated), feeding `handler`, as FromJson
// does. `Handler::Reset()` must forget every event received so far: it is
// called before a text too deep for the recursive reader is read again.
template <class Handler>
rapidjson::ParseResult ParseJson(const char* text, std::size_t length, Handler& handler) {
  std::string patched;
  const char* source = text;
  if (GuardExponents(text, length, patched)) {
    source = patched.c_str();
  }
  Reader reader;
  {
    DepthGuard<Handler> guard(handler);
    rapidjson::StringStream stream(source);
    const rapidjson::ParseResult result = reader.Parse<kRecursiveParseFlags>(stream, guard);
    if (!guard.TooDeep()) {
      return result;
    }
  }
  handler.Reset();
  rapidjson::StringStream stream(source);
  return CorrectIterativeResult(reader.Parse<kParseFlags>(stream, handler), source);
}

template <class Handler>
rapidjson::ParseResult ParseJson(const char* text, Handler& handler) {
  return ParseJson(text, std::strlen(text), handler);
}

}  // namespace Vexa::JsonDetail
