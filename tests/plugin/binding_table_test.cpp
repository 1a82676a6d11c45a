// The module's registry and the binding table the handshake hands out.
#include "vexa/plugin/rest_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/registry_export.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/plugin_entry.h"

namespace Vexa {
namespace {

// Copies a packed record field out by value, so no misaligned reference to it is formed.
template <typename T>
T Val(T value) {
  return value;
}

// The names along a record list, following each record's `next`.
template <class Record>
std::vector<std::string> NamesAlong(const void* first) {
  std::vector<std::string> names;
  for (auto* record = static_cast<const Record*>(first); record != nullptr; record = Val(record->next))
    names.emplace_back(Val(record->name));
  return names;
}

// A one-field struct that gives GadgetModule an API type of its own.
struct Gadget {
  std::int32_t size = 0;
};

// A module with one API type of its own.
class GadgetModule : public AppModule {
 public:
  // Called during the handshake; it counts its calls, notes whether the host's built-in types such
  // as PluginServiceProxyResponse were already registered, then adds Gadget under the module's
  // prefix and category tags.
  void RegisterApi() override {
    ++registerApiCalls;
    seenHostTypeFirst = typeRegistry().FindType("PluginServiceProxyResponse") != nullptr;
    typeRegistry()
        .BeginType<Gadget>(typeNamePrefix() + "Gadget")
        .AddTags(categoryPath())
        .AddField("size", &Gadget::size);
  }
  int registerApiCalls = 0;
  bool seenHostTypeFirst = false;
};

// A bare RestModule exports the fifteen binding built-in types, from BindingHelpFormat to
// BindingAsyncCancelEvent, and the single OnCallback event, with no functions.
TEST(RestModule, RegistryStartsWithTheBindingBuiltins) {
  RestModule rest;
  EXPECT_TRUE(rest.registry().BuiltinsRegistered());
  const BindingTableSummary table = rest.BuildBindingTable();
  EXPECT_EQ(table.functions, nullptr);
  EXPECT_EQ(table.functionCount, 0u);
  EXPECT_EQ(table.typeCount, 15u);
  EXPECT_EQ(table.eventCount, 1u);
  const std::vector<std::string> types = NamesAlong<ExportTypeRecord>(table.types);
  ASSERT_EQ(types.size(), 15u);
  EXPECT_EQ(types.front(), "BindingHelpFormat");
  EXPECT_EQ(types.back(), "BindingAsyncCancelEvent");
  EXPECT_EQ(NamesAlong<ExportEventRecord>(table.events), std::vector<std::string>{"OnCallback"});
}

TEST(RestModule, RebuildingReflectsLaterRegistrations) {
  RestModule rest;
  // The first table is built before Gadget exists and the second must list it, so each build reads
  // the registry anew, with later types added at the end.
  rest.BuildBindingTable();
  rest.registry().BeginType<Gadget>("Gadget").AddField("size", &Gadget::size);
  const BindingTableSummary table = rest.BuildBindingTable();
  EXPECT_EQ(table.typeCount, 16u);
  EXPECT_EQ(NamesAlong<ExportTypeRecord>(table.types).back(), "Gadget");
}

class Handshaken : public ::testing::Test {
 protected:
  // Each test gets a freshly handshaken GadgetModule, and TearDown stops it so that the module is
  // disposed of.
  void SetUp() override {
    module_ = CreateModule<GadgetModule>();
    RunHandshake(*module_, record_, "qel-account-verification");
  }
  void TearDown() override { StopPlugin(module_); }

  PluginHandshake record_{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  GadgetModule* module_ = nullptr;
};

TEST_F(Handshaken, HostBuiltinsComeBeforeTheModulesApi) {
  EXPECT_EQ(module_->registerApiCalls, 1);
  EXPECT_TRUE(module_->seenHostTypeFirst);

  const BindingTableSummary* table = Val(record_.bindingTable);
  ASSERT_EQ(table, &module_->bindingTable());
  EXPECT_EQ(Val(table->functions), nullptr);
  EXPECT_EQ(Val(table->functionCount), 0u);
  ASSERT_EQ(Val(table->typeCount), module_->typeRegistry().TakeSnapshot().types.size());
  ASSERT_EQ(Val(table->eventCount), 6u);

  const std::vector<std::string> types = NamesAlong<ExportTypeRecord>(Val(table->types));
  ASSERT_EQ(types.size(), Val(table->typeCount));
  // Types 0 to 14 are the binding built-ins, 15 to 21 the host's, and 22 the module's own Gadget,
  // so the host's come first.
  EXPECT_EQ(types[15], "PluginManagerState");
  EXPECT_EQ(types[21], "PluginServiceProxyResponse");
  EXPECT_EQ(types[22], "QelAccountVerificationGadget");
  EXPECT_EQ(NamesAlong<ExportEventRecord>(Val(table->events)),
            (std::vector<std::string>{"OnCallback", "OnJsonApiEvent", "OnLcdsEvent", "OnServiceProxyUuidEvent",
                                      "OnServiceProxyMethodEvent", "OnServiceProxyAsyncEvent"}));

  // Indexing by 22 relies on the records also lying in one array, so pointer arithmetic reaches
  // the same entry as following next.
  const auto* gadget = static_cast<const ExportTypeRecord*>(Val(table->types)) + 22;
  // The two tags are the module's categoryPath, added by RegisterApi.
  ASSERT_EQ(Val(gadget->tagCount), 2u);
  EXPECT_STREQ(Val(gadget->tags)[0], "Plugins");
  EXPECT_STREQ(Val(gadget->tags)[1], "Plugin qel-account-verification");
}

}  // namespace
}  // namespace Vexa
