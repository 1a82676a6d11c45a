// The logger with several threads: targets are written without the logger's
// lock, so a target that blocks holds up nobody else, and a target that is
// unregistered (or destroyed) while others log is never called again.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/log/log.h"
#include "vexa/log/log_target.h"
#include "tests/log/recording_target.h"

namespace Vexa {
namespace {

using namespace std::chrono_literals;

// Long enough for any healthy step of these tests, short enough that a
// deadlock fails the run instead of hanging it.
constexpr auto kPatience = 20s;

// Waits for `future`; a step that never ends is a deadlock, and the threads
// stuck in it cannot be joined, so the program ends here.
template <class Future>
void FinishesOrDie(Future& future, const char* step) {
  if (future.wait_for(kPatience) == std::future_status::ready) return;
  std::fprintf(stderr, "deadlock: %s did not finish\n", step);
  std::fflush(stderr);
  std::_Exit(3);
}

class LoggerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::AddRef();
    Logger::UnregisterTarget(Logger::StdErrTarget());
    Logger::UnregisterTarget(Logger::DebuggerTarget());
  }
  void TearDown() override { Logger::Release(); }
};

// Write blocks on the record "block" until Open.
class GateTarget final : public LogTarget {
 public:
  ~GateTarget() override { Unregister(); }
  bool Write(const LogRecord& record) override {
    if (std::string(record.message) != "block") return true;
    entered_.set_value();
    gate_.wait();
    return true;
  }
  std::future<void> Entered() { return entered_.get_future(); }
  void Open() { opener_.set_value(); }

 private:
  std::promise<void> entered_;
  std::promise<void> opener_;
  std::shared_future<void> gate_ = opener_.get_future().share();
};

TEST_F(LoggerThreads, ATargetThatBlocksHoldsUpNoOtherThread) {
  GateTarget gate;
  gate.Configure(kLogOkay, 0, 0, "#M");
  Testing::RecordingTarget recorder;
  recorder.Configure(kLogOkay, 0, 0, "#M");
  std::future<void> entered = gate.Entered();
  std::thread blocked([] { Log(kLogWarn, kCategoryDbg, "block"); });
  FinishesOrDie(entered, "the blocking write");

  // With one thread inside a target, the others log, change the logger and
  // its targets, and register new ones.
  auto others = std::async(std::launch::async, [] {
    Log(kLogWarn, kCategoryDbg, "meanwhile");
    Logger::SetMinimumLevel(kLogOkay);
    Logger::SetExcludedCategories(kCategoryXtr);
    Testing::RecordingTarget late;
    late.Configure(kLogOkay, 0, 0, "#M");
    Log(kLogOkay, kCategoryDbg, "to the late one too");
    return late.lines.size();
  });
  FinishesOrDie(others, "logging beside a blocked target");
  EXPECT_EQ(others.get(), 1u);

  gate.Open();
  blocked.join();
  std::vector<std::string> messages;
  for (const Testing::RecordedLine& line : recorder.lines) messages.push_back(line.message);
  // The blocked line reaches the targets after the gate once it opens.
  EXPECT_EQ(messages, (std::vector<std::string>{"meanwhile", "to the late one too", "block"}));
}

// A host's log entry that takes the host's own lock, as a host that guards its
// state does.
class HostLockTarget final : public LogTarget {
 public:
  explicit HostLockTarget(std::recursive_mutex& hostLock) : hostLock_(hostLock) {}
  ~HostLockTarget() override { Unregister(); }
  bool Write(const LogRecord& record) override {
    if (std::string(record.message) == "from the host's other thread") writerInside_.set_value();
    std::lock_guard lock(hostLock_);
    ++lines;
    return true;
  }
  std::future<void> WriterInside() { return writerInside_.get_future(); }

  int lines = 0;  // under the host's lock

 private:
  std::recursive_mutex& hostLock_;
  std::promise<void> writerInside_;
};

