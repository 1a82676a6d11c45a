// A reader handler that writes down every event, so that two runs of the
// reader can be compared event for event.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <rapidjson/reader.h>

namespace Vexa::JsonTest {

// Has the callbacks RapidJSON's Reader calls on a handler, each appending one event ended by ';'
// to events; every one returns true, so only the text decides where a reading stops.
class RecordingHandler {
 public:
  using Ch = char;

  std::string events;

  void Reset() { events.clear(); }

  bool Null() { return Add("null"); }
  bool Bool(bool value) { return Add(value ? "true" : "false"); }
  // Int, Uint, Int64 and Uint64 keep separate tags, so the same number sent through a different
  // callback counts as a difference.
  bool Int(int value) { return Number("int", "%d", value); }
  bool Uint(unsigned value) { return Number("uint", "%u", value); }
  bool Int64(std::int64_t value) { return Number("int64", "%lld", static_cast<long long>(value)); }
  bool Uint64(std::uint64_t value) { return Number("uint64", "%llu", static_cast<unsigned long long>(value)); }
  bool Double(double value) {
    // The bits, so that -0 and 0 differ and nothing is rounded.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Number("double", "%016llx", static_cast<unsigned long long>(bits));
  }
  // The copy flag is ignored; the bytes are appended by length, so NULs inside them survive.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Text("raw", text, length); }
  bool String(const char* text, rapidjson::SizeType length, bool) { return Text("string", text, length); }
  bool Key(const char* text, rapidjson::SizeType length, bool) { return Text("key", text, length); }
  bool StartObject() { return Add("{"); }
  // The count at the end of a container is recorded too, so it must match between readings.
  bool EndObject(rapidjson::SizeType count) { return Number("}", "%u", count); }
  bool StartArray() { return Add("["); }
  bool EndArray(rapidjson::SizeType count) { return Number("]", "%u", count); }

 private:
  bool Add(const char* event) {
    events += event;
    events += ';';
    return true;
  }
  template <class T>
  bool Number(const char* event, const char* format, T value) {
    // Room for the longest output: twenty characters of a 64-bit number, or sixteen hex digits,
    // plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    events += event;
    events += ' ';
    events += text;
    events += ';';
    return true;
  }
  bool Text(const char* event, const char* text, rapidjson::SizeType length) {
    events += event;
    events += ' ';
    events.append(text, length);
    events += ';';
    return true;
  }
};

}  // namespace Vexa::JsonTest
