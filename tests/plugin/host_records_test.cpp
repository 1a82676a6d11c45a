// The layouts the host relies on, for the pointer width of this build: on
// 32-bit targets they are the documented ones.
#include "abi/host_boundary.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace Vexa {
namespace {

constexpr std::size_t P = sizeof(void*);

TEST(HostRecords, LayoutFollowsThePointerWidth) {
  struct Case {
    const char* field;
    std::size_t actual;
    std::size_t expected;
  };
  const Case cases[] = {
      {"PluginHandshake size", sizeof(PluginHandshake), 12 + 4 * P},
      {"PluginHandshake.major", offsetof(PluginHandshake, major), 0},
      {"PluginHandshake.minor", offsetof(PluginHandshake, minor), 4},
      {"PluginHandshake.patch", offsetof(PluginHandshake, patch), 8},
      {"PluginHandshake.pluginInterface", offsetof(PluginHandshake, pluginInterface), 12},
      {"PluginHandshake.plugin", offsetof(PluginHandshake, plugin), 12 + P},
      {"PluginHandshake.shortName", offsetof(PluginHandshake, shortName), 12 + 2 * P},
      {"PluginHandshake.bindingTable", offsetof(PluginHandshake, bindingTable), 12 + 3 * P},
      {"PluginInterface size", sizeof(PluginInterface), 3 * P},
      {"HostServices size", sizeof(HostServices), P + 4},
      {"HostServices.moduleHandle", offsetof(HostServices, moduleHandle), P},
      {"HostFunctionTable size", sizeof(HostFunctionTable), 10 * P},
      {"HostFunctionTable.request", offsetof(HostFunctionTable, request), 0},
      {"HostFunctionTable.subscribe", offsetof(HostFunctionTable, subscribe), 3 * P},
      {"HostFunctionTable.scheduleCallback", offsetof(HostFunctionTable, scheduleCallback), 5 * P},
      {"HostFunctionTable.writeLog", offsetof(HostFunctionTable, writeLog), 9 * P},
      {"MemoryStats size", sizeof(MemoryStats), 56},
      {"MemoryStats.peakBlocks", offsetof(MemoryStats, peakBlocks), 8},
      {"MemoryStats.frees", offsetof(MemoryStats, frees), 40},
      {"MemoryStats.reserved1", offsetof(MemoryStats, reserved1), 52},
      {"BindingTableSummary size", sizeof(BindingTableSummary), 3 * P + 12},
      {"BindingTableSummary.functionCount", offsetof(BindingTableSummary, functionCount), P},
      {"BindingTableSummary.eventCount", offsetof(BindingTableSummary, eventCount), 3 * P + 8},
      {"HostEvent size", sizeof(HostEvent), 2 * P + 16},
      {"HostEvent.payload", offsetof(HostEvent, payload), P},
      {"HostEvent.word", offsetof(HostEvent, word), P + 12},
      {"HostEvent.context", offsetof(HostEvent, context), P + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace
}  // namespace Vexa
