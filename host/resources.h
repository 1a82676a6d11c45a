// The host's resources: values stored by path, answered to GET, and changes
// announced to subscribers as resource events.
//
// A change of /qel-login/v1/session reaches whoever subscribed to
// "OnJsonApiEvent_qel-login_v1_session", with the payload
// {uri, eventType, data}: the path, "Create", "Update" or "Delete", and the
// new value (nothing for a deletion).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vexa/host/flat_value.h"

namespace Vexa::Host {

// The name every resource event is also known by.
inline constexpr const char* kJsonApiEvent = "OnJsonApiEvent";

enum class ResourceChange { kCreate = 0, kUpdate = 1, kDelete = 2 };

// The event name of a resource path: "OnJsonApiEvent" joined by "_" with the
// path's first three segments (five under "qel-platform-config"), so that
// everything below one resource shares its name.
std::string ResourceEventName(std::string_view path);

// The payload of a resource event.
FlatValue ResourceEventPayload(std::string_view uri, ResourceChange change, const FlatValue& data);

// Resources by path; safe to use from any thread.
class ResourceStore {
 public:
  void Set(const std::string& path, FlatValue value);
  // The value at path; none when there is no such resource.
  std::optional<FlatValue> Get(const std::string& path) const;
  // True when there was one.
  bool Erase(const std::string& path);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, FlatValue> values_;
};

}  // namespace Vexa::Host
