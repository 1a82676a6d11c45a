// Hot reload: watches the plug-in's library file and, once a rebuild has
// finished writing it, stops the plug-in, unloads it, loads the new file and
// starts it again, while the server, the resources, the simulated service and
// the /events clients carry on.
//
//   PluginReloader reloader(host, router, hub, console, {path, entryPoint, version});
//   reloader.Start();   // watching, on a thread of its own
//   ...
//   reloader.Stop();    // before the host stops the plug-in for good
//
// The file is polled (size and modification time) and taken only once it has
// kept still for a moment, so that a half-written library is not loaded. A
// reload stops the plug-in as any stop does (calls waiting in it answer as
// they do then); its routes answer 503 until the new build runs. A build that
// does not load (not a library, no entry point, a refused handshake) leaves
// them answering 503 with the reason, and the next good build loads. Each
// outcome is told on the console and on /events, as a `host` message:
//
//   DevhostReload        {"file":...,"built":"2026-12-13 17:55:01","bytes":N,
//                         "plugin":"my-plugin","version":"18.0.0","functions":N}
//   DevhostReloadFailed  {"file":...,"built":...,"bytes":N,"message":"<why>"}
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "vexa/host/plugin_host.h"

namespace Vexa::Devhost {

class ConsoleLog;
class EventHub;
class Router;

inline constexpr const char* kReloadEvent = "DevhostReload";
inline constexpr const char* kReloadFailedEvent = "DevhostReloadFailed";

// What is known of the library file without reading it; a file being
// rewritten shows a different stamp until it is done.
struct LibraryStamp {
  bool exists = false;
  std::uintmax_t bytes = 0;
  std::filesystem::file_time_type written{};

  static LibraryStamp Of(const std::string& path);
  bool operator==(const LibraryStamp& other) const {
    return exists == other.exists && bytes == other.bytes && written == other.written;
  }
  bool operator!=(const LibraryStamp& other) const { return !(*this == other); }
  // The modification time as local time, "2026-12-13 17:55:01".
  std::string WrittenText() const;
};

struct ReloadTarget {
  std::string library;
  std::string entryPoint;  // empty: named after the file
  Host::HostVersion version;
  // --record's file, "" for none: a recording covers one load of the library,
  // so each reload records into a file of its own beside it.
  std::string record;
};

// The file the n-th load (the first is 1) records into: the first load's file
// itself, then "session.2.jsonl", "session.3.jsonl" for "session.jsonl".
std::string RecordingFileForLoad(const std::string& first, unsigned load);

class PluginReloader {
 public:
  PluginReloader(Host::PluginHost& host, Router& router, EventHub& hub, ConsoleLog& console, ReloadTarget target);
  // Stops watching.
  ~PluginReloader();
  PluginReloader(const PluginReloader&) = delete;
  PluginReloader& operator=(const PluginReloader&) = delete;

  // Takes the file as it is now as the one loaded, and watches it for changes.
  void Start();
  // Ends the watching; a reload under way finishes first.
  void Stop();

  // Loads the file again now, on this thread; true when the new build runs.
  bool Reload(const LibraryStamp& stamp);

 private:
  void Watch();

  Host::PluginHost& host_;
  Router& router_;
  EventHub& hub_;
  ConsoleLog& console_;
  const ReloadTarget target_;
  unsigned loads_ = 1;  // the libraries loaded so far, the first included

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace Vexa::Devhost
