// Hot reload: the program watching a plug-in library that is rebuilt under
// it, with a good build, a file that is no library, a library without the
// plug-in's entry point and a good build again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "devhost_process.h"

namespace Vexa::Devhost::Testing {
namespace {

namespace fs = std::filesystem;

const std::string kProbe = "/reload-probe/v1/build";
const std::string kRegionLocale = "/vexaclient/region-locale";
const std::string kReloaded = R"("name":"DevhostReload")";
const std::string kReloadFailed = R"("name":"DevhostReloadFailed")";

// The library file the host watches, in a folder of the test's own; each
// Build writes it as a rebuild does.
class WatchedLibrary {
 public:
  // Named as the build names output (the entry point follows the name).
  explicit WatchedLibrary(const char* output) {
    folder_ = fs::temp_directory_path() / ("vexa-devhost-reload-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / fs::path(output).filename()).string();
    Build(output);
  }
  ~WatchedLibrary() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }
  void Build(const char* output) { fs::copy_file(output, path_, fs::copy_options::overwrite_existing); }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::trunc) << text; }

 private:
  fs::path folder_;
  std::string path_;
};

TEST(DevhostReload, ARebuildIsServedWithoutARestartAndABrokenOneUntilTheNextGoodOne) {
  WatchedLibrary library(VEXA_RELOAD_PROBE_ONE);
  // A profile with resources, to see them kept.
  DevhostProcess host({"--watch", "--plugin", library.path(), "--profile",
                       VEXA_DEVHOST_PROFILES "/qel-account-verification.yaml", "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  const std::uint16_t port = host.port();
  EXPECT_EQ(Request(port, "GET", kProbe).body, "\"one\"\n");
  EventClient events(port);
  ASSERT_TRUE(events.connected());
  events.Send(R"({"subscribe":["DevhostReload","DevhostReloadFailed"]})");
  ASSERT_TRUE(events.WaitFor({"DevhostSubscribed"}));
  // Kept across reloads.
  ASSERT_EQ(Request(port, "PUT", kRegionLocale, R"({"region":"NA","locale":"en_US"})").status, 200u);

  library.Build(VEXA_RELOAD_PROBE_TWO);
  const std::optional<std::string> reloaded = events.WaitFor({kReloaded});
  ASSERT_TRUE(reloaded) << host.Output();
  EXPECT_NE(reloaded->find(R"("plugin":"reload-probe","version":"18.0.0","functions":1)"), std::string::npos)
      << *reloaded;
  EXPECT_NE(reloaded->find(R"("file":")" + library.path() + R"(","built":")"), std::string::npos) << *reloaded;
  EXPECT_EQ(Request(port, "GET", kProbe).body, "\"two\"\n");
  EXPECT_TRUE(host.WaitForOutput("reloaded reload-probe (API 18.0.0, 1 function) from " + library.path() + " built "));

  // Builds that do not load: the host serves on, the plug-in's routes answer
  // 503 with the reason, and the console and /events say why.
  const struct {
    const char* what;
    std::string reason;
    std::function<void()> build;
  } broken[] = {
      {"no library", "cannot load " + library.path() + ": ", [&] { library.Write("not a library\n"); }},
      {"no entry point", library.path() + " has no entry point load_reload_probe",
       [&] { library.Build(VEXA_PLUGIN_LIBRARY); }},
  };
  for (const auto& build : broken) {
    build.build();
    const std::optional<std::string> failed = events.WaitFor({kReloadFailed, build.reason});
    EXPECT_TRUE(failed) << build.what << "\n" << host.Output();
    const HttpAnswer refused = Request(port, "GET", kProbe);
    EXPECT_EQ(refused.status, 503u) << build.what;
    EXPECT_NE(refused.body.find("The plug-in is not loaded: " + build.reason), std::string::npos) << refused.body;
    EXPECT_EQ(Request(port, "GET", "/_devhost/memory").status, 503u) << build.what;
    EXPECT_EQ(Request(port, "GET", "/_devhost/bare").status, 200u) << build.what;
    EXPECT_TRUE(host.WaitForOutput("the rebuilt plug-in did not load: " + build.reason)) << build.what;
  }

  library.Build(VEXA_RELOAD_PROBE_ONE);
  ASSERT_TRUE(events.WaitFor({kReloaded})) << host.Output();
  EXPECT_EQ(Request(port, "GET", kProbe).body, "\"one\"\n");
  EXPECT_EQ(Request(port, "GET", "/_devhost/memory").status, 200u);
  EXPECT_NE(Request(port, "GET", kRegionLocale).body.find("en_US"), std::string::npos);
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

// A call waiting in the plug-in when the rebuild lands is answered as at any
// stop, before the library goes; the service's state and the resources stay.
TEST(DevhostReload, ACallWaitingInThePluginIsAnsweredBeforeTheReload) {
  WatchedLibrary library(VEXA_PLUGIN_LIBRARY);
  DevhostProcess host({"--watch", "--plugin", library.path(), "--config", R"({"Enabled":true,"PasswordEnabled":false})",
                       "--scenario", VEXA_DEVHOST_CASES "/never_device.json"});
  ASSERT_TRUE(host.started()) << host.Output();
  const std::uint16_t port = host.port();
  ASSERT_EQ(
      Request(port, "POST", "/qel-account-verification/v1/send-token", R"({"mediator":"sms","locale":"","device":"p"})")
          .status,
      200u);
  const std::string service = Request(port, "GET", "/_devhost/service").body;
  const std::string token = service.substr(0, service.find(','));  // {"token":"123456"
  ASSERT_EQ(token.size(), 17u) << service;
  std::future<HttpAnswer> waiting =
      std::async(std::launch::async, [&] { return Request(port, "GET", "/qel-account-verification/v1/device"); });
  ASSERT_TRUE(host.WaitForOutput("Started service proxy request: avs.accountverification.device"));

  library.Build(VEXA_PLUGIN_LIBRARY);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << host.Output();
  const HttpAnswer stopped = waiting.get();
  // The plug-in's own answer to a service call cut off by the stop.
  EXPECT_EQ(stopped.body, R"({"message":"An error occured during device request","status":500,"success":false})"
                          "\n");
  ASSERT_TRUE(host.WaitForOutput("reloaded qel-account-verification")) << host.Output();
  EXPECT_EQ(Request(port, "GET", "/qel-account-verification/v1/is-verified").status, 200u);
  EXPECT_EQ(Request(port, "GET", "/_devhost/service").body.rfind(token, 0), 0u);
  EXPECT_NE(
      Request(port, "GET", "/qel-platform-config/v1/namespaces/AccountVerification").body.find(R"("Enabled":true)"),
      std::string::npos);
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

}  // namespace
}  // namespace Vexa::Devhost::Testing
