/*
 * Turns the development host's command line into an Options record and writes its usage text.
 * ParseOptions walks argv once, splits "--name=value" arguments, takes a lone argument without a
 * dash as the plug-in's path, and hands each known option's value to a reader in the anonymous
 * namespace that checks and converts it. The first bad argument stops parsing with a message in
 * *error and a false result. Fields not named on the command line keep the values the passed
 * Options already held. UsageText prints the defaults it is given, with durations formatted as the
 * seconds ReadSeconds accepts.
 */
#include "tools/devhost/options.h"

#include <charconv>
#include <chrono>
#include <locale>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tools/devhost/json_value.h"
#include "tools/devhost/simulated_service.h"

namespace Vexa::Devhost {

using Host::FlatValue;

namespace {

// Reads the whole file in binary mode, so its bytes reach the parsers unchanged; it fails only
// when the file cannot be opened, and then leaves text as it was.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return true;
}

// An inline JSON value, or a file of JSON or YAML.
bool ReadValue(const std::string& option, const std::string& argument, std::optional<FlatValue>& out,
               std::string* source, std::string* error) {
  std::string text = argument;
  // Inline means the first character other than a space or tab is '{': ` {"a":1}` is inline,
  // `./start.yaml` is a path. An empty or all-blank argument is taken as a path and fails to open.
  const bool inline_ =
      argument.find_first_not_of(" \t") != std::string::npos && argument[argument.find_first_not_of(" \t")] == '{';
  if (!inline_ && !ReadFile(argument, text)) {
    *error = option + ": cannot read " + argument;
    return false;
  }
  std::string problem;
  // Inline text must be JSON, while a file goes through ParseDocument, which also takes YAML; on
  // failure problem holds the parser's message.
  out = inline_ ? ParseJson(text, &problem) : ParseDocument(text, &problem);
  if (!out) {
    *error = option + ": " + problem;
    return false;
  }
  // A document that parses but is not a map, such as an array or a number, is refused, and out is
  // cleared so the caller's field does not keep it.
  if (out->kind() != FlatValue::Kind::Map) {
    *error = option + ": expected an object";
    out.reset();
    return false;
  }
  // Every call in this file passes nullptr here.
  if (source != nullptr) *source = inline_ ? "(inline)" : argument;
  return true;
}

// The whole text must be consumed: "80x" and "" fail, and so does a value outside Number's range,
// which from_chars reports as result_out_of_range. A leading '+' or blank is not accepted.
template <class Number>
bool ReadNumber(std::string_view text, Number& out) {
  const char* end = text.data() + text.size();
  auto [stop, problem] = std::from_chars(text.data(), end, out);
  return problem == std::errc() && stop == end && !text.empty();
}

// Seconds, whole or decimal ("0.5"); 0 turns the limit off.
bool ReadSeconds(const std::string& text, std::chrono::milliseconds& out) {
  std::istringstream stream(text);
  // The classic locale makes "0.5" read with a dot whatever the process's global locale is.
  stream.imbue(std::locale::classic());
  double seconds = -1;
  stream >> seconds;
  // The stream must have read a number and reached its end ("5s" fails). The negated test rejects
  // negatives and NaN, and the bound is one year of seconds.
  if (!stream || !stream.eof() || !(seconds >= 0) || seconds > 86400 * 365) return false;
  // Rounds to the nearest millisecond: "0.0026" gives 2.6 + 0.5 = 3.1, so 3 ms.
  out = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
  // A positive value that rounds to 0, such as "0.0001", becomes 1 ms, because 0 would turn the
  // limit off.
  if (seconds > 0 && out.count() == 0) out = std::chrono::milliseconds(1);
  return true;
}

// Matches the five names exactly and case-sensitively; on failure level is left unchanged.
bool ReadLevel(std::string_view text, LogLevel& level) {
  static constexpr std::pair<std::string_view, LogLevel> kLevels[] = {
      {"okay", LogLevel::kOkay},     {"warn", LogLevel::kWarn}, {"error", LogLevel::kError},
      {"always", LogLevel::kAlways}, {"none", LogLevel::kNone},
  };
  for (const auto& [name, value] : kLevels) {
    if (text == name) {
      level = value;
      return true;
    }
  }
  return false;
}

// Writes milliseconds as seconds with the stream's default six significant digits: 1500 ms gives
// "1.5", 30000 ms gives "30".
std::string Seconds(std::chrono::milliseconds duration) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << static_cast<double>(duration.count()) / 1000;
  return text.str();
}

}  // namespace

