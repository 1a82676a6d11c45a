/*
 * Checks the process's Logger through its static interface: a reference-counted instance with
 * three built-in targets, a logger-wide filter on level and categories, each target's own filter,
 * warning and error counters, printf-style message formatting cut to a fixed size, a category
 * registry, saving and restoring settings, and a table of function entries reaching the same
 * logger. LoggerTest gives each test a fresh logger and a RecordingTarget that registers itself
 * when Configure is called and keeps every line it is given. Tests that install a debugger sink
 * reach their vector through a file-level pointer and clear it again.
 */
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/log/console_targets.h"
#include "vexa/log/log.h"
#include "vexa/log/logger_interface.h"
#include "vexa/platform/platform.h"
#include "vexa/platform/testing/stand_ins.h"
#include "tests/log/recording_target.h"

namespace Vexa {
namespace {

using Testing::RecordingTarget;

// The same text #T gives, to build expected debugger and standard-error lines.
std::string ThreadIdText() {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Platform::CurrentThreadId()));
  return text;
}

// Each test gets a logger of its own: the reference taken here is the only
// one, so releasing it destroys the logger and the next test starts afresh.
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    Logger::AddRef();
    // Keeps the test's own output readable; the debugger target writes
    // nowhere unless a test installs a sink.
    Logger::UnregisterTarget(Logger::StdErrTarget());
  }
  void TearDown() override {
    // The sink calls RecordDebuggerLine, which writes through debuggerLines; removing the sink
    // here keeps later logging from reaching a pointer a test has cleared.
    Platform::SetDebuggerSinkForTesting(nullptr);
    Logger::Release();
  }

  // A target that takes everything that passes the logger.
  void RegisterRecorder(const char* format = "#M") { recorder.Configure(kLogOkay, 0, 0, format); }

  // Keeps only each record's message text, dropping the formatted line, level and categories.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const Testing::RecordedLine& line : recorder.lines) messages.push_back(line.message);
    return messages;
  }

  // TearDown runs before members are destroyed, so the fixture's last Release unregisters the
  // recorder while it still exists.
  RecordingTarget recorder;
};

TEST(LoggerLifetimeTest, ANewLoggerHasItsBuiltInTargets) {
  Logger::AddRef();
  Logger::Release();  // whatever logger there was is gone now
  Logger::AddRef();

  // A new logger drops levels below warn and the XTR category, and starts both counters at zero.
  EXPECT_FALSE(Logger::MinimumLevel() != kLogWarn);
  EXPECT_EQ(Logger::ExcludedCategories(), kCategoryXtr);
  EXPECT_EQ(Logger::WarningCount(), 0u);
  EXPECT_EQ(Logger::ErrorCount(), 0u);

  struct Expected {
    LogTarget* target;
    const char* name;
    const char* format;
    std::uint64_t included, excluded;
    bool registered;
  };
  // Standard output starts unregistered; standard error and the debugger target start registered.
  // All three start at the warn level.
  const Expected builtIns[] = {
      {Logger::StdErrTarget(), "StdErrLogTarget", "#E(#T): #L| #M", kCategoryDbg, kCategoryGen, true},
      {Logger::StdOutTarget(), "StdOutLogTarget", "#M", kCategoryGen, kCategoryDbg, false},
      {Logger::DebuggerTarget(), "DebuggerConsoleLogTarget", "#E(#T): #L| #M", kCategoryDbg, 0, true},
  };
  for (const Expected& e : builtIns) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.target, nullptr);
    EXPECT_STREQ(e.target->Name(), e.name);
    EXPECT_STREQ(e.target->Format(), e.format);
    EXPECT_EQ(e.target->minimumLevel(), kLogWarn);
    EXPECT_EQ(e.target->included(), e.included);
    EXPECT_EQ(e.target->excluded(), e.excluded);
    EXPECT_EQ(e.target->registered(), e.registered);
    // FindTarget matches registered targets by Name only, so an unregistered built-in is not
    // found.
    EXPECT_EQ(Logger::FindTarget(e.name), e.registered ? e.target : nullptr);
  }
  // Neither the base class's name nor a null name finds a target.
  EXPECT_EQ(Logger::FindTarget("LogTarget"), nullptr);
  EXPECT_EQ(Logger::FindTarget(nullptr), nullptr);
  Logger::Release();
}

