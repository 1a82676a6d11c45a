// The host's built-in types and events in a module's registry: what is
// registered, in which order, and how host payloads convert through it.
#include "vexa/plugin/host_builtins.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/type_registry.h"
#include "tests/support/registered_types.h"
#include "vexa/plugin/host_types.h"

namespace Vexa {
namespace {

// Number of types the registry already holds before the host's own, so the seven host types sit at
// snapshot positions 15 to 21, and the size check at 88 expects 15 + 7 = 22.
constexpr std::size_t kBindingBuiltinTypes = 15;

using Member = TestSupport::ExpectedMember;
using HostType = TestSupport::ExpectedType;

// Expected description of each host type, in the order RegisterHostBuiltins must add them. The
// flag is set only on the two entries that the test at 99 treats as enums, and those have no
// members. PluginResourceEvent is described through the native Resource struct: its size,
// identifier and offsets come from Resource, while the registered name differs from the C++ name.
const std::vector<HostType>& HostTypeTable() {
  using Proxy = PluginServiceProxyResponse;
  // Built once as a function-local static, so the reference each test takes at 87 stays valid for
  // the whole run.
  static const std::vector<HostType> table{
      {"PluginManagerState", true, sizeof(PluginManagerState), StaticType::Identifier<PluginManagerState>(), {}},
      {"PluginManagerResource",
       false,
       sizeof(PluginManagerResource),
       StaticType::Identifier<PluginManagerResource>(),
       {{"state", "PluginManagerState", offsetof(PluginManagerResource, state)}}},
      {"PluginResourceEventType",
       true,
       sizeof(PluginResourceEventType),
       StaticType::Identifier<PluginResourceEventType>(),
       {}},
      {"PluginResourceEvent",
       false,
       sizeof(Resource),
       StaticType::Identifier<Resource>(),
       {{"uri", "string", offsetof(Resource, uri)},
        {"eventType", "PluginResourceEventType", offsetof(Resource, eventType)},
        {"data", "object", offsetof(Resource, data)}}},
      {"PluginLcdsEvent",
       false,
       sizeof(PluginLcdsEvent),
       StaticType::Identifier<PluginLcdsEvent>(),
       {{"clientId", "string", offsetof(PluginLcdsEvent, clientId)},
        {"subtopic", "string", offsetof(PluginLcdsEvent, subtopic)},
        {"typeName", "string", offsetof(PluginLcdsEvent, typeName)},
        {"body", "object", offsetof(PluginLcdsEvent, body)}}},
      {"PluginLcdsResponse",
       false,
       sizeof(PluginLcdsResponse),
       StaticType::Identifier<PluginLcdsResponse>(),
       {{"typeName", "string", offsetof(PluginLcdsResponse, typeName)},
        {"body", "object", offsetof(PluginLcdsResponse, body)}}},
      {"PluginServiceProxyResponse",
       false,
       sizeof(Proxy),
       StaticType::Identifier<Proxy>(),
       {{"uuid", "string", offsetof(Proxy, uuid)},
        {"serviceName", "string", offsetof(Proxy, serviceName)},
        {"methodName", "string", offsetof(Proxy, methodName)},
        {"payload", "string", offsetof(Proxy, payload)},
        {"status", "string", offsetof(Proxy, status)},
        {"error", "string", offsetof(Proxy, error)}}},
  };
  return table;
}

// Each test gets a registry that is reset and then filled by RegisterHostBuiltins, so binding
// builtins come first, followed by the host types and events.
class HostBuiltins : public ::testing::Test {
 protected:
  HostBuiltins() {
    registry_.Reset();
    // After Reset, the snapshot is still expected to hold the kBindingBuiltinTypes entries ahead
    // of what this call adds.
    RegisterHostBuiltins(registry_);
  }

