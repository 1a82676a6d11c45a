/*
 * Turns resource paths into event names and builds the payloads of resource events. It also keeps
 * resource values in a map behind one mutex, so Set, Get and Erase may be called from different
 * threads.
 */
#include "vexa/host/resources.h"

#include <cstddef>

namespace Vexa::Host {

std::string ResourceEventName(std::string_view path) {
  std::string name = kJsonApiEvent;
  std::size_t kept = 0;
  std::size_t limit = 3;
  std::size_t start = 0;
  // The loop runs while start is at most the size, so the last segment is read even without a
  // trailing slash. Empty segments from doubled, leading or trailing slashes are skipped, and an
  // empty path gives just kJsonApiEvent.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty()) {
      // The configuration namespaces are announced one by one.
      if (kept == 0 && segment == "qel-platform-config") limit = 5;
      // For example, "/qel-login/v1/session/abc" stops at "abc" and gives
      // "OnJsonApiEvent_qel-login_v1_session".
      if (kept == limit) break;
      name += '_';
      name += segment;
      ++kept;
    }
    start = end + 1;
  }
  return name;
}

FlatValue ResourceEventPayload(std::string_view uri, ResourceChange change, const FlatValue& data) {
  // Indexed by the enum's value, 0 to 2.
  static constexpr const char* kChangeNames[] = {"Create", "Update", "Delete"};
  return FlatValue::Map({{"uri", FlatValue::Text(std::string(uri))},
                         {"eventType", FlatValue::Text(kChangeNames[static_cast<int>(change)])},
                         {"data", change == ResourceChange::kDelete ? FlatValue() : data}});
}

void ResourceStore::Set(const std::string& path, FlatValue value) {
  std::lock_guard lock(mutex_);
  values_[path] = std::move(value);
}

std::optional<FlatValue> ResourceStore::Get(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = values_.find(path);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

bool ResourceStore::Erase(const std::string& path) {
  std::lock_guard lock(mutex_);
  return values_.erase(path) != 0;
}

}  // namespace Vexa::Host
