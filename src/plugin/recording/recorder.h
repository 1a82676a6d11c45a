// A session recording in progress: numbers the calls across the boundary,
// keeps their nesting per thread, masks and writes them as JSON Lines.
//
// Line by line (docs/recording.md has the whole format):
//   {"recording":"vexa-session",...}                        the header, first
//   {"n":7,"t":..,"thread":..,"depth":0,"within":0,"in":"dispatch","args":{...}}
//   {"n":9,...,"within":7,"out":"request","args":{...},"answer":{...}}
//   {"n":10,...,"ret":"dispatch","of":7,"answer":{...}}
//   {"n":11,...,"out":"yield","count":250}                   250 yields in a row
// A call into the plug-in ("in") gets a line when it begins and one when it
// returns ("ret", "of" its number); a call of the plug-in on the host ("out")
// one line when it returns, after the calls into the plug-in it contained,
// "within" the call into the plug-in it was made from (0 for none).
//
// Every member is noexcept: what fails while recording (memory, the disk)
// ends the line, never the call being recorded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vexa/abi/binding_table.h"
#include "vexa/binding/value/property.h"
#include "vexa/plugin/recording/line_sink.h"
#include "vexa/plugin/recording/secret_mask.h"

namespace Vexa::Recording {

// Fills a record's args or answer; called only while recording. Refers to
// the callable it is made from, which outlives the call it is passed to.
class Fill {
 public:
  template <class F>
  Fill(const F& fill) noexcept  // implicit: each call passes its lambda
      : fill_(&fill), call_([](const void* f, BindingProperty& out) { (*static_cast<const F*>(f))(out); }) {}
  void operator()(BindingProperty& out) const { call_(fill_, out); }

 private:
  const void* fill_;
  void (*call_)(const void* fill, BindingProperty& out);
};

// Marks a lambda handed over as a Fill.
template <class F>
const F& Filled(const F& fill) noexcept {
  return fill;
}

struct HeaderFacts {
  const char* plugin = "";
  std::uint32_t hostMajor = 0;
  std::uint32_t hostMinor = 0;
  std::uint32_t hostPatch = 0;
};

class Recorder {
 public:
  Recorder(std::unique_ptr<LineSink> sink, SecretMask mask) noexcept;
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void WriteHeader(const HeaderFacts& facts) noexcept;

  // A call into the plug-in: its number (0 when its line could not be made).
  std::uint64_t BeginEntry(const char* call, const Fill& args) noexcept;
  void EndEntry(std::uint64_t entry, const char* call, const Fill& answer) noexcept;

  // A call on the host, once it has returned. `args` were taken before it.
  BindingProperty Capture(const Fill& args) noexcept;
  void HostCall(const char* call, BindingProperty args, const Fill& answer, std::int64_t timer = -1) noexcept;
  // A yield: a waiting route yields thousands of times a second, so the
  // yields of one call with nothing recorded between them share one line,
  // with their "count".
  void Yielded() noexcept;

  // The functions of a binding table, by their dispatch context.
  void NoteFunctions(const BindingTableSummary& table) noexcept;
  std::string FunctionName(const void* context) const;
  // Scheduled callbacks are numbered in the order scheduled; a delivery
  // names the callback by that number (-1 when unknown).
  std::int64_t NoteTimer(const void* context) noexcept;
  std::int64_t TakeTimer(const void* context) noexcept;

  // Keeps a block that must live as long as the recording (a host table
  // proxy); freed with ::operator delete.
  void* Keep(std::size_t size);

  void Flush() noexcept;

 private:
  // What every line begins with.
  struct LineFacts {
    std::uint64_t number = 0;
    std::int64_t time = 0;
    std::uint32_t thread = 0;
    std::uint32_t depth = 0;
    std::uint64_t within = 0;
  };
  struct PendingYields {
    LineFacts facts;
    std::uint64_t count = 0;  // 0: none pending
  };

  // An "in" or "ret" line: `fill` makes its `part` ("args" or "answer").
  void WriteCall(const char* kind, const char* call, std::uint64_t number, std::uint64_t of, const char* part,
                 const Fill& fill) noexcept;
  void WriteLine(BindingProperty& line) noexcept;
  void WriteYieldsLocked() noexcept;
  std::int64_t Microseconds() const noexcept;
  // The facts of a line made now, on this thread.
  LineFacts Now(std::uint64_t number) const noexcept;
  static void Stamp(BindingProperty& line, const LineFacts& facts);

  std::unique_ptr<LineSink> sink_;
  SecretMask mask_;
  std::atomic<std::uint64_t> next_{0};
  std::int64_t started_ = 0;
  // Keeps the lines in the order of their calls, pending yields included.
  std::mutex lineMutex_;
  PendingYields yields_;
  mutable std::mutex mutex_;
  // Few enough to look through: the functions of a table, the callbacks
  // scheduled and not yet run.
  std::vector<std::pair<const void*, std::string>> functions_;
  std::vector<std::pair<const void*, std::int64_t>> timers_;
  std::int64_t nextTimer_ = 0;
  std::vector<void*> kept_;
};

}  // namespace Vexa::Recording
