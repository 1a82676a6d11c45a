/*
 * Answers the host's service-proxy calls for one simulated verification service and for any number
 * of scripted ones, and parses scenario documents into the answers that script them. ReadScenario
 * and ReadScriptedMethods turn a FlatValue document into per-method answer lists, and they report
 * the first bad field as a dotted path. Respond picks the scenario for the called service and
 * takes the method's next scripted answer through NextScripted. It falls back to Simulate when
 * that answer gives neither a reply nor an error. The token, verification flag, request count and
 * per-method use counters are shared state guarded by mutex_, and Configure replaces the services
 * and resets the counters.
 */
#include "tools/devhost/simulated_service.h"

#include <cstdio>
#include <utility>

#include "tools/devhost/json_value.h"

namespace Vexa::Devhost {

using Host::AnswerTiming;
using Host::FlatValue;
using Host::ServiceProxyAnswer;
using Host::ServiceProxyCall;
using Host::ServiceProxyPlan;

namespace {

constexpr const char* kDevice = "sms:+44 20 7946 0000";

// Maps a timing name to its AnswerTiming; on an unknown name, timing is left unchanged and false
// is returned.
bool ReadTiming(const std::string& text, AnswerTiming& timing) {
  static constexpr std::pair<const char*, AnswerTiming> kTimings[] = {
      {"host-thread", AnswerTiming::kFromHostThread},
      {"before-uuid", AnswerTiming::kBeforeUuid},
      {"on-yield", AnswerTiming::kOnYield},
      {"refused", AnswerTiming::kRefused},
  };
  for (const auto& [name, value] : kTimings) {
    if (text == name) {
      timing = value;
      return true;
    }
  }
  return false;
}

// Fills answer from one object of reply, error, delayMs and timing fields, where an absent field
// keeps the ScriptedAnswer default (no delay, host-thread timing); it stops at the first bad field
// and names it in *error as methods.METHOD.FIELD.
bool ReadAnswer(const std::string& method, const FlatValue& entry, ScriptedAnswer& answer, std::string* error) {
  if (entry.kind() != FlatValue::Kind::Map) {
    *error = "methods." + method + ": each answer is an object";
    return false;
  }
  for (const FlatValue::Field& field : entry.fields()) {
    const std::string where = "methods." + method + "." + field.first;
    if (field.first == "reply") {
      // A reply may be any value; it is not checked here and is later sent as its JSON text.
      answer.reply = field.second;
    } else if (field.first == "error") {
      if (field.second.kind() != FlatValue::Kind::Text) {
        *error = where + ": a text";
        return false;
      }
      answer.error = field.second.text();
    } else if (field.first == "delayMs") {
      std::uint64_t milliseconds = 0;
      // Caps the delay at ten minutes; a value AsUnsigned cannot read is refused as well.
      if (!field.second.AsUnsigned(milliseconds) || milliseconds > 600000) {
        *error = where + ": milliseconds from 0 to 600000";
        return false;
      }
      answer.delay = std::chrono::milliseconds(milliseconds);
    } else if (field.first == "timing") {
      if (!ReadTiming(field.second.text(), answer.timing)) {
        *error = where + ": host-thread, before-uuid, on-yield or refused";
        return false;
      }
    } else {
      *error = where + ": unknown (reply, error, delayMs or timing)";
      return false;
    }
  }
  // Checked only after every field has been read, so the order of fields in the object does not
  // matter.
  if (answer.reply && answer.error) {
    *error = "methods." + method + ": an answer has a reply or an error, not both";
    return false;
  }
  return true;
}

// The success, message and status object that every simulated method answers with.
FlatValue Reply(bool success, std::string message, std::int64_t status) {
  return FlatValue::Map({{"success", FlatValue::Bool(success)},
                         {"message", FlatValue::Text(std::move(message))},
                         {"status", FlatValue::Signed(status)}});
}

// Appends the lifetime field after the three fields of Reply, keeping their order.
FlatValue WithLifetime(FlatValue reply, std::int64_t seconds) {
  std::vector<FlatValue::Field> fields = reply.fields();
  fields.emplace_back("smsTokenExpireDurationInSec", FlatValue::Signed(seconds));
  return FlatValue::Map(std::move(fields));
}

// A successful proxy answer: the reply as JSON text, status "200" and no error.
ServiceProxyAnswer Answered(const FlatValue& reply) { return {ToJsonText(reply), "200", ""}; }

}  // namespace

// Any unknown top-level key fails the whole read; a document without a password leaves
// scenario.password empty, so the password given to the constructor or to Configure applies.
std::optional<Scenario> ReadScenario(const FlatValue& document, std::string* error) {
  Scenario scenario;
  if (document.kind() != FlatValue::Kind::Map) {
    *error = "a scenario is an object with password and methods";
    return std::nullopt;
  }
  for (const FlatValue::Field& field : document.fields()) {
    if (field.first == "password") {
      if (field.second.kind() != FlatValue::Kind::Text) {
        *error = "password: a text";
        return std::nullopt;
      }
      scenario.password = field.second.text();
    } else if (field.first == "methods") {
      // ReadScriptedMethods writes straight into scenario and sets *error itself.
      if (!ReadScriptedMethods(field.second, scenario, error)) return std::nullopt;
    } else {
      *error = field.first + ": unknown (password or methods)";
      return std::nullopt;
    }
  }
  return scenario;
}

bool ReadScriptedMethods(const FlatValue& methods, Scenario& scenario, std::string* error) {
  if (methods.kind() != FlatValue::Kind::Map) {
    *error = "methods: an object of method names";
    return false;
  }
  for (const FlatValue::Field& method : methods.fields()) {
    // operator[] returns the existing list when a method name comes again, so later answers are
    // appended to it rather than replacing it.
    std::vector<ScriptedAnswer>& answers = scenario.methods[method.first];
    const bool list = method.second.kind() == FlatValue::Kind::List;
    // A single object stands for a one-answer list, so sendToken: {delayMs: 10} and sendToken:
    // [{delayMs: 10}] read the same.
    const std::vector<FlatValue> entries = list ? method.second.elements() : std::vector{method.second};
    for (const FlatValue& entry : entries) {
      answers.emplace_back();
      if (!ReadAnswer(method.first, entry, answers.back(), error)) return false;
    }
    // NextScripted indexes size() - 1, so an empty list left in the map would be read out of
    // range; erasing it makes the method unscripted.
    if (answers.empty()) scenario.methods.erase(method.first);
  }
  return true;
}

// The scenario's own password wins over the one passed in; this relies on scenario_ being
// declared, and so initialised, before password_.
SimulatedService::SimulatedService(Scenario scenario, std::string password, Lifetime lifetime, MessageSink sink)
    : scenario_(std::move(scenario)),
      password_(scenario_.password.value_or(std::move(password))),
      lifetime_(std::move(lifetime)),
      sink_(std::move(sink)),
      random_(std::random_device{}()) {}

// Clearing used_ makes every script start again from its first answer, while the token,
// verification flag and request count are kept.
void SimulatedService::Configure(ServiceSetup setup) {
  std::lock_guard lock(mutex_);
  // Without a simulation, kServiceName is answered only if it is among the scripted services.
  simulated_ = setup.simulation.has_value();
  scenario_ = setup.simulation ? std::move(*setup.simulation) : Scenario{};
  password_ = scenario_.password.value_or(std::move(setup.password));
  scripted_ = std::move(setup.scripted);
  used_.clear();
}

// Answers are taken in order for each key (service/method), and once they run out the last one
// repeats: with two answers, calls 1 to 4 get indices 0, 1, 1, 1. The counter keeps counting past
// the end.
std::optional<ScriptedAnswer> SimulatedService::NextScripted(const Scenario& scenario, const std::string& key,
                                                             const std::string& method) {
  auto script = scenario.methods.find(method);
  if (script == scenario.methods.end()) return std::nullopt;
  std::lock_guard lock(mutex_);
  std::size_t& used = used_[key];
  const std::size_t index = used < script->second.size() ? used : script->second.size() - 1;
  ++used;
  return script->second[index];
}

ServiceProxyPlan SimulatedService::Respond(const ServiceProxyCall& call) {
  {
    std::lock_guard lock(mutex_);
    // Counts every call, including calls to services that do not exist.
    ++requests_;
  }
  // When the simulation is on, it shadows a scripted service of the same name.
  const bool simulated = simulated_ && call.serviceName == kServiceName;
  const auto scripted = scripted_.find(call.serviceName);
  if (!simulated && scripted == scripted_.end())
    return ServiceProxyPlan::FromHostThread({"", "404", "No such service: " + call.serviceName});

  const Scenario& scenario = simulated ? scenario_ : scripted->second;
  // An unscripted method gets a default ScriptedAnswer (no reply, no error, no delay, host-thread
  // timing), so it goes to Simulate or gets a 404.
  ScriptedAnswer script = NextScripted(scenario, call.serviceName + '/' + call.methodName, call.methodName)
                              .value_or(ScriptedAnswer{});
  ServiceProxyAnswer answer;
  if (script.error) {
    answer = {"", "500", *script.error};
  } else if (script.reply) {
    answer = Answered(*script.reply);
  } else if (simulated) {
    answer = Simulate(call);
  } else {
    answer = {"", "404", "No such method: " + call.methodName};
  }
  ServiceProxyPlan plan;
  plan.timing = script.timing;
  plan.answer = std::move(answer);
  plan.delay = script.delay;
  // A refused plan always carries an error text; the answer's own text is kept when there is one.
  if (plan.timing == AnswerTiming::kRefused && plan.answer.error.empty()) plan.answer.error = "Service unavailable";
  return plan;
}

ServiceProxyAnswer SimulatedService::Simulate(const ServiceProxyCall& call) {
  std::string problem;
  // A payload that does not parse becomes a default FlatValue, and its parse error is discarded.
  const FlatValue payload = ParseJson(call.payload, &problem).value_or(FlatValue());
  const std::string& method = call.methodName;
  const Clock::time_point now = Clock::now();

  if (method == "isVerified") {
    std::lock_guard lock(mutex_);
    return Answered(Reply(verified_, verified_ ? "Account is verified" : "Account is not verified", 200));
  }
  if (method == "device") return Answered(Reply(true, kDevice, 200));
  if (method == "sendToken") {
    // The lifetime is read on each call and outside the lock, so a changed setting applies to the
    // next token.
    const std::int64_t lifetime = lifetime_ ? lifetime_() : kDefaultTokenLifetimeSeconds;
    char token[8];
    {
      std::lock_guard lock(mutex_);
      // Zero-padded to six digits, so a draw of 42 gives "000042"; eight bytes hold the six digits
      // and the terminator.
      std::snprintf(token, sizeof token, "%06u",
                    static_cast<unsigned>(std::uniform_int_distribution<unsigned>(0, 999999)(random_)));
      // A new token replaces any outstanding one, and the old one no longer verifies.
      token_ = token;
      tokenExpires_ = now + std::chrono::seconds(lifetime);
    }
    // The sink is called outside the lock with the token and the payload's mediator, device and
    // locale.
    if (sink_) {
      sink_(method, FlatValue::Map({{"token", FlatValue::Text(token)},
                                    {"mediator", FlatValue::Text(payload.TextOf("mediator"))},
                                    {"device", FlatValue::Text(payload.TextOf("device"))},
                                    {"locale", FlatValue::Text(payload.TextOf("locale"))},
                                    {"expiresInSec", FlatValue::Signed(lifetime)}}));
    }
    return Answered(WithLifetime(Reply(true, "Token sent", 200), lifetime));
  }
  if (method == "verifyToken") {
    std::lock_guard lock(mutex_);
    const std::string given = payload.TextOf("token");
    // A wrong guess leaves the token in place so it can be tried again; an empty token_ means none
    // is outstanding, and then every guess is refused, an empty one included.
    if (token_.empty() || given != token_) return Answered(Reply(false, "Invalid token", 400));
    // An expired token is discarded on its first matching try, so a later try gets "Invalid token"
    // rather than "Token expired".
    if (now >= tokenExpires_) {
      token_.clear();
      return Answered(Reply(false, "Token expired", 410));
    }
    // A token is good for one verification.
    token_.clear();
    verified_ = true;
    return Answered(Reply(true, "Token verified", 200));
  }
  if (method == "invalidate") {
    // Answers with the current lifetime setting even though no token is issued.
    const std::int64_t lifetime = lifetime_ ? lifetime_() : kDefaultTokenLifetimeSeconds;
    std::lock_guard lock(mutex_);
    token_.clear();
    verified_ = false;
    return Answered(WithLifetime(Reply(true, "Verification invalidated", 200), lifetime));
  }
  if (method == "authenticate") {
    // password_ is read here without the lock; only Configure changes it.
    const bool accepted = payload.TextOf("password") == password_;
    return Answered(Reply(accepted, accepted ? "Authenticated" : "Wrong password", accepted ? 200 : 401));
  }
  return {"", "404", "No such method: " + method};
}

ServiceState SimulatedService::State() const {
  std::lock_guard lock(mutex_);
  ServiceState state;
  state.token = token_;
  if (!token_.empty()) {
    // The seconds left are truncated, and they are floored at 0 for a token past its expiry that
    // has not yet been cleared.
    state.tokenSecondsLeft = std::chrono::duration_cast<std::chrono::seconds>(tokenExpires_ - Clock::now()).count();
    if (state.tokenSecondsLeft < 0) state.tokenSecondsLeft = 0;
  }
  state.verified = verified_;
  state.requests = requests_;
  return state;
}

}  // namespace Vexa::Devhost