TEST(LoggerLifetimeTest, TheLastReleaseUnregistersEveryTarget) {
  RecordingTarget recorder;
  Logger::AddRef();
  Logger::AddRef();
  recorder.Configure(kLogOkay, 0, 0, "#M");
  // With two references taken, the first Release leaves the logger and its targets in place.
  Logger::Release();
  EXPECT_TRUE(recorder.registered());
  Logger::Release();
  EXPECT_FALSE(recorder.registered());
  // The next call creates a new logger, which does not know the target.
  EXPECT_EQ(Logger::FindTarget("RecordingTarget"), nullptr);
  // GEN is excluded by standard error and not included by the debugger target, and the recorder is
  // unregistered, so nothing receives it.
  Log(kLogError, kCategoryGen, "not delivered");  // GEN: no built-in target takes it
  EXPECT_TRUE(recorder.lines.empty());
  // An unbalanced release changes nothing.
  Logger::Release();
  EXPECT_NE(Logger::StdErrTarget(), nullptr);
}

TEST_F(LoggerTest, DestroyingARegisteredTargetUnregistersIt) {
  {
    RecordingTarget passing;
    passing.Configure(kLogOkay, 0, 0, "#M");
    // Configure alone registers the target.
    EXPECT_EQ(Logger::FindTarget("RecordingTarget"), &passing);
  }
  EXPECT_EQ(Logger::FindTarget("RecordingTarget"), nullptr);
  // The destroyed target's address must no longer be in the list for this call to be harmless.
  Log(kLogError, kCategoryDbg, "reaches no destroyed target");
}

TEST_F(LoggerTest, TheLoggersFilter) {
  RegisterRecorder();
  Log(kLogOkay, kCategoryDbg, "okay is below the default minimum");
  Log(kLogWarn, kCategoryDbg, "warn passes");
  // Category 0 has no bit to exclude, so it passes on level alone.
  Log(kLogAlways, 0, "no category passes");
  // Excluding checks bits, so any excluded bit drops the record at any level even alongside DBG.
  for (std::int32_t level = kLogOkay; level <= kLogAlways; ++level)
    Log(level, kCategoryXtr | kCategoryDbg, "XTR never passes");

  Logger::SetMinimumLevel(kLogOkay);
  Log(kLogOkay, kCategoryDbg, "okay passes at minimum 0");
  Log(kLogOkay, kCategoryXtr, "XTR still never passes");

  Logger::Disable();
  Log(kLogAlways, kCategoryDbg, "disabled");
  Logger::Enable();
  // SetExcludedCategories replaces the mask, so XTR passes afterwards while NET now fails.
  Logger::SetExcludedCategories(kCategoryNet);
  EXPECT_EQ(Logger::ExcludedCategories(), kCategoryNet);
  Log(kLogWarn, kCategoryXtr, "XTR passes once no longer excluded");
  Log(kLogWarn, kCategoryNet | kCategoryDbg, "NET is excluded now");

  EXPECT_EQ(Messages(), (std::vector<std::string>{"warn passes", "no category passes", "okay passes at minimum 0",
                                                  "XTR passes once no longer excluded"}));
}

