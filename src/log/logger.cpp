// The process-wide logger: its state, the logging call and its control.
//
// The logger's lock guards its state: the filter, the counters and the list
// of targets. It is never held while a target writes: a target may leave the
// library (the host's log entry, the debugger, the console), and whatever it
// calls there may wait for a lock of its own that a thread logging into the
// plug-in already holds. So a record is delivered in two steps: under the
// lock, the targets that take it are counted as busy; without it, each is
// written and counted idle again. Unregistering waits for a target to be idle
// (outside the logger's lock), which is what makes destroying one safe while
// other threads log.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "vexa/log/console_targets.h"
#include "vexa/log/internal/logger_lock.h"
#include "vexa/log/internal/message_format.h"
#include "vexa/log/log.h"

namespace Vexa {

// The logger's bookkeeping of one target: whether it is registered, and how
// many deliveries to it are under way.
struct Internal::TargetBookkeeping {
  static bool Registered(const LogTarget& target) noexcept { return target.registered_.load(); }
  static void SetRegistered(LogTarget& target, bool registered) noexcept { target.registered_.store(registered); }
  static void Busy(LogTarget& target) noexcept { target.deliveries_.fetch_add(1); }
  // Returns the number of deliveries still under way.
  static std::uint32_t Idle(LogTarget& target) noexcept { return target.deliveries_.fetch_sub(1) - 1; }
  static std::uint32_t Deliveries(const LogTarget& target) noexcept { return target.deliveries_.load(); }
};

namespace {

using Guard = std::lock_guard<Platform::CriticalSection>;
using Bookkeeping = Internal::TargetBookkeeping;

constexpr const char* kConsoleFormat = "#E(#T): #L| #M";

struct LoggerState {
  bool disabled = false;
  std::int32_t minimumLevel = kLogWarn;
  std::uint64_t excluded = kCategoryXtr;
  std::vector<LogTarget*> targets;  // registration order
  std::uint64_t warnings = 0;
  std::uint64_t errors = 0;
  std::unique_ptr<StdErrLogTarget> stdErr;
  std::unique_ptr<StdOutLogTarget> stdOut;
  std::unique_ptr<DebuggerConsoleLogTarget> debugger;
};

// Written and read under LoggerLock only.
LoggerState* logger = nullptr;
std::atomic<std::int32_t> references{0};

// ---- Deliveries ---------------------------------------------------------------

// Where a thread waits for a target to become idle. A delivery ends (and may
// wake the waiter) under this mutex, so a waiter that saw a target idle knows
// that no thread touches it any more: it may then be destroyed.
struct IdleWait {
  std::mutex mutex;
  std::condition_variable idle;
  std::uint32_t waiters = 0;
};

IdleWait& Idle() {
  // Never destroyed, like the logger's lock.
  static IdleWait* wait = new IdleWait;
  return *wait;
}

// The targets this thread is writing to, innermost last: a target that logs
// from its Write, or unregisters itself there, meets its own deliveries.
constexpr int kMaxNesting = 8;
thread_local LogTarget* writing[kMaxNesting];
thread_local int nesting = 0;

std::uint32_t OwnDeliveries(const LogTarget* target) noexcept {
  std::uint32_t own = 0;
  for (int i = 0; i < nesting; ++i)
    if (writing[i] == target) ++own;
  return own;
}

void EndDelivery(LogTarget& target) noexcept {
  IdleWait& wait = Idle();
  std::lock_guard lock(wait.mutex);
  Bookkeeping::Idle(target);
  if (wait.waiters != 0) wait.idle.notify_all();
}

// Returns once no thread but this one is inside target's Write. Call without
// holding the logger's lock.
void WaitUntilIdle(LogTarget& target) noexcept {
  const std::uint32_t own = OwnDeliveries(&target);
  IdleWait& wait = Idle();
  std::unique_lock lock(wait.mutex);
  ++wait.waiters;
  wait.idle.wait(lock, [&] { return Bookkeeping::Deliveries(target) <= own; });
  --wait.waiters;
}

void Deliver(LogTarget& target, const LogRecord& record) noexcept {
  // Unregistered since it was counted busy: it gets nothing more.
  if (Bookkeeping::Registered(target)) {
    writing[nesting++] = &target;
    try {
      target.Write(record);
    } catch (...) {
      // A failing target loses this line; the others still get it.
    }
    --nesting;
  }
  EndDelivery(target);
}

// The busy targets of one record. Most records go to one or two targets;
// more than fit here are kept on the heap.
class BusyTargets {
 public:
  BusyTargets() = default;
  BusyTargets(const BusyTargets&) = delete;
  BusyTargets& operator=(const BusyTargets&) = delete;

  // Counts target busy and keeps it; call under the logger's lock. A target
  // that cannot be kept (no memory) gets nothing.
  void Add(LogTarget* target) noexcept {
    try {
      if (count_ < kInline)
        inline_[count_++] = target;
      else
        more_.push_back(target);
    } catch (...) {
      return;
    }
    Bookkeeping::Busy(*target);
  }

