#include "tools/devhost/application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "vexa/abi/http_method.h"
#include "vexa/host/export_table.h"
#include "vexa/host/plugin_host.h"
#include "vexa/platform/environment.h"
#include "vexa/platform/platform.h"
#include "tools/devhost/event_hub.h"
#include "tools/devhost/http_server.h"
#include "tools/devhost/json_value.h"
#include "tools/devhost/log_output.h"
#include "tools/devhost/plugin_reloader.h"
#include "tools/devhost/profile.h"
#include "tools/devhost/router.h"
#include "tools/devhost/simulated_service.h"
#include "tools/devhost/telemetry_capture.h"

namespace Vexa::Devhost {

using Host::FlatValue;

namespace {

// The host API version the development host handshakes as.
constexpr Host::HostVersion kHostApiVersion{18, 0, 0};
// How often the stop signals and the end of input are looked for.
constexpr std::chrono::milliseconds kStopPoll{200};
// How often the stand-in host's records are dropped (nobody reads them here).
constexpr std::chrono::seconds kTidyInterval{5};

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

bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || *noColour == 0);
}

Host::HostOptions LongRunHostOptions() {
  Host::HostOptions options;
  // A long run keeps no record of every yield, line and event.
  options.recordYields = false;
  options.recordLogLines = false;
  options.recordSentEvents = false;
  // The library is unloaded when the host stops, while the process still runs
  // as a whole, and not left to the end of the process.
  options.keepLibrariesMapped = false;
  // The build may write the library again while it runs (see --watch).
  options.loadPrivateCopies = true;
  return options;
}

// The configuration's token lifetime, when it holds a usable one.
std::int64_t TokenLifetime(const std::optional<FlatValue>& config) {
  const FlatValue* seconds = config ? config->Find("smsTokenExpireDurationInSec") : nullptr;
  std::uint64_t value = 0;
  return seconds != nullptr && seconds->AsUnsigned(value) && value <= kMaxTokenLifetimeSeconds
             ? static_cast<std::int64_t>(value)
             : kDefaultTokenLifetimeSeconds;
}

// Where shipped profiles are looked for: beside the installed program
// (bin/../share/vexa/profiles), then in the build tree.
std::vector<std::string> ProfileFolders() {
  std::vector<std::string> folders;
  char program[4096];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    std::string path(program, static_cast<std::size_t>(length));
    path.resize(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    folders.push_back(path + "/../share/vexa/profiles");
  }
#ifdef VEXA_DEVHOST_PROFILE_DIR
  folders.emplace_back(VEXA_DEVHOST_PROFILE_DIR);
#endif
  return folders;
}

std::string VersionText(const Host::HostVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

// The options that change a profile's resources and simulated service; false,
// with *error set, when the profile has nothing they could change.
bool ApplyShorthands(const Options& options, const std::optional<Scenario>& scenario, Profile& profile,
                     std::string* error) {
  const std::pair<const char*, const std::optional<FlatValue>*> values[] = {
      {kSessionPath, &options.session}, {kRegionLocalePath, &options.regionLocale}, {kConfigPath, &options.config}};
  for (const auto& [path, value] : values) {
    if (!*value) continue;
    ProfileResource* resource = profile.FindResource(path);
    if (resource == nullptr) resource = &profile.resources.emplace_back(ResourceAt(path));
    resource->value = **value;
    resource->exists = true;
  }
  ProfileService* simulation = profile.Simulation();
  const auto refuse = [&](const char* option) {
    *error = std::string(option) + ": the profile " + (profile.source.empty() ? "(none)" : profile.source) +
             " does not simulate " + kServiceName;
    return false;
  };
  if (options.password) {
    if (simulation == nullptr) return refuse("--password");
    simulation->scenario.password = *options.password;
  }
  if (scenario) {
    if (simulation == nullptr) return refuse("--scenario");
    simulation->scenario.methods = scenario->methods;
    if (scenario->password) simulation->scenario.password = scenario->password;
  }
  return true;
}

// A plug-in's log line as an /events message: the level by its text, or by
// its number when it has none.
HubMessage LogMessage(const Host::LogLine& line) {
  std::string level = LevelText(line.level);
  level.erase(0, level.find_first_not_of(' '));
  if (level == "?") level = std::to_string(line.level);
  return {kLogEvent, "", "Log",
          FlatValue::Map({{"level", FlatValue::Text(level)}, {"message", FlatValue::Text(line.message)}}), "log"};
}

// An event the plug-in sent as an /events message: a resource event carries
// its uri, type and data; any other its whole value.
HubMessage PluginEventMessage(const Host::SentEvent& event) {
  const bool resource = event.value.Find("uri") != nullptr;
  const FlatValue* data = event.value.Find("data");
  const FlatValue* type = event.value.Find("eventType");
  return {event.name, event.value.TextOf("uri"), resource && type != nullptr ? EventTypeText(*type) : "",
          resource ? (data != nullptr ? *data : FlatValue()) : event.value, "plugin"};
}

}  // namespace

