#include "vexa/codecs/internal/json_reading.h"

#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vexa::JsonDetail {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// From 10^6 on, exponent + fraction digits is below -616 for any text shorter
// than 2 GiB, and below -616 the reader's result is 0 whatever the digits.
constexpr std::size_t kSignificantDigitsToShorten = 7;
constexpr char kShortExponent[] = "999999";
constexpr std::size_t kShortExponentDigits = sizeof(kShortExponent) - 1;

// The end of the exponent digits starting at `digits` when they are worth
// shortening, else 0.
std::size_t LongExponentEnd(const char* text, std::size_t length, std::size_t digits) noexcept {
  std::size_t i = digits;
  while (i < length && text[i] == '0') {
    ++i;
  }
  const std::size_t significant = i;
  while (i < length && IsDigit(text[i])) {
    ++i;
  }
  return i - significant >= kSignificantDigitsToShorten ? i : 0;
}

// The first '-' at or after `from` (at least 1) that follows an 'e' or 'E',
// else `length`. Documents full of negative numbers have a '-' every few
// bytes, so stopping at each one costs more than looking at the pairs; most
// documents have few, so 64 bytes are first checked for any '-' at all.
std::size_t NextExponentMinus(const char* text, std::size_t from, std::size_t length) noexcept {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i minus = _mm_set1_epi8('-');
  const __m128i lowerE = _mm_set1_epi8('e');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const auto load = [text](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)); };
  for (; length - i >= 64; i += 64) {
    const __m128i m0 = _mm_cmpeq_epi8(load(i), minus);
    const __m128i m1 = _mm_cmpeq_epi8(load(i + 16), minus);
    const __m128i m2 = _mm_cmpeq_epi8(load(i + 32), minus);
    const __m128i m3 = _mm_cmpeq_epi8(load(i + 48), minus);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) {
      continue;
    }
    const __m128i minuses[] = {m0, m1, m2, m3};
    for (std::size_t k = 0; k < 4; ++k) {
      const __m128i before = _mm_or_si128(load(i + 16 * k - 1), caseBit);
      const int mask = _mm_movemask_epi8(_mm_and_si128(minuses[k], _mm_cmpeq_epi8(before, lowerE)));
      if (mask != 0) {
        return i + 16 * k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
      }
    }
  }
#endif
  for (; i < length; ++i) {
    if (text[i] == '-' && (text[i - 1] | 0x20) == 'e') {
      return i;
    }
  }
  return length;
}

struct LongExponent {
  std::size_t begin;
  std::size_t end;
};

}  // namespace

bool GuardExponents(const char* text, std::size_t length, std::string& patched) {
  // A quick look for "<digit>e-<7 or more significant digits>" anywhere; the
  // common document has none and costs one pass.
  std::vector<LongExponent> found;
  for (std::size_t from = 2; from < length;) {
    const std::size_t minus = NextExponentMinus(text, from, length);
    if (minus == length) {
      break;
    }
    from = minus + 1;
    if (!IsDigit(text[minus - 2])) {
      continue;
    }
    if (const std::size_t end = LongExponentEnd(text, length, minus + 1); end != 0) {
      found.push_back({minus + 1, end});
      from = end;
    }
  }
  if (found.empty()) {
    return false;
  }

  // Only exponents outside strings are numbers. The reader agrees with this
  // simple view of where strings are up to its first error, and nothing
  // after that error matters.
  bool changed = false;
  bool inString = false;
  std::size_t next = 0;
  for (std::size_t i = 0; i < length && next < found.size(); ++i) {
    if (i == found[next].begin) {
      if (!inString) {
        if (!changed) {
          patched.assign(text, length);
          changed = true;
        }
        const std::size_t count = found[next].end - found[next].begin;
        char* digits = patched.data() + found[next].begin;
        std::memset(digits, '0', count - kShortExponentDigits);
        std::memcpy(digits + count - kShortExponentDigits, kShortExponent, kShortExponentDigits);
      }
      i = found[next].end - 1;
      ++next;
      continue;
    }
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    }
  }
  return changed;
}

rapidjson::ParseResult CorrectIterativeResult(rapidjson::ParseResult result, const char* text) noexcept {
  if (result.Code() == rapidjson::kParseErrorDocumentEmpty && text[result.Offset()] != '\0') {
    result.Set(rapidjson::kParseErrorValueInvalid, result.Offset());
  }
  return result;
}

}  // namespace Vexa::JsonDetail
