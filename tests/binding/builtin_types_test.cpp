/*
 * Checks what TypeRegistry::Reset registers as built-ins against a hand-written table of fifteen
 * expected types. Each type is checked for name, enum flag, size, identifier address, tags,
 * description, and each field's type names and offset. The fixture constructor resets the
 * registry, so each test sees only the built-ins. Further tests cover enumerator names and values,
 * the single OnCallback event, and that registering again changes nothing. They also cover how
 * identifiers are named, conversion of event records through their descriptors, and the summary
 * RegistryExport builds for the host.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/conversion/builtin_types.h"
#include "vexa/binding/conversion/conversion_structure.h"
#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/registry_export.h"
#include "vexa/binding/types/type_registry.h"

namespace Vexa {
namespace {

// One expected field. type and element are the texts TypeName and ElementTypeName give for the
// field's type, and element is empty unless the field is a vector. description is empty for every
// help record.
struct Member {
  const char* name;
  const char* type;     // TypeName
  const char* element;  // ElementTypeName
  const char* description;
  std::size_t offset;
};

// One expected type. identifier refers to the static identifier object, so the test compares its
// address with what the registry stores. members must be listed in registration order, because
// fields are compared by position.
struct BuiltinType {
  const char* name;
  bool isEnum;
  std::size_t size;
  const TypeIdentifier& identifier;
  std::vector<std::string> tags;
  const char* description;
  std::vector<Member> members;
};

// Built once in a function-local static. Its order is the registration order, because tests index
// the snapshot's types by the same position: types[8] is BindingFullApiHelp and types[9] is
// BindingAsyncState.
const std::vector<BuiltinType>& BuiltinTable() {
  using TypeId = BindingFullTypeIdentifier;
  using Argument = BindingFullArgumentHelp;
  using Function = BindingFullFunctionHelp;
  using EnumValue = BindingFullEnumValueHelp;
  using Field = BindingFullFieldHelp;
  using Type = BindingFullTypeHelp;
  using Event = BindingFullEventHelp;
  using Api = BindingFullApiHelp;
  // Three tag sets: help records carry $builtin and help, async records carry $builtin and async,
  // and the generic and callback events carry $builtin alone. They are locals, so they are copied
  // into the static table only on the first call.
  const std::vector<std::string> help{"$builtin", "help"};
  const std::vector<std::string> async{"$builtin", "async"};
  const std::vector<std::string> builtin{"$builtin"};
  static const std::vector<BuiltinType> table{
      {"BindingHelpFormat",
       true,
       sizeof(BindingHelpFormat),
       StaticType::Identifier<BindingHelpFormat>(),
       help,
       "Help format for binding functions and types.",
       {}},
      {"BindingFullTypeIdentifier",
       false,
       sizeof(TypeId),
       StaticType::Identifier<TypeId>(),
       help,
       "Describes the type of a value.",
       {{"type", "string", "", "", offsetof(TypeId, type)},
        {"elementType", "string", "", "", offsetof(TypeId, elementType)}}},
      {"BindingFullArgumentHelp",
       false,
       sizeof(Argument),
       StaticType::Identifier<Argument>(),
       help,
       "Describes a function parameter.",
       {{"name", "string", "", "", offsetof(Argument, name)},
        {"description", "string", "", "", offsetof(Argument, description)},
        {"type", "BindingFullTypeIdentifier", "", "", offsetof(Argument, type)},
        {"optional", "bool", "", "", offsetof(Argument, optional)}}},
      {"BindingFullFunctionHelp",
       false,
       sizeof(Function),
       StaticType::Identifier<Function>(),
       help,
       "Describes a function.",
       {{"name", "string", "", "", offsetof(Function, name)},
        {"nameSpace", "string", "", "", offsetof(Function, nameSpace)},
        {"arguments", "vector", "BindingFullArgumentHelp", "", offsetof(Function, arguments)},
        {"returns", "BindingFullTypeIdentifier", "", "", offsetof(Function, returns)},
        {"description", "string", "", "", offsetof(Function, description)},
        {"help", "string", "", "", offsetof(Function, help)},
        {"threadSafe", "bool", "", "", offsetof(Function, threadSafe)},
        {"async", "string", "", "", offsetof(Function, async)},
        {"tags", "vector", "string", "", offsetof(Function, tags)}}},
      {"BindingFullEnumValueHelp",
       false,
       sizeof(EnumValue),
       StaticType::Identifier<EnumValue>(),
       help,
       "Describes an enumerator.",
       {{"name", "string", "", "", offsetof(EnumValue, name)},
        {"description", "string", "", "", offsetof(EnumValue, description)},
        {"value", "int32", "", "", offsetof(EnumValue, value)}}},
      {"BindingFullFieldHelp",
       false,
       sizeof(Field),
       StaticType::Identifier<Field>(),
       help,
       "Describes a member of a struct.",
       {{"name", "string", "", "", offsetof(Field, name)},
        {"description", "string", "", "", offsetof(Field, description)},
        {"offset", "uint32", "", "", offsetof(Field, offset)},
        {"type", "BindingFullTypeIdentifier", "", "", offsetof(Field, type)},
        {"optional", "bool", "", "", offsetof(Field, optional)}}},
      {"BindingFullTypeHelp",
       false,
       sizeof(Type),
       StaticType::Identifier<Type>(),
       help,
       "Describes a struct or enum type.",
       {{"name", "string", "", "", offsetof(Type, name)},
        {"nameSpace", "string", "", "", offsetof(Type, nameSpace)},
        {"size", "uint32", "", "", offsetof(Type, size)},
        {"description", "string", "", "", offsetof(Type, description)},
        {"tags", "vector", "string", "", offsetof(Type, tags)},
        {"fields", "vector", "BindingFullFieldHelp", "", offsetof(Type, fields)},
        {"values", "vector", "BindingFullEnumValueHelp", "", offsetof(Type, values)}}},
      {"BindingFullEventHelp",
       false,
       sizeof(Event),
       StaticType::Identifier<Event>(),
       help,
       "Describes an event.",
       {{"name", "string", "", "", offsetof(Event, name)},
        {"nameSpace", "string", "", "", offsetof(Event, nameSpace)},
        {"type", "BindingFullTypeIdentifier", "", "", offsetof(Event, type)},
        {"description", "string", "", "", offsetof(Event, description)},
        {"tags", "vector", "string", "", offsetof(Event, tags)}}},
      {"BindingFullApiHelp",
       false,
       sizeof(Api),
       StaticType::Identifier<Api>(),
       help,
       "Describes the exposed native API.",
       {{"functions", "vector", "BindingFullFunctionHelp", "", offsetof(Api, functions)},
        {"types", "vector", "BindingFullTypeHelp", "", offsetof(Api, types)},
        {"events", "vector", "BindingFullEventHelp", "", offsetof(Api, events)}}},
      {"BindingAsyncState",
       true,
       sizeof(BindingAsyncState),
       StaticType::Identifier<BindingAsyncState>(),
       async,
       "Possible states of an asynchronous operation.",
       {}},
      {"BindingGenericEvent",
       false,
       sizeof(BindingGenericEvent),
       StaticType::Identifier<BindingGenericEvent>(),
       builtin,
       "Represents generic data for an event.",
       {{"data", "object", "", "Event data", offsetof(BindingGenericEvent, data)}}},
      {"BindingCallbackEvent",
       false,
       sizeof(BindingCallbackEvent),
       StaticType::Identifier<BindingCallbackEvent>(),
       builtin,
       "Represents the parameters of a call to a provided callback.",
       {{"id", "uint32", "", "ID of the callback being invoked", offsetof(BindingCallbackEvent, id)},
        {"parameters", "vector", "object", "Callback parameters", offsetof(BindingCallbackEvent, parameters)}}},
      {"BindingGenericAsyncEvent",
       false,
       sizeof(BindingGenericAsyncEvent),
       StaticType::Identifier<BindingGenericAsyncEvent>(),
       async,
       "Represents generic data for an asynchronous event.",
       {{"asyncToken", "uint32", "", "Asynchronous operation token", offsetof(BindingGenericAsyncEvent, asyncToken)},
        {"data", "object", "", "Event data", offsetof(BindingGenericAsyncEvent, data)}}},
      {"BindingAsyncFailureEvent",
       false,
       sizeof(BindingAsyncFailureEvent),
       StaticType::Identifier<BindingAsyncFailureEvent>(),
       async,
       "Represents a failed asynchronous operation.",
       {{"asyncToken", "uint32", "", "Asynchronous operation token", offsetof(BindingAsyncFailureEvent, asyncToken)},
        {"error", "string", "", "Error message", offsetof(BindingAsyncFailureEvent, error)}}},
      {"BindingAsyncCancelEvent",
       false,
       sizeof(BindingAsyncCancelEvent),
       StaticType::Identifier<BindingAsyncCancelEvent>(),
       async,
       "Represents a cancelled asynchronous operation.",
       {{"asyncToken", "uint32", "", "Asynchronous operation token", offsetof(BindingAsyncCancelEvent, asyncToken)}}},
  };
  return table;
}

// Reads a field of a packed record by value: a reference to it may be
// misaligned.
template <class T>
T V(T value) {
  // Wrap every packed export field given to EXPECT_EQ or ASSERT_EQ in this, because gtest's
  // comparison macros bind their operands by reference.
  return value;
}

class BuiltinTypesTest : public ::testing::Test {
 protected:
  // Reset must leave exactly the built-ins: fifteen types, one event and no functions.
  BuiltinTypesTest() { registry.Reset(); }
  TypeRegistry registry;
};

TEST_F(BuiltinTypesTest, ResetRegistersTheFifteenTypesInOrder) {
  TypeRegistry::Snapshot snapshot = registry.TakeSnapshot();
  const std::vector<BuiltinType>& table = BuiltinTable();
  ASSERT_EQ(snapshot.types.size(), 15u);
  ASSERT_EQ(table.size(), 15u);
  EXPECT_TRUE(snapshot.functions.empty());

  // The i-th snapshot type is compared with the i-th table row, and within each type the fields
  // are compared in declaration order.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const BuiltinType& expected = table[i];
    SCOPED_TRACE(expected.name);
    const TypeDescriptor& type = *snapshot.types[i];
    EXPECT_EQ(type.name, expected.name);
    // isEnum is stored as an integer, so the expected bool is mapped to 1 or 0.
    EXPECT_EQ(type.isEnum, expected.isEnum ? 1 : 0);
    // The descriptor holds size as a signed 32-bit value, so sizeof is cast before comparing.
    EXPECT_EQ(type.size, static_cast<std::int32_t>(expected.size));
    // Pointer equality: the descriptor keeps the address of the static identifier, and
    // FindTypeById must lead back to this same descriptor.
    EXPECT_EQ(type.identifier, &expected.identifier);
    EXPECT_EQ(registry.FindTypeById(expected.identifier.id), &type);
    EXPECT_EQ(type.tags, expected.tags);
    EXPECT_EQ(type.description, expected.description);
    EXPECT_EQ(type.nameSpace, "");
    ASSERT_EQ(type.fields.size(), expected.members.size());
    for (std::size_t f = 0; f < type.fields.size(); ++f) {
      const FieldDescriptor& field = type.fields[f];
      const Member& member = expected.members[f];
      SCOPED_TRACE(member.name);
      EXPECT_EQ(field.name, member.name);
      EXPECT_EQ(TypeName(field.type), member.type);
      EXPECT_EQ(ElementTypeName(field.type), member.element);
      EXPECT_EQ(field.description, member.description);
      EXPECT_EQ(field.offset, member.offset);
      // A built-in field has no flags and is not marked optional for help. It always has a
      // converter, which the conversion test below relies on.
      EXPECT_EQ(field.flags, 0u);
      EXPECT_EQ(field.optionalForHelp, 0);
      EXPECT_NE(field.converter, nullptr);
    }
  }
}

TEST_F(BuiltinTypesTest, EnumeratorsCarryTheirDescriptions) {
  struct Case {
    const char* type;
    const char* name;
    std::int32_t value;
    const char* description;
  };
  // Enumerators are found by name, so the rows may come in any order. BindingAsyncState values run
  // from 0 in declaration order, while BindingHelpFormat starts at 1.
  const Case cases[] = {
      {"BindingHelpFormat", "Full", 1, "Native help format"},
      {"BindingHelpFormat", "Epytext", 2, "Python epytext format"},
      {"BindingAsyncState", "None", 0, "Invalid state"},
      {"BindingAsyncState", "Running", 1, "The operation is in flight"},
      {"BindingAsyncState", "Cancelling", 2, "A request to cancel the operation has been made"},
      {"BindingAsyncState", "Cancelled", 3, "The operation was cancelled"},
      {"BindingAsyncState", "Succeeded", 4, "The operation completed successfully"},
      {"BindingAsyncState", "Failed", 5, "The operation encountered an error"},
  };
  // The counts rule out extra enumerators that the per-name lookups below would not notice.
  EXPECT_EQ(registry.FindType("BindingHelpFormat")->enumerators.size(), 2u);
  EXPECT_EQ(registry.FindType("BindingAsyncState")->enumerators.size(), 6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& enumerators = registry.FindType(c.type)->enumerators;
    auto found = enumerators.find(c.name);
    ASSERT_NE(found, enumerators.end());
    EXPECT_EQ(found->second.value, c.value);
    EXPECT_EQ(found->second.description, c.description);
  }
  // EnumeratorName goes the other way, from identifier and value to the name: 5 gives "Failed".
  EXPECT_STREQ(registry.EnumeratorName(StaticType::Identifier<BindingAsyncState>(), 5), "Failed");
}

// OnCallback is the only built-in event. Its data is the same BindingCallbackEvent descriptor that
// the lookup by name returns, not a copy.
TEST_F(BuiltinTypesTest, OnCallbackIsTheOneEvent) {
  TypeRegistry::Snapshot snapshot = registry.TakeSnapshot();
  ASSERT_EQ(snapshot.events.size(), 1u);
  const EventDescriptor& event = *snapshot.events[0];
  EXPECT_EQ(event.name, "OnCallback");
  EXPECT_EQ(event.data, registry.FindType("BindingCallbackEvent"));
  EXPECT_EQ(event.description, "Fired when a callback is invoked.");
  EXPECT_EQ(event.tags, std::vector<std::string>{"$builtin"});
  EXPECT_EQ(event.nameSpace, "");
}

// Registering the built-ins again, or beginning an existing type and adding to it, must change
// nothing. BeginType on a known name reports Exists(), and the extra field and enumerator are
// dropped. So there are still 15 types, one event, six enumerators and one field, and the
// descriptor address is unchanged.
TEST_F(BuiltinTypesTest, RegisteringTheBuiltinsAgainChangesNothing) {
  const TypeDescriptor* state = registry.FindType("BindingAsyncState");
  RegisterBuiltinTypes(registry);
  EXPECT_TRUE(registry.BeginType<BindingAsyncCancelEvent>("BindingAsyncCancelEvent")
                  .AddField("extra", &BindingAsyncCancelEvent::asyncToken)
                  .Exists());
  EXPECT_TRUE(registry.BeginType<BindingAsyncState>("BindingAsyncState").AddEnumValue("Extra", 9).Exists());

  TypeRegistry::Snapshot snapshot = registry.TakeSnapshot();
  EXPECT_EQ(snapshot.types.size(), 15u);
  EXPECT_EQ(snapshot.events.size(), 1u);
  EXPECT_EQ(registry.FindType("BindingAsyncState"), state);
  EXPECT_EQ(state->enumerators.size(), 6u);
  EXPECT_EQ(registry.FindType("BindingAsyncCancelEvent")->fields.size(), 1u);
  const std::vector<BuiltinType>& table = BuiltinTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(snapshot.types[i]->tags, table[i].tags);
    EXPECT_EQ(snapshot.types[i]->fields.size(), table[i].members.size());
  }
}

TEST_F(BuiltinTypesTest, HelpRecordsAreNamedByIdAndEventRecordsBySignature) {
  for (const BuiltinType& type : BuiltinTable()) {
    SCOPED_TRACE(type.name);
    // Records whose name starts with BindingFull, and the two enums, have an identifier whose name
    // equals its idText. Every other record's name is the signature text of StaticType::Name for
    // that struct.
    bool named = std::string(type.name).rfind("BindingFull", 0) != 0 && !type.isEnum;
    if (named) {
      EXPECT_EQ(std::string(type.identifier.name),
                std::string("const char *__cdecl StaticType::Name<struct Vexa::") + type.name + ">(void)");
    } else {
      EXPECT_EQ(type.identifier.name, type.identifier.idText);
    }
  }
}

// Converts both ways through the registered descriptors alone: a failure event to a property, and
// a property back to a callback event.
TEST_F(BuiltinTypesTest, EventRecordsConvertThroughTheirDescriptions) {
  BindingAsyncFailureEvent failure;
  failure.asyncToken = 7;
  failure.error = "boom";
  BindingResult result;
  ToBindingProperty(result, &failure, registry.FindType<BindingAsyncFailureEvent>(), registry);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  EXPECT_EQ(result.Value().FindField("asyncToken").GetUnsigned(), 7u);
  EXPECT_EQ(result.Value().FindField("error").GetString(), "boom");

  BindingProperty source;
  source.GetField("id").SetUnsigned(3);
  // Setting element 1 of a fresh property leaves element 0 unset, so the converted parameters
  // vector has two entries and the first is empty.
  source.GetField("parameters").GetElement(1).SetString("second");
  BindingCallbackEvent callback;
  BindingResult back;
  FromBindingProperty(back, &callback, source, "<value>", registry.FindType<BindingCallbackEvent>(), registry);
  ASSERT_TRUE(back.Succeeded()) << back.ErrorMessage();
  EXPECT_EQ(callback.id, 3u);
  ASSERT_EQ(callback.parameters.size(), 2u);
  EXPECT_TRUE(callback.parameters[0].IsEmpty());
  EXPECT_EQ(callback.parameters[1].GetString(), "second");
}

TEST_F(BuiltinTypesTest, ExportListsTheBuiltinsForTheHost) {
  RegistryExport exported(registry);
  const ExportSummary& summary = exported.Summary();
  // The export summary is a packed record, so every integer member is read through V.
  ASSERT_EQ(V(summary.typeCount), 15u);
  ASSERT_EQ(V(summary.eventCount), 1u);
  EXPECT_EQ(V(summary.functionCount), 0u);
  // types and events are arrays in registration order, and each event names its data type as text.
  EXPECT_STREQ(summary.types[0].name, "BindingHelpFormat");
  EXPECT_STREQ(summary.events[0].name, "OnCallback");
  EXPECT_STREQ(summary.events[0].dataTypeName, "BindingCallbackEvent");

  // Index 9 is the table's tenth row, BindingAsyncState. Its enumerators form a linked list in
  // name order, not value order: Cancelled (3) comes first, Succeeded (4) last, and the last next
  // is null.
  const ExportTypeRecord& state = summary.types[9];
  ASSERT_STREQ(state.name, "BindingAsyncState");
  ASSERT_EQ(V(state.count), 6u);
  const char* inNameOrder[] = {"Cancelled", "Cancelling", "Failed", "None", "Running", "Succeeded"};
  const std::int32_t values[] = {3, 2, 5, 0, 1, 4};
  const ExportEnumeratorRecord* enumerator = state.enumerators;
  for (std::size_t i = 0; i < 6; ++i, enumerator = enumerator->next) {
    SCOPED_TRACE(inNameOrder[i]);
    ASSERT_NE(enumerator, nullptr);
    EXPECT_STREQ(enumerator->name, inNameOrder[i]);
    EXPECT_EQ(V(enumerator->value), values[i]);
  }
  EXPECT_EQ(enumerator, nullptr);

  // A vector of help records names its element type.
  const ExportTypeRecord& api = summary.types[8];
  ASSERT_STREQ(api.name, "BindingFullApiHelp");
  // The element type shows both as its own code and as typeName; the codes are compared as raw
  // numbers.
  EXPECT_EQ(V(api.fields[0].typeCode), 15u);
  EXPECT_EQ(V(api.fields[0].elementTypeCode), 17u);
  EXPECT_STREQ(api.fields[0].typeName, "BindingFullFunctionHelp");
}

}  // namespace
}  // namespace Vexa
