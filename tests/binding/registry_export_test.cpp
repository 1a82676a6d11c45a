/*
 * Checks that RegistryExport turns a TypeRegistry into flat record arrays for a host. In each
 * array the records are contiguous and also chained through next, and each count sits beside its
 * array pointer. An empty array comes out as null with a count of zero. The fixture registers one
 * record of each kind, and the tests read the result three ways: through the C++ structures, after
 * the registry has been emptied (to show the export keeps its own texts), and, on 32-bit builds,
 * as raw bytes at fixed offsets. The records are packed, so their sizes of 40, 29, 28, 61 and 25
 * bytes are exactly what the host steps over.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/registry_export.h"
#include "vexa/binding/types/type_registry.h"

namespace Vexa::RegistryExportTypes {

enum class Colour : std::int32_t {};
struct Widget {};
struct Empty {};

}  // namespace Vexa::RegistryExportTypes

namespace Vexa {
namespace {

using namespace RegistryExportTypes;

// A registry with one of each kind of record, and the corner cases the
// export has to get right: an enumerator order that differs from the
// registration order, a field and an argument whose host type replaces
// their own, a type with neither fields nor enumerators, an event without
// data, an asynchronous function and an unlisted one.
class RegistryExportTest : public ::testing::Test {
 protected:
  // Widget's fields and GetWidget's argument need the Colour descriptor pointer, so Colour is
  // registered and fetched before they are built.
  RegistryExportTest() {
    // The enumerators are added b (2) before a (-1), yet the export lists a first. The two AddTag
    // arguments become two separate tags, x and y.
    registry.BeginType<Colour>("Colour")
        .SetDescription("A colour.")
        .SetNameSpace("paint")
        .AddTag("x", "y")
        .AddEnumValue("b", 2, "second")
        .AddEnumValue("a", -1, "first");
    // The Colour descriptor is fetched only after its enumerators are added. Widget's colour and
    // items fields and GetWidget's filter argument all point at it.
    const TypeDescriptor* colour = registry.FindType("Colour");
    // 12 is the size the export reports for Widget, and the three fields sit at offsets 0, 4 and
    // 8. An empty second TypeInfo keeps the field's own type. The Object given for items is the
    // host type, which replaces Vector of Struct in the export. The colour field carries
    // kFieldOptional and a trailing true, and it exports with optionalForHelp set to 1.
    registry.BeginType(12, "Widget", StaticType::Identifier<Widget>(), false)
        .SetDescription("A widget.")
        .AddField("id", "Identifier", 0, StaticType::Identifier<std::uint32_t>(), {TypeCode::UInt32}, {}, 0, nullptr)
        .AddField("colour", "", 4, StaticType::Identifier<Colour>(), {TypeCode::Enum, TypeCode::None, colour}, {},
                  kFieldOptional, nullptr, true)
        .AddField("items", "", 8, StaticType::Identifier<std::vector<Widget>>(),
                  {TypeCode::Vector, TypeCode::Struct, colour}, {TypeCode::Object}, 0, nullptr);
    // Empty has neither fields nor enumerators, so both of its array pointers export as null with
    // a count of zero.
    registry.BeginType<Empty>("Empty");
    const TypeDescriptor* widget = registry.FindType("Widget");

    // OnWidget carries Widget data, so its dataTypeName exports as Widget. OnNothing has no data
    // type, and its name exports as an empty string, not null.
    registry.RegisterEvent("OnWidget", widget).SetDescription("Widget changed.").AddTag("vclient");
    registry.RegisterEvent("OnNothing", nullptr);

    // The filter argument's trailing true marks it optional. As a vector of Colour enums, it
    // exports as vector with element enum and type name Colour. SetAsync makes the exported async
    // text the return type's name, Widget.
    registry.CreateFunction("GetWidget", 2)
        .SetArgument(0, "id", "Which one", {TypeCode::UInt32})
        .SetArgument(1, "filter", "", {TypeCode::Vector, TypeCode::Enum, colour}, true)
        .SetReturns({TypeCode::Struct, TypeCode::None, widget})
        .SetDescription("Gets a widget.")
        .SetHelp("Longer help.")
        .SetNameSpace("widgets")
        .SetThreadSafe(true)
        .SetAsync(true)
        .AddTags({"Plugins", "Plugin w"});
    // The trailing true keeps Hidden out of the export, so only GetWidget and Ping are exported,
    // in that order.
    registry.CreateFunction("Hidden", 0, true);
    // Ping's host return type, code 42, lies outside the known code range, so its exported return
    // code is 0 and its return type name is empty.
    registry.CreateFunction("Ping", 0).SetReturns({TypeCode::Struct, TypeCode::None, widget},
                                                  {static_cast<TypeCode>(42)});
  }

  // Each test gets a fresh registry, which the constructor fills.
  TypeRegistry registry;
};

// Reads a field of a packed record by value: a reference to it may be
// misaligned.
template <class T>
T V(T value) {
  // Taking the argument by value copies the packed field before gtest binds a reference to it.
  return value;
}

// Gathers count C strings into std::strings so a whole tag array compares in one assertion; a
// count of 0 yields an empty vector.
std::vector<std::string> Texts(const char* const* texts, std::uint32_t count) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < count; ++i) out.emplace_back(texts[i]);
  return out;
}

TEST_F(RegistryExportTest, RecordsDescribeTheRegistry) {
  RegistryExport exported(registry);
  const ExportSummary& summary = exported.Summary();

  // Types are exported in registration order: Colour, Widget, Empty.
  ASSERT_EQ(V(summary.typeCount), 3u);
  const ExportTypeRecord* colour = summary.types;
  EXPECT_STREQ(colour->name, "Colour");
  EXPECT_STREQ(colour->nameSpace, "paint");
  // BeginType<Colour> was given no size; 4 matches sizeof(Colour), whose underlying type is int32.
  EXPECT_EQ(V(colour->size), 4);
  EXPECT_STREQ(colour->description, "A colour.");
  EXPECT_EQ(V(Texts(colour->tags, colour->tagCount)), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(V(colour->fields), nullptr);
  ASSERT_EQ(V(colour->count), 2u);
  const ExportEnumeratorRecord* a = colour->enumerators;
  EXPECT_STREQ(a->name, "a");
  EXPECT_STREQ(a->description, "first");
  EXPECT_EQ(V(a->value), -1);
  // The enumerators form a contiguous array, and each record's next points at the one after it;
  // the last next is null.
  EXPECT_EQ(V(a->next), &a[1]);
  EXPECT_STREQ(a[1].name, "b");
  EXPECT_EQ(V(a[1].value), 2);
  EXPECT_EQ(V(a[1].next), nullptr);

  const ExportTypeRecord* widget = colour->next;
  // Type records are likewise both linked through next and reachable by index.
  ASSERT_EQ(widget, &summary.types[1]);
  EXPECT_STREQ(widget->name, "Widget");
  EXPECT_EQ(V(widget->size), 12);
  EXPECT_EQ(V(widget->tags), nullptr);
  EXPECT_EQ(V(widget->tagCount), 0u);
  EXPECT_EQ(V(widget->enumerators), nullptr);
  ASSERT_EQ(V(widget->count), 3u);
  const ExportFieldRecord* fields = widget->fields;
  EXPECT_STREQ(fields[0].name, "id");
  EXPECT_STREQ(fields[0].description, "Identifier");
  // 7 is the position of uint32 in the TypeCodeName list checked in the lookup tests. A field
  // without a descriptor gets an empty typeName.
  EXPECT_EQ(V(fields[0].typeCode), 7u);
  EXPECT_STREQ(fields[0].typeName, "");
  EXPECT_EQ(V(fields[0].optionalForHelp), 0);
  EXPECT_EQ(V(fields[1].offset), 4u);
  // 16 is enum, and the name comes from the Colour descriptor attached to the field.
  EXPECT_EQ(V(fields[1].typeCode), 16u);
  EXPECT_STREQ(fields[1].typeName, "Colour");
  EXPECT_EQ(V(fields[1].optionalForHelp), 1);
  // The host type replaces the field's own.
  EXPECT_EQ(V(fields[2].typeCode), 13u);
  // The replacement is whole: Object carries no element code and no descriptor, so the element
  // code is 0 and the name is empty, even though the field's own type named Colour.
  EXPECT_EQ(V(fields[2].elementTypeCode), 0u);
  EXPECT_STREQ(fields[2].typeName, "");
  EXPECT_EQ(V(fields[2].next), nullptr);

  const ExportTypeRecord* empty = widget->next;
  EXPECT_STREQ(empty->name, "Empty");
  EXPECT_EQ(V(empty->fields), nullptr);
  EXPECT_EQ(V(empty->enumerators), nullptr);
  EXPECT_EQ(V(empty->count), 0u);
  EXPECT_EQ(V(empty->next), nullptr);

  // Events follow registration order, and OnNothing comes last.
  ASSERT_EQ(V(summary.eventCount), 2u);
  EXPECT_STREQ(summary.events[0].name, "OnWidget");
  EXPECT_STREQ(summary.events[0].dataTypeName, "Widget");
  EXPECT_STREQ(summary.events[0].description, "Widget changed.");
  EXPECT_EQ(V(Texts(summary.events[0].tags, summary.events[0].tagCount)), std::vector<std::string>{"vclient"});
  EXPECT_STREQ(summary.events[1].dataTypeName, "");
  EXPECT_EQ(V(summary.events[1].next), nullptr);

  // The unlisted function is not exported.
  ASSERT_EQ(V(summary.functionCount), 2u);
  // reserved and context are always written as zero and null in the exported function records.
  const ExportFunctionRecord& get = summary.functions[0];
  EXPECT_EQ(V(get.next), &summary.functions[1]);
  EXPECT_EQ(V(get.reserved), 0u);
  EXPECT_EQ(V(get.context), nullptr);
  EXPECT_STREQ(get.name, "GetWidget");
  EXPECT_STREQ(get.nameSpace, "widgets");
  ASSERT_EQ(V(get.argumentCount), 2u);
  EXPECT_STREQ(get.arguments[0].name, "id");
  EXPECT_STREQ(get.arguments[0].description, "Which one");
  EXPECT_EQ(V(get.arguments[0].typeCode), 7u);
  EXPECT_EQ(V(get.arguments[0].optional), 0);
  EXPECT_EQ(V(get.arguments[0].next), &get.arguments[1]);
  // 15 is vector and 16 is enum; the type name comes from the element's descriptor.
  EXPECT_EQ(V(get.arguments[1].typeCode), 15u);
  EXPECT_EQ(V(get.arguments[1].elementTypeCode), 16u);
  EXPECT_STREQ(get.arguments[1].typeName, "Colour");
  EXPECT_EQ(V(get.arguments[1].optional), 1);
  EXPECT_EQ(V(get.arguments[1].next), nullptr);
  // 17 is struct, and the return name comes from the Widget descriptor.
  EXPECT_EQ(V(get.returnTypeCode), 17u);
  EXPECT_STREQ(get.returnTypeName, "Widget");
  EXPECT_STREQ(get.description, "Gets a widget.");
  EXPECT_STREQ(get.help, "Longer help.");
  EXPECT_EQ(V(get.threadSafe), 1);
  // For an asynchronous function, async holds the return type's name rather than a flag.
  EXPECT_STREQ(get.async, "Widget");
  EXPECT_EQ(V(Texts(get.tags, get.tagCount)), (std::vector<std::string>{"Plugins", "Plugin w"}));

  // An out-of-range host return code is written as 0; not async gives "".
  const ExportFunctionRecord& ping = summary.functions[1];
  EXPECT_EQ(V(ping.next), nullptr);
  EXPECT_EQ(V(ping.arguments), nullptr);
  EXPECT_EQ(V(ping.argumentCount), 0u);
  EXPECT_EQ(V(ping.returnTypeCode), 0u);
  EXPECT_STREQ(ping.returnTypeName, "");
  EXPECT_STREQ(ping.async, "");
  EXPECT_EQ(V(ping.tags), nullptr);

  // FunctionDescriptors lists the descriptors behind the exported function records in the same
  // order, so index 0 is GetWidget.
  ASSERT_EQ(V(exported.FunctionDescriptors().size()), 2u);
  EXPECT_EQ(V(exported.FunctionDescriptors()[0]), registry.FindFunction("GetWidget"));
  // FillSummary writes the summary into caller storage. The byte comparison shows it holds the
  // very pointers the export owns, not new copies of the arrays.
  ExportSummary copy{};
  exported.FillSummary(copy);
  EXPECT_EQ(std::memcmp(&copy, &summary, sizeof copy), 0);
}

// A registry that was never Reset has no builtins, so each of the three arrays is null with a
// count of zero.
TEST_F(RegistryExportTest, EmptyRegistryExportsNullArrays) {
  TypeRegistry empty;
  RegistryExport exported(empty);
  const ExportSummary& summary = exported.Summary();
  EXPECT_EQ(V(summary.functions), nullptr);
  EXPECT_EQ(V(summary.functionCount), 0u);
  EXPECT_EQ(V(summary.types), nullptr);
  EXPECT_EQ(V(summary.typeCount), 0u);
  EXPECT_EQ(V(summary.events), nullptr);
  EXPECT_EQ(V(summary.eventCount), 0u);
}

// The export owns its texts: removing descriptors later leaves no dangling
// pointer in what the host was given.
TEST_F(RegistryExportTest, ExportOutlivesLaterRemovals) {
  // The export is built first. UnregisterEvent, Reset and Clear then drop every descriptor it was
  // made from.
  auto exported = std::make_unique<RegistryExport>(registry);
  ASSERT_TRUE(registry.UnregisterEvent("OnWidget"));
  registry.Reset();
  registry.Clear();
  const ExportSummary& summary = exported->Summary();
  EXPECT_STREQ(summary.events[0].name, "OnWidget");
  EXPECT_STREQ(summary.events[0].dataTypeName, "Widget");
  // The field's type name outlives the Colour descriptor it was read from.
  EXPECT_STREQ(summary.types[1].fields[1].typeName, "Colour");
  EXPECT_STREQ(summary.functions[0].tags[1], "Plugin w");
}

// ---- The bytes the 32-bit host reads ----------------------------------------

class Bytes {
 public:
  // Reads the export's packed records at byte offsets, with no C++ structure layout involved.
  explicit Bytes(const void* record) : at_(static_cast<const unsigned char*>(record)) {}
  std::uint32_t Word(std::size_t offset) const {
    std::uint32_t value;
    // memcpy reads a word at any alignment; packed records put words at odd offsets such as 49 and
    // 53.
    std::memcpy(&value, at_ + offset, 4);
    return value;
  }
  std::int32_t Signed(std::size_t offset) const { return static_cast<std::int32_t>(Word(offset)); }
  std::uint8_t Byte(std::size_t offset) const { return at_[offset]; }
  const unsigned char* Pointer(std::size_t offset) const {
    // Turns a stored 32-bit word back into an address. This is meaningful only where pointers are
    // 4 bytes, which the byte-level test checks first.
    return reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(Word(offset)));
  }
  std::string Text(std::size_t offset) const { return reinterpret_cast<const char*>(Pointer(offset)); }
  Bytes At(std::size_t offset) const { return Bytes(Pointer(offset)); }
  std::vector<std::string> TextArray(std::size_t offset, std::uint32_t count) const {
    std::vector<std::string> out;
    // The word at offset points to an array of 4-byte text pointers, with element i at 4 * i.
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(Bytes(Pointer(offset) + 4 * i).Text(0));
    return out;
  }
  const unsigned char* Address() const { return at_; }

 private:
  const unsigned char* at_;
};

TEST_F(RegistryExportTest, ThirtyTwoBitHostReadsEveryRecordByteByByte) {
  // On 64-bit builds, pointers do not fit the 4-byte slots that these offsets assume.
  if (sizeof(void*) != 4) GTEST_SKIP() << "the host's layout applies to 32-bit builds";
  RegistryExport exported(registry);
  Bytes summary(&exported.Summary());

  // Summary: functions, count, types, count, events, count.
  EXPECT_EQ(V(summary.Word(4)), 2u);
  EXPECT_EQ(V(summary.Word(12)), 3u);
  EXPECT_EQ(V(summary.Word(20)), 2u);

  // Type records, 40 bytes each, linked and indexable.
  Bytes colour = summary.At(8);
  EXPECT_EQ(V(colour.Text(4)), "Colour");
  EXPECT_EQ(V(colour.Text(8)), "paint");
  EXPECT_EQ(V(colour.Signed(12)), 4);
  EXPECT_EQ(V(colour.Text(16)), "A colour.");
  EXPECT_EQ(V(colour.TextArray(20, colour.Word(24))), (std::vector<std::string>{"x", "y"}));
  // Word 28 is the field array, null for an enum. Word 32 is the enumerator array, and word 36 is
  // the count shared by both.
  EXPECT_EQ(V(colour.Word(28)), 0u);
  EXPECT_EQ(V(colour.Word(36)), 2u);
  Bytes first = colour.At(32);
  EXPECT_EQ(V(first.Text(4)), "a");
  EXPECT_EQ(V(first.Text(8)), "first");
  EXPECT_EQ(V(first.Signed(12)), -1);
  // Enumerator records take 16 bytes: next, name, description and value.
  EXPECT_EQ(V(first.Pointer(0)), first.Address() + 16);
  Bytes second = first.At(0);
  EXPECT_EQ(V(second.Text(4)), "b");
  EXPECT_EQ(V(second.Signed(12)), 2);
  EXPECT_EQ(V(second.Word(0)), 0u);

  Bytes widget = colour.At(0);
  // Type records are contiguous at 40-byte steps.
  EXPECT_EQ(V(widget.Address()), colour.Address() + 40);
  EXPECT_EQ(V(widget.Text(4)), "Widget");
  EXPECT_EQ(V(widget.Signed(12)), 12);
  EXPECT_EQ(V(widget.Word(20)), 0u);
  EXPECT_EQ(V(widget.Word(24)), 0u);
  EXPECT_EQ(V(widget.Word(32)), 0u);
  EXPECT_EQ(V(widget.Word(36)), 3u);

  // Field records, 29 bytes each.
  Bytes id = widget.At(28);
  EXPECT_EQ(V(id.Text(4)), "id");
  EXPECT_EQ(V(id.Text(8)), "Identifier");
  EXPECT_EQ(V(id.Word(12)), 0u);
  EXPECT_EQ(V(id.Word(16)), 7u);
  EXPECT_EQ(V(id.Word(20)), 0u);
  EXPECT_EQ(V(id.Text(24)), "");
  EXPECT_EQ(V(id.Byte(28)), 0);
  Bytes colourField = id.At(0);
  // The 29-byte stride shows that no padding follows the flag byte.
  EXPECT_EQ(V(colourField.Address()), id.Address() + 29);
  EXPECT_EQ(V(colourField.Word(12)), 4u);
  EXPECT_EQ(V(colourField.Word(16)), 16u);
  EXPECT_EQ(V(colourField.Text(24)), "Colour");
  EXPECT_EQ(V(colourField.Byte(28)), 1);
  Bytes items = colourField.At(0);
  EXPECT_EQ(V(items.Word(12)), 8u);
  EXPECT_EQ(V(items.Word(16)), 13u);
  EXPECT_EQ(V(items.Word(20)), 0u);
  EXPECT_EQ(V(items.Word(0)), 0u);

  Bytes empty = widget.At(0);
  EXPECT_EQ(V(empty.Text(4)), "Empty");
  EXPECT_EQ(V(empty.Word(28)), 0u);
  EXPECT_EQ(V(empty.Word(32)), 0u);
  EXPECT_EQ(V(empty.Word(36)), 0u);
  EXPECT_EQ(V(empty.Word(0)), 0u);

  // Event records, 28 bytes each.
  Bytes onWidget = summary.At(16);
  EXPECT_EQ(V(onWidget.Text(4)), "OnWidget");
  EXPECT_EQ(V(onWidget.Text(8)), "");
  EXPECT_EQ(V(onWidget.Text(12)), "Widget");
  EXPECT_EQ(V(onWidget.Text(16)), "Widget changed.");
  EXPECT_EQ(V(onWidget.TextArray(20, onWidget.Word(24))), std::vector<std::string>{"vclient"});
  Bytes onNothing = onWidget.At(0);
  EXPECT_EQ(V(onNothing.Address()), onWidget.Address() + 28);
  EXPECT_EQ(V(onNothing.Text(12)), "");
  EXPECT_EQ(V(onNothing.Word(20)), 0u);
  EXPECT_EQ(V(onNothing.Word(0)), 0u);

  // Function records, 61 bytes each.
  Bytes get = summary.At(0);
  EXPECT_EQ(V(get.Word(4)), 0u);
  EXPECT_EQ(V(get.Word(8)), 0u);
  EXPECT_EQ(V(get.Text(12)), "GetWidget");
  EXPECT_EQ(V(get.Text(16)), "widgets");
  EXPECT_EQ(V(get.Word(24)), 2u);
  EXPECT_EQ(V(get.Word(28)), 17u);
  EXPECT_EQ(V(get.Word(32)), 0u);
  EXPECT_EQ(V(get.Text(36)), "Widget");
  EXPECT_EQ(V(get.Text(40)), "Gets a widget.");
  EXPECT_EQ(V(get.Text(44)), "Longer help.");
  EXPECT_EQ(V(get.Byte(48)), 1);
  EXPECT_EQ(V(get.Text(49)), "Widget");
  EXPECT_EQ(V(get.TextArray(53, get.Word(57))), (std::vector<std::string>{"Plugins", "Plugin w"}));

  // Argument records, 25 bytes each.
  Bytes idArgument = get.At(20);
  EXPECT_EQ(V(idArgument.Text(4)), "id");
  EXPECT_EQ(V(idArgument.Text(8)), "Which one");
  EXPECT_EQ(V(idArgument.Word(12)), 7u);
  EXPECT_EQ(V(idArgument.Word(16)), 0u);
  EXPECT_EQ(V(idArgument.Text(20)), "");
  EXPECT_EQ(V(idArgument.Byte(24)), 0);
  Bytes filter = idArgument.At(0);
  EXPECT_EQ(V(filter.Address()), idArgument.Address() + 25);
  EXPECT_EQ(V(filter.Word(12)), 15u);
  EXPECT_EQ(V(filter.Word(16)), 16u);
  EXPECT_EQ(V(filter.Text(20)), "Colour");
  EXPECT_EQ(V(filter.Byte(24)), 1);
  EXPECT_EQ(V(filter.Word(0)), 0u);

  Bytes ping = get.At(0);
  // Ping follows GetWidget at the 61-byte stride. Its argument and tag pointers are null, and its
  // return code is 0.
  EXPECT_EQ(V(ping.Address()), get.Address() + 61);
  EXPECT_EQ(V(ping.Text(12)), "Ping");
  EXPECT_EQ(V(ping.Word(20)), 0u);
  EXPECT_EQ(V(ping.Word(28)), 0u);
  EXPECT_EQ(V(ping.Byte(48)), 0);
  EXPECT_EQ(V(ping.Text(49)), "");
  EXPECT_EQ(V(ping.Word(53)), 0u);
  EXPECT_EQ(V(ping.Word(0)), 0u);
}

}  // namespace
}  // namespace Vexa
