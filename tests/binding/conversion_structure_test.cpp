// Structures and vectors: field order, optional and required fields, nested
// structures, vectors with Empty elements, object members, and the first
// failure ending a conversion.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/registry_export.h"
#include "tests/binding/conversion_fixture.h"

namespace Vexa::ConversionTest {

// Member types that a structure may name before they are registered.
enum class LateMood : std::int32_t { Calm = 0, Cross = 1 };
// Only RegisterLateTypes registers this type. EarlyOuter names it in two fields, so the order of
// the two registration helpers decides whether those fields know it.
struct LateInner {
  std::int32_t x = 0;
};
// The fields cover four shapes that can refer to a late type: a structure, an enum, a vector of
// structures, and a vector of vectors of enums. The LateRegistration test compares how each
// converts and exports when EarlyOuter is registered before or after LateInner and LateMood.
struct EarlyOuter {
  LateInner inner;
  LateMood mood = LateMood::Calm;
  std::vector<LateInner> items;
  std::vector<std::vector<LateMood>> moods;
};

namespace {

// Each test gets a fresh registry_ that RegisterTestTypes fills with the fixture's types (Outer,
// Inner, E, Defaults and others). The UnregisteredStructures test expects Unregistered to stay
// unknown to it.
class StructureConversion : public ::testing::Test {
 protected:
  StructureConversion() { RegisterTestTypes(registry_); }

  // A source that satisfies Outer's required fields.
  static BindingProperty MinimalOuter() {
    // Only id and inner.x are set. The failure cases below show that id and inner are Outer's
    // required fields and that inner in turn requires x, so every other field may be changed or
    // left out from this base.
    BindingProperty source;
    source.GetField("id").SetSigned(1);
    source.GetField("inner").GetField("x").SetSigned(2);
    return source;
  }

