/*
 * Turns a host profile's JSON or YAML text into a checked Profile and back into JSON.
 * ReadProfileFile reads the bytes and ReadProfile parses them. ReadAll then walks the top-level
 * keys and hands each resource and service entry to ReadResource or ReadService, filling the
 * profile in place. Reading stops at the first Mistake, whose dotted location LineOfPath maps back
 * to a line of the text for the error message. Once read, a profile answers lookups, builds the
 * ServiceSetup for the services, and is written out again by ProfileJson.
 */
#include "tools/devhost/profile.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "tools/devhost/document_lines.h"
#include "tools/devhost/json_value.h"
#include "vexa/host/resources.h"

namespace Vexa::Devhost {

using Host::FlatValue;

namespace {

// The first mistake found: where in the document, and what was expected.
struct Mistake {
  // A dotted location such as "resources[2].path" or "services[0].methods.device.delayMs", which
  // ReadProfile turns into a line number of the text.
  std::string where;
  std::string what;
};

// Containers are named by their kind rather than printed, so a message never quotes a whole
// object; a scalar appears as its JSON text, such as 42 or "abc".
std::string Got(const FlatValue& value) {
  switch (value.kind()) {
    case FlatValue::Kind::Map:
      return "an object";
    case FlatValue::Kind::List:
      return "a list";
    default:
      return ToJsonText(value);
  }
}

Mistake Expected(const std::string& where, const std::string& what, const FlatValue& got) {
  return {where, "expected " + what + ", got " + Got(got)};
}

Mistake Unknown(const std::string& where, const char* known) { return {where, "unknown key (expected " + std::string(known) + ")"}; }

bool IsText(const FlatValue& value) { return value.kind() == FlatValue::Kind::Text; }

// A resource path: "/" and segments of printable characters, no query.
bool IsPath(const std::string& text) {
  // At least two characters, so "/" alone fails while "/a" passes; spaces, control characters,
  // DEL, '?' and '#' are refused anywhere in the path.
  if (text.size() < 2 || text[0] != '/') return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || c == 0x7F) return false;
  return true;
}

bool IsId(const std::string& text) {
  // An empty id fails; otherwise every character must be a letter, a digit, '-' or '_'.
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

bool ReadVersion(const std::string& text, Host::HostVersion& version) {
  // Exactly three unsigned parts joined by dots with nothing after them: "1.2" fails when the
  // second dot is missing, and "1.2.3x" fails on the trailing text. A sign or a part above the
  // 32-bit range also fails, and `version` is written only on success.
  std::uint32_t parts[3] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [stop, problem] = std::from_chars(at, end, parts[i]);
    if (problem != std::errc() || stop == at) return false;
    at = stop;
    if (i < 2) {
      if (at == end || *at != '.') return false;
      ++at;
    }
  }
  if (at != end) return false;
  version = {parts[0], parts[1], parts[2]};
  return true;
}

// The page's id of a path: its last segment, in lower case.
std::string DerivedId(const std::string& path) {
  // Keeps the text after the last '/' (the whole text when there is none). Each character that is
  // not a letter, digit, '-' or '_' becomes '-', and the rest is lowercased, so
  // "/Users/Me.Profile" gives "me-profile". A path ending in '/' gives "resource".
  std::string id = path.substr(path.find_last_of('/') + 1);
  for (char& c : id) c = IsId(std::string(1, c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '-';
  return id.empty() ? "resource" : id;
}

std::optional<Mistake> ReadResource(const FlatValue& entry, const std::string& at, ProfileResource& resource) {
  if (entry.kind() != FlatValue::Kind::Map) return Expected(at, "an object with path and value", entry);
  // Kept optional so that an absent "exists" can be told apart from an explicit false.
  std::optional<bool> exists;
  for (const auto& [key, value] : entry.fields()) {
    const std::string where = at + "." + key;
    if (key == "path") {
      if (!IsText(value) || !IsPath(value.text())) return Expected(where, "a path starting with \"/\"", value);
      resource.path = value.text();
    } else if (key == "value") {
      if (value.kind() != FlatValue::Kind::Map) return Expected(where, "an object", value);
      resource.value = value;
    } else if (key == "exists") {
      if (value.kind() != FlatValue::Kind::Bool) return Expected(where, "true or false", value);
      exists = value.boolean();
    } else if (key == "id") {
      if (!IsText(value) || !IsId(value.text())) return Expected(where, "an id of letters, digits, - and _", value);
      resource.id = value.text();
    } else if (key == "event" || key == "title" || key == "description" || key == "type") {
      // These four keys share one rule: any non-empty text is accepted.
      if (!IsText(value) || value.text().empty()) return Expected(where, "a text", value);
      (key == "event" ? resource.event : key == "title" ? resource.title
                                       : key == "description" ? resource.description
                                                              : resource.type) = value.text();
    } else {
      // Any other key ends the whole read at once.
      return Unknown(where, "path, value, exists, event, id, title, description or type");
    }
  }
  // The path is the only required key; an entry without a value describes a resource that starts
  // out absent.
  if (resource.path.empty()) return Mistake{at, "expected a path"};
  // An explicit true needs a value; when "exists" is omitted it follows whether a value was given,
  // and an explicit false keeps the value while the resource starts out absent.
  if (exists.value_or(false) && !resource.value) return Mistake{at + ".exists", "expected a value to exist with"};
  resource.exists = exists.value_or(resource.value.has_value());
  // Defaults are filled in after every key has been seen, so the order of keys within an entry
  // does not matter.
  if (resource.event.empty()) resource.event = Host::ResourceEventName(resource.path);
  if (resource.id.empty()) resource.id = DerivedId(resource.path);
  if (resource.title.empty()) resource.title = resource.path;
  return std::nullopt;
}

std::optional<Mistake> ReadService(const FlatValue& entry, const std::string& at, ProfileService& service) {
  if (entry.kind() != FlatValue::Kind::Map) return Expected(at, "an object with name and methods", entry);
  // Held until the loop ends because "simulation" may come after "password"; the check at the end
  // sees both.
  const FlatValue* password = nullptr;
  for (const auto& [key, value] : entry.fields()) {
    const std::string where = at + "." + key;
    if (key == "name") {
      if (!IsText(value) || value.text().empty()) return Expected(where, "a service name", value);
      service.name = value.text();
    } else if (key == "simulation") {
      if (!IsText(value) || value.text() != kAccountVerificationSimulation)
        return Expected(where, "\"" + std::string(kAccountVerificationSimulation) + "\"", value);
      service.simulated = true;
    } else if (key == "password") {
      if (!IsText(value)) return Expected(where, "a text", value);
      password = &value;
    } else if (key == "methods") {
      std::string problem;
      if (!ReadScriptedMethods(value, service.scenario, &problem)) {
        // "methods.device.delayMs: milliseconds from 0 to 600000"
        const std::size_t colon = problem.find(": ");
        // Splits the reader's "where: what" at the first ": " and prefixes this entry's location.
        // For example, "methods.device.delayMs: milliseconds from 0 to 600000" becomes
        // "services[0].methods.device.delayMs" with "expected milliseconds from 0 to 600000".
        // Without a colon, the whole text serves as both.
        return Mistake{at + "." + problem.substr(0, colon),
                       colon == std::string::npos ? problem : "expected " + problem.substr(colon + 2)};
      }
    } else {
      return Unknown(where, "name, simulation, password or methods");
    }
  }
  if (service.name.empty()) return Mistake{at, "expected a name"};
  if (password != nullptr) {
    if (!service.simulated) return Mistake{at + ".password", "expected only with simulation: account-verification"};
    service.scenario.password = password->text();
  }
  // A simulated service must carry kServiceName. Together with the uniqueness check in ReadAll,
  // this leaves at most one simulated service.
  if (service.simulated && service.name != kServiceName)
    return Mistake{at + ".name", "expected \"" + std::string(kServiceName) + "\" for the simulation"};
  return std::nullopt;
}

std::optional<Mistake> ReadTelemetry(const FlatValue& value, Profile& profile) {
  if (value.kind() != FlatValue::Kind::Map) return Expected("telemetry", "an object with capture", value);
  for (const auto& [key, member] : value.fields()) {
    if (key != "capture") return Unknown("telemetry." + key, "capture");
    if (member.kind() != FlatValue::Kind::Bool) return Expected("telemetry.capture", "true or false", member);
    profile.captureTelemetry = member.boolean();
  }
  return std::nullopt;
}

std::optional<Mistake> ReadAll(const FlatValue& document, Profile& profile) {
  // An empty document yields a profile with nothing in it, not an error.
  if (document.kind() == FlatValue::Kind::Empty) return std::nullopt;  // an empty file offers nothing
  if (document.kind() != FlatValue::Kind::Map)
    return Expected("(document)", "an object of hostVersion, resources, services and telemetry", document);
  for (const auto& [key, value] : document.fields()) {
    if (key == "hostVersion") {
      Host::HostVersion version;
      if (!IsText(value) || !ReadVersion(value.text(), version))
        return Expected(key, "a version MAJOR.MINOR.PATCH", value);
      profile.hostVersion = version;
    } else if (key == "resources" || key == "services") {
      // A key with no value (a bare "resources:" in YAML, for example) is skipped like an absent
      // key.
      if (value.kind() == FlatValue::Kind::Empty) continue;
      if (value.kind() != FlatValue::Kind::List) return Expected(key, "a list", value);
      for (std::size_t i = 0; i < value.elements().size(); ++i) {
        const std::string at = key + "[" + std::to_string(i) + "]";
        std::optional<Mistake> mistake;
        if (key == "resources") {
          // Each entry is appended first and then filled in place by its reader.
          mistake = ReadResource(value.elements()[i], at, profile.resources.emplace_back());
        } else {
          mistake = ReadService(value.elements()[i], at, profile.services.emplace_back());
        }
        if (mistake) return mistake;
      }
    } else if (key == "telemetry") {
      if (std::optional<Mistake> mistake = ReadTelemetry(value, profile)) return mistake;
    } else {
      return Unknown(key, "hostVersion, resources, services or telemetry");
    }
  }
  // Paths, ids and service names are each one thing's.
  std::set<std::string> paths, ids, names;
  // Duplicates are checked only after every entry is read, so the error points at the second
  // occurrence; the path is tested before the id.
  for (std::size_t i = 0; i < profile.resources.size(); ++i) {
    const ProfileResource& resource = profile.resources[i];
    const std::string at = "resources[" + std::to_string(i) + "]";
    if (!paths.insert(resource.path).second) return Mistake{at + ".path", "expected a path listed once, got \"" + resource.path + "\" again"};
    if (!ids.insert(resource.id).second) return Mistake{at + ".id", "expected an id no other resource has, got \"" + resource.id + "\" again"};
  }
  for (std::size_t i = 0; i < profile.services.size(); ++i)
    if (!names.insert(profile.services[i].name).second)
      return Mistake{"services[" + std::to_string(i) + "].name", "expected a service listed once, got \"" + profile.services[i].name + "\" again"};
  return std::nullopt;
}

// Only the method names are listed, in the order scenario.methods iterates them.
FlatValue ScriptedMethodNames(const Scenario& scenario) {
  std::vector<FlatValue> names;
  for (const auto& method : scenario.methods) names.push_back(FlatValue::Text(method.first));
  return FlatValue::List(std::move(names));
}

}  // namespace

// Returns the first match; after ReadAll, paths are unique.
ProfileResource* Profile::FindResource(const std::string& path) {
  for (ProfileResource& resource : resources)
    if (resource.path == path) return &resource;
  return nullptr;
}

// Returns the first simulated service, or null when the profile has none.
ProfileService* Profile::Simulation() {
  for (ProfileService& service : services)
    if (service.simulated) return &service;
  return nullptr;
}

ServiceSetup Profile::Setup() const {
  ServiceSetup setup;
  // Cleared explicitly so that a profile without a simulated service yields no simulation at all.
  setup.simulation.reset();
  for (const ProfileService& service : services) {
    if (service.simulated) {
      setup.simulation = service.scenario;
    } else {
      // Services that are not simulated are keyed by name; ReadAll has already made the names
      // unique.
      setup.scripted[service.name] = service.scenario;
    }
  }
  return setup;
}

// A resource missing from the profile, given the same event, id and title defaults that
// ReadResource fills in, with no value.
ProfileResource ResourceAt(const std::string& path) {
  ProfileResource resource;
  resource.path = path;
  resource.event = Host::ResourceEventName(path);
  resource.id = DerivedId(path);
  resource.title = path;
  return resource;
}

// A parse failure reads "source: problem"; a failed check reads "source:LINE: where: what".
std::optional<Profile> ReadProfile(const std::string& text, const std::string& source, std::string* error) {
  std::string problem;
  const std::optional<FlatValue> document = ParseDocument(text, &problem);
  if (!document) {
    *error = source + ": " + problem;
    return std::nullopt;
  }
  Profile profile;
  profile.source = source;
  if (const std::optional<Mistake> mistake = ReadAll(*document, profile)) {
    *error = source + ":" + std::to_string(LineOfPath(text, mistake->where)) + ": " + mistake->where + ": " +
             mistake->what;
    return std::nullopt;
  }
  // Each resource value is passed, together with its location in the document, to OrderAsWritten
  // along with the original text.
  for (std::size_t i = 0; i < profile.resources.size(); ++i)
    if (profile.resources[i].value)
      OrderAsWritten(*profile.resources[i].value, text, "resources[" + std::to_string(i) + "].value");
  return profile;
}

std::optional<Profile> ReadProfileFile(const std::string& path, std::string* error) {
  // Read in binary mode so that the bytes reach the parser and LineOfPath without newline
  // translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read the profile " + path;
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return ReadProfile(bytes.str(), path, error);
}

std::string FindShippedProfile(const std::string& name, const std::vector<std::string>& folders) {
  // The name comes from the plug-in: it may not lead out of the folder.
  if (name.empty() || name[0] == '.' || name.find_first_of("/\\") != std::string::npos) return "";
  for (const std::string& folder : folders) {
    for (const char* extension : {".yaml", ".json"}) {
      const std::string path = folder + "/" + name + extension;
      if (std::ifstream(path).good()) return path;
    }
  }
  return "";
}

// A resource without a value is written with an empty FlatValue, and hostVersion appears only when
// the profile sets one.
std::string ProfileJson(const Profile& profile) {
  std::vector<FlatValue> resources;
  for (const ProfileResource& resource : profile.resources) {
    resources.push_back(FlatValue::Map({{"path", FlatValue::Text(resource.path)},
                                        {"event", FlatValue::Text(resource.event)},
                                        {"id", FlatValue::Text(resource.id)},
                                        {"title", FlatValue::Text(resource.title)},
                                        {"exists", FlatValue::Bool(resource.exists)},
                                        {"value", resource.value.value_or(FlatValue())}}));
  }
  std::vector<FlatValue> services;
  for (const ProfileService& service : profile.services) {
    std::vector<FlatValue::Field> fields = {{"name", FlatValue::Text(service.name)},
                                            {"simulated", FlatValue::Bool(service.simulated)},
                                            {"scripted", ScriptedMethodNames(service.scenario)}};
    services.push_back(FlatValue::Map(std::move(fields)));
  }
  std::vector<FlatValue::Field> fields = {{"source", FlatValue::Text(profile.source)}};
  if (profile.hostVersion) {
    const Host::HostVersion& v = *profile.hostVersion;
    fields.emplace_back("hostVersion", FlatValue::Text(std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                                       std::to_string(v.patch)));
  }
  fields.emplace_back("resources", FlatValue::List(std::move(resources)));
  fields.emplace_back("services", FlatValue::List(std::move(services)));
  fields.emplace_back("telemetry", FlatValue::Map({{"capture", FlatValue::Bool(profile.captureTelemetry)}}));
  return ToJsonText(FlatValue::Map(std::move(fields)));
}

}  // namespace Vexa::Devhost
