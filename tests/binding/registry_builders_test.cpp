/*
 * Unit tests for TypeRegistry's builders, which record named types, fields, enumerators, tags,
 * events, functions and per-function options as descriptors. BeginType, RegisterEvent and
 * CreateFunction return builders that report through Exists() whether the name was already taken.
 * When it was, every later setter on that builder is ignored, and an ignored converter is
 * destroyed at once. Typed AddField derives a field's type code, element code and descriptor from
 * the member pointer when it is called. A type registered afterwards is therefore not linked. The
 * registry owns field converters until Clear or destruction, which CountingConverter observes
 * through a shared counter.
 */
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property.h"

namespace Vexa::RegistryBuildersTest {

// Underlying values 0 and 3 match the AddEnumValue calls in the tests.
enum class Mood : std::int32_t { Calm = 0, Angry = 3 };

// Registered as a structure so vectors and maps of it carry the "Item" descriptor.
struct Item {
  std::string label;
};

// One member of each type the field builder maps to a TypeCode, including nested vectors, enums
// and a structure.
struct Sample {
  bool flag = false;
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  std::string text;
  BindingProperty object;
  std::vector<std::uint8_t> blob;
  std::vector<Item> items;
  std::vector<Mood> moods;
  std::vector<std::string> texts;
  std::vector<std::vector<Item>> nested;
  Mood mood = Mood::Calm;
  Item item;
};

// Registered after the structure that uses it.
enum class Late : std::int32_t { One = 1 };
// Registered before Late, so its field's enum descriptor cannot be found at that point.
struct UsesLate {
  Late late = Late::One;
};

// Counts how many converters are alive, to see who owns them.
class CountingConverter final : public FieldConverter {
 public:
  // Stores a reference to the caller's counter, which must outlive the converter. It raises the
  // count on construction and lowers it on destruction.
  explicit CountingConverter(int& alive) : alive_(alive) { ++alive_; }
  ~CountingConverter() override { --alive_; }
  // Both conversions do nothing: only the converter's lifetime matters to these tests.
  void FromProperty(BindingResult&, void*, const BindingProperty&, const std::string&, const TypeDescriptor*,
                    const TypeRegistry&) const override {}
  void ToProperty(BindingResult&, const void*, const TypeDescriptor*, const TypeRegistry&) const override {}

 private:
  int& alive_;
};

// An option kind keyed by its static type id, holding one value so tests can see whether an
// existing option was returned.
struct RestOptions final : FunctionOption {
  int value = 0;
};

}  // namespace Vexa::RegistryBuildersTest

