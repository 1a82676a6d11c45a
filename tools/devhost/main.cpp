// vexa-devhost: the plug-in library served over HTTP and WebSocket on
// 127.0.0.1, with the client's resources and a simulated verification service,
// for building the user interface and the plug-in without the client.
//
//   vexa-devhost [--port 8080] [--plugin build/default/tmk-be-qel-account-verification.so] ...
//
// See --help and README.md beside this file.
#include <cstdio>
#include <memory>
#include <string>

#include "tools/devhost/application.h"
#include "tools/devhost/options.h"

int main(int argc, char** argv) {
  using namespace Vexa::Devhost;
  const std::string program = argc > 0 ? argv[0] : "vexa-devhost";
  const Options defaults = DefaultOptions(VEXA_DEVHOST_PLUGIN);
  Options options = defaults;
  std::string error;
  if (!ParseOptions(argc, argv, options, &error)) {
    std::fprintf(stderr, "vexa-devhost: %s\n(see %s --help)\n", error.c_str(), program.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(program, defaults).c_str(), stdout);
    return 0;
  }
  const std::unique_ptr<Application> application = Application::Build(std::move(options), &error);
  if (!application) {
    std::fprintf(stderr, "vexa-devhost: %s\n", error.c_str());
    return 2;
  }
  return application->Run();
}