// Declared in the order they are built; each refers only to those above it.
struct Application::Parts {
  explicit Parts(Options from, std::optional<Scenario> script, std::optional<Profile> given)
      : options(std::move(from)),
        scenario(std::move(script)),
        profile(std::move(given)),
        console(stdout, options.logLevel, ColourWanted()),
        host(LongRunHostOptions()),
        service(Scenario{}, kDefaultPassword,
                [this] { return TokenLifetime(router.Resource(kConfigPath)); },
                [this](const std::string& method, const FlatValue& message) { ServiceSent(method, message); }),
        router(host, hub, service),
        server([this](const HttpExchange& request) { return router.Handle(request); }, hub, options.maxBody,
               options.limits, options.allowedHosts) {}

  void ServiceSent(const std::string& method, const FlatValue& message) {
    console.HostLine(std::string(kServiceName) + " sent token " + message.TextOf("token") + " to \"" +
                     message.TextOf("device") + "\" by " + message.TextOf("mediator"));
    hub.Publish({kServiceMessageEvent, "/" + std::string(kServiceName) + "/" + method, "Message", message, "service"});
  }

  // The profile: given by --profile, else found by the plug-in's name once it
  // has told it (SettleProfile); the options' changes apply to it.
  bool SettleProfile(std::string* error) {
    const char* name = host.handshake().shortName;
    if (!profile) {
      const std::string shipped = FindShippedProfile(name != nullptr ? name : "", ProfileFolders());
      profile = shipped.empty() ? Profile{} : ReadProfileFile(shipped, error);
      if (!profile) return false;
      // The handshake has been made by now, with the default version.
      if (profile->hostVersion && VersionText(*profile->hostVersion) != VersionText(kHostApiVersion)) {
        *error = profile->source + ": host version " + VersionText(*profile->hostVersion) +
                 " differs from the handshake's " + VersionText(kHostApiVersion) + "; give the profile with --profile";
        return false;
      }
    }
    if (!ApplyShorthands(options, scenario, *profile, error)) return false;
    ServiceSetup setup = profile->Setup();
    setup.password = kDefaultPassword;
    service.Configure(std::move(setup));
    router.UseProfile(*profile);
    console.HostLine(profile->source.empty() ? "no profile for " + std::string(name != nullptr ? name : "?") +
                                                   ": no resources, no services"
                                             : "profile " + profile->source + " (" +
                                                   Plural(profile->resources.size(), "resource") + ", " +
                                                   Plural(profile->services.size(), "service") + ")");
    return true;
  }

  // The plug-in's telemetry since the last look, when the profile captures it.
  void CaptureTelemetry() {
    if (!profile || !profile->captureTelemetry) return;
    for (HubMessage& message : telemetry.Take(host.RestCalls())) {
      console.HostLine("telemetry " + message.uri.substr(std::string(kTelemetryRoute).size()) + " " +
                       ToJsonText(message.data));
      hub.Publish(std::move(message));
    }
  }

  const Options options;
  const std::optional<Scenario> scenario;
  std::optional<Profile> profile;
  ConsoleLog console;
  Host::PluginHost host;
  EventHub hub;
  SimulatedService service;
  Router router;
  HttpServer server;
  TelemetryCapture telemetry;
  // With --watch: goes first, so that no reload runs into the stop.
  std::unique_ptr<PluginReloader> reloader;
};

std::unique_ptr<Application> Application::Build(Options options, std::string* error) {
  std::optional<Scenario> scenario;
  if (options.scenario) {
    std::string problem;
    std::optional<Scenario> read = ReadScenario(*options.scenario, &problem);
    if (!read) {
      *error = "--scenario " + options.scenarioSource + ": " + problem;
      return nullptr;
    }
    scenario = std::move(*read);
  }
  std::optional<Profile> profile;
  if (!options.profile.empty()) {
    profile = ReadProfileFile(options.profile, error);
    if (!profile) return nullptr;
  }
  return std::unique_ptr<Application>(
      new Application(std::make_unique<Parts>(std::move(options), std::move(scenario), std::move(profile))));
}

