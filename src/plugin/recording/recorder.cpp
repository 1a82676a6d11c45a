/*
 * Writes the session recording as JSON lines, each stamped with a number, the microseconds since
 * construction, the thread, its nesting depth and the entry it sits within. Entries into the
 * plug-in open with BeginEntry and close with EndEntry on the same thread, tracked by a
 * thread-local stack; host calls made in between go through Capture and HostCall, and yields are
 * folded into counted lines. Call lines are masked and written under lineMutex_, so a pending
 * yield line always comes first; mutex_ guards the kept blocks, the function names and the pending
 * timers. A failure drops a line, never the call.
 */
#include "vexa/plugin/recording/recorder.h"

#include "vexa/codecs/json.h"
#include "vexa/platform/platform.h"
#include "vexa/platform/platform_name.h"

#ifndef VEXA_RECORDING_VERSION
#define VEXA_RECORDING_VERSION "unknown"
#endif
#ifndef VEXA_RECORDING_COMMIT
#define VEXA_RECORDING_COMMIT "unknown"
#endif

namespace Vexa::Recording {
namespace {

// The calls into the plug-in this thread is inside, innermost last. Plain
// data, so that no thread has anything to destroy at its exit.
constexpr std::uint32_t kNestingKept = 32;
// Numbers of the open entries; past 32 levels only the depth keeps counting.
thread_local std::uint64_t tEntries[kNestingKept];
thread_local std::uint32_t tDepth = 0;

std::uint64_t Within() noexcept {
  if (tDepth == 0) return 0;
  // Outside any entry this is 0; beyond the kept depth the deepest kept entry is reported, so at
  // depth 40 tEntries[31] is returned.
  return tEntries[(tDepth <= kNestingKept ? tDepth : kNestingKept) - 1];
}

}  // namespace

Recorder::Recorder(std::unique_ptr<LineSink> sink, SecretMask mask) noexcept
    : sink_(std::move(sink)), mask_(std::move(mask)), started_(Platform::HighResolutionCounter()) {}

Recorder::~Recorder() {
  Flush();
  for (void* block : kept_) ::operator delete(block);
}

void* Recorder::Keep(std::size_t size) {
  std::lock_guard lock(mutex_);
  // Reserving first means push_back cannot throw after the allocation, so no block is allocated
  // without being kept.
  kept_.reserve(kept_.size() + 1);
  void* block = ::operator new(size);
  kept_.push_back(block);
  return block;
}

std::int64_t Recorder::Microseconds() const noexcept {
  const std::int64_t ticks = Platform::HighResolutionCounter() - started_;
  const std::int64_t perMicrosecond = Platform::HighResolutionFrequency() / 1000000;
  // With a 10 MHz counter, 2500 ticks give 250; a counter slower than 1 MHz is divided by 1, so
  // the value is then in raw ticks.
  return ticks / (perMicrosecond > 0 ? perMicrosecond : 1);
}

Recorder::LineFacts Recorder::Now(std::uint64_t number) const noexcept {
  // Read on the calling thread, so depth and within are that thread's own.
  return LineFacts{number, Microseconds(), Platform::CurrentThreadId(), tDepth, Within()};
}

void Recorder::Stamp(BindingProperty& line, const LineFacts& facts) {
  line.GetField("n").SetUnsigned(facts.number);
  line.GetField("t").SetSigned(facts.time);
  line.GetField("thread").SetUnsigned(facts.thread);
  line.GetField("depth").SetUnsigned(facts.depth);
  line.GetField("within").SetUnsigned(facts.within);
}

void Recorder::WriteHeader(const HeaderFacts& facts) noexcept {
  try {
    BindingProperty line;
    line.GetField("recording").SetString("vexa-session");
    line.GetField("format").SetUnsigned(1);
    line.GetField("plugin").SetString(facts.plugin);
    line.GetField("version").SetString(VEXA_RECORDING_VERSION);
    line.GetField("commit").SetString(VEXA_RECORDING_COMMIT);
    BindingProperty& host = line.GetField("hostApi");
    host.GetElement(0).SetUnsigned(facts.hostMajor);
    host.GetElement(1).SetUnsigned(facts.hostMinor);
    host.GetElement(2).SetUnsigned(facts.hostPatch);
    line.GetField("platform").SetString(Platform::kPlatformName);
    line.GetField("pointerBits").SetUnsigned(sizeof(void*) * 8);
    BindingProperty& names = line.GetField("masked");
    names.MakeCollection();
    for (const std::string& name : mask_.names()) names.AppendElement().SetString(name);
    line.GetField("maskText").SetString(kMaskText);
    sink_->Write(ToJson(line));
  } catch (...) {
  }
}

void Recorder::WriteLine(BindingProperty& line) noexcept {
  try {
    // Masking happens before serialising, so the text is made from the masked tree.
    mask_.Mask(line);
    const std::string text = ToJson(line);
    std::lock_guard lock(lineMutex_);
    // Under the same lock, a pending yield line is written just before this one, keeping the file
    // in order.
    WriteYieldsLocked();
    sink_->Write(text);
  } catch (...) {
    // A line that cannot be made is left out; the call goes on.
  }
}

void Recorder::Yielded() noexcept {
  if (sink_->stopped()) return;
  const LineFacts facts = Now(0);
  std::lock_guard lock(lineMutex_);
  // Same thread and same enclosing entry as the pending run: only the count grows, and the first
  // yield's number and time are kept.
  if (yields_.count > 0 && yields_.facts.within == facts.within && yields_.facts.thread == facts.thread) {
    ++yields_.count;
    return;
  }
  WriteYieldsLocked();
  yields_ = PendingYields{facts, 1};
  yields_.facts.number = ++next_;
}

void Recorder::WriteYieldsLocked() noexcept {
  if (yields_.count == 0) return;
  try {
    BindingProperty line;
    Stamp(line, yields_.facts);
    line.GetField("out").SetString("yield");
    line.GetField("count").SetUnsigned(yields_.count);
    sink_->Write(ToJson(line));
  } catch (...) {
  }
  yields_.count = 0;
}

void Recorder::WriteCall(const char* kind, const char* call, std::uint64_t number, std::uint64_t of,
                         const char* part, const Fill& fill) noexcept {
  if (sink_->stopped()) return;
  try {
    BindingProperty line;
    Stamp(line, Now(number));
    line.GetField(kind).SetString(call);
    // Only return lines carry of, which is the number of their begin line.
    if (of != 0) line.GetField("of").SetUnsigned(of);
    BindingProperty& filled = line.GetField(part);
    filled.MakeStructure();
    fill(filled);
    WriteLine(line);
  } catch (...) {
  }
}

std::uint64_t Recorder::BeginEntry(const char* call, const Fill& args) noexcept {
  const std::uint64_t number = ++next_;
  WriteCall("in", call, number, 0, "args", args);
  // The depth is raised after the line is written, so the begin line shows the caller's depth and
  // within.
  if (tDepth < kNestingKept) tEntries[tDepth] = number;
  ++tDepth;
  return number;
}

void Recorder::EndEntry(std::uint64_t entry, const char* call, const Fill& answer) noexcept {
  // Lowered before writing, so the return line shows the same depth and within as its begin line.
  if (tDepth > 0) --tDepth;
  WriteCall("ret", call, ++next_, entry, "answer", answer);
  // A call from the host's own loop is whole once it returns: what it wrote
  // reaches the disk even if the process ends next.
  if (tDepth == 0) Flush();
}

BindingProperty Recorder::Capture(const Fill& args) noexcept {
  // Nothing is built once the sink has stopped, since the line would be discarded.
  if (sink_->stopped()) return BindingProperty();
  try {
    BindingProperty captured;
    captured.MakeStructure();
    args(captured);
    return captured;
  } catch (...) {
  }
  return BindingProperty();
}

void Recorder::HostCall(const char* call, BindingProperty args, const Fill& answer, std::int64_t timer) noexcept {
  if (sink_->stopped()) return;
  try {
    BindingProperty line;
    Stamp(line, Now(++next_));
    line.GetField("out").SetString(call);
    // A negative timer leaves the field out.
    if (timer >= 0) line.GetField("timer").SetSigned(timer);
    line.GetField("args") = std::move(args);
    BindingProperty& filled = line.GetField("answer");
    filled.MakeStructure();
    answer(filled);
    WriteLine(line);
  } catch (...) {
  }
}

void Recorder::NoteFunctions(const BindingTableSummary& table) noexcept {
  try {
    std::lock_guard lock(mutex_);
    const BindingFunctionEntry* entries = table.functions;
    for (std::uint32_t i = 0; entries != nullptr && i < table.functionCount; ++i) {
      // Copied out: the packed record's members may sit at any address.
      const void* context = entries[i].function.context;
      const char* name = entries[i].function.name;
      functions_.emplace_back(context, name != nullptr ? name : "");
    }
  } catch (...) {
  }
}

std::string Recorder::FunctionName(const void* context) const {
  std::lock_guard lock(mutex_);
  // The latest table first: a context may come again after a reload.
  for (auto at = functions_.rbegin(); at != functions_.rend(); ++at) {
    if (at->first == context) return at->second;
  }
  // An unknown context gives an empty name.
  return std::string();
}

std::int64_t Recorder::NoteTimer(const void* context) noexcept {
  std::lock_guard lock(mutex_);
  // The number is handed out even if storing it fails; TakeTimer then finds nothing and the run is
  // recorded with -1.
  const std::int64_t number = nextTimer_++;
  try {
    timers_.emplace_back(context, number);
  } catch (...) {
  }
  return number;
}

std::int64_t Recorder::TakeTimer(const void* context) noexcept {
  std::lock_guard lock(mutex_);
  // The oldest note for this context is taken and erased, so each note pairs with exactly one run.
  for (auto at = timers_.begin(); at != timers_.end(); ++at) {
    if (at->first != context) continue;
    const std::int64_t number = at->second;
    timers_.erase(at);
    return number;
  }
  return -1;
}

void Recorder::Flush() noexcept {
  try {
    std::lock_guard lock(lineMutex_);
    WriteYieldsLocked();
    sink_->Flush();
  } catch (...) {
  }
}

}  // namespace Vexa::Recording
