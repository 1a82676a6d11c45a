/*
 * Issues service-proxy requests under fresh uuids, picks a plan for answering each one, and builds
 * the answer event's payload in two forms. Issue records each call, then takes a standing plan for
 * the method name if there is one, else the responder's plan, else Held. Held calls wait in held_,
 * keyed by issue order, until TakeHeld removes one by its uuid. ServiceProxyEventPayload builds a
 * map that owns its texts. LendServiceProxyEventPayload fills caller-supplied entries whose
 * strings point into the call and the answer, so both of those must outlive the value it returns.
 * Waiters on changed_ are woken after each call is recorded and after each hold.
 */
#include "vexa/host/service_proxy.h"

#include <cstring>
#include <utility>

namespace Vexa::Host {

namespace {

// Points at the string without copying it, so a NamedText is valid only while its call and answer
// live.
struct NamedText {
  const char* name;
  const std::string* text;
};

// The payload's fields in their order, one list for both of its forms.
std::array<NamedText, 6> EventFields(const ServiceProxyCall& call, const ServiceProxyAnswer& answer) {
  return {{{"uuid", &call.uuid},
           {"serviceName", &call.serviceName},
           {"methodName", &call.methodName},
           {"payload", &answer.payload},
           {"status", &answer.status},
           {"error", &answer.error}}};
}

}  // namespace

FlatValue ServiceProxyEventPayload(const ServiceProxyCall& call, const ServiceProxyAnswer& answer) {
  std::vector<FlatValue::Field> fields;
  fields.reserve(6);
  for (const NamedText& field : EventFields(call, answer)) fields.emplace_back(field.name, FlatValue::Text(*field.text));
  return FlatValue::Map(std::move(fields));
}

HostValue LendServiceProxyEventPayload(const ServiceProxyCall& call, const ServiceProxyAnswer& answer,
                                       ServiceProxyEventEntries& entries) {
  const std::array<NamedText, 6> fields = EventFields(call, answer);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Entries are packed: each is built whole and copied in.
    HostStructureEntry entry{};
    entry.name = fields[i].name;
    entry.value.kind = static_cast<std::uint32_t>(HostValueKind::BorrowedString);
    entry.value.span =
        HostValue::Span{fields[i].text->c_str(), static_cast<std::uint32_t>(fields[i].text->size())};
    // The names are the string literals from EventFields.
    entry.ownsName = 0;
    std::memcpy(&entries[i], &entry, sizeof entry);
  }
  HostValue payload{};
  payload.kind = static_cast<std::uint32_t>(HostValueKind::Structure);
  // The returned value points into entries, so entries must outlive it.
  payload.span = HostValue::Span{entries.data(), static_cast<std::uint32_t>(entries.size())};
  return payload;
}

ServiceProxy::ServiceProxy() : random_(std::random_device{}()) {}

void ServiceProxy::SetResponder(ServiceProxyResponder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void ServiceProxy::SetMethodPlan(const std::string& method, ServiceProxyPlan plan) {
  std::lock_guard lock(mutex_);
  methodPlans_[method] = std::move(plan);
}

// NumberUuids(7) makes the following uuids "uuid-7", "uuid-8" and so on.
void ServiceProxy::NumberUuids(std::uint64_t first) {
  std::lock_guard lock(mutex_);
  numbered_ = true;
  nextNumber_ = first;
}

std::string ServiceProxy::FreshUuid() {
  // Issue calls this with mutex_ held, and that lock guards nextNumber_ and issued_.
  if (numbered_) return "uuid-" + std::to_string(nextNumber_++);
  // Random, in the usual 8-4-4-4-12 form (version 4); the number of the
  // request goes into the last group so that no two are ever the same.
  const std::uint64_t high = (random_() & ~0xF000ull) | 0x4000ull;
  // high has bits 12 to 15 set to 4, which print as the first digit of the third group. low keeps
  // bits 48 to 61 random, has bit 63 set and bit 62 cleared, has bits 32 to 47 zero, and takes
  // issued_ in bits 0 to 31. When issued_ is 5, the last group reads "000000000005".
  const std::uint64_t low =
      (random_() & 0x3FFF'FFFF'0000'0000ull) | 0x8000'0000'0000'0000ull | (issued_ & 0xFFFFFFFFull);
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[36];
  char* at = text;
  auto put = [&](std::uint64_t bits, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *at++ = kDigits[(bits >> shift) & 0xF];
  };
  // The five groups are high's bits 32 to 63, 16 to 31 and 0 to 15, then low's bits 48 to 63 and 0
  // to 47.
  put(high >> 32, 8);
  *at++ = '-';
  put(high >> 16, 4);
  *at++ = '-';
  put(high, 4);
  *at++ = '-';
  put(low >> 48, 4);
  *at++ = '-';
  put(low, 12);
  // Exactly 36 characters, built from the array and its size, with no terminator needed.
  return std::string(text, sizeof text);
}

ServiceProxyPlan ServiceProxy::Issue(ServiceProxyCall& call) {
  ServiceProxyResponder responder;
  std::optional<ServiceProxyPlan> standing;
  std::uint64_t order = 0;
  {
    std::lock_guard lock(mutex_);
    call.uuid = FreshUuid();
    // The order key keeps held calls apart even when two share a uuid text.
    order = issued_++;
    calls_.push_back(call);
    responder = responder_;
    auto found = methodPlans_.find(call.methodName);
    if (found != methodPlans_.end()) standing = found->second;
  }
  // The lock is released before notifying, so WaitForCalls waiters can take it at once.
  changed_.notify_all();
  // The responder is the caller's code: it runs outside the lock.
  ServiceProxyPlan plan = standing ? *standing : responder ? responder(call) : ServiceProxyPlan::Held();
  if (plan.timing == AnswerTiming::kHeld) {
    {
      std::lock_guard lock(mutex_);
      // A call answered any other way stays only in calls_.
      held_.emplace(order, call);
    }
    changed_.notify_all();
  }
  return plan;
}

std::vector<ServiceProxyCall> ServiceProxy::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// This is a linear search. ForgetCalls empties calls_ but not held_, so TakeHeld still finds held
// calls after it.
std::optional<ServiceProxyCall> ServiceProxy::Find(const std::string& uuid) const {
  std::lock_guard lock(mutex_);
  for (const ServiceProxyCall& call : calls_)
    if (call.uuid == uuid) return call;
  return std::nullopt;
}

void ServiceProxy::ForgetCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<ServiceProxyCall> ServiceProxy::Held() const {
  std::lock_guard lock(mutex_);
  std::vector<ServiceProxyCall> held;
  for (const auto& [order, call] : held_) held.push_back(call);
  return held;
}

std::optional<ServiceProxyCall> ServiceProxy::TakeHeld(const std::string& uuid) {
  std::lock_guard lock(mutex_);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->second.uuid != uuid) continue;
    ServiceProxyCall call = std::move(it->second);
    held_.erase(it);
    return call;
  }
  return std::nullopt;
}

bool ServiceProxy::WaitForHeld(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns false when the timeout passes with fewer than count held; Issue's notifications wake
  // it early.
  return changed_.wait_for(lock, timeout, [&] { return held_.size() >= count; });
}

bool ServiceProxy::WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

}  // namespace Vexa::Host