Application::Application(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Application::~Application() = default;

int Application::Run() {
  Parts& p = *parts_;
  // Signals are taken by this thread alone (sigtimedwait in Serve): every
  // thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  // The entry point is the library's one load_* export unless one is chosen.
  std::string entry = p.options.entry;
  if (entry.empty() && !Host::FindEntryPoint(p.options.plugin, entry, &error)) {
    const bool several = error.find("several") != std::string::npos;
    std::fprintf(stderr, "vexa-devhost: %s%s\n", error.c_str(), several ? "; choose one with --entry" : "");
    return 1;
  }
  // The plug-in reads the switch when it is loaded (and again at each reload).
  if (!p.options.record.empty() && !Platform::SetEnvironmentValue("VEXA_RECORD", p.options.record.c_str())) {
    std::fprintf(stderr, "vexa-devhost: --record: cannot pass %s to the plug-in\n", p.options.record.c_str());
    return 1;
  }
  if (!p.host.Load(p.options.plugin, entry, &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    return 1;
  }
  const Host::HostVersion version = p.profile && p.profile->hostVersion ? *p.profile->hostVersion : kHostApiVersion;
  if (!p.host.Handshake(version)) {
    std::fprintf(stderr, "vexa-devhost: the plug-in did not complete the handshake\n");
    return 1;
  }
  const auto& handshake = p.host.handshake();
  p.console.HostLine("loaded " + std::string(handshake.shortName != nullptr ? handshake.shortName : "?") + " (API " +
                     std::to_string(handshake.major) + "." + std::to_string(handshake.minor) + "." +
                     std::to_string(handshake.patch) + ", " +
                     Plural(p.host.bindingTable().functions.size(), "function") + ") from " + p.options.plugin);

  if (!p.SettleProfile(&error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    return 2;
  }
  p.host.serviceProxy().SetResponder([&p](const Host::ServiceProxyCall& call) { return p.service.Respond(call); });
  p.host.SetLogSink([&p](const Host::LogLine& line) {
    p.console.PluginLine(line.level, line.message);
    if (p.hub.Wanted()) p.hub.Publish(LogMessage(line));
  });
  p.host.SetEventSink([&p](const Host::SentEvent& event) {
    if (p.hub.Wanted()) p.hub.Publish(PluginEventMessage(event));
  }, [&p] { return p.hub.Wanted(); });

  if (!p.host.Start()) p.console.HostLine("the plug-in's start reported failure");
  // What the plug-in did as it started: the resources it watches (one GET
  // each) and the events it subscribed to.
  for (const Host::RestCall& call : p.host.RestCalls())
    if (call.method == MethodCode(HttpMethod::Get)) p.console.HostLine("the plug-in read " + call.url);
  for (const std::string& name : p.host.ActiveSubscriptions()) p.console.HostLine("the plug-in subscribed to " + name);
  p.router.ReadApi();

  if (!p.server.Start(p.options.port, &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    p.host.Stop();
    return 1;
  }
  const std::string port = std::to_string(p.server.port());
  const std::string address = "http://127.0.0.1:" + port;
  p.console.HostLine("listening on " + address + " (page at /, events at ws://127.0.0.1:" + port +
                     "/events; Ctrl-C stops)");
  // A GET route of the plug-in's own to try, when it has one without placeholders.
  for (const Host::FunctionEntryView& function : p.host.bindingTable().functions) {
    if (function.method == static_cast<std::uint32_t>(MethodCode(HttpMethod::Get)) &&
        function.pathTemplate.find('{') == std::string::npos) {
      p.console.HostLine("try: curl " + address + function.pathTemplate);
      break;
    }
  }
  if (p.options.watch) {
    p.reloader = std::make_unique<PluginReloader>(p.host, p.router, p.hub, p.console,
                                                  ReloadTarget{p.options.plugin, entry, version, p.options.record});
    p.reloader->Start();
    p.console.HostLine("watching " + p.options.plugin + ": a rebuild is loaded as it lands");
  }
  return Serve();
}

int Application::Serve() {
  Parts& p = *parts_;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);

  // The reading thread is left to end with the process: the flag outlives
  // this call.
  static std::atomic<bool> inputEnded{false};
  if (WatchInput()) {
    std::thread([] {
      char bytes[256];
      while (::read(STDIN_FILENO, bytes, sizeof bytes) > 0) {
      }
      inputEnded = true;
    }).detach();
  }

  const char* reason = "end of input";
  auto lastTidy = std::chrono::steady_clock::now();
  while (!inputEnded) {
    const auto pause = std::chrono::duration_cast<std::chrono::nanoseconds>(kStopPoll);
    const timespec wait{static_cast<time_t>(pause.count() / 1000000000), static_cast<long>(pause.count() % 1000000000)};
    const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM) {
      reason = signal == SIGINT ? "interrupted" : "terminated";
      break;
    }
    p.CaptureTelemetry();
    if (std::chrono::steady_clock::now() - lastTidy > kTidyInterval) {
      p.host.ClearRecords();
      // What a large body took stays with the C library (glibc keeps an
      // arena per thread) unless handed back: a host left running for hours
      // after one 4 MB request would stay at its peak.
      Platform::TrimHeap();
      lastTidy = std::chrono::steady_clock::now();
    }
  }

  p.console.HostLine(std::string(reason) + "; stopping");
  if (p.reloader) p.reloader->Stop();
  p.server.Close();
  p.router.StopCalls();
  p.host.Stop();
  p.server.Join();
  // A call into the plug-in that began before the stop may still log through
  // the host into the event hub and the console: it ends while they exist.
  p.host.EndThreads();
  const MemoryStats stats = p.host.ReadMemoryStats();
  p.console.HostLine("stopped (" + Plural(static_cast<std::size_t>(stats.allocations), "allocation") + ", " +
                     std::to_string(stats.peakBytes) + " bytes at peak)");
  return 0;
}

}  // namespace Vexa::Devhost
