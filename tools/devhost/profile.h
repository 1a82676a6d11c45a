// A host profile: what the client offers one plug-in in the development host,
// read from a YAML or JSON file.
//
//   hostVersion: 18.0.0                     # the host API version of the handshake
//   resources:                              # the client's resources, in the page's order
//     - path: /qel-login/v1/session
//       id: session                         # the page's name for it (its controls' ids)
//       title: Login session                # the page's heading
//       description: The login session.     # the API document's words for it
//       type: QelAccountVerificationLoginSession   # its schema in the API document
//       event: OnJsonApiEvent_qel-login_v1_session # when not the one derived from the path
//       value: {state: SUCCEEDED, summonerId: 1001}
//       exists: false                       # absent at start; value is then the form's first values
//   services:
//     - name: avs.accountverification
//       simulation: account-verification    # the built-in simulation, with its password
//       password: letmein
//     - name: greeting.phrasebook
//       methods:                            # scripted answers, as in a scenario
//         phrase: {reply: {phrase: Hello}}
//   telemetry: {capture: true}              # the plug-in's telemetry on the console and /events
//
// Every key is checked: an unknown one, a value of the wrong type or a path
// that is not one stops the host at start with the file, the line and what
// was expected ("profile.yaml:7: resources[1].path: expected a path starting
// with "/", got "x""). The line is found in the text by the value's keys
// (LineOfPath), since the readers keep no positions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/devhost/simulated_service.h"
#include "vexa/host/flat_value.h"
#include "vexa/host/plugin_loader.h"

namespace Vexa::Devhost {

// The name the built-in simulation of kServiceName goes by in a profile.
inline constexpr const char* kAccountVerificationSimulation = "account-verification";

struct ProfileResource {
  std::string path;
  std::string event;  // the name its changes are announced under
  std::optional<Host::FlatValue> value;
  bool exists = false;  // present at start (with value)
  std::string id;
  std::string title;
  std::string description;
  std::string type;
};

struct ProfileService {
  std::string name;
  bool simulated = false;  // the built-in simulation answers what the script does not
  Scenario scenario;
};

struct Profile {
  std::string source;  // the file read, or "" for the empty profile
  std::optional<Host::HostVersion> hostVersion;
  std::vector<ProfileResource> resources;
  std::vector<ProfileService> services;
  bool captureTelemetry = false;

  ProfileResource* FindResource(const std::string& path);
  // The service of the built-in simulation, if the profile offers it.
  ProfileService* Simulation();
  // The services as the simulated service takes them.
  ServiceSetup Setup() const;
};

// A resource at path with the event and page id derived from it, absent.
ProfileResource ResourceAt(const std::string& path);

// Reads a profile's text; source names it in messages. None, with *error set
// ("source:LINE: where: expected ..."), when it does not describe one.
std::optional<Profile> ReadProfile(const std::string& text, const std::string& source, std::string* error);
// The same from a file.
std::optional<Profile> ReadProfileFile(const std::string& path, std::string* error);

// The profile shipped for the plug-in called name: <folder>/<name>.yaml in the
// first folder holding one; "" when none does.
std::string FindShippedProfile(const std::string& name, const std::vector<std::string>& folders);

// The profile as GET /_devhost/profile answers it: the resources with their
// values, the services and their scripted methods, the host version.
std::string ProfileJson(const Profile& profile);

}  // namespace Vexa::Devhost