  template <class Visit>
  void ForEach(Visit&& visit) const noexcept {
    for (std::size_t i = 0; i < count_; ++i) visit(*inline_[i]);
    for (LogTarget* target : more_) visit(*target);
  }

 private:
  static constexpr std::size_t kInline = 8;
  LogTarget* inline_[kInline] = {};
  std::size_t count_ = 0;
  std::vector<LogTarget*> more_;
};

// ---- The logger's state ---------------------------------------------------------

// Sets a built-in target up without registering it.
void SetUpBuiltIn(LogTarget& target, std::uint64_t included, std::uint64_t excluded, const char* format) {
  target.SetMinimumLevel(kLogWarn);
  target.SetMasks(included, excluded);
  target.SetFormat(format);
}

// Creates the logger when there is none. Call with LoggerLock held.
LoggerState& TheLogger() {
  if (logger != nullptr) return *logger;
  Internal::ReadExecutableBaseName();
  // "#H" counts from the logger's creation at the latest.
  std::int64_t seconds = 0;
  std::int32_t milliseconds = 0;
  Internal::ElapsedSinceFirstUse(seconds, milliseconds);

  auto state = std::make_unique<LoggerState>();
  state->stdErr = std::make_unique<StdErrLogTarget>();
  state->stdOut = std::make_unique<StdOutLogTarget>();
  state->debugger = std::make_unique<DebuggerConsoleLogTarget>();
  SetUpBuiltIn(*state->stdErr, kCategoryDbg, kCategoryGen, kConsoleFormat);
  SetUpBuiltIn(*state->stdOut, kCategoryGen, kCategoryDbg, "#M");
  SetUpBuiltIn(*state->debugger, kCategoryDbg, 0, kConsoleFormat);
  state->targets.reserve(8);
  logger = state.release();
  // The logger exists from here on, so registering does not recurse.
  Logger::RegisterTarget(logger->stdErr.get());
  Logger::RegisterTarget(logger->debugger.get());
  return *logger;
}

bool PassesLoggerFilter(const LoggerState& state, std::int32_t level, std::uint64_t categories) {
  return !state.disabled && level >= state.minimumLevel && (categories & state.excluded) == 0;
}

// Takes target out of the list. Call with LoggerLock held; false when it was
// not registered.
bool RemoveTarget(LogTarget* target) {
  if (!Bookkeeping::Registered(*target)) return false;
  Bookkeeping::SetRegistered(*target, false);
  if (logger != nullptr) {
    std::vector<LogTarget*>& targets = logger->targets;
    targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
  }
  return true;
}

// The built-in targets in the order of LoggerSettings::builtInPlaces.
std::array<LogTarget*, 3> BuiltIns(const LoggerState& state) {
  return {state.stdErr.get(), state.stdOut.get(), state.debugger.get()};
}

}  // namespace

namespace Internal {

Platform::CriticalSection& LoggerLock() noexcept {
  // Never destroyed: targets may be destroyed by static destructors that run
  // after this file's.
  static Platform::CriticalSection* lock = new Platform::CriticalSection;
  return *lock;
}

}  // namespace Internal

void LogV(std::int32_t level, std::uint64_t categories, const char* format, std::va_list arguments) {
  // A target that logs from its Write for every record would never end.
  if (nesting >= kMaxNesting) return;
  BusyTargets busy;
  try {
    Guard guard(Internal::LoggerLock());
    LoggerState& state = TheLogger();
    if (!PassesLoggerFilter(state, level, categories)) return;
    if (level == kLogWarn) ++state.warnings;
    if (level == kLogError) ++state.errors;
    for (LogTarget* target : state.targets)
      if (target->Accepts(level, categories)) busy.Add(target);
  } catch (...) {
    // Logging never fails towards its caller; the message is lost.
  }

  char message[kLogBufferSize];
  message[0] = '\0';
  // Cut at kLogBufferSize - 1 bytes.
  if (format != nullptr) Internal::FormatMessageText(message, sizeof message, format, arguments);

  LogRecord record{};
  StampLocalTime(record);
  record.level = level;
  record.categories = categories;
  record.message = message;
  busy.ForEach([&record](LogTarget& target) { Deliver(target, record); });
}

void Log(std::int32_t level, std::uint64_t categories, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  LogV(level, categories, format, arguments);
  va_end(arguments);
}

void StampLocalTime(LogRecord& record) {
  const Platform::LocalTime now = Platform::GetLocalTime();
  record.year = now.year;
  record.month = now.month;
  record.day = now.day;
  record.hour = now.hour;
  record.minute = now.minute;
  record.second = now.second;
  record.millisecond = now.millisecond;
}

namespace Logger {

void SetMinimumLevel(std::int32_t level) {
  Guard guard(Internal::LoggerLock());
  TheLogger().minimumLevel = level;
}

std::int32_t MinimumLevel() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().minimumLevel;
}

void SetExcludedCategories(std::uint64_t mask) {
  Guard guard(Internal::LoggerLock());
  TheLogger().excluded = mask;
}

std::uint64_t ExcludedCategories() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().excluded;
}