  TypeRegistry registry_;
};

TEST_F(HostBuiltins, SevenTypesFollowTheBindingBuiltinsInOrder) {
  const TypeRegistry::Snapshot snapshot = registry_.TakeSnapshot();
  const std::vector<HostType>& table = HostTypeTable();
  // ASSERT, not EXPECT: if a host type were missing, the loop below would index past the end of
  // snapshot.types.
  ASSERT_EQ(snapshot.types.size(), kBindingBuiltinTypes + table.size());
  EXPECT_TRUE(snapshot.functions.empty());

  for (std::size_t i = 0; i < table.size(); ++i) {
    const HostType& expected = table[i];
    SCOPED_TRACE(expected.name);
    // Types are matched by position, so registration order is part of the contract: table entry 0
    // must be snapshot entry 15, and entry 6 must be entry 21.
    const TypeDescriptor& type = *snapshot.types[kBindingBuiltinTypes + i];
    // Every host type is checked against the single tag "vclient".
    TestSupport::ExpectRegisteredType(registry_, type, expected, {"vclient"});
  }
}

TEST_F(HostBuiltins, EnumeratorsOfTheTwoEnums) {
  struct Case {
    const char* type;
    const char* name;
    std::int32_t value;
  };
  const Case cases[] = {
      {"PluginManagerState", "NotReady", 0},    {"PluginManagerState", "PluginsInitialized", 1},
      {"PluginResourceEventType", "Create", 0}, {"PluginResourceEventType", "Update", 1},
      {"PluginResourceEventType", "Delete", 2},
  };
  // Counts are checked separately, because the loop only looks up the listed names and would not
  // notice an extra enumerator.
  EXPECT_EQ(registry_.FindType("PluginManagerState")->enumerators.size(), 2u);
  EXPECT_EQ(registry_.FindType("PluginResourceEventType")->enumerators.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& enumerators = registry_.FindType(c.type)->enumerators;
    const auto found = enumerators.find(c.name);
    ASSERT_NE(found, enumerators.end());
    EXPECT_EQ(found->second.value, c.value);
    // Host enumerators are registered without descriptions.
    EXPECT_EQ(found->second.description, "");
  }
}

TEST_F(HostBuiltins, FiveEventsFollowOnCallback) {
  struct Case {
    const char* name;
    const char* dataType;
    const char* description;
  };
  const Case cases[] = {
      {"OnJsonApiEvent", "PluginResourceEvent", "Fired when a resource is changed."},
      {"OnLcdsEvent", "PluginLcdsEvent", "Fired when a message is received over the LCDS connection."},
      {"OnServiceProxyUuidEvent", "PluginServiceProxyResponse",
       "Fired when a uuid-based service proxy message is received."},
      {"OnServiceProxyMethodEvent", "PluginServiceProxyResponse",
       "Fired when a method-based service proxy message is received."},
      {"OnServiceProxyAsyncEvent", "PluginServiceProxyResponse",
       "Fired when an async service proxy message is received."},
  };
  const TypeRegistry::Snapshot snapshot = registry_.TakeSnapshot();
  // One event that is not a host event comes first, then the five host events in the order of
  // cases, hence the 1 + i index at 144.
  ASSERT_EQ(snapshot.events.size(), 6u);
  EXPECT_EQ(snapshot.events[0]->name, "OnCallback");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const EventDescriptor& event = *snapshot.events[1 + i];
    EXPECT_EQ(event.name, c.name);
    // Lookup by name must return the very descriptor held in the snapshot, not an equal copy.
    EXPECT_EQ(registry_.FindEvent(c.name), &event);
    // Stops the case before 148 dereferences a missing payload type.
    ASSERT_NE(event.data, nullptr);
    EXPECT_EQ(event.data->name, c.dataType);
    EXPECT_EQ(event.description, c.description);
    EXPECT_EQ(event.tags, std::vector<std::string>{"vclient"});
    EXPECT_EQ(event.nameSpace, "");
  }
}

TEST_F(HostBuiltins, ResourceIsFoundAsPluginResourceEvent) {
  // Lookup by C++ type finds Resource under the host name, and OnJsonApiEvent's payload points at
  // that same descriptor.
  const TypeDescriptor* type = registry_.FindType<Resource>();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->name, "PluginResourceEvent");
  EXPECT_EQ(registry_.FindEvent("OnJsonApiEvent")->data, type);
}

TEST_F(HostBuiltins, ResourceConvertsBothWays) {
  Resource resource;
  resource.uri = "/qel-login/v1/session";
  resource.eventType = PluginResourceEventType::Delete;
  resource.data.GetField("state").SetString("SUCCEEDED");

  // Native to value: the enum leaves as an EnumValue holding the number 2 and
  // PluginResourceEventType's identifier, not as text, and the registry maps the number back to
  // "Delete".
  const BindingResult out = ToValue(resource, registry_);
  ASSERT_TRUE(out.Succeeded()) << out.ErrorMessage();
  EXPECT_EQ(out.Value().FindField("uri").GetString(), "/qel-login/v1/session");
  const EnumValue eventType = out.Value().FindField("eventType").GetEnum();
  EXPECT_EQ(eventType.value, 2);
  // ASSERT because 174 dereferences the type pointer.
  ASSERT_EQ(eventType.type, &StaticType::Identifier<PluginResourceEventType>());
  EXPECT_STREQ(registry_.EnumeratorName(*eventType.type, eventType.value), "Delete");
  EXPECT_EQ(out.Value().FindField("data").FindField("state").GetString(), "SUCCEEDED");

  // The host names the event type; the data is taken over as it is.
  BindingProperty source;
  source.GetField("uri").SetString("/vexaclient/region-locale");
  source.GetField("eventType").SetString("Update");
  source.GetField("data").GetField("region").SetString("EUW");
  Resource back;
  // Value to native: eventType arrives as text and is matched against the enumerator names, so
  // "Update" becomes PluginResourceEventType::Update.
  const BindingResult in = FromValue(back, source, "<result>", registry_);
  ASSERT_TRUE(in.Succeeded()) << in.ErrorMessage();
  EXPECT_EQ(back.uri, "/vexaclient/region-locale");
  EXPECT_EQ(back.eventType, PluginResourceEventType::Update);
  EXPECT_EQ(back.data.FindField("region").GetString(), "EUW");
}

