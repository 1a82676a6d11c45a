// vexa-replay RECORDING LIB [--all]: replays a session recording against a
// plug-in library, acting as the host (docs/recording.md).
//
// Exit status: 0 when the library did what the recording says, 1 at the first
// difference (with --all, after listing every difference), 2 for a recording
// that cannot be replayed (cut, not JSON, of another plug-in) or a library
// that does not load, and for usage errors.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/replay/recording_reader.h"
#include "tools/replay/replayer.h"
#include "vexa/host/plugin_loader.h"
#include "vexa/platform/environment.h"

namespace {

constexpr const char* kUsage = "usage: vexa-replay RECORDING LIBRARY [--all]\n";

int Fail(const std::string& text) {
  std::cerr << "vexa-replay: " << text << "\n";
  return 2;
}

// The entry point a library of `plugin` exports (host/plugin_loader.h).
std::string EntryPointOf(std::string plugin) {
  for (char& c : plugin) {
    if (c == '-') c = '_';
  }
  return "load_" + plugin;
}

}  // namespace

int main(int argc, char** argv) {
  std::string recordingPath;
  std::string libraryPath;
  bool all = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--all") {
      all = true;
    } else if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!argument.empty() && argument[0] == '-') {
      std::cerr << kUsage;
      return 2;
    } else if (recordingPath.empty()) {
      recordingPath = argument;
    } else if (libraryPath.empty()) {
      libraryPath = argument;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (libraryPath.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  std::ifstream file(recordingPath, std::ios::binary);
  if (!file) return Fail(recordingPath + ": cannot be opened");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const Vexa::Replay::RecordingReadResult recording = Vexa::Replay::ReadRecording(text);
  if (!recording.error.empty()) return Fail(recordingPath + ": " + recording.error);

  const std::string entryPoint = Vexa::Host::EntryPointName(libraryPath);
  if (entryPoint != EntryPointOf(recording.header.plugin)) {
    return Fail(recordingPath + ": a recording of the plug-in " + recording.header.plugin + ", not of " +
                libraryPath);
  }
  // The library must not record its replay over a recording.
  Vexa::Platform::SetEnvironmentValue("VEXA_RECORD", nullptr);

  Vexa::Host::PluginLoader loader;
  std::string error;
  if (!loader.Load(libraryPath, &error)) return Fail(libraryPath + ": " + error);

  Vexa::Replay::Replayer replayer(recording, loader, std::cout, all);
  const std::size_t differences = replayer.Run();
  if (differences != 0) {
    std::cout << "vexa-replay: " << differences << (differences == 1 ? " difference" : " differences") << "\n";
    return 1;
  }
  std::cout << "vexa-replay: " << recording.records.size() << " records replayed"
            << (recording.stopped ? " (the recording stopped at its size limit)" : "") << ", no difference\n";
  return 0;
}