TEST_F(LoggerTest, EachTargetsFilter) {
  Logger::SetMinimumLevel(kLogOkay);
  Logger::SetExcludedCategories(0);
  struct Case {
    const char* name;
    std::int32_t minimumLevel;
    std::uint64_t included, excluded;
    std::int32_t level;
    std::uint64_t categories;
    bool delivered;
  };
  // A target takes a record when its level reaches the target's minimum and the masks allow it: no
  // included mask means any category, excluded bits win over included ones, and category 0 passes
  // both masks but not the level.
  const Case cases[] = {
      {"below the target's level", kLogError, 0, 0, kLogWarn, kCategoryDbg, false},
      {"at the target's level", kLogError, 0, 0, kLogError, kCategoryDbg, true},
      {"no masks take everything", kLogOkay, 0, 0, kLogOkay, kCategoryNet, true},
      {"included", kLogOkay, kCategoryNet, 0, kLogOkay, kCategoryNet | kCategoryDsk, true},
      {"not included", kLogOkay, kCategoryNet, 0, kLogOkay, kCategoryDsk, false},
      {"excluded", kLogOkay, 0, kCategoryDsk, kLogOkay, kCategoryDsk, false},
      {"excluded wins over included", kLogOkay, kCategoryNet, kCategoryDsk, kLogOkay, kCategoryNet | kCategoryDsk,
       false},
      {"category 0 passes the masks", kLogOkay, kCategoryNet, kCategoryDsk, kLogOkay, 0, true},
      {"category 0 still needs the level", kLogError, kCategoryNet, 0, kLogWarn, 0, false},
      {"included minus excluded leaves nothing", kLogOkay, kCategoryNet, kCategoryNet, kLogOkay, kCategoryDbg, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget target;
    target.Configure(c.minimumLevel, c.included, c.excluded, "#M");
    // The stored included mask already has the excluded bits removed.
    EXPECT_EQ(target.included(), c.included & ~c.excluded);
    EXPECT_EQ(target.Accepts(c.level, c.categories), c.delivered);
    // The name goes through "%s" so that it is never read as a format.
    Log(c.level, c.categories, "%s", c.name);
    EXPECT_EQ(target.lines.size(), c.delivered ? 1u : 0u);
  }
}

TEST_F(LoggerTest, CountsWarningsAndErrorsThatPass) {
  Log(kLogOkay, kCategoryDbg, "dropped");
  Log(kLogWarn, kCategoryDbg, "one");
  // Counting happens after the logger's filter and before the targets: XTR and disabled records
  // are not counted, a GEN error is counted though no target takes it, and ALWAYS counts as
  // neither.
  Log(kLogWarn, kCategoryXtr, "dropped");
  Log(kLogError, kCategoryDbg, "two");
  Log(kLogError, kCategoryGen, "counted though no target takes GEN");
  Log(kLogAlways, kCategoryDbg, "not counted");
  Logger::Disable();
  Log(kLogError, kCategoryDbg, "dropped");
  Logger::Enable();
  EXPECT_EQ(Logger::WarningCount(), 1u);
  EXPECT_EQ(Logger::ErrorCount(), 2u);
}

TEST_F(LoggerTest, MessagesAreFormattedAndCut) {
  RegisterRecorder();
  const std::string huge(5000, 'z');
  Log(kLogWarn, kCategoryDbg, "%s", huge.c_str());
  Log(kLogWarn, kCategoryDbg, "%d-%s-%.2f", -7, "x", 0.5);
  Log(kLogWarn, kCategoryDbg, nullptr);
  ASSERT_EQ(recorder.lines.size(), 3u);
  // A message longer than the buffer keeps its first 4095 characters.
  EXPECT_EQ(recorder.lines[0].message, huge.substr(0, 4095));
  EXPECT_EQ(recorder.lines[1].message, "-7-x-0.50");
  EXPECT_EQ(recorder.lines[2].message, "");
  // A null format gives an empty message, and the formatted line still gets its line break.
  EXPECT_EQ(recorder.lines[2].line, "\n");
}

// Logs a message and keeps what the C run-time makes of the same format and
// arguments.
template <class... Args>
void LogAndKeepRunTimeText(std::vector<std::string>& runTime, const char* format, Args... arguments) {
  Log(kLogWarn, kCategoryDbg, format, arguments...);
  char text[kLogBufferSize];
  // The same arguments through snprintf into a buffer of kLogBufferSize give the text the logger
  // is expected to produce, cut included.
  std::snprintf(text, sizeof text, format, arguments...);
  text[sizeof text - 1] = '\0';
  runTime.push_back(text);
}

TEST_F(LoggerTest, MessageTextsAreTheRunTimesOwn) {
  RegisterRecorder();
  const std::string half(3000, 'h');
  const std::string nearlyAll(4092, 'n');
  std::vector<std::string> runTime;
  LogAndKeepRunTimeText(runTime, "plain text");
  LogAndKeepRunTimeText(runTime, "%s: Started service proxy request: %s.%s (%s)", "avs", "svc", "call", "uuid-1");
  LogAndKeepRunTimeText(runTime, "100%% of %s%%", "it");
  LogAndKeepRunTimeText(runTime, "[%s]", "");
  // Cut inside a text, and with the cut falling on a percent sign.
  LogAndKeepRunTimeText(runTime, "%s%s", half.c_str(), half.c_str());
  // "ab" plus 4092 characters reach 4094; the format's "%%%%" adds two percent signs, and the cut
  // falls between them.
  LogAndKeepRunTimeText(runTime, "ab%s%%%%", nearlyAll.c_str());
  // Widths, precisions and other conversions, first or after a text.
  LogAndKeepRunTimeText(runTime, "%5s|%-3s|%.1s", "a", "b", "cd");
  LogAndKeepRunTimeText(runTime, "%s=%d, %s=%u", "n", -3, "m", 4u);
  EXPECT_EQ(Messages(), runTime);
}

TEST_F(LoggerTest, RecordsCarryLevelCategoriesAndTime) {
  RegisterRecorder("#D");
  const Platform::LocalTime before = Platform::GetLocalTime();
  Log(kLogError, kCategoryDbg | kCategoryNet, "stamped");
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].level, kLogError);
  EXPECT_EQ(recorder.lines[0].categories, kCategoryDbg | kCategoryNet);
  // The year (and usually more) matches the clock read around the call.
  EXPECT_EQ(recorder.lines[0].line.substr(0, 4), std::to_string(before.year));
}

