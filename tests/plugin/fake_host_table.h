// A host function table for in-process tests of the module's host side: it
// records subscriptions and log lines and ignores everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/host_table.h"

namespace Vexa::Testing {

struct FakeHostTable {
  struct Subscription {
    std::string name;
    std::uint32_t moduleHandle;
    HostEventCallback callback;
    void* context;
    std::uint32_t flags;
  };
  struct Line {
    std::int32_t level;
    std::string message;
  };

  FakeHostTable() {
    table.subscribe = [](HostFunctionTable* self, const char* name, std::uint32_t handle, HostEventCallback callback,
                         void* context, std::uint32_t flags) {
      From(self).subscribed.push_back({name, handle, callback, context, flags});
    };
    table.unsubscribe = [](HostFunctionTable* self, const char* name, std::uint32_t handle) {
      From(self).unsubscribed.push_back({name, handle, nullptr, nullptr, 0});
    };
    table.writeLog = [](HostFunctionTable* self, std::int32_t level, const char* message) {
      From(self).lines.push_back({level, message});
    };
    services.functions = &table;
    services.moduleHandle = 0x77;
  }
  FakeHostTable(const FakeHostTable&) = delete;
  FakeHostTable& operator=(const FakeHostTable&) = delete;

  static FakeHostTable& From(HostFunctionTable* self) { return *reinterpret_cast<FakeHostTable*>(self); }

  HostFunctionTable table{};  // first, so that the table's address is ours
  HostServices services{};
  std::vector<Subscription> subscribed;
  std::vector<Subscription> unsubscribed;
  std::vector<Line> lines;
};

}  // namespace Vexa::Testing
