/*
 * Keeps what the plug-in reported (log lines, sent events, call1 pairs, caught exceptions) under
 * one mutex, and forwards lines and events to sinks the host sets. Each Record method copies the
 * current sink out while it holds the lock and calls it only after the lock is released. A sink
 * may therefore call back into the recorder, for example to read LogLines, without blocking on the
 * same non-recursive mutex. The accessors return copies taken under the lock. Clear empties the
 * records but leaves both sinks and the two record flags as they were.
 */
#include "vexa/host/call_recorder.h"

namespace Vexa::Host {

CallRecorder::CallRecorder(bool recordLogLines, bool recordSentEvents)
    : recordLogLines_(recordLogLines), recordSentEvents_(recordSentEvents) {}

void CallRecorder::RecordLog(std::int32_t level, std::string_view message) {
  // The text is copied only where it is kept or shown.
  std::function<void(const LogLine&)> sink;
  {
    std::lock_guard lock(mutex_);
    if (recordLogLines_) logLines_.push_back(LogLine{level, std::string(message)});
    sink = logSink_;
  }
  if (sink) sink(LogLine{level, std::string(message)});
}

void CallRecorder::RecordSentEvent(SentEvent sent) {
  std::shared_ptr<const EventSink> sink;
  {
    std::lock_guard lock(mutex_);
    sink = eventSink_;
    // Copied rather than moved, because `sent` is still handed to the sink below.
    if (recordSentEvents_) sentEvents_.push_back(sent);
  }
  if (sink) sink->sink(sent);
}

bool CallRecorder::WantsSentEvent() const {
  // The record flag is const, so it is read without taking the lock.
  if (recordSentEvents_) return true;
  std::shared_ptr<const EventSink> sink;
  {
    std::lock_guard lock(mutex_);
    sink = eventSink_;
  }
  // Asked outside the lock, as the sink itself is called.
  return sink != nullptr && (!sink->wanted || sink->wanted());
}

void CallRecorder::RecordCall1(std::uint32_t first, std::uint32_t second) {
  std::lock_guard lock(mutex_);
  call1Calls_.emplace_back(first, second);
}

void CallRecorder::RecordEscape(const char* entry, const char* text) {
  std::lock_guard lock(mutex_);
  escapes_.push_back(std::string(entry) + ": " + text);
}

void CallRecorder::SetLogSink(std::function<void(const LogLine&)> sink) {
  std::lock_guard lock(mutex_);
  logSink_ = std::move(sink);
}

void CallRecorder::SetEventSink(std::function<void(const SentEvent&)> sink, std::function<bool()> wanted) {
  std::shared_ptr<const EventSink> entry;
  // An empty sink stores a null entry, so RecordSentEvent and WantsSentEvent behave as if no sink
  // were set. The entry is built before the lock is taken, so the lock covers only the pointer
  // swap.
  if (sink) entry = std::make_shared<const EventSink>(EventSink{std::move(sink), std::move(wanted)});
  std::lock_guard lock(mutex_);
  eventSink_ = std::move(entry);
}

std::vector<LogLine> CallRecorder::LogLines() const {
  std::lock_guard lock(mutex_);
  return logLines_;
}

std::vector<SentEvent> CallRecorder::SentEvents() const {
  std::lock_guard lock(mutex_);
  return sentEvents_;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> CallRecorder::Call1Calls() const {
  std::lock_guard lock(mutex_);
  return call1Calls_;
}

std::vector<std::string> CallRecorder::EscapedExceptions() const {
  std::lock_guard lock(mutex_);
  return escapes_;
}

// Sinks stay set; only the kept records are emptied.
void CallRecorder::Clear() {
  std::lock_guard lock(mutex_);
  logLines_.clear();
  sentEvents_.clear();
  call1Calls_.clear();
  escapes_.clear();
}

}  // namespace Vexa::Host