// RecordDebuggerLine has no state of its own, so it writes to whatever vector the running test
// points this at.
std::vector<std::string>* debuggerLines = nullptr;
void RecordDebuggerLine(const char* text) { debuggerLines->push_back(text); }

TEST_F(LoggerTest, TheDebuggerTargetWritesConsoleLines) {
  std::vector<std::string> lines;
  debuggerLines = &lines;
  Platform::SetDebuggerSinkForTesting(&RecordDebuggerLine);
  Log(kLogWarn, kCategoryDbg, "to the debugger %d", 7);
  // The debugger target includes only DBG, so GEN is dropped; category 0 passes, as on any target.
  Log(kLogWarn, kCategoryGen, "GEN is not included");
  Log(kLogWarn, 0, "no category");
  Platform::SetDebuggerSinkForTesting(nullptr);
  debuggerLines = nullptr;
  // The debugger target's format "#E(#T): #L| #M", with the line break added.
  const std::string prefix = Logger::ExecutableName() + "(" + ThreadIdText() + "):   WARN| ";
  EXPECT_EQ(lines, (std::vector<std::string>{prefix + "to the debugger 7\n", prefix + "no category\n"}));
}

TEST_F(LoggerTest, ATakenOverLoggerSendsEverythingToOneTarget) {
  // What plug-in start does to the logger.
  std::vector<std::string> lines;
  debuggerLines = &lines;
  Platform::SetDebuggerSinkForTesting(&RecordDebuggerLine);
  Logger::UnregisterTarget(Logger::StdErrTarget());
  Logger::UnregisterTarget(Logger::StdOutTarget());
  Logger::UnregisterTarget(Logger::DebuggerTarget());
  Logger::SetMinimumLevel(kLogOkay);
  Logger::SetExcludedCategories(kCategoryXtr);
  recorder.Configure(Logger::MinimumLevel(), 0, 0, "#D| #L| #G| #M");

  Log(kLogOkay, kCategoryDbg, "level zero");
  Log(kLogOkay, kCategoryXtr, "still excluded");
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].level, kLogOkay);
  EXPECT_EQ(recorder.lines[0].message, "level zero");
  // The first 23 characters are the timestamp, which depends on the clock.
  EXPECT_EQ(recorder.lines[0].line.substr(23), "|   OKAY| DBG| level zero\n");
  debuggerLines = nullptr;
}

