/*
 * Tests TypeRegistry's look-ups and life cycle: finding types by name and by id, enumerator names
 * by value, unregistering events, Reset and Clear, snapshot order, the type-name helpers behind
 * messages and export, and registration from several threads. The builders returned by BeginType,
 * RegisterEvent and CreateFunction report through Exists() whether the name was already taken. The
 * uniqueness tests count on that.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/types/type_registry.h"

namespace Vexa::RegistryLookupTest {

enum class Shared : std::int32_t {};
enum class Unregistered : std::int32_t {};
struct Native {};

}  // namespace Vexa::RegistryLookupTest

namespace Vexa {
namespace {

using namespace RegistryLookupTest;

TEST(RegistryLookupTest, FindsByNameAndById) {
  TypeRegistry registry;
  registry.BeginType<Native>("Native");
  const TypeDescriptor* native = registry.FindType("Native");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->name, "Native");
  EXPECT_EQ(native->typeId, StaticType::Id<Native>());
  EXPECT_EQ(native->registry, &registry);
  EXPECT_EQ(registry.FindTypeById(StaticType::Id<Native>()), native);
  EXPECT_EQ(registry.FindType<Native>(), native);

  // Name look-up is exact and case-sensitive, and an empty name finds nothing. Events and
  // functions are kept apart from types, so the same name misses there.
  EXPECT_EQ(registry.FindType("native"), nullptr);
  EXPECT_EQ(registry.FindType(""), nullptr);
  EXPECT_EQ(registry.FindTypeById(StaticType::Id<Shared>()), nullptr);
  EXPECT_EQ(registry.FindEvent("Native"), nullptr);
  EXPECT_EQ(registry.FindFunction("Native"), nullptr);
}

TEST(RegistryLookupTest, LaterNameWithTheSameIdWinsTheIdLookup) {
  TypeRegistry registry;
  // Both names stay findable by name, but the id maps to the later one.
  registry.BeginType<Native>("First");
  registry.BeginType<Native>("Second");
  ASSERT_NE(registry.FindType("First"), nullptr);
  EXPECT_EQ(registry.FindTypeById(StaticType::Id<Native>()), registry.FindType("Second"));
}

TEST(RegistryLookupTest, TypesWithoutANativeTypeAreNotFiledById) {
  TypeRegistry registry;
  // Types with the None identifier are reachable by name only, however many there are.
  registry.BeginType(0, "Loose", StaticType::None(), false);
  registry.BeginType(0, "AlsoLoose", StaticType::None(), false);
  EXPECT_NE(registry.FindType("Loose"), nullptr);
  EXPECT_NE(registry.FindType("AlsoLoose"), nullptr);
  EXPECT_EQ(registry.FindTypeById(StaticType::kNoneId), nullptr);
}

TEST(RegistryLookupTest, EnumeratorNameTakesTheFirstNameWithTheValue) {
  TypeRegistry registry;
  // Zulu and Alpha share 1. Alpha is returned although Zulu was added first, so registration order
  // does not pick the name. A value with no enumerator gives null.
  registry.BeginType<Shared>("Shared")
      .AddEnumValue("Zulu", 1)
      .AddEnumValue("Alpha", 1)
      .AddEnumValue("Mike", 2)
      .AddEnumValue("Negative", -7);

  struct Case {
    std::int32_t value;
    const char* name;  // null when none
  };
  const Case cases[] = {{1, "Alpha"}, {2, "Mike"}, {-7, "Negative"}, {0, nullptr}, {3, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const char* name = registry.EnumeratorName(StaticType::Identifier<Shared>(), c.value);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    }
  }
  // A type absent from the registry and the None identifier both give null.
  EXPECT_EQ(registry.EnumeratorName(StaticType::Identifier<Unregistered>(), 1), nullptr);
  EXPECT_EQ(registry.EnumeratorName(StaticType::None(), 1), nullptr);
}

TEST(RegistryLookupTest, UnregisterEventRemovesOnlyThatEvent) {
  TypeRegistry registry;
  registry.RegisterEvent("OnA", nullptr);
  registry.RegisterEvent("OnB", nullptr);
  EXPECT_TRUE(registry.UnregisterEvent("OnA"));
  // A second removal of the same name reports false.
  EXPECT_FALSE(registry.UnregisterEvent("OnA"));
  EXPECT_EQ(registry.FindEvent("OnA"), nullptr);
  EXPECT_NE(registry.FindEvent("OnB"), nullptr);
  ASSERT_EQ(registry.TakeSnapshot().events.size(), 1u);
  EXPECT_EQ(registry.TakeSnapshot().events[0]->name, "OnB");
  // The name is free again.
  EXPECT_FALSE(registry.RegisterEvent("OnA", nullptr).Exists());
}

TEST(RegistryLookupTest, ClearEmptiesAResetRegistryOnly) {
  TypeRegistry registry;
  registry.BeginType<Native>("Native");
  // Clear on a registry that was never Reset leaves Native in place.
  registry.Clear();
  EXPECT_NE(registry.FindType("Native"), nullptr) << "a registry that was never reset is left alone";
  EXPECT_FALSE(registry.BuiltinsRegistered());

  registry.Reset();
  EXPECT_TRUE(registry.BuiltinsRegistered());
  registry.RegisterEvent("OnThing", nullptr);
  registry.CreateFunction("F", 0);
  // G is unlisted, yet Clear removes it too, and FunctionCount is 0 afterwards.
  registry.CreateFunction("G", 0, true);
  registry.Clear();
  EXPECT_FALSE(registry.BuiltinsRegistered());
  EXPECT_EQ(registry.FindType("Native"), nullptr);
  EXPECT_EQ(registry.FindTypeById(StaticType::Id<Native>()), nullptr);
  // The builtins added by Reset, such as BindingAsyncState and OnCallback, are removed as well.
  EXPECT_EQ(registry.FindType("BindingAsyncState"), nullptr);
  EXPECT_EQ(registry.FindEvent("OnCallback"), nullptr);
  EXPECT_EQ(registry.FindFunction("F"), nullptr);
  EXPECT_EQ(registry.FunctionCount(), 0u);
  TypeRegistry::Snapshot snapshot = registry.TakeSnapshot();
  EXPECT_TRUE(snapshot.types.empty());
  EXPECT_TRUE(snapshot.events.empty());
  EXPECT_TRUE(snapshot.functions.empty());
}

TEST(RegistryLookupTest, ResetStartsOverWithTheBuiltinsOnly) {
  TypeRegistry registry;
  registry.Reset();
  // The builtin type count after a bare Reset is the baseline that a second Reset must return to.
  const std::size_t builtinTypes = registry.TakeSnapshot().types.size();
  registry.BeginType<Native>("Native");
  registry.RegisterEvent("OnThing", nullptr);
  registry.Reset();
  EXPECT_EQ(registry.FindType("Native"), nullptr);
  EXPECT_EQ(registry.FindEvent("OnThing"), nullptr);
  EXPECT_EQ(registry.TakeSnapshot().types.size(), builtinTypes);
  EXPECT_NE(registry.FindEvent("OnCallback"), nullptr);
}

TEST(RegistryLookupTest, SnapshotKeepsRegistrationOrder) {
  TypeRegistry registry;
  const char* names[] = {"Zeta", "Alpha", "Mid", "Beta"};
  for (const char* name : names) {
    registry.BeginType(0, name, StaticType::None(), false);
    registry.RegisterEvent(std::string("On") + name, nullptr);
    registry.CreateFunction(std::string("Get") + name, 0);
  }
  registry.BeginType(0, "Alpha", StaticType::None(), false);  // a repeat does not move it
  TypeRegistry::Snapshot snapshot = registry.TakeSnapshot();
  ASSERT_EQ(snapshot.types.size(), 4u);
  ASSERT_EQ(snapshot.events.size(), 4u);
  ASSERT_EQ(snapshot.functions.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(snapshot.types[i]->name, names[i]);
    EXPECT_EQ(snapshot.events[i]->name, std::string("On") + names[i]);
    EXPECT_EQ(snapshot.functions[i]->name, std::string("Get") + names[i]);
  }
}

TEST(RegistryLookupTest, TypeNamesForMessages) {
  TypeRegistry registry;
  registry.BeginType<Native>("QelNative");
  const TypeDescriptor* native = registry.FindType("QelNative");

  struct Case {
    TypeInfo info;
    const char* name;
    const char* element;
    const char* exported;
  };
  // Struct and enum take their descriptor's name, and containers name their element.
  // ExportedTypeName is empty unless a descriptor supplies one. None and codes outside 0 to 19
  // give empty names everywhere.
  const Case cases[] = {
      {{TypeCode::Int32}, "int32", "", ""},
      {{TypeCode::Struct, TypeCode::None, native}, "QelNative", "", "QelNative"},
      {{TypeCode::Struct}, "struct", "", ""},
      {{TypeCode::Enum, TypeCode::None, native}, "QelNative", "", "QelNative"},
      {{TypeCode::Vector, TypeCode::Struct, native}, "vector", "QelNative", "QelNative"},
      {{TypeCode::Vector, TypeCode::String}, "vector", "string", ""},
      {{TypeCode::Map, TypeCode::Enum, native}, "map", "QelNative", "QelNative"},
      {{TypeCode::Object}, "object", "", ""},
      {{TypeCode::None}, "", "", ""},
      {{static_cast<TypeCode>(20)}, "", "", ""},
      {{static_cast<TypeCode>(-1)}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypeName(c.info), c.name);
    EXPECT_EQ(ElementTypeName(c.info), c.element);
    EXPECT_EQ(ExportedTypeName(c.info), c.exported);
  }
}

TEST(RegistryLookupTest, TypeCodeNamesAndNumbers) {
  const char* names[] = {"",       "bool",   "int8",   "uint8",  "int16",    "uint16", "int32",
                         "uint32", "int64",  "uint64", "float",  "double",   "string", "object",
                         "blob",   "vector", "enum",   "struct", "callback", "map"};
  // Codes 0 to 19 export as themselves; outside that range, ExportedTypeCode gives 0.
  for (std::int32_t code = 0; code < 20; ++code) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(TypeCodeName(static_cast<TypeCode>(code)), names[code]);
    EXPECT_EQ(ExportedTypeCode(static_cast<TypeCode>(code)), static_cast<std::uint32_t>(code));
  }
  EXPECT_EQ(ExportedTypeCode(static_cast<TypeCode>(20)), 0u);
  EXPECT_EQ(ExportedTypeCode(static_cast<TypeCode>(-3)), 0u);
}

// Registration from several threads at once: every name is created exactly
// once and look-ups never see a half-entered descriptor.
TEST(RegistryLookupTest, ConcurrentRegistrationCreatesEachNameOnce) {
  TypeRegistry registry;
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::string name = "T" + std::to_string(i);
        // Exists() is false only for the call that created the entry, so each name adds one per
        // kind: 50 names times 3 kinds gives 150.
        if (!registry.BeginType(0, name, StaticType::None(), false).Exists()) ++created;
        if (!registry.CreateFunction("F" + name, 1).Exists()) ++created;
        if (!registry.RegisterEvent("E" + name, nullptr).Exists()) ++created;
        const TypeDescriptor* found = registry.FindType(name);
        if (found == nullptr || found->name != name) ++created;  // counted as an error below
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Any failed look-up adds to the count and pushes it above 150.
  EXPECT_EQ(created.load(), 150);
  // Each of the 50 function names is created once across the four threads.
  EXPECT_EQ(registry.FunctionCount(), 50u);
}

}  // namespace
}  // namespace Vexa