namespace Vexa {
namespace {

using namespace RegistryBuildersTest;

// Names in the enumerators container's own iteration order, which the ordering test checks.
std::vector<std::string> EnumeratorNames(const TypeDescriptor& type) {
  std::vector<std::string> names;
  for (const auto& [name, enumerator] : type.enumerators) names.push_back(name);
  return names;
}

TEST(RegistryBuildersTest, TypedFieldsDescribeTheirMemberTypes) {
  TypeRegistry registry;
  registry.BeginType<Mood>("Mood").AddEnumValue("Calm", 0).AddEnumValue("Angry", 3);
  registry.BeginType<Item>("Item").AddField("label", &Item::label);
  registry.BeginType<Sample>("Sample")
      .AddField("flag", &Sample::flag)
      .AddField("i8", &Sample::i8)
      .AddField("u8", &Sample::u8)
      .AddField("i16", &Sample::i16)
      .AddField("u16", &Sample::u16)
      .AddField("i32", &Sample::i32)
      .AddField("u32", &Sample::u32)
      .AddField("i64", &Sample::i64)
      .AddField("u64", &Sample::u64)
      .AddField("f", &Sample::f)
      .AddField("d", &Sample::d)
      .AddField("text", &Sample::text)
      .AddField("object", &Sample::object)
      .AddField("blob", &Sample::blob)
      .AddField("items", &Sample::items)
      .AddField("moods", &Sample::moods)
      .AddField("texts", &Sample::texts)
      .AddField("nested", &Sample::nested)
      .AddField("mood", &Sample::mood)
      .AddField("item", &Sample::item);

  // The expected descriptor of one field, in registration order. The native identifier is compared
  // by address, since each static identifier is a single object.
  struct Case {
    const char* name;
    std::size_t offset;
    TypeCode code;
    TypeCode element;
    const char* descriptor;  // registered name, or null
    const TypeIdentifier& native;
  };
  const Case cases[] = {
      {"flag", offsetof(Sample, flag), TypeCode::Bool, TypeCode::None, nullptr, StaticType::Identifier<bool>()},
      {"i8", offsetof(Sample, i8), TypeCode::Int8, TypeCode::None, nullptr, StaticType::Identifier<std::int8_t>()},
      {"u8", offsetof(Sample, u8), TypeCode::UInt8, TypeCode::None, nullptr, StaticType::Identifier<std::uint8_t>()},
      {"i16", offsetof(Sample, i16), TypeCode::Int16, TypeCode::None, nullptr, StaticType::Identifier<std::int16_t>()},
      {"u16", offsetof(Sample, u16), TypeCode::UInt16, TypeCode::None, nullptr,
       StaticType::Identifier<std::uint16_t>()},
      {"i32", offsetof(Sample, i32), TypeCode::Int32, TypeCode::None, nullptr, StaticType::Identifier<std::int32_t>()},
      {"u32", offsetof(Sample, u32), TypeCode::UInt32, TypeCode::None, nullptr,
       StaticType::Identifier<std::uint32_t>()},
      {"i64", offsetof(Sample, i64), TypeCode::Int64, TypeCode::None, nullptr, StaticType::Identifier<std::int64_t>()},
      {"u64", offsetof(Sample, u64), TypeCode::UInt64, TypeCode::None, nullptr,
       StaticType::Identifier<std::uint64_t>()},
      {"f", offsetof(Sample, f), TypeCode::Float, TypeCode::None, nullptr, StaticType::Identifier<float>()},
      {"d", offsetof(Sample, d), TypeCode::Double, TypeCode::None, nullptr, StaticType::Identifier<double>()},
      {"text", offsetof(Sample, text), TypeCode::String, TypeCode::None, nullptr,
       StaticType::Identifier<std::string>()},
      {"object", offsetof(Sample, object), TypeCode::Object, TypeCode::None, nullptr,
       StaticType::Identifier<BindingProperty>()},
      {"blob", offsetof(Sample, blob), TypeCode::Blob, TypeCode::None, nullptr,
       StaticType::Identifier<std::vector<std::uint8_t>>()},
      {"items", offsetof(Sample, items), TypeCode::Vector, TypeCode::Struct, "Item",
       StaticType::Identifier<std::vector<Item>>()},
      {"moods", offsetof(Sample, moods), TypeCode::Vector, TypeCode::Enum, "Mood",
       StaticType::Identifier<std::vector<Mood>>()},
      {"texts", offsetof(Sample, texts), TypeCode::Vector, TypeCode::String, nullptr,
       StaticType::Identifier<std::vector<std::string>>()},
      // The innermost element's descriptor, captured as for a vector of Item.
      {"nested", offsetof(Sample, nested), TypeCode::Vector, TypeCode::Vector, "Item",
       StaticType::Identifier<std::vector<std::vector<Item>>>()},
      {"mood", offsetof(Sample, mood), TypeCode::Enum, TypeCode::None, "Mood", StaticType::Identifier<Mood>()},
      {"item", offsetof(Sample, item), TypeCode::Struct, TypeCode::None, "Item", StaticType::Identifier<Item>()},
  };

  const TypeDescriptor* sample = registry.FindType("Sample");
  ASSERT_NE(sample, nullptr);
  ASSERT_EQ(sample->fields.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const FieldDescriptor& field = sample->fields[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field.name, c.name);
    // The name hash is precomputed at registration with Fnv1a32.
    EXPECT_EQ(field.nameHash, Fnv1a32(c.name));
    EXPECT_EQ(field.offset, c.offset);
    EXPECT_EQ(field.type.code, c.code);
    EXPECT_EQ(field.type.elementCode, c.element);
    if (c.descriptor == nullptr) {
      EXPECT_EQ(field.type.descriptor, nullptr);
    } else {
      ASSERT_NE(field.type.descriptor, nullptr);
      EXPECT_EQ(field.type.descriptor->name, c.descriptor);
    }
    // Typed AddField sets no host type and no flags, but always installs a converter and a
    // back-pointer to the registry.
    EXPECT_EQ(field.hostType.code, TypeCode::None);
    EXPECT_EQ(field.nativeType, &c.native);
    EXPECT_NE(field.converter, nullptr);
    EXPECT_EQ(field.registry, &registry);
    EXPECT_EQ(field.flags, 0u);
  }
  EXPECT_EQ(sample->size, static_cast<std::int32_t>(sizeof(Sample)));
  EXPECT_EQ(sample->isEnum, 0);
  EXPECT_EQ(registry.FindType("Mood")->isEnum, 1);
}

// Only std::string keys make a std::map a Map, with the value type giving the element code and
// descriptor. A map with int keys falls back to Struct.
TEST(RegistryBuildersTest, TextKeyedMapsAreMaps) {
  TypeRegistry registry;
  registry.BeginType<Item>("Item");
  TypeInfo info = NativeTypeInfo<std::map<std::string, Item>>(registry);
  EXPECT_EQ(info.code, TypeCode::Map);
  EXPECT_EQ(info.elementCode, TypeCode::Struct);
  EXPECT_EQ(info.descriptor, registry.FindType("Item"));
  // Any other key makes it an ordinary class type.
  EXPECT_EQ((NativeTypeCode<std::map<int, Item>>()), TypeCode::Struct);
}

// The enum code comes from the C++ type, but the descriptor is looked up when AddField runs.
// Registering Late afterwards leaves it null.
TEST(RegistryBuildersTest, EnumMemberRegisteredTooLateHasNoDescriptor) {
  TypeRegistry registry;
  registry.BeginType<UsesLate>("UsesLate").AddField("late", &UsesLate::late);
  registry.BeginType<Late>("Late").AddEnumValue("One", 1);
  const FieldDescriptor& field = registry.FindType("UsesLate")->fields.at(0);
  EXPECT_EQ(field.type.code, TypeCode::Enum);
  EXPECT_EQ(field.type.descriptor, nullptr);
}

TEST(RegistryBuildersTest, SecondRegistrationOfANameChangesNothing) {
  TypeRegistry registry;
  int alive = 0;
  // The first registration creates the type with size 8 and Item's identifier.
  TypeBuilder first = registry.BeginType(8, "X", StaticType::Identifier<Item>(), false);
  EXPECT_FALSE(first.Exists());
  first.SetDescription("first").AddTag("one").AddField("a", "", 0, StaticType::Identifier<int>(), {TypeCode::Int32}, {},
                                                       0, std::make_unique<CountingConverter>(alive));

  // Every value the second call passes is discarded, including its size, identifier and flag. The
  // builder only points at the existing descriptor.
  TypeBuilder second = registry.BeginType(16, "X", StaticType::Identifier<Sample>(), true);
  EXPECT_TRUE(second.Exists());
  EXPECT_EQ(second.Descriptor(), first.Descriptor());
  second.SetDescription("second").SetNameSpace("ns").AddTag("two").AddTags({"three"}).AddEnumValue("E", 1).AddField(
      "b", "", 4, StaticType::Identifier<int>(), {TypeCode::Int32}, {}, 0, std::make_unique<CountingConverter>(alive));

  const TypeDescriptor* x = registry.FindType("X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->size, 8);
  EXPECT_EQ(x->isEnum, 0);
  EXPECT_EQ(x->identifier, &StaticType::Identifier<Item>());
  EXPECT_EQ(x->description, "first");
  EXPECT_EQ(x->nameSpace, "");
  EXPECT_EQ(x->tags, std::vector<std::string>{"one"});
  ASSERT_EQ(x->fields.size(), 1u);
  EXPECT_EQ(x->fields[0].name, "a");
  EXPECT_TRUE(x->enumerators.empty());
  // The ignored field's converter was dropped at once; the kept one lives on.
  EXPECT_EQ(alive, 1);
  // The second registration did not take over the id either.
  EXPECT_EQ(registry.FindTypeById(StaticType::Id<Sample>()), nullptr);
}

// Enumerators are keyed by name, so order is by unsigned bytes: "B" (0x42), "_" (0x5F), "a", "b",
// then the high byte. Adding "a" again replaces its value and description, so five names remain.
TEST(RegistryBuildersTest, EnumeratorsAreKeptByNameInByteOrder) {
  TypeRegistry registry;
  registry.BeginType<Mood>("Mood")
      .AddEnumValue("b", 1)
      .AddEnumValue("a", 2, "first")
      .AddEnumValue("\xc3\xa9", 3)  // a byte above 0x7F sorts after every ASCII name
      .AddEnumValue("B", 4)
      .AddEnumValue("_", 5)
      .AddEnumValue("a", 7, "again");
  const TypeDescriptor& mood = *registry.FindType("Mood");
  EXPECT_EQ(EnumeratorNames(mood), (std::vector<std::string>{"B", "_", "a", "b", "\xc3\xa9"}));
  EXPECT_EQ(mood.enumerators.at("a").value, 7);
  EXPECT_EQ(mood.enumerators.at("a").description, "again");
}

// AddTag drops empty arguments, so "" and the middle "" vanish. The tags that remain keep call
// order across AddTag and AddTags.
TEST(RegistryBuildersTest, TagsSkipEmptyTextsOnlyInAddTag) {
  TypeRegistry registry;
  registry.BeginType<Item>("Item")
      .AddTag("")
      .AddTag("a", "", "b")
      .AddTag("c", "d", "e", "f")
      .AddTags(std::vector<std::string>{"Plugins", "Plugin x"});
  EXPECT_EQ(registry.FindType("Item")->tags,
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "Plugins", "Plugin x"}));
}

// The explicit overload stores description, offset, type, exported type and flags as given, with
// no consistency check. Both optional and required bits come back set. The last argument sets
// optionalForHelp, and the converter is owned once.
TEST(RegistryBuildersTest, ExplicitFieldKeepsEverythingItIsGiven) {
  TypeRegistry registry;
  int alive = 0;
  registry.BeginType<Item>("Item");
  const TypeDescriptor* item = registry.FindType("Item");
  registry.BeginType<Sample>("Sample").AddField(
      "items", "the items", 24, StaticType::Identifier<std::vector<Item>>(), {TypeCode::Vector, TypeCode::Struct, item},
      {TypeCode::Object}, kFieldOptional | kFieldRequired, std::make_unique<CountingConverter>(alive), true);
  const FieldDescriptor& field = registry.FindType("Sample")->fields.at(0);
  EXPECT_EQ(field.description, "the items");
  EXPECT_EQ(field.offset, 24u);
  EXPECT_EQ(field.type.descriptor, item);
  EXPECT_EQ(field.ExportedType().code, TypeCode::Object);
  EXPECT_TRUE(field.IsOptional());
  EXPECT_TRUE(field.IsRequired());
  EXPECT_EQ(field.optionalForHelp, 1);
  EXPECT_EQ(alive, 1);
}

// Reset on a new registry leaves it usable. Clear destroys owned converters and forgets types,
// after which the same name can be registered again. Destroying the registry releases the second
// converter.
TEST(RegistryBuildersTest, RegistryOwnsConvertersUntilCleared) {
  int alive = 0;
  {
    TypeRegistry registry;
    registry.Reset();
    registry.BeginType<Item>("Item").AddField("label", "", 0, StaticType::Identifier<std::string>(), {TypeCode::String},
                                              {}, 0, std::make_unique<CountingConverter>(alive));
    EXPECT_EQ(alive, 1);
    registry.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(registry.FindType("Item"), nullptr);

    registry.BeginType<Item>("Item").AddField("label", "", 0, StaticType::Identifier<std::string>(), {TypeCode::String},
                                              {}, 0, std::make_unique<CountingConverter>(alive));
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

// RegisterEvent follows the first-wins rule: the second call's null data, description, tags and
// namespace are ignored. AddTag drops the empty second argument, leaving only "vclient".
TEST(RegistryBuildersTest, EventsRegisterOnce) {
  TypeRegistry registry;
  registry.BeginType<Item>("Item");
  EventBuilder first = registry.RegisterEvent("OnItem", registry.FindType("Item"));
  EXPECT_FALSE(first.Exists());
  first.SetDescription("Fired.").AddTag("vclient", "").SetNameSpace("ns");

  EventBuilder second = registry.RegisterEvent("OnItem", nullptr);
  EXPECT_TRUE(second.Exists());
  second.SetDescription("Other.").AddTag("x").AddTags({"y"}).SetNameSpace("other");

  const EventDescriptor* event = registry.FindEvent("OnItem");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->data, registry.FindType("Item"));
  EXPECT_EQ(event->description, "Fired.");
  EXPECT_EQ(event->nameSpace, "ns");
  EXPECT_EQ(event->tags, std::vector<std::string>{"vclient"});
}

TEST(RegistryBuildersTest, FunctionsAreCreatedOnceWithTheirArguments) {
  TypeRegistry registry;
  // The argument count fixes the argument array at creation. Each argument points back to its
  // function, and Writable gives the mutable descriptor only to the creating builder.
  FunctionBuilder created = registry.CreateFunction("GetThing", 2);
  ASSERT_FALSE(created.Exists());
  FunctionDescriptor* function = created.Writable();
  ASSERT_NE(function, nullptr);
  ASSERT_EQ(function->arguments.size(), 2u);
  EXPECT_EQ(function->arguments[0].function, function);
  EXPECT_EQ(function->registry, &registry);
  created.SetArgument(0, "id", "the id", {TypeCode::UInt64})
      .SetArgument(1, "body", "", {TypeCode::Struct}, true, {TypeCode::Object})
      .SetArgument(2, "beyond", "", {TypeCode::Bool})
      .SetReturns({TypeCode::String})
      .SetDescription("Gets a thing.")
      .SetHelp("help")
      .SetNameSpace("ns")
      .SetThreadSafe(true)
      .SetAsync(true)
      .AddTags({"Plugins"});
  EXPECT_EQ(registry.FunctionCount(), 1u);

  // A repeat creation returns the same descriptor with a null Writable. The new count 5 and all
  // following setters are ignored, so the count stays 1 and argument 0 keeps "id".
  FunctionBuilder again = registry.CreateFunction("GetThing", 5);
  EXPECT_TRUE(again.Exists());
  EXPECT_EQ(again.Descriptor(), function);
  EXPECT_EQ(again.Writable(), nullptr);
  again.SetDescription("Changed.").AddTags({"more"}).SetArgument(0, "changed", "", {TypeCode::Bool});
  EXPECT_EQ(registry.FunctionCount(), 1u);

  const FunctionDescriptor* found = registry.FindFunction("GetThing");
  ASSERT_EQ(found, function);
  EXPECT_EQ(found->arguments.size(), 2u);
  EXPECT_EQ(found->arguments[0].name, "id");
  EXPECT_EQ(found->arguments[0].nameHash, Fnv1a32("id"));
  EXPECT_EQ(found->arguments[0].description, "the id");
  EXPECT_EQ(found->arguments[1].optional, 1);
  // The optional flag and the exported type passed to SetArgument override what the argument
  // reports.
  EXPECT_EQ(found->arguments[1].ExportedType().code, TypeCode::Object);
  EXPECT_EQ(found->returns.code, TypeCode::String);
  EXPECT_EQ(found->description, "Gets a thing.");
  EXPECT_EQ(found->help, "help");
  EXPECT_EQ(found->nameSpace, "ns");
  EXPECT_EQ(found->threadSafe, 1);
  EXPECT_EQ(found->async, 1);
  EXPECT_EQ(found->tags, std::vector<std::string>{"Plugins"});
}

TEST(RegistryBuildersTest, UnlistedFunctionsAreNeitherFoundNorCounted) {
  TypeRegistry registry;
  // The third argument makes the function unlisted. It gets a writable descriptor with its
  // arguments, but look-up, counting and snapshots skip it.
  FunctionBuilder unlisted = registry.CreateFunction("Hidden", 1, true);
  EXPECT_FALSE(unlisted.Exists());
  ASSERT_NE(unlisted.Writable(), nullptr);
  EXPECT_EQ(unlisted.Writable()->arguments.size(), 1u);
  EXPECT_EQ(registry.FindFunction("Hidden"), nullptr);
  EXPECT_EQ(registry.FunctionCount(), 0u);
  EXPECT_TRUE(registry.TakeSnapshot().functions.empty());
  // A listed function may still take the name.
  EXPECT_FALSE(registry.CreateFunction("Hidden", 0).Exists());
  EXPECT_EQ(registry.FunctionCount(), 1u);
}

// One option per kind and function. FunctionOptionFor calls the factory only when the kind is
// absent and reports whether it created one.
TEST(RegistryBuildersTest, FunctionOptionsAreCreatedOncePerKind) {
  TypeRegistry registry;
  FunctionDescriptor& function = *registry.CreateFunction("F", 0).Writable();
  EXPECT_EQ(registry.FindFunctionOption(function, StaticType::Id<RestOptions>()), nullptr);

  int made = 0;
  auto make = [&] {
    ++made;
    return std::make_unique<RestOptions>();
  };
  auto [options, created] = registry.FunctionOptionFor<RestOptions>(function, make);
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(created);
  options->value = 42;

  auto [again, createdAgain] = registry.FunctionOptionFor<RestOptions>(function, make);
  EXPECT_EQ(again, options);
  EXPECT_FALSE(createdAgain);
  EXPECT_EQ(again->value, 42);
  EXPECT_EQ(made, 1);

  // AddFunctionOption for a kind already present keeps the existing option and reports that the
  // new one was not taken.
  auto [kept, taken] =
      registry.AddFunctionOption(function, StaticType::Id<RestOptions>(), std::make_unique<RestOptions>());
  EXPECT_EQ(kept, options);
  EXPECT_FALSE(taken);
}

}  // namespace
}  // namespace Vexa
