// The "avs.accountverification" service the development host answers the
// plug-in's service-proxy requests with.
//
// Without a scenario it simulates the service: sendToken makes a six-digit
// token (announced through the message sink, since no phone receives it),
// valid for the configured number of seconds; verifyToken accepts it once and
// marks the account verified; isVerified reports that; invalidate clears
// token and verification; authenticate checks the password; device answers a
// fixed device.
//
// A scenario (YAML or JSON) scripts any method instead:
//
//   password: hunter2            # the password authenticate accepts
//   methods:
//     sendToken:                 # answers used in order, the last one repeats
//       - delayMs: 1500          #   the simulation's answer, 1.5 s late
//       - error: quota exceeded  #   a failed call
//     verifyToken:
//       reply: {success: true, message: ok, status: 200}
//       timing: before-uuid      # host-thread (default), before-uuid, on-yield, refused
//
// An answer without reply or error is the simulation's own.
//
// A host profile may name other services besides: they answer their scripted
// methods alone, and any other method as one the service does not have.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vexa/host/flat_value.h"
#include "vexa/host/service_proxy.h"

namespace Vexa::Devhost {

inline constexpr const char* kServiceName = "avs.accountverification";
// The password authenticate accepts when neither --password nor the scenario
// names one.
inline constexpr const char* kDefaultPassword = "letmein";
// A token's lifetime when the configuration gives none it may use, and the
// longest it may give (a day).
inline constexpr std::int64_t kDefaultTokenLifetimeSeconds = 300;
inline constexpr std::uint64_t kMaxTokenLifetimeSeconds = 86400;

struct ScriptedAnswer {
  std::optional<Host::FlatValue> reply;
  std::optional<std::string> error;
  std::chrono::milliseconds delay{0};
  Host::AnswerTiming timing = Host::AnswerTiming::kFromHostThread;
};

struct Scenario {
  std::optional<std::string> password;
  std::map<std::string, std::vector<ScriptedAnswer>> methods;
};

// Reads a scenario document; none, with *error set, when it does not describe one.
std::optional<Scenario> ReadScenario(const Host::FlatValue& document, std::string* error);
// Reads a scenario's "methods" object into scenario.methods; false, with
// *error set ("methods.device.delayMs: ..."), when it does not describe them.
bool ReadScriptedMethods(const Host::FlatValue& methods, Scenario& scenario, std::string* error);

// The services a host offers: the simulation of kServiceName (or none), and
// services answered by their scripts alone, by name.
struct ServiceSetup {
  std::optional<Scenario> simulation = Scenario{};
  std::string password = kDefaultPassword;
  std::map<std::string, Scenario> scripted;
};

// What the simulated service knows, for the control route and the page.
struct ServiceState {
  std::string token;  // empty when none is outstanding
  std::int64_t tokenSecondsLeft = 0;
  bool verified = false;
  std::uint64_t requests = 0;
};

class SimulatedService {
 public:
  // Something the service "sent" outside the answer (a token by SMS): the
  // method and what it sent.
  using MessageSink = std::function<void(const std::string& method, const Host::FlatValue& message)>;
  // The token lifetime in seconds, read at each sendToken.
  using Lifetime = std::function<std::int64_t()>;

  // The simulation of kServiceName with this scenario, and no other service.
  SimulatedService(Scenario scenario, std::string password, Lifetime lifetime, MessageSink sink);

  // Chooses the services anew; before the plug-in starts, as Respond does
  // not expect them to change under it.
  void Configure(ServiceSetup setup);

  // The host's responder: the plan for one request.
  Host::ServiceProxyPlan Respond(const Host::ServiceProxyCall& call);

  ServiceState State() const;

 private:
  Host::ServiceProxyAnswer Simulate(const Host::ServiceProxyCall& call);
  // The scripted answer for the method's next request, if it has any.
  std::optional<ScriptedAnswer> NextScripted(const Scenario& scenario, const std::string& key,
                                             const std::string& method);

  using Clock = std::chrono::steady_clock;

  bool simulated_ = true;
  Scenario scenario_;
  std::string password_;
  std::map<std::string, Scenario> scripted_;
  const Lifetime lifetime_;
  const MessageSink sink_;

  mutable std::mutex mutex_;
  std::mt19937 random_;
  std::map<std::string, std::size_t> used_;  // scripted answers used, by service and method
  std::string token_;
  Clock::time_point tokenExpires_{};
  bool verified_ = false;
  std::uint64_t requests_ = 0;
};

}  // namespace Vexa::Devhost