// Sets only the plug-in path; every other field keeps Options' own initial value.
Options DefaultOptions(std::string plugin) {
  Options options;
  options.plugin = std::move(plugin);
  return options;
}

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string* error) {
  bool pluginGiven = false;
  // argv[0] is the program's name and is skipped.
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    std::optional<std::string> value;
    // Only arguments beginning with "--" are split, at the first '=': "--port=8080" gives "--port"
    // and "8080", while a path such as "a=b.so" stays whole.
    if (const std::size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    // Help only sets a flag and parsing goes on, so a later bad argument still makes the call
    // fail.
    if (option == "--help" || option == "-h") {
      options.help = true;
      continue;
    }
    // When both are given, the last one wins.
    if (option == "--watch" || option == "--no-watch") {
      if (value) {
        *error = option + " takes no value";
        return false;
      }
      options.watch = option == "--watch";
      continue;
    }
    static constexpr std::string_view kWithValue[] = {
        "--plugin",     "--entry",          "--profile",        "--port",           "--max-body",       "--log-level",     "--session",
        "--region-locale", "--config",      "--scenario",       "--password",      "--allow-host",
        "--header-timeout", "--idle-timeout", "--write-timeout", "--min-body-rate", "--max-connections",
        "--record"};
    bool known = false;
    for (std::string_view name : kWithValue) known = known || option == name;
    // A lone path names the plug-in, as `make run` and older scripts pass it.
    if (!known && !option.empty() && option[0] != '-' && !pluginGiven) {
      options.plugin = option;
      pluginGiven = true;
      continue;
    }
    // After --plugin or an earlier lone path, another argument without a dash is reported as a
    // second plug-in.
    if (!known) {
      *error = option.empty() || option[0] == '-' ? "unknown option " + option : "a second plug-in: " + option;
      return false;
    }
    // Without '=', the next argument is taken as the value even if it begins with a dash:
    // "--password -x" sets the password to "-x".
    if (!value) {
      if (i + 1 >= argc) {
        *error = option + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (option == "--plugin") {
      options.plugin = *value;
      pluginGiven = true;
    } else if (option == "--entry") {
      // The name must begin with "load_" and have more after it, so "load_" alone is refused.
      if (value->rfind("load_", 0) != 0 || value->size() == 5) {
        *error = "--entry: not an entry point's name (load_...): " + *value;
        return false;
      }
      options.entry = *value;
    } else if (option == "--profile") {
      options.profile = *value;
    } else if (option == "--port") {
      if (!ReadNumber(*value, options.port)) {
        *error = "--port: not a port number: " + *value;
        return false;
      }
    } else if (option == "--max-body") {
      if (!ReadNumber(*value, options.maxBody)) {
        *error = "--max-body: not a number of bytes: " + *value;
        return false;
      }
    } else if (option == "--log-level") {
      if (!ReadLevel(*value, options.logLevel)) {
        *error = "--log-level: one of okay, warn, error, always, none";
        return false;
      }
    } else if (option == "--session") {
      if (!ReadValue(option, *value, options.session, nullptr, error)) return false;
    } else if (option == "--region-locale") {
      if (!ReadValue(option, *value, options.regionLocale, nullptr, error)) return false;
    } else if (option == "--config") {
      if (!ReadValue(option, *value, options.config, nullptr, error)) return false;
    } else if (option == "--scenario") {
      std::string text;
      if (!ReadFile(*value, text)) {
        *error = "--scenario: cannot read " + *value;
        return false;
      }
      std::string problem;
      // A scenario comes only from a file, never inline, and unlike the starting values it need
      // not be an object.
      options.scenario = ParseDocument(text, &problem);
      if (!options.scenario) {
        *error = "--scenario: " + problem;
        return false;
      }
      options.scenarioSource = *value;
    } else if (option == "--password") {
      options.password = *value;
    } else if (option == "--record") {
      if (value->empty()) {
        *error = "--record: no file named";
        return false;
      }
      options.record = *value;
    } else if (option == "--allow-host") {
      // Refused when empty or when it holds a space, slash or tab; "example.test:8080" passes,
      // since a port may follow the name.
      if (value->empty() || value->find_first_of(" /\t") != std::string::npos) {
        *error = "--allow-host: not a host name: " + *value;
        return false;
      }
      // Each occurrence is appended in order, and duplicates are kept.
      options.allowedHosts.push_back(*value);
    } else if (option == "--header-timeout" || option == "--idle-timeout" || option == "--write-timeout") {
      // The three timeouts share one reader, which writes into the limit field chosen here by
      // reference.
      std::chrono::milliseconds& limit = option == "--header-timeout" ? options.limits.headerTimeout
                                         : option == "--idle-timeout" ? options.limits.idleTimeout
                                                                      : options.limits.writeTimeout;
      if (!ReadSeconds(*value, limit)) {
        *error = option + ": not a number of seconds: " + *value;
        return false;
      }
    } else if (option == "--min-body-rate") {
      if (!ReadNumber(*value, options.limits.minBodyRate)) {
        *error = "--min-body-rate: not a number of bytes a second: " + *value;
        return false;
      }
    } else if (option == "--max-connections") {
      // Zero is refused here, whereas the timeouts and the body rate take 0 as turning their limit
      // off.
      if (!ReadNumber(*value, options.limits.maxConnections) || options.limits.maxConnections == 0) {
        *error = "--max-connections: not a positive number: " + *value;
        return false;
      }
    }
  }
  // Reached only when every argument was accepted; nothing checks here that a plug-in path was
  // set.
  return true;
}

// Prints the defaults from the Options passed in, so the text shows whatever starting values the
// caller uses; the password default comes from kDefaultPassword.
std::string UsageText(const std::string& program, const Options& defaults) {
  std::ostringstream text;
  text << "usage: " << program << " [options] [PLUGIN]\n"
       << "\n"
       << "Runs the plug-in library behind an HTTP server on 127.0.0.1, with the client's\n"
       << "resources and services its host profile declares.\n"
       << "\n"
       << "  --plugin PATH           the plug-in library (" << defaults.plugin << ")\n"
       << "  --entry NAME            the library's entry point (its one exported load_* function)\n"
       << "  --profile FILE          the host profile, YAML or JSON: resources, services, host version\n"
       << "                          (the one shipped for the plug-in's name, else none)\n"
       << "  --port N                the port to listen on, 0 for any free one (" << defaults.port << ")\n"
       << "  --max-body BYTES        the largest request body accepted (" << defaults.maxBody << ")\n"
       << "  --log-level LEVEL       the plug-in's log lines printed from this level on:\n"
       << "                          okay, warn, error, always or none (okay); lines logged\n"
       << "                          at ALWAYS show at every level but none\n"
       << "  --session FILE|JSON     the starting /qel-login/v1/session, over the profile's\n"
       << "  --region-locale FILE|JSON\n"
       << "                          the starting /vexaclient/region-locale, over the profile's\n"
       << "  --config FILE|JSON      the starting /qel-platform-config/v1/namespaces/AccountVerification,\n"
       << "                          over the profile's\n"
       << "  --scenario FILE         the simulated avs.accountverification's answers, YAML or JSON\n"
       << "                          (see tools/devhost/README.md); the profile must simulate it\n"
       << "  --password TEXT         the password the simulated avs.accountverification accepts\n"
       << "                          (the profile's, else " << kDefaultPassword << ")\n"
       << "  --allow-host NAME       serve requests addressed to NAME too (NAME or NAME:PORT; repeatable);\n"
       << "                          others than 127.0.0.1, localhost and [::1] at the port are refused,\n"
       << "                          and so are changes and /events from pages of other origins\n"
       << "  --header-timeout S      seconds a request's header may take (" << Seconds(defaults.limits.headerTimeout)
       << ")\n"
       << "  --idle-timeout S        seconds a keep-alive connection may wait for its next request, and a\n"
       << "                          /events client leave a ping unanswered (" << Seconds(defaults.limits.idleTimeout)
       << ")\n"
       << "  --write-timeout S       seconds an answer's write may make no progress (" << Seconds(defaults.limits.writeTimeout)
       << ")\n"
       << "  --min-body-rate BYTES   the slowest body accepted, in bytes a second after the header's time\n"
       << "                          (" << defaults.limits.minBodyRate << ")\n"
       << "  --max-connections N     connections served at once; more are answered 503 ("
       << defaults.limits.maxConnections << ")\n"
       << "  --watch, --no-watch     load the plug-in again when its library file changes (a rebuild),\n"
       << "                          keeping the resources, the services' state and the /events clients ("
       << (defaults.watch ? "on" : "off") << ")\n"
       << "  --record FILE           record the session at the plug-in's boundary into FILE (JSON Lines,\n"
       << "                          secrets masked; replay it with vexa-replay, see docs/recording.md)\n"
       << "  --help                  this text\n"
       << "\n"
       << "A starting value is JSON when it begins with '{', else a JSON or YAML file.\n"
       << "A timeout or rate of 0 turns that limit off.\n"
       << "The host stops on Ctrl-C, SIGTERM or the end of standard input.\n";
  return text.str();
}

}  // namespace Vexa::Devhost
