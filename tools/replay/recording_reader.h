// Reading a session recording (JSON Lines, docs/recording.md) into its
// records, checked before anything is replayed.
//
//   RecordingReadResult read = ReadRecording(text);
//   if (!read.error.empty()) ...   // "line 3 is not JSON: ..." (exit status 2)
//
// A recording must begin with its header line, hold one JSON object per line
// with a call ("in", "out" or "ret") in each, and end with a line feed: a
// file that ends inside a line was cut. A recording that stopped at its size
// limit ends with a "stopped" line; its calls up to there are kept and
// `stopped` says so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/value/property.h"

namespace Vexa::Replay {

enum class RecordKind { In, Out, Ret };

struct Record {
  std::size_t line = 0;  // 1-based, in the file
  RecordKind kind = RecordKind::In;
  std::string call;        // "dispatch", "request", ...
  std::uint64_t number = 0;  // "n"
  std::uint64_t owner = 0;   // "within" for in and out, "of" for ret
  std::int64_t timer = -1;   // the callback's number on "schedule"
  std::uint64_t count = 1;   // yields in a row on one line
  BindingProperty args;
  BindingProperty answer;
  std::string text;  // the line as written
};

struct RecordingHeader {
  std::string plugin;
  std::string platform;
  std::vector<std::string> masked;
  std::string maskText;
};

struct RecordingReadResult {
  std::string error;  // empty when the recording was read
  RecordingHeader header;
  std::vector<Record> records;
  bool stopped = false;
};

RecordingReadResult ReadRecording(std::string_view text);

}  // namespace Vexa::Replay
