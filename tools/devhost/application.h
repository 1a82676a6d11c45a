// The development host as one object: built from its options, it loads and
// starts the plug-in, serves it until told to stop, then stops it.
//
//   Options options = DefaultOptions(pluginPath);
//   ParseOptions(argc, argv, options, &error);
//   std::unique_ptr<Application> application = Application::Build(std::move(options), &error);
//   return application->Run();   // the process's exit code
//
// Run prints the host's lines on standard output and stops on SIGINT,
// SIGTERM or the end of standard input (when it is open and not /dev/null).
#pragma once

#include <memory>
#include <string>

#include "tools/devhost/options.h"

namespace Vexa::Devhost {

class Application {
 public:
  // None, with *error set, when the options' scenario does not describe one.
  static std::unique_ptr<Application> Build(Options options, std::string* error);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Loads and starts the plug-in, serves it until a stop signal or the end
  // of input, then stops it: 0, or 1 when the plug-in or the port cannot be
  // had (the reason on standard error).
  int Run();

 private:
  struct Parts;
  explicit Application(std::unique_ptr<Parts> parts);

  int Serve();

  std::unique_ptr<Parts> parts_;
};

}  // namespace Vexa::Devhost
