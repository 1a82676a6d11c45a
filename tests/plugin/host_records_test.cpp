// The layouts the host relies on, for the pointer width of this build: on
// 32-bit targets they are the documented ones.
#include "vexa/abi/host_boundary.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace Vexa {
namespace {

// Every expected size and offset below is written in terms of P. With P = 4 they give the
// documented 32-bit values, and with P = 8 the widened ones.
constexpr std::size_t P = sizeof(void*);
// A HostValue: 12 bytes on the host's interface, wider where pointers are.
constexpr std::size_t V = sizeof(HostValue);
// The export record that heads a binding-table function entry: ten pointers,
// five 32-bit words and a byte (61 bytes on the host's interface).
constexpr std::size_t F = 10 * P + 21;

TEST(HostRecords, LayoutFollowsThePointerWidth) {
  struct Case {
    const char* field;
    std::size_t actual;
    std::size_t expected;
  };
  // The formulas add no padding (for example, a pointer at offset 12), so they describe packed
  // records. Worked values at P = 4: PluginHandshake 12 + 16 = 28, HostValue 12, and
  // BindingFunctionEntry 61 + 20 + 9 = 90, whose last field methodText starts at 86 and is 4 bytes
  // wide. MemoryStats stays at 56 bytes whatever P is.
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
      {"HostValue size", V, 4 + P + 4},
      {"HostEvent size", sizeof(HostEvent), 2 * P + V + 4},
      {"HostEvent.payload", offsetof(HostEvent, payload), P},
      {"HostEvent.word", offsetof(HostEvent, word), P + V},
      {"HostEvent.context", offsetof(HostEvent, context), P + V + 4},
      {"ExportFunctionRecord size", sizeof(ExportFunctionRecord), F},
      {"BindingFunctionEntry size", sizeof(BindingFunctionEntry), F + 5 * P + 9},
      {"BindingFunctionEntry.function.context", offsetof(BindingFunctionEntry, function.context), P + 4},
      {"BindingFunctionEntry.dispatch", offsetof(BindingFunctionEntry, dispatch), F},
      {"BindingFunctionEntry.locations", offsetof(BindingFunctionEntry, locations), F + P},
      {"BindingFunctionEntry.pathTemplate", offsetof(BindingFunctionEntry, pathTemplate), F + 2 * P},
      {"BindingFunctionEntry.method", offsetof(BindingFunctionEntry, method), F + 3 * P},
      {"BindingFunctionEntry.flags", offsetof(BindingFunctionEntry, flags), F + 3 * P + 4},
      {"BindingFunctionEntry.textLists", offsetof(BindingFunctionEntry, textLists), F + 3 * P + 5},
      {"BindingFunctionEntry.textListCount", offsetof(BindingFunctionEntry, textListCount), F + 4 * P + 5},
      {"BindingFunctionEntry.methodText", offsetof(BindingFunctionEntry, methodText), F + 4 * P + 9},
      {"BindingArgumentLocation size", sizeof(BindingArgumentLocation), P + 4},
      {"BindingTextList size", sizeof(BindingTextList), 2 * P + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // EXPECT keeps going after a mismatch, so one run reports every wrong field, and the trace
    // names each one.
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace
}  // namespace Vexa
