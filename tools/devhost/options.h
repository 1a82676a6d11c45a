// The development host's command line.
//
//   vexa-devhost [--plugin PATH] [--entry NAME] [--profile FILE]
//                [--port N] [--max-body BYTES] [--log-level LEVEL]
//                [--allow-host NAME]... [--header-timeout S] [--idle-timeout S]
//                [--write-timeout S] [--min-body-rate BYTES] [--max-connections N]
//                [--session FILE|JSON] [--region-locale FILE|JSON] [--config FILE|JSON]
//                [--scenario FILE] [--password TEXT] [--watch|--no-watch] [--record FILE]
//                [--help] [PLUGIN]
//
// Values may follow as the next argument or after "="; a lone path is the
// plug-in, like --plugin. A starting resource is
// JSON when it begins with "{", else the name of a JSON or YAML file.
//
// What the client offers the plug-in comes from a host profile (profile.h);
// --session, --region-locale, --config, --scenario and --password change the
// profile's resources and simulated service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/devhost/server_limits.h"
#include "vexa/host/flat_value.h"

namespace Vexa::Devhost {

// The levels of the plug-in's log lines, lowest first; kNone prints none.
enum class LogLevel : std::int32_t { kOkay = 0, kWarn = 1, kError = 2, kAlways = 3, kNone = 4 };

struct Options {
  std::string plugin;
  // The library's entry point; "" for its one exported load_* function.
  std::string entry;
  // The host profile's file; "" for the one shipped for the plug-in's name.
  std::string profile;
  std::uint16_t port = 8080;
  std::size_t maxBody = 1024 * 1024;
  LogLevel logLevel = LogLevel::kOkay;
  // Host names served besides 127.0.0.1, localhost and [::1].
  std::vector<std::string> allowedHosts;
  ServerLimits limits;
  // Starting values of the three resources over the profile's; none keeps
  // the profile's.
  std::optional<Host::FlatValue> session;
  std::optional<Host::FlatValue> regionLocale;
  std::optional<Host::FlatValue> config;
  // The simulated service's scenario document (already read), if any.
  std::optional<Host::FlatValue> scenario;
  std::string scenarioSource;
  std::optional<std::string> password;
  // Load the plug-in again when its library file changes (a rebuild).
  bool watch = false;
  // Where the plug-in records its session at the boundary; "" for nowhere
  // (or wherever VEXA_RECORD in the environment says).
  std::string record;
  bool help = false;
};

// The options when none is given: the plug-in at that path, with the
// profile shipped for it.
Options DefaultOptions(std::string plugin);

// Reads argv over `options`; false with *error set on a bad option, a bad
// number or a starting value that does not read.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string* error);

// The --help text.
std::string UsageText(const std::string& program, const Options& defaults);

}  // namespace Vexa::Devhost
