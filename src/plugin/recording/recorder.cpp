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
thread_local std::uint64_t tEntries[kNestingKept];
thread_local std::uint32_t tDepth = 0;

std::uint64_t Within() noexcept {
  if (tDepth == 0) return 0;
  return tEntries[(tDepth <= kNestingKept ? tDepth : kNestingKept) - 1];
}

}  // namespace

Recorder::Recorder(std::unique_ptr<LineSink> sink, SecretMask mask) noexcept
    : sink_(std::move(sink)), mask_(std::move(mask)), started_(Platform::HighResolutionCounter()) {}

Recorder::~Recorder() { Flush(); }

std::int64_t Recorder::Microseconds() const noexcept {
  const std::int64_t ticks = Platform::HighResolutionCounter() - started_;
  const std::int64_t perMicrosecond = Platform::HighResolutionFrequency() / 1000000;
  return ticks / (perMicrosecond > 0 ? perMicrosecond : 1);
}

void Recorder::Stamp(BindingProperty& line, std::uint64_t number) const {
  line.GetField("n").SetUnsigned(number);
  line.GetField("t").SetSigned(Microseconds());
  line.GetField("thread").SetUnsigned(Platform::CurrentThreadId());
  line.GetField("depth").SetUnsigned(tDepth);
  line.GetField("within").SetUnsigned(Within());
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
    mask_.Mask(line);
    const std::string text = ToJson(line);
    std::lock_guard lock(lineMutex_);
    WriteYieldsLocked();
    sink_->Write(text);
  } catch (...) {
    // A line that cannot be made is left out; the call goes on.
  }
}

void Recorder::Yielded() noexcept {
  if (sink_->stopped()) return;
  const std::uint64_t within = Within();
  const std::uint32_t thread = Platform::CurrentThreadId();
  std::lock_guard lock(lineMutex_);
  if (yields_.count > 0 && yields_.within == within && yields_.thread == thread) {
    ++yields_.count;
    return;
  }
  WriteYieldsLocked();
  yields_ = PendingYields{++next_, within, thread, tDepth, Microseconds(), 1};
}

void Recorder::WriteYieldsLocked() noexcept {
  if (yields_.count == 0) return;
  try {
    BindingProperty line;
    line.GetField("n").SetUnsigned(yields_.number);
    line.GetField("t").SetSigned(yields_.time);
    line.GetField("thread").SetUnsigned(yields_.thread);
    line.GetField("depth").SetUnsigned(yields_.depth);
    line.GetField("within").SetUnsigned(yields_.within);
    line.GetField("out").SetString("yield");
    line.GetField("count").SetUnsigned(yields_.count);
    sink_->Write(ToJson(line));
  } catch (...) {
  }
  yields_.count = 0;
}

std::uint64_t Recorder::BeginEntry(const char* call, const Fill& args) noexcept {
  const std::uint64_t number = ++next_;
  if (!sink_->stopped()) try {
    BindingProperty line;
    Stamp(line, number);
    line.GetField("in").SetString(call);
    BindingProperty& filled = line.GetField("args");
    filled.MakeStructure();
    args(filled);
    WriteLine(line);
  } catch (...) {
  }
  if (tDepth < kNestingKept) tEntries[tDepth] = number;
  ++tDepth;
  return number;
}

void Recorder::EndEntry(std::uint64_t entry, const char* call, const Fill& answer) noexcept {
  if (tDepth > 0) --tDepth;
  if (!sink_->stopped()) try {
    BindingProperty line;
    Stamp(line, ++next_);
    line.GetField("ret").SetString(call);
    line.GetField("of").SetUnsigned(entry);
    BindingProperty& filled = line.GetField("answer");
    filled.MakeStructure();
    answer(filled);
    WriteLine(line);
  } catch (...) {
  }
  // A call from the host's own loop is whole once it returns: what it wrote
  // reaches the disk even if the process ends next.
  if (tDepth == 0) Flush();
}

BindingProperty Recorder::Capture(const Fill& args) noexcept {
  if (!sink_->stopped()) try {
    BindingProperty captured;
    captured.MakeStructure();
    args(captured);
    return captured;
  } catch (...) {
  }
  return BindingProperty();
}

void Recorder::HostCall(const char* call, BindingProperty args, const Fill& answer, std::int64_t timer) noexcept {
  if (!sink_->stopped()) try {
    BindingProperty line;
    Stamp(line, ++next_);
    line.GetField("out").SetString(call);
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
      const ExportFunctionRecord& function = entries[i].function;
      functions_[function.context] = function.name != nullptr ? function.name : "";
    }
  } catch (...) {
  }
}

std::string Recorder::FunctionName(const void* context) const {
  std::lock_guard lock(mutex_);
  const auto found = functions_.find(context);
  return found != functions_.end() ? found->second : std::string();
}

std::int64_t Recorder::NoteTimer(const void* context) noexcept {
  std::lock_guard lock(mutex_);
  const std::int64_t number = nextTimer_++;
  try {
    timers_[context] = number;
  } catch (...) {
  }
  return number;
}

std::int64_t Recorder::TakeTimer(const void* context) noexcept {
  std::lock_guard lock(mutex_);
  const auto found = timers_.find(context);
  if (found == timers_.end()) return -1;
  const std::int64_t number = found->second;
  timers_.erase(found);
  return number;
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