void Disable() {
  Guard guard(Internal::LoggerLock());
  TheLogger().disabled = true;
}

void Enable() {
  Guard guard(Internal::LoggerLock());
  TheLogger().disabled = false;
}

void RegisterTarget(LogTarget* target) {
  if (target == nullptr) return;
  Guard guard(Internal::LoggerLock());
  if (Bookkeeping::Registered(*target)) return;
  try {
    TheLogger().targets.push_back(target);
    Bookkeeping::SetRegistered(*target, true);
  } catch (const std::bad_alloc&) {
    // Left unregistered; it receives nothing.
  }
}

void UnregisterTarget(LogTarget* target) {
  if (target == nullptr) return;
  {
    Guard guard(Internal::LoggerLock());
    RemoveTarget(target);
  }
  // Also when it was not registered: another thread may have just taken it
  // out and still be writing to it.
  WaitUntilIdle(*target);
}

LogTarget* FindTarget(const char* name) {
  if (name == nullptr) return nullptr;
  Guard guard(Internal::LoggerLock());
  for (LogTarget* target : TheLogger().targets)
    if (std::strcmp(target->Name(), name) == 0) return target;
  return nullptr;
}

LogTarget* StdErrTarget() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().stdErr.get();
}

LogTarget* StdOutTarget() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().stdOut.get();
}

LogTarget* DebuggerTarget() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().debugger.get();
}

LoggerSettings SaveSettings() {
  Guard guard(Internal::LoggerLock());
  const LoggerState& state = TheLogger();
  LoggerSettings settings;
  settings.minimumLevel = state.minimumLevel;
  settings.excludedCategories = state.excluded;
  const std::array<LogTarget*, 3> builtIns = BuiltIns(state);
  for (std::size_t i = 0; i < builtIns.size(); ++i) {
    const auto place = std::find(state.targets.begin(), state.targets.end(), builtIns[i]);
    settings.builtInPlaces[i] = place != state.targets.end() ? place - state.targets.begin() : -1;
  }
  return settings;
}

void RestoreSettings(const LoggerSettings& settings) {
  std::vector<LogTarget*> leaving;
  leaving.reserve(3);  // no allocation under the lock
  {
    Guard guard(Internal::LoggerLock());
    LoggerState& state = TheLogger();
    state.minimumLevel = settings.minimumLevel;
    state.excluded = settings.excludedCategories;
    const std::array<LogTarget*, 3> builtIns = BuiltIns(state);
    // Lowest place first, so that each lands where it was among the others.
    std::array<std::size_t, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return settings.builtInPlaces[a] < settings.builtInPlaces[b]; });
    for (std::size_t i : order) {
      LogTarget* target = builtIns[i];
      const std::ptrdiff_t place = settings.builtInPlaces[i];
      if (place < 0) {
        if (RemoveTarget(target)) leaving.push_back(target);
        continue;
      }
      if (Bookkeeping::Registered(*target)) continue;
      try {
        const std::size_t at = std::min(static_cast<std::size_t>(place), state.targets.size());
        state.targets.insert(state.targets.begin() + static_cast<std::ptrdiff_t>(at), target);
        Bookkeeping::SetRegistered(*target, true);
      } catch (const std::bad_alloc&) {
        // Left unregistered, as RegisterTarget would.
      }
    }
  }
  for (LogTarget* target : leaving) WaitUntilIdle(*target);
}

std::uint64_t WarningCount() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().warnings;
}

std::uint64_t ErrorCount() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().errors;
}

std::string ExecutableName() {
  Guard guard(Internal::LoggerLock());
  TheLogger();
  return Internal::ExecutableBaseName();
}

void AddRef() {
  Guard guard(Internal::LoggerLock());
  TheLogger();
  references.fetch_add(1);
}

void Release() {
  std::int32_t count = references.load();
  do {
    if (count <= 0) return;  // unbalanced: nothing to give back
  } while (!references.compare_exchange_weak(count, count - 1));
  if (count != 1) return;

  std::unique_ptr<LoggerState> gone;
  {
    Guard guard(Internal::LoggerLock());
    // Another user may have taken a reference since.
    if (references.load() != 0 || logger == nullptr) return;
    gone.reset(logger);
    logger = nullptr;
    for (LogTarget* target : gone->targets) Bookkeeping::SetRegistered(*target, false);
  }
  // Out of the list, each target may still be written to by threads that
  // took it before; the built-in ones are destroyed with the state.
  for (LogTarget* target : gone->targets) WaitUntilIdle(*target);
}

}  // namespace Logger
}  // namespace Vexa
