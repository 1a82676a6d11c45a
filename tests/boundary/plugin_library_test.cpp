// The real plug-in library, loaded through the stand-in host: everything here
// crosses the boundary exactly as it does in the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexa/host/testing.h"
#include "vexa/platform/process.h"
#include "tests/boundary/boundary_test.h"

namespace Vexa {
namespace {

// Packed record fields are read by value: a reference to one may be
// misaligned.
template <typename T>
T Val(T value) {
  return value;
}

using Host::HostVersion;
using Host::PluginHost;

std::string VersionText(HostVersion v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

class PluginLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.Load(BoundaryTest::LibraryPath(), &error)) << error;
  }

  PluginHost host_;
};

TEST_F(PluginLibrary, CompatibleHostsGetThePluginsVersionAndNames) {
  for (HostVersion version : {HostVersion{18, 0, 0}, HostVersion{18, 0, 7}, HostVersion{18, 3, 0}}) {
    SCOPED_TRACE(VersionText(version));
    PluginHost host;
    ASSERT_TRUE(host.Load(BoundaryTest::LibraryPath()));
    ASSERT_TRUE(host.Handshake(version));
    const PluginHandshake& record = host.handshake();
    EXPECT_EQ(Val(record.major), 18u);
    EXPECT_EQ(Val(record.minor), 0u);
    EXPECT_EQ(Val(record.patch), 0u);
    ASSERT_NE(Val(record.shortName), nullptr);
    EXPECT_STREQ(Val(record.shortName), "qel-account-verification");
    ASSERT_NE(Val(record.pluginInterface), nullptr);
    EXPECT_NE(Val(record.pluginInterface->startPlugin), nullptr);
    EXPECT_NE(Val(record.pluginInterface->stopPlugin), nullptr);
    EXPECT_NE(Val(record.pluginInterface->getMemoryStats), nullptr);
    ASSERT_NE(Val(record.bindingTable), nullptr);
    host.Stop();
  }
}

TEST_F(PluginLibrary, IncompatibleHostsEndTheProcessWithTheFatalReport) {
  for (HostVersion version : {HostVersion{17, 9, 9}, HostVersion{19, 0, 0}}) {
    SCOPED_TRACE(VersionText(version));
    const Platform::ProcessResult result =
        Platform::RunProcess({BoundaryTest::ProgramPath(), BoundaryTest::kHandshakeChild, std::to_string(version.major),
                              std::to_string(version.minor), std::to_string(version.patch),
                              "--plugin-library=" + BoundaryTest::LibraryPath()});
    ASSERT_TRUE(result.started);
#if defined(_WIN32)
    EXPECT_TRUE(result.abnormal || result.exitCode == 3) << "exit code " << result.exitCode;
#else
    EXPECT_TRUE(result.abnormal) << "exit code " << result.exitCode;
#endif
    // Before start the logger's console target is the one that reports.
    EXPECT_NE(result.errorText.find(" ERROR| Assertion failed!\n\nExpression: VIZ-EECF0606\n"), std::string::npos)
        << result.errorText;
    EXPECT_EQ(result.errorText.find("File:"), std::string::npos);
    EXPECT_EQ(result.errorText.find("Description:"), std::string::npos);
  }
}

TEST_F(PluginLibrary, AcceptingChildEndsNormally) {
  // The counterpart of the test above: the child mode itself does not abort.
  const Platform::ProcessResult result =
      Platform::RunProcess({BoundaryTest::ProgramPath(), BoundaryTest::kHandshakeChild, "18", "0", "0",
                            "--plugin-library=" + BoundaryTest::LibraryPath()});
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.abnormal);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errorText.find("VIZ-"), std::string::npos) << result.errorText;
}

TEST_F(PluginLibrary, StartingLogsNothing) {
  ASSERT_TRUE(host_.Handshake({18, 2, 1}));
  ::testing::internal::CaptureStderr();
  const bool started = host_.Start();
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_EQ(stderrText, "");
  EXPECT_TRUE(host_.LogLines().empty());
}