TEST_F(HostBuiltins, UnknownResourceEventTypeIsRefusedByName) {
  BindingProperty source;
  source.GetField("uri").SetString("/x");
  source.GetField("eventType").SetString("Replace");
  Resource back;
  const BindingResult in = FromValue(back, source, "<result>", registry_);
  EXPECT_TRUE(in.Failed());
  // The message quotes the rejected text, the enum's registered name and the field, not the
  // "<result>" label.
  EXPECT_EQ(in.ErrorMessage(), "Replace is not a valid PluginResourceEventType enumeration value for 'eventType'.");
}

TEST_F(HostBuiltins, ServiceProxyResponseConvertsFromTheHostsStructure) {
  BindingProperty source;
  source.GetField("uuid").SetString("0f6c");
  source.GetField("serviceName").SetString("avs.accountverification");
  source.GetField("methodName").SetString("isVerified");
  source.GetField("payload").SetString("{\"success\":true}");
  source.GetField("status").SetString("OK");
  // A field the type does not declare; the conversion still succeeds, so unknown source fields are
  // passed over.
  source.GetField("extra").SetSigned(1);
  PluginServiceProxyResponse answer;
  const BindingResult in = FromValue(answer, source, "<result>", registry_);
  ASSERT_TRUE(in.Succeeded()) << in.ErrorMessage();
  EXPECT_EQ(answer.uuid, "0f6c");
  EXPECT_EQ(answer.serviceName, "avs.accountverification");
  EXPECT_EQ(answer.methodName, "isVerified");
  EXPECT_EQ(answer.payload, "{\"success\":true}");
  EXPECT_EQ(answer.status, "OK");
  // Absent and not required: keeps its value.
  EXPECT_EQ(answer.error, "");
}

TEST_F(HostBuiltins, RegisteringAgainChangesNothing) {
  // Snapshots hold descriptor pointers (dereferenced at 94), so equal lists mean the same
  // descriptors in the same order, with none replaced or appended.
  const TypeRegistry::Snapshot before = registry_.TakeSnapshot();
  RegisterHostBuiltins(registry_);
  const TypeRegistry::Snapshot after = registry_.TakeSnapshot();
  EXPECT_EQ(after.types, before.types);
  EXPECT_EQ(after.events, before.events);
  const TypeDescriptor* resource = registry_.FindType("PluginResourceEvent");
  // Fields, tags and enumerators are recounted, so a second registration that appended to the
  // existing descriptors would also fail here.
  EXPECT_EQ(resource->fields.size(), 3u);
  EXPECT_EQ(resource->tags, std::vector<std::string>{"vclient"});
  EXPECT_EQ(registry_.FindType("PluginResourceEventType")->enumerators.size(), 3u);
  EXPECT_EQ(registry_.FindEvent("OnLcdsEvent")->tags, std::vector<std::string>{"vclient"});
}

// A native type of the plug-in's own that took a host built-in's name first.
struct Other {
  // One field, so it is easy to tell this description apart from the host's two-field one.
  std::string only;
};

TEST(HostBuiltinsClash, AnEarlierTypeOfTheSameNameKeepsItsDescription) {
  TypeRegistry registry;
  registry.Reset();
  // Claims the host's name before RegisterHostBuiltins runs.
  registry.BeginType<Other>("PluginLcdsResponse").AddField("only", &Other::only);
  RegisterHostBuiltins(registry);

  const TypeDescriptor* type = registry.FindType("PluginLcdsResponse");
  // The first registration under a name wins: the one-field description stays, without the
  // "vclient" tag that host types get.
  ASSERT_EQ(type->fields.size(), 1u);
  EXPECT_EQ(type->fields[0].name, "only");
  EXPECT_TRUE(type->tags.empty());
  // Not filed under the host record's identity either.
  EXPECT_EQ(registry.FindType<PluginLcdsResponse>(), nullptr);
  // Everything else still arrives.
  EXPECT_EQ(registry.TakeSnapshot().types.size(), kBindingBuiltinTypes + 7);
  EXPECT_NE(registry.FindEvent("OnServiceProxyAsyncEvent"), nullptr);
}

}  // namespace
}  // namespace Vexa
