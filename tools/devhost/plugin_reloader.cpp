#include "tools/devhost/plugin_reloader.h"

#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/devhost/event_hub.h"
#include "tools/devhost/log_output.h"
#include "tools/devhost/router.h"
#include "vexa/platform/environment.h"

namespace Vexa::Devhost {

using Host::FlatValue;

namespace {

// How often the file is looked at, and how long a change must keep still
// before it is taken as a finished build.
constexpr std::chrono::milliseconds kPoll{100};
constexpr std::chrono::milliseconds kSettle{300};
// How long the host's own threads get to leave the old plug-in's code.
constexpr std::chrono::seconds kTimersEnd{5};

std::string Plural(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string VersionText(const PluginHandshake& handshake) {
  return std::to_string(handshake.major) + "." + std::to_string(handshake.minor) + "." +
         std::to_string(handshake.patch);
}

}  // namespace

LibraryStamp LibraryStamp::Of(const std::string& path) {
  LibraryStamp stamp;
  std::error_code failure;
  stamp.bytes = std::filesystem::file_size(path, failure);
  if (failure) return {};
  stamp.written = std::filesystem::last_write_time(path, failure);
  if (failure) return {};
  stamp.exists = true;
  return stamp;
}

std::string LibraryStamp::WrittenText() const {
  // The file clock's epoch is its own: measured from now on both clocks.
  const auto age = std::filesystem::file_time_type::clock::now() - written;
  const std::time_t when = std::chrono::system_clock::to_time_t(
      std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(age));
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "?";
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) != 0 ? text : "?";
}

PluginReloader::PluginReloader(Host::PluginHost& host, Router& router, EventHub& hub, ConsoleLog& console,
                               ReloadTarget target)
    : host_(host), router_(router), hub_(hub), console_(console), target_(std::move(target)) {}

PluginReloader::~PluginReloader() { Stop(); }

void PluginReloader::Start() {
  if (watcher_.joinable()) return;
  stopping_ = false;
  watcher_ = std::thread([this] { Watch(); });
}

void PluginReloader::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void PluginReloader::Watch() {
  LibraryStamp loaded = LibraryStamp::Of(target_.library);
  // The change seen last and not yet taken; none while it does not exist.
  LibraryStamp changed;
  auto changedSince = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kPoll, [this] { return stopping_; })) {
    const LibraryStamp now = LibraryStamp::Of(target_.library);
    // A file gone is one being written anew: the last one stays loaded.
    if (!now.exists || now == loaded) {
      changed = {};
      continue;
    }
    if (changed != now) {
      changed = now;
      changedSince = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - changedSince < kSettle) continue;
    lock.unlock();
    Reload(now);
    lock.lock();
    loaded = now;
    changed = {};
  }
}

std::string RecordingFileForLoad(const std::string& first, unsigned load) {
  if (load <= 1) return first;
  const std::filesystem::path path(first);
  std::filesystem::path numbered = path;
  numbered.replace_filename(path.stem().string() + "." + std::to_string(load) + path.extension().string());
  return numbered.string();
}

bool PluginReloader::Reload(const LibraryStamp& stamp) {
  const std::string built = stamp.WrittenText();
  console_.HostLine("the plug-in's library changed (built " + built + ", " + std::to_string(stamp.bytes) +
                    " bytes); reloading");
  // Nothing new enters the plug-in; what is in it ends with the stop, then
  // the host's threads leave its code before the library goes.
  router_.SuspendCalls("it is being reloaded");
  host_.Stop();
  router_.WaitForCalls();
  host_.DrainEvents();
  host_.WaitForTimers(kTimersEnd);

  std::string error;
  if (!target_.record.empty()) {
    // The plug-in reads the switch as it is loaded.
    const std::string file = RecordingFileForLoad(target_.record, ++loads_);
    if (Platform::SetEnvironmentValue("VEXA_RECORD", file.c_str()))
      console_.HostLine("this load records into " + file);
  }
  bool loaded = target_.entryPoint.empty() ? host_.Load(target_.library, &error)
                                           : host_.Load(target_.library, target_.entryPoint, &error);
  if (loaded && !host_.Handshake(target_.version)) {
    loaded = false;
    error = "the plug-in did not complete the handshake";
  }
  std::vector<FlatValue::Field> report{{"file", FlatValue::Text(target_.library)},
                                       {"built", FlatValue::Text(built)},
                                       {"bytes", FlatValue::Unsigned(stamp.bytes)}};
  if (!loaded) {
    router_.SuspendCalls(error);
    console_.HostLine("the rebuilt plug-in did not load: " + error +
                      "; its routes answer 503 until the next good build");
    report.emplace_back("message", FlatValue::Text(error));
    hub_.Publish({kReloadFailedEvent, "", "", FlatValue::Map(std::move(report)), "host"});
    return false;
  }
  if (!host_.Start()) console_.HostLine("the plug-in's start reported failure");
  router_.ReadApi();
  router_.ResumeCalls();

  const PluginHandshake& handshake = host_.handshake();
  const std::string name = handshake.shortName != nullptr ? handshake.shortName : "?";
  const std::size_t functions = host_.bindingTable().functions.size();
  console_.HostLine("reloaded " + name + " (API " + VersionText(handshake) + ", " + Plural(functions, "function") +
                    ") from " + target_.library + " built " + built);
  report.emplace_back("plugin", FlatValue::Text(name));
  report.emplace_back("version", FlatValue::Text(VersionText(handshake)));
  report.emplace_back("functions", FlatValue::Unsigned(functions));
  hub_.Publish({kReloadEvent, "", "", FlatValue::Map(std::move(report)), "host"});
  return true;
}

}  // namespace Vexa::Devhost
