// vexa-devhost: runs the plug-in library in a minimal host on the console.
//
//   vexa-devhost build/default/tmk-be-qel-account-verification.so
//
// Handshakes as host 18.0.0, starts the plug-in and prints every line the
// plug-in logs through the host. Ctrl-C or the end of standard input stops the
// plug-in and ends the program.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "host/plugin_host.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

const char* LevelText(std::int32_t level) {
  switch (level) {
    case 0:
      return "  OKAY";
    case 1:
      return "  WARN";
    case 2:
      return " ERROR";
    case 3:
      return "ALWAYS";
    default:
      return "     ?";
  }
}

const char* MethodText(std::uint32_t method) {
  switch (method) {
    case 2:
      return "GET";
    case 6:
      return "POST";
    default:
      return "method";
  }
}

void PrintLine(const Vexa::Host::LogLine& line) {
  std::printf("%s| %s\n", LevelText(line.level), line.message.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <plug-in library>\n", argc > 0 ? argv[0] : "vexa-devhost");
    return 2;
  }

  Vexa::Host::PluginHost host;
  host.SetLogSink(&PrintLine);
  std::string error;
  if (!host.Load(argv[1], &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    return 1;
  }
  if (!host.Handshake({18, 0, 0})) {
    std::fprintf(stderr, "vexa-devhost: the plug-in did not complete the handshake\n");
    return 1;
  }
  std::printf("vexa-devhost: loaded %s (API %u.%u.%u); starting\n",
              host.handshake().shortName != nullptr ? host.handshake().shortName : "?", host.handshake().major,
              host.handshake().minor, host.handshake().patch);
  std::fflush(stdout);
  if (!host.Start()) std::fprintf(stderr, "vexa-devhost: the plug-in's start reported failure\n");
  // What the plug-in set up while starting: the resources it read and the
  // events it now listens to.
  for (const Vexa::Host::RestCall& call : host.RestCalls())
    std::printf("vexa-devhost: the plug-in requested %s %s\n", MethodText(call.method), call.url.c_str());
  for (const std::string& name : host.ActiveSubscriptions())
    std::printf("vexa-devhost: the plug-in subscribed to %s\n", name.c_str());
  std::fflush(stdout);

  std::signal(SIGINT, &OnInterrupt);
  // Standard input is read on its own thread so that Ctrl-C is noticed while
  // it blocks; the thread only ever sets the flag.
  std::atomic<bool> inputEnded{false};
  std::thread input([&inputEnded] {
    int c;
    while ((c = std::getchar()) != EOF) {
    }
    inputEnded = true;
  });
  input.detach();

  while (interrupted == 0 && !inputEnded) {
    host.RunScheduledCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  const Vexa::MemoryStats stats = host.ReadMemoryStats();
  std::printf("vexa-devhost: stopping (%llu allocations, %llu bytes at peak)\n",
              static_cast<unsigned long long>(stats.allocations), static_cast<unsigned long long>(stats.peakBytes));
  host.Stop();
  std::printf("vexa-devhost: stopped\n");
  return 0;
}