TEST_F(LoggerTest, StdOutTargetRegistersWhenConfigured) {
  auto* stdOut = static_cast<StdOutLogTarget*>(Logger::StdOutTarget());
  // Standard output does not flush after each line until asked, and the flag is put back before
  // the test ends.
  EXPECT_FALSE(stdOut->flushEachLine());
  stdOut->SetFlushEachLine(true);
  EXPECT_TRUE(stdOut->flushEachLine());
  // Configure registers even a built-in target that started unregistered.
  stdOut->Configure(kLogAlways, kCategoryTst, 0, "#M");
  EXPECT_EQ(Logger::FindTarget("StdOutLogTarget"), stdOut);
  stdOut->Unregister();
  EXPECT_EQ(Logger::FindTarget("StdOutLogTarget"), nullptr);
  stdOut->SetFlushEachLine(false);
}

class ThrowingTarget final : public LogTarget {
 public:
  ~ThrowingTarget() override { Unregister(); }
  // The logger is expected to contain the exception, so the call returns and later targets still
  // get the record.
  bool Write(const LogRecord&) override { throw std::runtime_error("target failure"); }
};

TEST_F(LoggerTest, AFailingTargetDoesNotStopTheOthers) {
  ThrowingTarget failing;
  failing.Configure(kLogOkay, 0, 0, "#M");
  RegisterRecorder();
  EXPECT_NO_THROW(Log(kLogWarn, kCategoryDbg, "still delivered"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"still delivered"});
}

// Logs from inside Write and then takes itself out of the list.
class ReentrantTarget final : public LogTarget {
 public:
  ~ReentrantTarget() override { Unregister(); }
  // The first Write logs again from inside the outer call; the second, which is that inner record,
  // unregisters the target.
  bool Write(const LogRecord& record) override {
    seen.push_back(record.message);
    if (seen.size() == 1)
      Log(kLogWarn, kCategoryDbg, "from inside");
    else
      Unregister();
    return true;
  }
  std::vector<std::string> seen;
};

TEST_F(LoggerTest, TargetsMayLogAndUnregisterWhileWriting) {
  ReentrantTarget reentrant;
  reentrant.Configure(kLogOkay, 0, 0, "#M");
  RegisterRecorder();
  Log(kLogWarn, kCategoryDbg, "outer");
  Log(kLogWarn, kCategoryDbg, "after");
  // "after" never reaches this target, as it unregistered itself while writing "from inside".
  EXPECT_EQ(reentrant.seen, (std::vector<std::string>{"outer", "from inside"}));
  EXPECT_FALSE(reentrant.registered());
  // The inner record is delivered to every target before the outer one reaches the recorder,
  // registered after the reentrant target.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"from inside", "outer", "after"}));
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole) {
  RegisterRecorder();
  constexpr int kThreads = 4;
  constexpr int kMessages = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kMessages; ++i) Log(kLogWarn, kCategoryDbg, "thread %d message %d", t, i);
    });
  for (std::thread& thread : threads) thread.join();
  // Four threads of 250 lines each give 1000 lines, every one parseable whole.
  ASSERT_EQ(recorder.lines.size(), static_cast<std::size_t>(kThreads * kMessages));
  int next[kThreads] = {};
  for (const Testing::RecordedLine& line : recorder.lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.message.c_str(), "thread %d message %d", &t, &i), 2) << line.message;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // next[t] is the index of thread t's next expected line, so a line out of order within one
    // thread fails here.
    EXPECT_EQ(i, next[t]++);  // each thread's lines arrive in order
  }
}