TEST_F(PluginLibrary, StopGivesTheLoggerBackToTheConsole) {
  // A child starts a plug-in object (so the library's lines go to that host),
  // then hands an incompatible version to a second object of the same
  // library: the fatal report is the library's next line. After StopPlugin it
  // reaches standard error again; while the first object runs, the host gets
  // it instead.
  struct Case {
    const char* firstObject;
    bool reportOnStderr;
  };
  for (const Case& c : {Case{"stopped", true}, Case{"started", false}}) {
    SCOPED_TRACE(c.firstObject);
    const Platform::ProcessResult result =
        Platform::RunProcess({BoundaryTest::ProgramPath(), BoundaryTest::kHandshakeChild, "19", "0", "0", c.firstObject,
                              "--plugin-library=" + BoundaryTest::LibraryPath()});
    ASSERT_TRUE(result.started);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.errorText.find("Expression: VIZ-EECF0606") != std::string::npos, c.reportOnStderr)
        << result.errorText;
  }
}

TEST_F(PluginLibrary, NothingTheHostsEntriesThrowReachesThePlugin) {
  // The test stands in for the plug-in here, calling the host's entries as
  // it does; the host's own code throws (a log sink that fails).
  int sinkCalls = 0;
  host_.SetLogSink([&sinkCalls](const Host::LogLine& line) {
    ++sinkCalls;
    if (line.message == "first") throw std::runtime_error("sink broke");
    throw 9;
  });
  HostFunctionTable* table = host_.services().functions;
  table->writeLog(table, 2, "first");
  table->writeLog(table, 1, "second");
  EXPECT_EQ(sinkCalls, 2);
  EXPECT_EQ(host_.LogLines().size(), 2u);
  EXPECT_EQ(host_.EscapedExceptions(),
            (std::vector<std::string>{"writeLog: sink broke", "writeLog: unknown exception"}));
}

TEST_F(PluginLibrary, MemoryStatsAfterStart) {
  ASSERT_TRUE(host_.Handshake({18, 0, 0}));
  ASSERT_TRUE(host_.Start());
  const MemoryStats stats = host_.ReadMemoryStats();
  EXPECT_GT(Val(stats.allocations), 0u);
  EXPECT_GT(Val(stats.bytesAllocated), 0u);
  EXPECT_GT(Val(stats.peakBytes), 0u);
  EXPECT_GT(Val(stats.peakBlocks), 0u);
  EXPECT_LE(Val(stats.peakBytes), Val(stats.bytesAllocated));
  EXPECT_LE(Val(stats.frees), Val(stats.allocations));
  EXPECT_LE(Val(stats.bytesFreed), Val(stats.bytesAllocated));
  EXPECT_EQ(Val(stats.reserved0), 0u);
  EXPECT_EQ(Val(stats.reserved1), 0u);
}

TEST_F(PluginLibrary, StopRemovesEverySubscription) {
  ASSERT_TRUE(host_.Handshake({18, 0, 0}));
  ASSERT_TRUE(host_.Start());
  // The three service-proxy answers (flags 1) and the three watched resources (flags 0).
  const std::vector<std::string> active = host_.ActiveSubscriptions();
  EXPECT_EQ(active, (std::vector<std::string>{"OnJsonApiEvent_qel-login_v1_session",
                                              "OnJsonApiEvent_qel-platform-config_v1_namespaces_AccountVerification",
                                              "OnJsonApiEvent_vexaclient_region-locale", "OnServiceProxyAsyncEvent",
                                              "OnServiceProxyMethodEvent", "OnServiceProxyUuidEvent"}));
  for (const Host::SubscribeCall& call : host_.SubscribeCalls()) {
    SCOPED_TRACE(call.eventName);
    EXPECT_EQ(call.moduleHandle, PluginHost::kDefaultModuleHandle);
    EXPECT_EQ(call.flags, call.eventName.rfind("OnServiceProxy", 0) == 0 ? 1u : 0u);
    EXPECT_NE(call.callback, nullptr);
  }

  host_.Stop();
  EXPECT_TRUE(host_.ActiveSubscriptions().empty());
  for (const Host::UnsubscribeCall& call : host_.UnsubscribeCalls()) {
    SCOPED_TRACE(call.eventName);
    EXPECT_EQ(call.moduleHandle, PluginHost::kDefaultModuleHandle);
  }
}

TEST_F(PluginLibrary, EventsForUnknownNamesAndTimersAreHarmless) {
  ASSERT_TRUE(host_.Handshake({18, 0, 0}));
  ASSERT_TRUE(host_.Start());
  EXPECT_FALSE(host_.DeliverEvent("OnNothing", {}));
  // A service-proxy answer with an empty payload reaches the plug-in and is
  // dropped there.
  EXPECT_TRUE(host_.DeliverEvent("OnServiceProxyUuidEvent", {}));
  EXPECT_EQ(host_.RunScheduledCallbacks(), 0u);
}

}  // namespace
}  // namespace Vexa
