// What the plug-in told the host, kept in order: its log lines, the events it
// sent, its call1 calls, and what the host's entries caught so that it went
// no further (EscapedExceptions).
//
//   CallRecorder recorder;
//   recorder.SetLogSink([](const LogLine& line) { std::puts(line.message.c_str()); });
//   recorder.RecordLog(2, "started");
//   recorder.LogLines();   // {{2, "started"}}
//
// Safe to use from any thread; a sink is called outside the recorder's lock.
// A host that keeps no sent events asks WantsSentEvent before reading one:
// reading a payload costs more than the rest of a send, and a sink may want
// events only now and then (while someone listens).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/host/flat_value.h"

namespace Vexa::Host {

// One line the plug-in handed to the host's log entry.
struct LogLine {
  std::int32_t level = 0;
  std::string message;
};

struct SentEvent {
  std::string name;
  FlatValue value;
  std::string valueProblem;  // set when the payload could not be read
  std::uint32_t word = 0;
  void* context = nullptr;  // as the record carried it
};

// Readable forms for test messages: `2 "started"`, `OnThing {a:1}`.
std::ostream& operator<<(std::ostream& out, const LogLine& line);
std::ostream& operator<<(std::ostream& out, const SentEvent& sent);

class CallRecorder {
 public:
  // Either kind of record may be left out when only the sink matters.
  CallRecorder(bool recordLogLines, bool recordSentEvents);

  void RecordLog(std::int32_t level, std::string_view message);
  void RecordSentEvent(SentEvent sent);
  void RecordCall1(std::uint32_t first, std::uint32_t second);
  void RecordEscape(const char* entry, const char* text);

  // Called for every line (every sent event) as it arrives. An event sink
  // may come with `wanted`, which says whether it wants events at the moment;
  // without one it always does.
  void SetLogSink(std::function<void(const LogLine&)> sink);
  void SetEventSink(std::function<void(const SentEvent&)> sink, std::function<bool()> wanted = {});
  // True when an event sent now would be kept or handed to a sink that wants
  // it; when false its payload need not be read at all.
  bool WantsSentEvent() const;

  std::vector<LogLine> LogLines() const;
  std::vector<SentEvent> SentEvents() const;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Call1Calls() const;
  // As "<entry>: <text>", in order.
  std::vector<std::string> EscapedExceptions() const;
  void Clear();

 private:
  const bool recordLogLines_;
  const bool recordSentEvents_;
  mutable std::mutex mutex_;
  std::function<void(const LogLine&)> logSink_;
  // Shared, so that a send takes the sink out of the lock without copying it.
  struct EventSink {
    std::function<void(const SentEvent&)> sink;
    std::function<bool()> wanted;
  };
  std::shared_ptr<const EventSink> eventSink_;
  std::vector<LogLine> logLines_;
  std::vector<SentEvent> sentEvents_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> call1Calls_;
  std::vector<std::string> escapes_;
};

}  // namespace Vexa::Host