// Compares every field of LoggerSettings, for the equality checks below.
bool operator==(const LoggerSettings& a, const LoggerSettings& b) {
  return a.minimumLevel == b.minimumLevel && a.excludedCategories == b.excludedCategories &&
         a.builtInPlaces == b.builtInPlaces;
}

TEST_F(LoggerTest, SavedSettingsComeBackAsTheyWere) {
  // What plug-in start does, undone; from two starting points: the fixture's
  // logger (only the debugger target registered), and one with a target of
  // its own first and the standard output target registered as well.
  RecordingTarget first;
  for (bool ownTargetFirst : {false, true}) {
    SCOPED_TRACE(ownTargetFirst ? "own target first" : "fixture's logger");
    // Unregistering the debugger target and registering the built-ins again puts the recorder
    // first in the list, and adds standard output.
    if (ownTargetFirst) {
      Logger::UnregisterTarget(Logger::DebuggerTarget());
      first.Configure(kLogOkay, 0, 0, "#M");
      Logger::RegisterTarget(Logger::StdErrTarget());
      Logger::RegisterTarget(Logger::DebuggerTarget());
      Logger::RegisterTarget(Logger::StdOutTarget());
      Logger::SetMinimumLevel(kLogError);
    }
    const LoggerSettings before = Logger::SaveSettings();

    Logger::UnregisterTarget(Logger::StdErrTarget());
    Logger::UnregisterTarget(Logger::StdOutTarget());
    Logger::UnregisterTarget(Logger::DebuggerTarget());
    Logger::SetMinimumLevel(kLogOkay);
    Logger::SetExcludedCategories(kCategoryXtr | kCategoryNet);
    RecordingTarget taking;
    taking.Configure(kLogOkay, 0, 0, "#M");
    // The takeover changes registrations, level and exclusions, so the saved settings no longer
    // match.
    EXPECT_FALSE(Logger::SaveSettings() == before);

    taking.Unregister();
    Logger::RestoreSettings(before);
    EXPECT_TRUE(Logger::SaveSettings() == before);
    // builtInPlaces holds one entry per built-in, in the order standard error, standard output,
    // debugger, and is negative for a built-in that was not registered.
    EXPECT_EQ(Logger::StdErrTarget()->registered(), before.builtInPlaces[0] >= 0);
    EXPECT_EQ(Logger::StdOutTarget()->registered(), before.builtInPlaces[1] >= 0);
    EXPECT_EQ(Logger::DebuggerTarget()->registered(), before.builtInPlaces[2] >= 0);
    // Restoring leaves a target of the test's own registered as it was.
    EXPECT_EQ(first.registered(), ownTargetFirst);
  }
  // A target registered meanwhile that was not before is taken out again.
  const LoggerSettings withoutStdOut = [] {
    Logger::UnregisterTarget(Logger::StdOutTarget());
    return Logger::SaveSettings();
  }();
  Logger::RegisterTarget(Logger::StdOutTarget());
  // Restoring also unregisters a built-in registered after the save.
  Logger::RestoreSettings(withoutStdOut);
  EXPECT_FALSE(Logger::StdOutTarget()->registered());
}

