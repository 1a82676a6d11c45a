// vexa-devhost: the plug-in library served over HTTP and WebSocket on
// 127.0.0.1, with the client's resources and a simulated verification service,
// for building the user interface and the plug-in without the client.
//
//   vexa-devhost [--port 8080] [--plugin build/default/tmk-be-qel-account-verification.so] ...
//
// See --help and README.md beside this file.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/plugin_host.h"
#include "tools/devhost/application.h"
#include "tools/devhost/event_hub.h"
#include "tools/devhost/http_server.h"
#include "tools/devhost/log_output.h"
#include "tools/devhost/options.h"
#include "tools/devhost/simulated_service.h"

namespace {

using namespace Vexa::Devhost;
using Vexa::Host::FlatValue;

// True when standard input is open and not /dev/null: its end then stops the
// host, as a console program's would. Started in the background with
// </dev/null the host runs until a signal.
bool WatchInput() {
  struct stat input {};
  struct stat null {};
  if (::fstat(STDIN_FILENO, &input) != 0) return false;
  if (::stat("/dev/null", &null) == 0 && S_ISCHR(input.st_mode) && input.st_rdev == null.st_rdev) return false;
  return true;
}

std::string Plural(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "vexa-devhost";
  Options options = DefaultOptions(VEXA_DEVHOST_PLUGIN);
  const Options defaults = options;
  std::string error;
  if (!ParseOptions(argc, argv, options, &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n(see %s --help)\n", error.c_str(), program.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(program, defaults).c_str(), stdout);
    return 0;
  }
  Scenario scenario;
  if (options.scenario) {
    std::optional<Scenario> read = ReadScenario(*options.scenario, &error);
    if (!read) {
      std::fprintf(stderr, "vexa-devhost: --scenario %s: %s\n", options.scenarioSource.c_str(), error.c_str());
      return 2;
    }
    scenario = std::move(*read);
  }

  const char* noColour = std::getenv("NO_COLOR");
  ConsoleLog console(stdout, options.logLevel, ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || *noColour == 0));

  // Signals are taken by the main thread alone (sigtimedwait below): every
  // thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Vexa::Host::HostOptions hostOptions;
  // A long run keeps no record of every yield, line and event.
  hostOptions.recordYields = false;
  hostOptions.recordLogLines = false;
  hostOptions.recordSentEvents = false;
  Vexa::Host::PluginHost host(hostOptions);
  EventHub hub;

  if (!host.Load(options.plugin, &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    return 1;
  }
  if (!host.Handshake({18, 0, 0})) {
    std::fprintf(stderr, "vexa-devhost: the plug-in did not complete the handshake\n");
    return 1;
  }
  const auto& handshake = host.handshake();
  console.HostLine("loaded " + std::string(handshake.shortName != nullptr ? handshake.shortName : "?") + " (API " +
                   std::to_string(handshake.major) + "." + std::to_string(handshake.minor) + "." +
                   std::to_string(handshake.patch) + ", " + Plural(host.bindingTable().functions.size(), "function") +
                   ") from " + options.plugin);

  Application* application = nullptr;
  SimulatedService service(
      std::move(scenario), options.password.value_or("letmein"),
      [&application]() -> std::int64_t {
        std::optional<FlatValue> config = application != nullptr ? application->Resource(kConfigPath) : std::nullopt;
        const FlatValue* seconds = config ? config->Find("smsTokenExpireDurationInSec") : nullptr;
        std::uint64_t value = 0;
        return seconds != nullptr && seconds->AsUnsigned(value) && value <= 86400 ? static_cast<std::int64_t>(value)
                                                                                  : 300;
      },
      [&console, &hub](const std::string& method, const FlatValue& message) {
        console.HostLine(std::string(kServiceName) + " sent token " + message.TextOf("token") + " to \"" +
                         message.TextOf("device") + "\" by " + message.TextOf("mediator"));
        hub.Publish(
            {kServiceMessageEvent, "/" + std::string(kServiceName) + "/" + method, "Message", message, "service"});
      });
  host.serviceProxy().SetResponder(
      [&service](const Vexa::Host::ServiceProxyCall& call) { return service.Respond(call); });

  Application app(host, hub, service);
  application = &app;
  if (options.session) app.SetStartingResource(kSessionPath, *options.session);
  if (options.regionLocale) app.SetStartingResource(kRegionLocalePath, *options.regionLocale);
  if (options.config) app.SetStartingResource(kConfigPath, *options.config);

  host.SetLogSink([&console, &hub](const Vexa::Host::LogLine& line) {
    console.PluginLine(line.level, line.message);
    if (!hub.Wanted()) return;
    std::string level = LevelText(line.level);
    level.erase(0, level.find_first_not_of(' '));
    if (level == "?") level = std::to_string(line.level);
    hub.Publish({kLogEvent, "", "Log",
                 FlatValue::Map({{"level", FlatValue::Text(level)}, {"message", FlatValue::Text(line.message)}}),
                 "log"});
  });
  host.SetEventSink([&hub](const Vexa::Host::SentEvent& event) {
    if (!hub.Wanted()) return;
    const bool resource = event.value.Find("uri") != nullptr;
    const FlatValue* data = event.value.Find("data");
    hub.Publish({event.name, event.value.TextOf("uri"),
                 resource && event.value.Find("eventType") ? EventTypeText(*event.value.Find("eventType")) : "",
                 resource ? (data != nullptr ? *data : FlatValue()) : event.value, "plugin"});
  });

  if (!host.Start()) console.HostLine("the plug-in's start reported failure");
  // What the plug-in did as it started: the resources it watches (one GET
  // each) and the events it subscribed to.
  for (const Vexa::Host::RestCall& call : host.RestCalls())
    if (call.method == 2) console.HostLine("the plug-in read " + call.url);
  for (const std::string& name : host.ActiveSubscriptions()) console.HostLine("the plug-in subscribed to " + name);
  app.DescribeApi();

  HttpServer server([&app](const HttpExchange& request) { return app.Handle(request); }, hub, options.maxBody);
  if (!server.Start(options.port, &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    host.Stop();
    return 1;
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
  console.HostLine("listening on " + address +
                   " (page at /, events at ws://127.0.0.1:" + std::to_string(server.port()) + "/events; Ctrl-C stops)");
  console.HostLine("try: curl " + address + "/qel-account-verification/v1/is-verified");

  std::atomic<bool> inputEnded{false};
  if (WatchInput()) {
    std::thread([&inputEnded] {
      char bytes[256];
      while (::read(STDIN_FILENO, bytes, sizeof bytes) > 0) {
      }
      inputEnded = true;
    }).detach();
  }

  const char* reason = "end of input";
  auto lastTidy = std::chrono::steady_clock::now();
  while (!inputEnded) {
    const timespec pause{0, 200 * 1000 * 1000};
    const int signal = sigtimedwait(&stopSignals, nullptr, &pause);
    if (signal == SIGINT || signal == SIGTERM) {
      reason = signal == SIGINT ? "interrupted" : "terminated";
      break;
    }
    // The stand-in host records what the plug-in asks of it; nobody reads
    // those records here, so they are dropped now and then.
    if (std::chrono::steady_clock::now() - lastTidy > std::chrono::seconds(5)) {
      host.ClearRecords();
      lastTidy = std::chrono::steady_clock::now();
    }
  }

  console.HostLine(std::string(reason) + "; stopping");
  server.Close();
  app.StopCalls();
  host.Stop();
  server.Join();
  const Vexa::MemoryStats stats = host.ReadMemoryStats();
  console.HostLine("stopped (" + Plural(static_cast<std::size_t>(stats.allocations), "allocation") + ", " +
                   std::to_string(stats.peakBytes) + " bytes at peak)");
  return 0;
}