  // Members are built before the constructor body runs, so RegisterTestTypes always fills an
  // already constructed registry.
  TypeRegistry registry_;
};

// Writes an Outer whose fields cover every kind the fixture uses, then reads the written value
// back into a fresh Outer and compares.
TEST_F(StructureConversion, NativeToValue) {
  Outer native;
  native.x = -4;
  native.id = 9;
  native.label = "";
  native.e = E::Three;
  native.inner.x = 5;
  native.items = {Inner{1}, Inner{2}};
  native.tags = {"a", "b"};
  native.objects.resize(1);
  native.objects[0].GetField("k").SetBool(true);
  // The empty middle row must come out as an empty Collection rather than be dropped. E::Minus
  // must come out as enum value -1, as checked below.
  native.grid = {{E::One}, {}, {E::Minus, E::Three}};
  native.bits = {true, false};
  native.data.GetElement(0).SetFloat(1.5);

  const BindingResult result = ToValue(native, registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  const BindingProperty& value = result.Value();
  ASSERT_EQ(value.Kind(), BindingPropertyKind::Structure);
  // The optional empty name is left out; the non-optional empty label is written.
  EXPECT_EQ(value.Size(), 11u);
  // FindField on an absent name reads as Empty instead of failing, which is how the left-out
  // optional name is detected.
  EXPECT_EQ(value.FindField("name").Kind(), BindingPropertyKind::Empty);
  EXPECT_EQ(value.FindField("label").Kind(), BindingPropertyKind::String);
  EXPECT_EQ(value.FindField("label").GetString(), "");
  EXPECT_EQ(value.FindField("x").GetSigned(), -4);
  EXPECT_EQ(value.FindField("id").GetSigned(), 9);
  // The expected enum pairs E::Three's number 3 with E's static type identifier, not with its
  // name.
  EXPECT_EQ(value.FindField("e").GetEnum(), (EnumValue{3, &StaticType::Identifier<E>()}));
  EXPECT_EQ(value.FindField("inner").FindField("x").GetSigned(), 5);
  ASSERT_EQ(value.FindField("items").Size(), 2u);
  EXPECT_EQ(value.FindField("items").ElementAt(1).FindField("x").GetSigned(), 2);
  EXPECT_EQ(value.FindField("tags").ElementAt(0).GetString(), "a");
  EXPECT_TRUE(value.FindField("objects").ElementAt(0).FindField("k").GetBool());
  const BindingProperty& grid = value.FindField("grid");
  ASSERT_EQ(grid.Size(), 3u);
  EXPECT_EQ(grid.ElementAt(1).Kind(), BindingPropertyKind::Collection);
  EXPECT_EQ(grid.ElementAt(1).Size(), 0u);
  // E::Minus keeps its sign through conversion: -1 in the nested vector's enum value.
  EXPECT_EQ(grid.ElementAt(2).ElementAt(0).GetEnum().value, -1);
  EXPECT_EQ(value.FindField("bits").ElementAt(0).Kind(), BindingPropertyKind::Bool);
  EXPECT_TRUE(value.FindField("bits").ElementAt(0).GetBool());
  EXPECT_EQ(value.FindField("data").ElementAt(0).GetFloat(), 1.5);

  // And back again.
  Outer copy;
  // '<value>' is the name that failures report for the top-level value, as the messages in
  // ValueToNativeFailures show.
  const BindingResult back = FromValue(copy, value, "<value>", registry_);
  ASSERT_TRUE(back.Succeeded()) << back.ErrorMessage();
  EXPECT_EQ(copy.x, -4);
  EXPECT_EQ(copy.e, E::Three);
  EXPECT_EQ(copy.inner.x, 5);
  ASSERT_EQ(copy.items.size(), 2u);
  EXPECT_EQ(copy.items[1].x, 2);
  EXPECT_EQ(copy.tags, native.tags);
  EXPECT_EQ(copy.grid, native.grid);
  EXPECT_EQ(copy.bits, native.bits);
  EXPECT_TRUE(copy.objects.at(0).FindField("k").GetBool());
  EXPECT_EQ(copy.data.ElementAt(0).GetFloat(), 1.5);
}

TEST_F(StructureConversion, OptionalFieldsAtTheirDefaultAreLeftOut) {
  Defaults native;
  BindingResult result = ToValue(native, registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  ASSERT_EQ(result.Value().Kind(), BindingPropertyKind::Structure);
  // Every field of a default-constructed Defaults is optional and sits at its default, so the
  // written structure has no fields at all.
  EXPECT_EQ(result.Value().Size(), 0u);

  // Each case moves exactly one field off its default. Only that field must then be written, so
  // the result has size 1.
  struct Case {
    const char* field;
    void (*change)(Defaults&);
  };
  const Case cases[] = {
      {"flag", [](Defaults& d) { d.flag = true; }},
      {"number", [](Defaults& d) { d.number = -1; }},
      {"big", [](Defaults& d) { d.big = 1; }},
      {"real", [](Defaults& d) { d.real = 0.5; }},
      {"text", [](Defaults& d) { d.text = "t"; }},
      {"e", [](Defaults& d) { d.e = E::Minus; }},
      {"list", [](Defaults& d) { d.list = {0}; }},
      {"inner", [](Defaults& d) { d.inner.x = 1; }},
      {"data", [](Defaults& d) { d.data.SetString("s"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A fresh Defaults per case keeps earlier changes from adding fields to later results.
    Defaults changed;
    c.change(changed);
    result = ToValue(changed, registry_);
    ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_EQ(result.Value().Size(), 1u);
    EXPECT_NE(result.Value().FindField(c.field).Kind(), BindingPropertyKind::Empty);
  }
}

TEST_F(StructureConversion, NegativeZeroIsADefault) {
  Defaults native;
  native.real = -0.0;
  const BindingResult result = ToValue(native, registry_);
  // -0.0 compares equal to 0.0, and the writer is expected to treat it as real's default and leave
  // the field out.
  EXPECT_EQ(result.Value().Size(), 0u);
}

// data is an object member that is not optional. FindField alone can't prove it was written,
// because an absent field also reads as Empty, so the loop below scans the actual field names.
TEST_F(StructureConversion, NonOptionalEmptyObjectIsWritten) {
  Outer native;
  const BindingResult result = ToValue(native, registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  EXPECT_EQ(result.Value().FindField("data").Kind(), BindingPropertyKind::Empty);
  bool found = false;
  // Fields() lists only the written entries, so finding "data" here shows that the Empty member
  // was emitted.
  for (const auto& field : result.Value().Fields()) found = found || field.name.text == "data";
  EXPECT_TRUE(found);
}

// Each case sends a malformed source into a fresh Outer and checks the exact message. The messages
// show which name and type a failure reports at each nesting level.
TEST_F(StructureConversion, ValueToNativeFailures) {
  struct Case {
    const char* label;
    BindingProperty source;
    std::string message;
  };
  BindingProperty missingId = MinimalOuter();
  missingId.GetField("id").Clear();  // present but Empty counts as missing
  // Has id but no inner at all, unlike missingId, where the field is present but Empty.
  BindingProperty missingInner;
  missingInner.GetField("id").SetSigned(1);
  BindingProperty innerMissingX = MinimalOuter();
  innerMissingX.GetField("inner").GetField("x").Clear();
  // The unrelated field other shows that an unknown member does not satisfy the required x.
  innerMissingX.GetField("inner").GetField("other").SetSigned(1);
  BindingProperty itemMissingX = MinimalOuter();
  // Setting element 1 first also creates element 0. Element 0 then gets x, while element 1 carries
  // only y, so the failure comes from the second element.
  itemMissingX.GetField("items").GetElement(1).GetField("y").SetSigned(1);
  itemMissingX.GetField("items").GetElement(0).GetField("x").SetSigned(1);
  BindingProperty innerNotAStructure = MinimalOuter();
  innerNotAStructure.GetField("inner").SetSigned(3);
  BindingProperty itemsNotACollection = MinimalOuter();
  itemsNotACollection.GetField("items").SetString("x");
  BindingProperty badTag = MinimalOuter();
  // Only element 1 is a number; element 0 is the Empty created alongside it and converts without
  // error.
  badTag.GetField("tags").GetElement(1).SetSigned(1);
  BindingProperty badItem = MinimalOuter();
  badItem.GetField("items").GetElement(0).GetField("x").SetString("nine");
  BindingProperty badGrid = MinimalOuter();
  // 'Two' names no E value, so the by-name lookup fails inside the inner vector and is reported
  // under the outer field 'grid'.
  badGrid.GetField("grid").GetElement(0).GetElement(0).SetString("Two");
  BindingProperty badElementKind = MinimalOuter();
  // A Bool where a structure element is expected yields the "not a structure" message under the
  // vector's name.
  badElementKind.GetField("items").GetElement(0).SetBool(true);

  // A nested structure reports its own field name and type (inner, Inner). A vector element
  // reports the vector's field name, even for a member inside that element, except the last-resort
  // scalar messages, which name the member itself ('x').
  const Case cases[] = {
      {"Empty", Empty(), "A value for '<value>' is required."},
      {"not a structure", List({}),
       "Couldn't assign value to '<value>' of type Outer because the input not a structure."},
      {"Empty structure", EmptyStructure(),
       "Couldn't assign value to '<value>' of type Outer because the input structure doesn't have required field "
       "'id'."},
      {"required id Empty", missingId,
       "Couldn't assign value to '<value>' of type Outer because the input structure doesn't have required field "
       "'id'."},
      {"required inner absent", missingInner,
       "Couldn't assign value to '<value>' of type Outer because the input structure doesn't have required field "
       "'inner'."},
      {"nested structure names its own field", innerMissingX,
       "Couldn't assign value to 'inner' of type Inner because the input structure doesn't have required field 'x'."},
      {"vector element names the vector", itemMissingX,
       "Couldn't assign value to 'items' of type Inner because the input structure doesn't have required field 'x'."},
      {"nested structure fails in its own terms", innerNotAStructure,
       "Couldn't assign value to 'inner' of type Inner because the input not a structure."},
      {"vector not a collection", itemsNotACollection,
       "Couldn't assign value to 'items' of type vector because the input not a collection."},
      {"vector element named by the vector", badTag,
       "Couldn't assign value to 'tags' because the input is not a string."},
      {"member of a vector element", badItem, "Value nine for 'x' of type int32 is in an incorrect format"},
      {"element of a nested vector", badGrid, "Two is not a valid E enumeration value for 'grid'."},
      {"structure element of the wrong kind", badElementKind,
       "Couldn't assign value to 'items' of type Inner because the input not a structure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outer native;
    const BindingResult result = FromValue(native, c.source, "<value>", registry_);
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(result.ErrorMessage(), c.message);
    // Even a failed conversion's result value is a Structure holding one entry, for every case.
    ASSERT_EQ(result.Value().Kind(), BindingPropertyKind::Structure);
    EXPECT_EQ(result.Value().Size(), 1u);
  }
}

TEST_F(StructureConversion, OptionalFieldMissingKeepsTheNativeValue) {
  Outer native;
  native.x = 42;
  native.name = "kept";
  native.tags = {"kept"};
  BindingProperty source = MinimalOuter();
  // Unknown source fields are skipped without error.
  source.GetField("unknown").SetString("ignored");
  source.GetField("label").Clear();  // Empty counts as absent
  native.label = "kept too";
  const BindingResult result = FromValue(native, source, "<value>", registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  EXPECT_EQ(native.x, 42);
  EXPECT_EQ(native.name, "kept");
  EXPECT_EQ(native.label, "kept too");
  EXPECT_EQ(native.tags, std::vector<std::string>{"kept"});
  // Required fields present in the source overwrite the native values, while x, name, label and
  // tags keep theirs.
  EXPECT_EQ(native.id, 1);
  EXPECT_EQ(native.inner.x, 2);
}

// Fields convert in declaration order: x and id precede label, which fails, so e and tags are
// never reached.
TEST_F(StructureConversion, FirstFailureEndsTheConversion) {
  Outer native;
  native.label = "before";
  native.tags = {"untouched"};
  BindingProperty source = MinimalOuter();
  source.GetField("x").SetSigned(7);           // converted before the failure
  source.GetField("label").SetBool(true);      // fails
  source.GetField("e").SetString("nonsense");  // would fail too, later
  source.GetField("tags").GetElement(0).SetString("new");
  const BindingResult result = FromValue(native, source, "<value>", registry_);
  EXPECT_EQ(result.ErrorMessage(), "Couldn't assign value to 'label' because the input is not a string.");
  EXPECT_EQ(native.x, 7);
  EXPECT_EQ(native.id, 1);
  EXPECT_EQ(native.label, "");  // a failed scalar is left at its zero value
  // tags comes after label and keeps its old contents, although the source held a new value for
  // it.
  EXPECT_EQ(native.tags, std::vector<std::string>{"untouched"});
}

// The lower-level entry points take an existing result. When it has already failed, they return
// without touching the native value or replacing the message.
TEST_F(StructureConversion, AFailedResultIsLeftAlone) {
  BindingResult result = BindingResult::Failure("earlier");
  Outer native;
  native.x = 3;
  FromBindingProperty(result, &native, MinimalOuter(), "<value>", registry_.FindType<Outer>(), registry_);
  EXPECT_EQ(result.ErrorMessage(), "earlier");
  // id stays 0 rather than MinimalOuter's 1, so nothing was assigned.
  EXPECT_EQ(native.id, 0);
  ToBindingProperty(result, &native, registry_.FindType<Outer>(), registry_);
  EXPECT_EQ(result.ErrorMessage(), "earlier");
}

TEST_F(StructureConversion, VectorWithEmptyElements) {
  BindingProperty source = MinimalOuter();
  BindingProperty& items = source.GetField("items");
  items.GetElement(0).GetField("x").SetSigned(1);
  items.GetElement(2).GetField("x").SetSigned(3);  // element 1 stays Empty
  BindingProperty& tags = source.GetField("tags");
  tags.GetElement(0).SetString("a");
  tags.GetElement(2).SetString("c");
  // Setting element 2 of bits creates elements 0 and 1 as Empty, and the text "1" is read as true.
  source.GetField("bits").GetElement(2).SetString("1");

  Outer native;
  // The four old elements show that the vector is replaced and sized to the source's three
  // elements, not merged.
  native.items = {Inner{7}, Inner{7}, Inner{7}, Inner{7}};
  native.tags = {"x", "x", "x", "x"};
  const BindingResult result = FromValue(native, source, "<value>", registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  ASSERT_EQ(native.items.size(), 3u);
  EXPECT_EQ(native.items[0].x, 1);
  // An Empty element yields a default-constructed Inner with x 0, not the old 7.
  EXPECT_EQ(native.items[1].x, 0);
  EXPECT_EQ(native.items[2].x, 3);
  EXPECT_EQ(native.tags, (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(native.bits, (std::vector<bool>{false, false, true}));
}

TEST_F(StructureConversion, VectorIsEmptiedEvenWhenItFails) {
  std::vector<std::int32_t> native{1, 2};
  BindingResult result = FromValue(native, Text("no"), "v", registry_);
  EXPECT_EQ(result.ErrorMessage(), "Couldn't assign value to 'v' of type vector because the input not a collection.");
  // The vector is cleared even when the source is not a collection at all.
  EXPECT_TRUE(native.empty());

  native = {1, 2};
  result = FromValue(native, EmptyCollection(), "v", registry_);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_TRUE(native.empty());

  // Elements before the failing one keep their new values; later ones stay default.
  native = {9, 9, 9, 9};
  // The vector is sized to three. Element 0 becomes 1, element 1 fails as text, and element 2 is
  // never reached, so it stays 0.
  result = FromValue(native, List({Signed(1), Text("x"), Signed(3)}), "v", registry_);
  EXPECT_EQ(result.ErrorMessage(), "Value x for 'v' of type int32 is in an incorrect format");
  EXPECT_EQ(native, (std::vector<std::int32_t>{1, 0, 0}));
}

TEST_F(StructureConversion, UnregisteredStructures) {
  Unregistered native;
  BindingResult result = ToValue(native, registry_);
  EXPECT_EQ(result.ErrorMessage(), "Couldn't convert native value because it's an unregistered structure.");

  BindingProperty source;
  source.GetField("x").SetSigned(1);
  result = FromValue(native, source, "<value>", registry_);
  EXPECT_EQ(result.ErrorMessage(),
            "Couldn't assign value to '<value>' because the input is an unregistered structure or not a structure "
            "at all.");

  // An element that fails while writing a vector fails the whole value.
  HasUnregistered holder;
  // Two default elements of the unregistered type make the writer fail on the first one it
  // converts.
  holder.list.resize(2);
  result = ToValue(holder, registry_);
  EXPECT_EQ(result.ErrorMessage(), "Couldn't convert native value because it's an unregistered structure.");
  // The failed result still holds a one-entry structure.
  EXPECT_EQ(result.Value().Size(), 1u);

  // An empty one writes nothing that needs the missing type.
  holder.list.clear();
  // With no elements, the vector is written as an empty Collection without ever needing the
  // unregistered type.
  result = ToValue(holder, registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  EXPECT_EQ(result.Value().FindField("list").Kind(), BindingPropertyKind::Collection);
}

TEST_F(StructureConversion, DeepObjectMemberDoesNotRecurse) {
  // Far deeper than a 1 MiB stack could walk recursively.
  constexpr int kDepth = 200000;
  BindingProperty source = MinimalOuter();
  BindingProperty* level = &source.GetField("data");
  // Each step adds a one-element collection, building a chain of kDepth levels under data that
  // both directions must walk without recursing.
  for (int i = 0; i < kDepth; ++i) level = &level->GetElement(0);
  level->SetString("bottom");

  Outer native;
  // The deep object member is read into Outer and then written back out. The walk below checks
  // that the string at the bottom survived both directions.
  BindingResult result = FromValue(native, source, "<value>", registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  result = ToValue(native, registry_);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  const BindingProperty* walk = &result.Value().FindField("data");
  for (int i = 0; i < kDepth; ++i) walk = &walk->ElementAt(0);
  EXPECT_EQ(walk->GetString(), "bottom");
}

// EarlyOuter's fields name LateInner and LateMood. Calling this before RegisterLateTypes leaves
// those fields with no type.
void RegisterEarlyOuter(TypeRegistry& registry) {
  registry.BeginType<EarlyOuter>("EarlyOuter")
      .AddField("inner", &EarlyOuter::inner)
      .AddField("mood", &EarlyOuter::mood)
      .AddField("items", &EarlyOuter::items)
      .AddField("moods", &EarlyOuter::moods);
}

// Registers the two types that EarlyOuter's fields refer to.
void RegisterLateTypes(TypeRegistry& registry) {
  registry.BeginType<LateInner>("LateInner").AddField("x", &LateInner::x);
  registry.BeginType<LateMood>("LateMood").AddEnumValue("Calm", 0).AddEnumValue("Cross", 1);
}

// The host export's type names of EarlyOuter's fields, in field order.
std::vector<std::string> ExportedFieldTypeNames(const TypeRegistry& registry) {
  // Walks the export's type records and keeps only EarlyOuter's field type names, in field order.
  RegistryExport exported(registry);
  std::vector<std::string> names;
  for (const ExportTypeRecord& type : exported.Types()) {
    // The name is copied into a std::string before comparing, so the packed record's pointer is
    // used only by value.
    if (std::string(type.name) != "EarlyOuter") continue;
    const ExportFieldRecord* fields = type.fields;
    // Packed records: their members are read by value, never bound to references.
    for (std::uint32_t i = 0; i < type.count; ++i) names.push_back(std::string(fields[i].typeName));
  }
  return names;
}

// Builds a one-field structure. Calls nest, as in Field("inner", Field("x", Signed(1))), to spell
// small sources.
BindingProperty Field(const char* name, const BindingProperty& value) {
  BindingProperty source;
  source.GetField(name).Assign(value);
  return source;
}

// A field takes its enum or structure type from the registry when it is
// added. A type registered only afterwards is not looked up again when the
// field converts: the member converts as one of an unregistered type, which is
// how the export describes it to the host (no type name).
TEST(LateRegistration, MembersAddedBeforeTheirTypesConvertAsUnregistered) {
  TypeRegistry registry;
  RegisterEarlyOuter(registry);
  RegisterLateTypes(registry);
  // LateInner is now in the registry, yet the fields added earlier still convert as unregistered
  // below.
  ASSERT_NE(registry.FindTypeById(StaticType::Id<LateInner>()), nullptr);

  // Enum messages name the type by its static identifier's name, which this reads so the expected
  // texts match whatever it is.
  const std::string mood = StaticType::Identifier<LateMood>().name;
  const std::string unregistered = "because the input is an unregistered structure or not a structure at all.";
  const struct {
    const char* name;
    BindingProperty source;
    std::string message;
  } cases[] = {
      {"structure", Field("inner", Field("x", Signed(1))), "Couldn't assign value to 'inner' " + unregistered},
      {"enum by name", Field("mood", Text("Cross")), "Cross is not a valid " + mood + " enumeration value for 'mood'."},
      {"enum by number", Field("mood", Signed(1)), "1 is not a valid " + mood + " enumeration value for 'mood'."},
      {"vector of structures", Field("items", List({Field("x", Signed(1))})),
       "Couldn't assign value to 'items' " + unregistered},
      {"vector of vectors of enums", Field("moods", List({List({Text("Calm")})})),
       "Calm is not a valid " + mood + " enumeration value for 'moods'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EarlyOuter native;
    EXPECT_EQ(FromValue(native, c.source, "<value>", registry).ErrorMessage(), c.message);
  }

  // Writing fails on the inner field, whose structure type was unknown when the field was added.
  EarlyOuter native;
  EXPECT_EQ(ToValue(native, registry).ErrorMessage(),
            "Couldn't convert native value because it's an unregistered structure.");
  // All four fields export with an empty type name.
  EXPECT_EQ(ExportedFieldTypeNames(registry), (std::vector<std::string>{"", "", "", ""}));

  // Registered in the right order, the same members convert both ways, and
  // the export names their types (a vector of vectors names none).
  TypeRegistry ordered;
  RegisterLateTypes(ordered);
  RegisterEarlyOuter(ordered);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // native is reused from the section above; each case sets only its own field of it.
    EXPECT_TRUE(FromValue(native, c.source, "<value>", ordered).Succeeded());
  }
  EXPECT_EQ(native.moods, (std::vector<std::vector<LateMood>>{{LateMood::Calm}}));
  EXPECT_TRUE(ToValue(native, ordered).Succeeded());
  // moods, a vector of vectors, exports an empty type name even when its element type is
  // registered.
  EXPECT_EQ(ExportedFieldTypeNames(ordered), (std::vector<std::string>{"LateInner", "LateMood", "LateInner", ""}));
}

}  // namespace
}  // namespace Vexa::ConversionTest
