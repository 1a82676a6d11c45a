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
#include <unordered_map>
#include <vector>

#include "vexa/abi/binding_table.h"
#include "vexa/binding/value/property.h"
#include "vexa/plugin/recording/line_sink.h"
#include "vexa/plugin/recording/secret_mask.h"

namespace Vexa::Recording {

// Fills a record's args or answer; called only while recording.
class Fill {
 public:
  virtual void operator()(BindingProperty& out) const = 0;

 protected:
  ~Fill() = default;
};

template <class F>
class FillWith final : public Fill {
 public:
  explicit FillWith(F fill) : fill_(std::move(fill)) {}
  void operator()(BindingProperty& out) const override { fill_(out); }

 private:
  F fill_;
};

template <class F>
FillWith<F> Filled(F fill) {
  return FillWith<F>(std::move(fill));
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

  // Keeps what must live as long as the recording (the host table proxies).
  template <class T>
  T* Keep(std::unique_ptr<T> owned) {
    std::lock_guard lock(mutex_);
    T* kept = owned.get();
    kept_.push_back(std::shared_ptr<void>(std::move(owned)));
    return kept;
  }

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
  std::unordered_map<const void*, std::string> functions_;
  std::unordered_map<const void*, std::int64_t> timers_;
  std::int64_t nextTimer_ = 0;
  std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace Vexa::Recording