// One test, because the table is the process's and only fills up.
TEST(CategoryTest, RegisterAndName) {
  // Bits 0 to 7 are the eight built-in codes; names are joined with ';' in bit order, and no bits
  // give an empty string.
  EXPECT_EQ(CategoryNames(0), "");
  EXPECT_EQ(CategoryNames(3), "DBG;GEN");
  EXPECT_EQ(CategoryNames(~0ull).substr(0, 32), "DBG;GEN;XTR;PRF;MEM;DSK;NET;TST;");
  EXPECT_EQ(RegisterCategory("DBG"), kCategoryDbg);
  EXPECT_EQ(RegisterCategory("TST"), kCategoryTst);
  // A new code takes the next free bit, here 8; registering it again returns the same mask.
  EXPECT_EQ(RegisterCategory("LOC"), 1ull << 8);
  EXPECT_EQ(RegisterCategory("LOC"), 1ull << 8);
  EXPECT_EQ(CategoryNames(1ull << 8 | kCategoryNet), "NET;LOC");
  EXPECT_EQ(CategoryNames(1ull << 9 | 1ull << 10), "???;???");  // free rows
  EXPECT_EQ(RegisterCategory("ZZ9"), 1ull << 9);
  // Only the first three characters count, so "ZZ9 plural" is "ZZ9".
  EXPECT_EQ(RegisterCategory("ZZ9 plural"), 1ull << 9);  // codes are three letters
  EXPECT_EQ(RegisterCategory("???"), 0u);
  EXPECT_EQ(RegisterCategory(""), 0u);
  EXPECT_EQ(RegisterCategory(nullptr), 0u);

  // Filling every row: the last one is bit 63, after that there is no mask.
  std::uint64_t lastMask = 0;
  std::string lastCode;
  for (int row = 10; row < 64; ++row) {
    // Row 10 gives "QAk" and row 63 "QCl": row / 26 and row % 26 together keep each of the 54
    // codes distinct.
    const char code[4] = {'Q', static_cast<char>('A' + row / 26), static_cast<char>('a' + row % 26), '\0'};
    lastMask = RegisterCategory(code);
    lastCode = code;
  }
  EXPECT_EQ(lastMask, 1ull << 63);
  EXPECT_EQ(CategoryNames(1ull << 63), lastCode);
  // With all 64 bits taken a new code gets 0, while a known one is still found.
  EXPECT_EQ(RegisterCategory("END"), 0u);
  EXPECT_EQ(RegisterCategory("LOC"), 1ull << 8);
  // 64 three-letter names and 63 separators make 255 characters.
  EXPECT_EQ(CategoryNames(~0ull).size(), 64u * 4 - 1);
}

TEST_F(LoggerTest, TheInterfaceTableReachesTheSameLogger) {
  const LoggerInterface& logger = GetLoggerInterface();
  // Every call returns the same table.
  EXPECT_EQ(&logger, &GetLoggerInterface());
  logger.setMinimumLevel(kLogOkay);
  EXPECT_EQ(Logger::MinimumLevel(), kLogOkay);
  EXPECT_EQ(logger.stdErrTarget(), Logger::StdErrTarget());
  recorder.Configure(kLogOkay, 0, 0, "#L#M");
  logger.log(kLogOkay, kCategoryDbg, "via %s", "table");
  EXPECT_EQ(logger.findTarget("RecordingTarget"), &recorder);
  logger.unregisterTarget(&recorder);
  logger.log(kLogOkay, kCategoryDbg, "not delivered");
  ASSERT_EQ(recorder.lines.size(), 1u);
  // "#L#M" puts the six-character level text directly before the message.
  EXPECT_EQ(recorder.lines[0].line, "  OKAYvia table\n");
  EXPECT_EQ(logger.categoryNames(kCategoryGen), "GEN");
  EXPECT_STREQ(logger.levelText(kLogAlways), "ALWAYS");
  EXPECT_EQ(logger.executableName(), Logger::ExecutableName());
  LogRecord record{};
  logger.stampLocalTime(record);
  EXPECT_GE(record.year, 2020);
  // The file timestamp, for example "2024-05-01T13-04-05", is 19 characters.
  EXPECT_EQ(logger.fileTimestampText(record).size(), 19u);
}

}  // namespace
}  // namespace Vexa