TEST_F(LoggerThreads, AHostHoldingItsLockMayCallAPluginThatLogs) {
  // One host thread holds its lock and calls into the plug-in, which logs;
  // another host thread logged first and its line now waits for that lock in
  // the host's log entry. Neither may wait for the other.
  std::recursive_mutex hostLock;
  HostLockTarget host(hostLock);
  host.Configure(kLogOkay, 0, 0, "#M");
  std::future<void> writerInside = host.WriterInside();

  std::promise<void> lockHeld;
  std::future<void> held = lockHeld.get_future();
  auto hostThread = std::async(std::launch::async, [&] {
    std::lock_guard holding(hostLock);
    lockHeld.set_value();
    writerInside.wait();
    // The call into the plug-in, which logs; the host's log entry takes the
    // same lock again on this thread.
    Log(kLogWarn, kCategoryDbg, "from inside the plug-in");
    return Logger::MinimumLevel();
  });
  FinishesOrDie(held, "taking the host's lock");
  std::thread writer([] { Log(kLogWarn, kCategoryDbg, "from the host's other thread"); });
  FinishesOrDie(hostThread, "the plug-in call under the host's lock");
  EXPECT_EQ(hostThread.get(), kLogWarn);
  writer.join();
  std::lock_guard lock(hostLock);
  EXPECT_EQ(host.lines, 2);
}

// Marks every call of Write on an object whose destructor has started.
std::atomic<int> callsIntoDestroyed{0};

class CanaryTarget final : public LogTarget {
 public:
  ~CanaryTarget() override {
    Unregister();
    alive_.store(false);
  }
  bool Write(const LogRecord& record) override {
    if (!alive_.load()) ++callsIntoDestroyed;
    writes.fetch_add(1);
    // Some work on the derived part, so that a sanitizer sees any use after
    // it is gone.
    std::lock_guard<Platform::CriticalSection> guard(lock_);
    last_->assign(record.message);
    return true;
  }

  std::atomic<int> writes{0};

 private:
  std::atomic<bool> alive_{true};
  std::unique_ptr<std::string> last_ = std::make_unique<std::string>();
};

TEST_F(LoggerThreads, TargetsDestroyedWhileThreadsLogAreNeverCalledAgain) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t)
    loggers.emplace_back([&stop, t] {
      for (int i = 0; !stop.load(); ++i) Log(kLogWarn, kCategoryDbg, "thread %d line %d", t, i);
    });

  for (int round = 0; round < 40; ++round) {
    auto target = std::make_unique<CanaryTarget>();
    target->Configure(kLogOkay, 0, 0, "#M");
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (target->writes.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_GE(target->writes.load(), 3) << "round " << round;
    target.reset();
  }
  stop.store(true);
  for (std::thread& thread : loggers) thread.join();
  EXPECT_EQ(callsIntoDestroyed.load(), 0);
}

// Write takes a while; the test checks that Unregister waits for it.
class SlowTarget final : public LogTarget {
 public:
  ~SlowTarget() override { Unregister(); }
  bool Write(const LogRecord&) override {
    inside.store(true);
    entered.store(true);
    std::this_thread::sleep_for(20ms);
    inside.store(false);
    return true;
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> entered{false};
};

TEST_F(LoggerThreads, UnregisterReturnsOnlyOnceNoWriteIsUnderWay) {
  SlowTarget slow;
  slow.Configure(kLogOkay, 0, 0, "#M");
  std::thread writer([] { Log(kLogWarn, kCategoryDbg, "slow"); });
  while (!slow.entered.load()) std::this_thread::yield();
  slow.Unregister();
  EXPECT_FALSE(slow.inside.load());
  writer.join();
  EXPECT_FALSE(slow.registered());
}

// Logs from inside every Write.
class EchoTarget final : public LogTarget {
 public:
  ~EchoTarget() override { Unregister(); }
  bool Write(const LogRecord& record) override {
    ++writes;
    Log(kLogWarn, kCategoryDbg, "echo of %s", record.message);
    return true;
  }
  int writes = 0;
};

TEST_F(LoggerThreads, ATargetThatLogsFromEveryWriteDoesNotRecurseForever) {
  EchoTarget echo;
  echo.Configure(kLogOkay, 0, 0, "#M");
  Log(kLogWarn, kCategoryDbg, "once");
  echo.Unregister();
  EXPECT_GT(echo.writes, 1);
  EXPECT_LT(echo.writes, 100);
}

}  // namespace
}  // namespace Vexa
