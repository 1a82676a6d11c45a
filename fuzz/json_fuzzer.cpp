// Fuzzes the JSON reader and writer: any text is decoded; what decodes is
// written, compactly and pretty, and must read back (to the same text when no
// double is involved, as doubles are read with standard precision). Shallow
// texts are also read by RapidJSON's recursive reader, whose events, error
// code and offset the decoder must match exactly.
#include <cstdint>
#include <cstring>
#include <string>

#include "vexa/codecs/json.h"
#include "vexa/codecs/internal/json_reading.h"
#include "round_trip.h"

namespace {

using Vexa::BindingProperty;
using Vexa::Fuzz::Fail;

// Writes down every event of a reader run.
struct Recorder {
  using Ch = char;
  std::string events;

  void Reset() { events.clear(); }

  bool Add(char kind, const void* bytes, std::size_t size) {
    events += kind;
    events.append(static_cast<const char*>(bytes), size);
    events += '\x1F';
    return true;
  }
  bool Null() { return Add('n', "", 0); }
  bool Bool(bool value) { return Add('b', &value, sizeof value); }
  bool Int(int value) { return Add('i', &value, sizeof value); }
  bool Uint(unsigned value) { return Add('u', &value, sizeof value); }
  bool Int64(std::int64_t value) { return Add('I', &value, sizeof value); }
  bool Uint64(std::uint64_t value) { return Add('U', &value, sizeof value); }
  bool Double(double value) { return Add('d', &value, sizeof value); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Add('r', text, length); }
  bool String(const char* text, rapidjson::SizeType length, bool) { return Add('s', text, length); }
  bool Key(const char* text, rapidjson::SizeType length, bool) { return Add('k', text, length); }
  bool StartObject() { return Add('{', "", 0); }
  bool EndObject(rapidjson::SizeType count) { return Add('}', &count, sizeof count); }
  bool StartArray() { return Add('[', "", 0); }
  bool EndArray(rapidjson::SizeType count) { return Add(']', &count, sizeof count); }
};

// Brackets and braces counted, strings aside; an upper bound of the depth.
std::size_t OpeningCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    count += (c == '[' || c == '{') ? 1 : 0;
  }
  return count;
}

void CompareWithRecursiveReader(const std::string& text) {
  // The recursive reader recurses per level, and computes a wild table index
  // for the huge exponents the decoder shortens first: give it neither.
  std::string patched;
  if (OpeningCount(text) > 200 || Vexa::JsonDetail::GuardExponents(text.c_str(), std::strlen(text.c_str()), patched)) {
    return;
  }
  Recorder expected;
  rapidjson::StringStream stream(text.c_str());
  rapidjson::Reader reader;
  const rapidjson::ParseResult expectedResult = reader.Parse<rapidjson::kParseDefaultFlags>(stream, expected);

  Recorder actual;
  const rapidjson::ParseResult actualResult = Vexa::JsonDetail::ParseJson(text.c_str(), actual);
  if (expected.events != actual.events || expectedResult.Code() != actualResult.Code() ||
      expectedResult.Offset() != actualResult.Offset()) {
    Fail("the decoder and the recursive reader disagree", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CompareWithRecursiveReader(text);

  const Vexa::BindingResult result = Vexa::FromJson(text);
  if (result.Failed()) {
    if (result.ErrorMessage().rfind("Error: ", 0) != 0) {
      Fail("failure without the reader's message", result.ErrorMessage());
    }
    return 0;
  }
  const BindingProperty& value = result.Value();
  if (value.IsEmpty()) {
    return 0;
  }

  const std::string compact = Vexa::Fuzz::CheckJsonRoundTrip(value, "written text");

  // The pretty form costs 4 bytes per level on every line: keep it to
  // modest depths.
  if (OpeningCount(compact) <= 64) {
    const std::string pretty = Vexa::ToJson(value, nullptr, "\r\n");
    Vexa::Fuzz::CheckReadsBack(value, pretty, compact, "pretty text");
  }
  return 0;
}
