/*
 * Parses a session recording line by line into its header and records. It fails at the first line
 * that is not a JSON object, is not a valid header, or holds no call. After the last line, unless
 * a stopped line was seen, CheckWhole pairs each in record with its ret by call number. Every
 * error names its 1-based line.
 */
#include "tools/replay/recording_reader.h"

#include <unordered_map>
#include <utility>

#include "tools/replay/replay_store.h"
#include "vexa/codecs/json.h"

namespace Vexa::Replay {
namespace {

std::string Line(std::size_t number) { return "line " + std::to_string(number); }

// The header needs recording "vexa-session", format 1 and a non-empty plugin; platform, masked and
// maskText are read as given.
bool ReadHeader(const BindingProperty& value, RecordingHeader& header) {
  if (value.FindField("recording").GetString() != "vexa-session") return false;
  if (value.FindField("format").GetUnsigned() != 1) return false;
  header.plugin = value.FindField("plugin").GetString();
  header.platform = value.FindField("platform").GetString();
  for (const BindingProperty& name : value.FindField("masked").Elements()) header.masked.push_back(name.GetString());
  header.maskText = value.FindField("maskText").GetString();
  return !header.plugin.empty();
}

// The call a line holds; false when it holds none.
bool ReadRecord(BindingProperty& value, Record& record) {
  // A record must have exactly one of in, out or ret as a string; a second one means the line
  // holds no call.
  static constexpr std::pair<const char*, RecordKind> kKinds[] = {
      {"in", RecordKind::In}, {"out", RecordKind::Out}, {"ret", RecordKind::Ret}};
  bool found = false;
  for (const auto& [name, kind] : kKinds) {
    const BindingProperty& call = value.FindField(name);
    if (call.Kind() != BindingPropertyKind::String) continue;
    if (found) return false;
    found = true;
    record.kind = kind;
    record.call = call.GetString();
  }
  if (!found || record.call.empty()) return false;
  record.number = value.FindField("n").GetUnsigned();
  // A ret record names its call by "of", while in and out records name theirs by "within".
  record.owner = value.FindField(record.kind == RecordKind::Ret ? "of" : "within").GetUnsigned();
  record.timer = IntegerOf(value.FindField("timer"), -1);
  const std::uint64_t count = value.FindField("count").GetUnsigned(1);
  // A count of zero is taken as one.
  record.count = count > 0 ? count : 1;
  record.args = value.FindField("args");
  record.answer = value.FindField("answer");
  return true;
}

// Every call into the plug-in returned, and every return and host call
// belongs to one, unless the recording stopped at its limit.
void CheckWhole(RecordingReadResult& result) {
  // Open calls are kept by number; the pointers stay valid because records is not changed during
  // the check.
  std::unordered_map<std::uint64_t, const Record*> open;
  for (const Record& record : result.records) {
    if (record.kind == RecordKind::In) {
      if (!open.emplace(record.number, &record).second) {
        result.error = Line(record.line) + " repeats call number " + std::to_string(record.number);
        return;
      }
    } else if (record.kind == RecordKind::Ret) {
      if (open.erase(record.owner) == 0) {
        result.error = Line(record.line) + " returns from a call the recording does not have";
        return;
      }
    }
  }
  if (!open.empty()) {
    const Record* first = nullptr;
    // The map is unordered, so the open call on the earliest line is found by scanning all of
    // them.
    for (const auto& [number, record] : open) {
      if (first == nullptr || record->line < first->line) first = record;
    }
    result.error = "the recording is cut: the call on " + Line(first->line) + " never returned";
  }
}

}  // namespace

RecordingReadResult ReadRecording(std::string_view text) {
  RecordingReadResult result;
  if (text.empty()) {
    result.error = "the recording is empty";
    return result;
  }
  // Because the text ends with a line feed, find in the loop below always finds one and never
  // returns npos.
  if (text.back() != '\n') {
    result.error = "the recording is cut: its last line does not end";
    return result;
  }
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line(text.substr(start, end - start));
    start = end + 1;
    ++number;
    // A stopped line must be the last line, so any line after it fails.
    if (result.stopped) {
      result.error = Line(number) + " follows the line that stopped the recording";
      return result;
    }
    BindingResult parsed = FromJson(line);
    if (!parsed.Succeeded() || parsed.Value().Kind() != BindingPropertyKind::Structure) {
      result.error = Line(number) + " is not a JSON object" +
                     (parsed.Succeeded() ? std::string() : ": " + parsed.ErrorMessage());
      return result;
    }
    BindingProperty& value = parsed.Value();
    if (number == 1) {
      if (!ReadHeader(value, result.header)) {
        result.error = "line 1 is not the header of a session recording";
        return result;
      }
      continue;
    }
    // A stopped line is recognised by its string "stopped" field before any call is looked for,
    // and it is not kept as a record.
    if (value.FindField("stopped").Kind() == BindingPropertyKind::String) {
      result.stopped = true;
      continue;
    }
    Record record;
    if (!ReadRecord(value, record)) {
      result.error = Line(number) + " holds no call";
      return result;
    }
    record.line = number;
    record.text = line;
    result.records.push_back(std::move(record));
  }
  if (!result.stopped) CheckWhole(result);
  return result;
}

}  // namespace Vexa::Replay
