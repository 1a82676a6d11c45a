#include "vexa/codecs/yaml_decimal.h"

#include <cstdint>

#include <rapidjson/reader.h>

namespace Vexa::YamlDetail {

namespace {

// RapidJSON's reader with full precision rounds a JSON number correctly and
// knows no locale; the plain decimal is rewritten into JSON's number grammar
// first (no leading zeros, a digit either side of the point).

// The one number the reader reads; whole numbers come as integers, which
// convert to the nearest double as a correctly rounding strtod reads them.
struct NumberHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NumberHandler> {
  bool Default() { return false; }
  bool Int(int value) { return Keep(value); }
  bool Uint(unsigned value) { return Keep(value); }
  bool Int64(std::int64_t value) { return Keep(static_cast<double>(value)); }
  bool Uint64(std::uint64_t value) { return Keep(static_cast<double>(value)); }
  bool Double(double value) { return Keep(value); }

  bool Keep(double value) {
    number = value;
    return true;
  }

  double number = 0.0;
};

// The reader keeps a number's digits on its stack; for the bounded texts read
// here that stack fits a block in the caller's frame, so reading takes no heap.
class FrameAllocator {
 public:
  static constexpr std::size_t kSize = 2 * kPlainDecimalLimit + 16;

  void* Malloc(std::size_t size) noexcept { return size <= kSize ? block_ : nullptr; }
  void* Realloc(void* /*old*/, std::size_t /*oldSize*/, std::size_t size) noexcept {
    return size <= kSize ? block_ : nullptr;
  }
  static void Free(void* /*block*/) noexcept {}

 private:
  alignas(8) char block_[kSize];
};

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// RapidJSON 1.1.0 rounds correctly with up to this many significant digits;
// with more it can be one unit in the last place off
// ("534384310776680472.9799340789414E-201").
constexpr std::size_t kSignificantLimit = 19;

}  // namespace

bool ReadPlainDecimal(const char* text, std::size_t length, double& number) noexcept {
  if (length > kPlainDecimalLimit) {
    return false;
  }
  // At most the text, a leading "0" and the NUL.
  char json[kPlainDecimalLimit + 2];
  std::size_t out = 0;
  std::size_t at = 0;
  if (at < length && text[at] == '-') {
    json[out++] = text[at++];
  }
  std::size_t whole = at;
  while (whole < length && IsDigit(text[whole])) {
    ++whole;
  }
  // Leading zeros go, but one digit stays before the point.
  while (at + 1 < whole && text[at] == '0') {
    ++at;
  }
  if (at == whole) {
    json[out++] = '0';
  }
  // Whether every digit so far is zero, and the power of ten of the first
  // digit that is not.
  bool zero = at == whole || text[at] == '0';
  int magnitude = zero ? 0 : static_cast<int>(whole - at) - 1;
  // Digits from the first that is not zero.
  std::size_t significant = zero ? 0 : whole - at;
  while (at < whole) {
    json[out++] = text[at++];
  }
  if (at < length && text[at] == '.') {
    ++at;
    if (at < length && IsDigit(text[at])) {  // "5." and "5.e3" lose the point
      json[out++] = '.';
      int place = -1;
      while (at < length && IsDigit(text[at])) {
        if (zero && text[at] != '0') {
          zero = false;
          magnitude = place;
        }
        significant += zero ? 0 : 1;
        --place;
        json[out++] = text[at++];
      }
    }
  }
  if (at < length) {  // the exponent
    json[out++] = text[at++];  // "e" or "E"
    const bool negative = at < length && text[at] == '-';
    if (at < length && (text[at] == '-' || text[at] == '+')) {
      json[out++] = text[at++];
    }
    // Four digits keep the sum below in range, and beyond them every value
    // is 0 or out of a double's range anyway.
    if (length - at > 4) {
      return false;
    }
    int exponent = 0;
    while (at < length) {
      exponent = exponent * 10 + (text[at] - '0');
      json[out++] = text[at++];
    }
    magnitude += negative ? -exponent : exponent;
  }
  json[out] = '\0';
  if (zero) {  // RapidJSON 1.1.0 reads "0e-150" wrongly
    number = text[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  // It also rounds wrongly, even with the wrong sign, near the ends of a
  // double's range (-3477853680820016712e307 read as 1.07e-291) and with long
  // runs of digits; those few are left to strtod.
  if (magnitude > 300 || magnitude < -300 || significant > kSignificantLimit) {
    return false;
  }

  FrameAllocator allocator;
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, FrameAllocator> reader(&allocator,
                                                                                        FrameAllocator::kSize);
  rapidjson::StringStream stream(json);
  NumberHandler handler;
  if (reader.Parse<rapidjson::kParseFullPrecisionFlag>(stream, handler).IsError()) {
    return false;  // beyond a double
  }
  number = handler.number;
  return true;
}

}  // namespace Vexa::YamlDetail
