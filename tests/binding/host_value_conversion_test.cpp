/*
 * Checks the flat HostValue records: their packed layout and how ToHostValue writes scalars,
 * texts, blobs, enums and containers. ToHostValueBlock and ToHostStructureBlock must read field
 * for field as ToHostValue does, and DestroyHostValue must free only owned parts and zero the
 * record. FromHostValue turns flat values back into BindingProperty trees and reports unknown
 * kinds by field name. Values made by ToHostValue own their memory and go through
 * DestroyHostValue, here at the end of OwnedHostValue's scope; hand-built values point at local
 * arrays and static texts. Structure entry values are always reached through ReadEntryValue and
 * WriteEntryValue.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property_context.h"
#include "vexa/binding/value/small_block_pool.h"

namespace Vexa {
namespace {

// Registered in the enum tests under the names RED and GREEN, which differ from the enumerators,
// so the output shows which names were used.
enum class Hue : std::int32_t { Red = 0, Green = 1 };

// HostValue stores its kind as a 32-bit number; this gives the number for comparisons.
constexpr std::uint32_t K(HostValueKind kind) { return static_cast<std::uint32_t>(kind); }

// Builds the string from data and count, so no terminator is needed and embedded NULs would be
// kept.
std::string TextOf(const HostValue& value) {
  return std::string(static_cast<const char*>(value.span.data), value.span.count);
}

// Zeroes the whole record first, so unused members and padding are 0. The DestroyHostValue test
// relies on this when it compares records with memcmp.
HostValue Scalar(HostValueKind kind) {
  HostValue value;
  std::memset(&value, 0, sizeof value);
  value.kind = K(kind);
  return value;
}

// The span points at the caller's text without copying, so the text must outlive the value; the
// tests use literals or statics.
HostValue Text(HostValueKind kind, const char* text) {
  HostValue value = Scalar(kind);
  value.span = {text, static_cast<std::uint32_t>(std::strlen(text))};
  return value;
}

// The 64-bit members sit at byte 4: on 64-bit targets they are read by value
// (std::int64_t{...}), never bound to references as EXPECT_EQ would.

// Owns a HostValue for the length of a test.
struct OwnedHostValue {
  HostValue value;
  explicit OwnedHostValue(const HostValue& v) : value(v) {}
  // Frees whatever the value owns when the test scope ends.
  ~OwnedHostValue() { DestroyHostValue(value); }
};

// kind sits at byte 0 and the 64-bit member at byte 4 with no padding, so a HostValue is 12 bytes
// on 32-bit targets and 16 on 64-bit ones. An entry is a name pointer, a HostValue and a one-byte
// flag, e.g. 8 + 16 + 1 = 25 bytes on 64-bit.
TEST(HostValue, LayoutOfTheRecords) {
  EXPECT_EQ(offsetof(HostValue, kind), 0u);
  EXPECT_EQ(offsetof(HostValue, signedValue), 4u);
  // The span's count follows its data pointer, which itself starts at byte 4.
  EXPECT_EQ(offsetof(HostValue, span) + offsetof(HostValue::Span, count), 4u + sizeof(void*));
  EXPECT_EQ(sizeof(HostValue), 8u + sizeof(void*));
  EXPECT_EQ(sizeof(HostStructureEntry), 1u + sizeof(void*) + sizeof(HostValue));
  EXPECT_EQ(offsetof(HostStructureEntry, ownsName), sizeof(void*) + sizeof(HostValue));
}

TEST(ToHostValue, ScalarsByKind) {
  BindingProperty value;
  // An Empty property owns nothing, so this result needs no DestroyHostValue.
  EXPECT_EQ(ToHostValue(value).kind, K(HostValueKind::Empty));

  value.SetBool(true);
  HostValue flat = ToHostValue(value);
  EXPECT_EQ(flat.kind, K(HostValueKind::Bool));
  EXPECT_EQ(flat.boolean, 1);

  value.SetSigned(-7);
  flat = ToHostValue(value);
  EXPECT_EQ(flat.kind, K(HostValueKind::Signed));
  EXPECT_EQ(std::int64_t{flat.signedValue}, -7);

  value.SetUnsigned(UINT64_MAX);
  flat = ToHostValue(value);
  EXPECT_EQ(flat.kind, K(HostValueKind::Unsigned));
  EXPECT_EQ(std::uint64_t{flat.unsignedValue}, UINT64_MAX);

  value.SetFloat(0.25);
  flat = ToHostValue(value);
  EXPECT_EQ(flat.kind, K(HostValueKind::Float));
  EXPECT_EQ(double{flat.floatValue}, 0.25);
}

TEST(ToHostValue, TextsAndBlobsAreOwnedCopies) {
  BindingProperty value;
  value.SetString(std::string("ab\0cd", 5));
  OwnedHostValue text(ToHostValue(value));
  EXPECT_EQ(text.value.kind, K(HostValueKind::OwnedString));
  // The text is an owned copy, not a pointer into the property's string.
  EXPECT_NE(static_cast<const void*>(text.value.span.data), value.GetString().data());
  EXPECT_EQ(text.value.span.count, 2u);  // up to the first NUL
  EXPECT_STREQ(static_cast<const char*>(text.value.span.data), "ab");

  value.SetBlob(Blob{0, 1, 2});
  OwnedHostValue blob(ToHostValue(value));
  EXPECT_EQ(blob.value.kind, K(HostValueKind::OwnedBlob));
  ASSERT_EQ(blob.value.span.count, 3u);
  EXPECT_EQ(std::memcmp(blob.value.span.data, value.GetBlob().data(), 3), 0);

  // An empty blob is still an OwnedBlob with count 0.
  value.SetBlob(Blob{});
  OwnedHostValue emptyBlob(ToHostValue(value));
  EXPECT_EQ(emptyBlob.value.kind, K(HostValueKind::OwnedBlob));
  EXPECT_EQ(emptyBlob.value.span.count, 0u);
}

TEST(ToHostValue, EnumsByNameWhenTheRegistryKnowsThem) {
  TypeRegistry registry;
  // Flat enums use these registered names, not the C++ enumerator names.
  registry.BeginType<Hue>("Hue").AddEnumValue("RED", 0).AddEnumValue("GREEN", 1);
  const TypeIdentifier& hue = StaticType::Identifier<Hue>();

  BindingProperty value;
  value.SetEnum({1, &hue});
  OwnedHostValue named(ToHostValue(value, &registry));
  EXPECT_EQ(named.value.kind, K(HostValueKind::OwnedString));
  EXPECT_EQ(TextOf(named.value), "GREEN");

  // No registry, an unknown value, or an unregistered type: the number.
  struct Case {
    const char* what;
    EnumValue enumValue;
    const TypeRegistry* registry;
  };
  const Case cases[] = {
      {"no registry", {1, &hue}, nullptr},
      {"unknown value", {-1, &hue}, &registry},
      {"unregistered type", {-1, &StaticType::Identifier<HostValue>()}, &registry},
      {"no type", {-1, nullptr}, &registry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    value.SetEnum(c.enumValue);
    const HostValue flat = ToHostValue(value, c.registry);
    EXPECT_EQ(flat.kind, K(HostValueKind::Signed));
    // In every fallback case, the enum's number, including -1, goes out as a Signed value.
    EXPECT_EQ(std::int64_t{flat.signedValue}, c.enumValue.value);
  }
}

TEST(ToHostValue, ContainersWithOwnedNamesInNameOrder) {
  BindingProperty value;
  // Setting element 1 also creates element 0 as Empty, which the collection check below expects.
  value.GetField("b").GetElement(1).SetString("x");
  value.GetField("a").SetSigned(3);
  // An empty field name is allowed and sorts before every other name.
  value.GetField("").SetBool(false);

  OwnedHostValue flat(ToHostValue(value));
  ASSERT_EQ(flat.value.kind, K(HostValueKind::Structure));
  ASSERT_EQ(flat.value.span.count, 3u);
  const auto* entries = static_cast<const HostStructureEntry*>(flat.value.span.data);
  // Entries come out sorted by name ("", "a", "b") although they were added as b, a, "".
  EXPECT_STREQ(entries[0].name, "");
  EXPECT_STREQ(entries[1].name, "a");
  EXPECT_STREQ(entries[2].name, "b");
  for (int i = 0; i < 3; ++i) {
    // Each entry's name is a copy that the flat value owns and DestroyHostValue frees.
    EXPECT_EQ(entries[i].ownsName, 1);
  }
  EXPECT_EQ(std::int64_t{ReadEntryValue(entries[1]).signedValue}, 3);
  const HostValue list = ReadEntryValue(entries[2]);
  ASSERT_EQ(list.kind, K(HostValueKind::Collection));
  ASSERT_EQ(list.span.count, 2u);
  const auto* items = static_cast<const HostValue*>(list.span.data);
  EXPECT_EQ(items[0].kind, K(HostValueKind::Empty));
  EXPECT_EQ(TextOf(items[1]), "x");
}

// Compares everything a receiver reads of two flat values.
void ExpectSameBytes(const HostValue& block, const HostValue& pieces, const std::string& where) {
  // Recurses through both trees, adding "[i]" or ".name" to the trace so a mismatch shows its
  // path.
  SCOPED_TRACE(where);
  ASSERT_EQ(block.kind, pieces.kind);
  switch (static_cast<HostValueKind>(block.kind)) {
    case HostValueKind::Empty:
      break;
    case HostValueKind::Bool:
      EXPECT_EQ(block.boolean, pieces.boolean);
      break;
    case HostValueKind::Signed:
    case HostValueKind::Unsigned:
    case HostValueKind::Float:
      EXPECT_EQ(std::uint64_t{block.unsignedValue}, std::uint64_t{pieces.unsignedValue});
      break;
    case HostValueKind::OwnedString:
      ASSERT_EQ(block.span.count, pieces.span.count);
      // The NUL after the text too.
      EXPECT_EQ(std::memcmp(block.span.data, pieces.span.data, block.span.count + 1), 0);
      break;
    case HostValueKind::OwnedBlob:
      ASSERT_EQ(block.span.count, pieces.span.count);
      // The null-ness of data must match as well as the count, so an empty blob with no data stays
      // distinguishable from one with an empty array.
      EXPECT_EQ(block.span.data == nullptr, pieces.span.data == nullptr);
      if (block.span.count != 0) {
        EXPECT_EQ(std::memcmp(block.span.data, pieces.span.data, block.span.count), 0);
      }
      break;
    case HostValueKind::Collection: {
      ASSERT_EQ(block.span.count, pieces.span.count);
      EXPECT_EQ(block.span.data == nullptr, pieces.span.data == nullptr);
      const auto* ours = static_cast<const HostValue*>(block.span.data);
      const auto* theirs = static_cast<const HostValue*>(pieces.span.data);
      for (std::uint32_t i = 0; i < block.span.count; ++i)
        ExpectSameBytes(ours[i], theirs[i], where + "[" + std::to_string(i) + "]");
      break;
    }
    case HostValueKind::Structure: {
      ASSERT_EQ(block.span.count, pieces.span.count);
      EXPECT_EQ(block.span.data == nullptr, pieces.span.data == nullptr);
      const auto* ours = static_cast<const HostStructureEntry*>(block.span.data);
      const auto* theirs = static_cast<const HostStructureEntry*>(pieces.span.data);
      for (std::uint32_t i = 0; i < block.span.count; ++i) {
        EXPECT_STREQ(ours[i].name, theirs[i].name);
        EXPECT_EQ(ours[i].ownsName, theirs[i].ownsName);
        // Entry values are read through ReadEntryValue on both sides and compared recursively
        // under the field's name.
        ExpectSameBytes(ReadEntryValue(ours[i]), ReadEntryValue(theirs[i]), where + "." + theirs[i].name);
      }
      break;
    }
    default:
      // A kind outside the enumerators fails the test rather than being skipped.
      ADD_FAILURE() << "kind " << block.kind;
  }
}

// A value built in one block reads exactly as the one built piece by piece,
// for every kind, empty containers and texts, and nesting.
TEST(ToHostValueBlock, ReadsAsToHostValue) {
  TypeRegistry registry;
  registry.BeginType<Hue>("Hue").AddEnumValue("RED", 0).AddEnumValue("GREEN", 1);
  const TypeIdentifier& hue = StaticType::Identifier<Hue>();
  // The bytes include 0 and 255 so that both ends of the byte range are copied.
  const std::uint8_t bytes[] = {0, 1, 2, 255, 7};

  struct Case {
    const char* what;
    void (*build)(BindingProperty& value, const TypeIdentifier& hue, std::span<const std::uint8_t> bytes);
  };
  const Case cases[] = {
      {"empty", [](BindingProperty&, const TypeIdentifier&, std::span<const std::uint8_t>) {}},
      {"signed", [](BindingProperty& v, const TypeIdentifier&, std::span<const std::uint8_t>) { v.SetSigned(-7); }},
      {"empty text", [](BindingProperty& v, const TypeIdentifier&, std::span<const std::uint8_t>) { v.SetString(""); }},
      {"text with a NUL", [](BindingProperty& v, const TypeIdentifier&,
                             std::span<const std::uint8_t>) { v.SetString(std::string("ab\0cd", 5)); }},
      {"blob", [](BindingProperty& v, const TypeIdentifier&, std::span<const std::uint8_t> b) { v.SetBlob(b); }},
      {"empty blob", [](BindingProperty& v, const TypeIdentifier&,
                        std::span<const std::uint8_t>) { v.SetBlob(std::span<const std::uint8_t>()); }},
      {"enum",
       [](BindingProperty& v, const TypeIdentifier& h, std::span<const std::uint8_t>) {
         v.SetEnum({1, &h});
       }},
      {"empty structure",
       [](BindingProperty& v, const TypeIdentifier&, std::span<const std::uint8_t>) { v.MakeStructure(); }},
      {"empty collection",
       [](BindingProperty& v, const TypeIdentifier&, std::span<const std::uint8_t>) { v.MakeCollection(); }},
      {"nested",
       [](BindingProperty& v, const TypeIdentifier& h, std::span<const std::uint8_t> b) {
         // The nested case mixes every kind: a registered enum name, an enum number with no name,
         // a long text, a sparse collection with Empty elements, a blob deep inside, an empty
         // collection and an empty field name.
         v.GetField("uri").SetString("/qel-account-verification/v1/is-verified");
         v.GetField("eventType").SetEnum({0, &h});
         // 9 is not a Hue value, so it goes out as a Signed number.
         v.GetField("unknown").SetEnum({9, &h});
         BindingProperty& data = v.GetField("data");
         // Longer than a std::string's inline buffer, so the text's bytes live on the heap and
         // must be copied, not referenced.
         data.GetField("message").SetString("a text longer than any small-string buffer");
         data.GetField("status").SetSigned(200);
         data.GetField("success").SetBool(true);
         data.GetField("ratio").SetFloat(0.125);
         data.GetField("tags").GetElement(2).SetString("x");
         data.GetField("tags").GetElement(0).GetField("deep").GetElement(0).SetBlob(b);
         data.GetField("none").MakeCollection();
         data.GetField("").SetUnsigned(~std::uint64_t{0});
       }},
  };
  for (const Case& c : cases) {
    BindingProperty value;
    c.build(value, hue, std::span<const std::uint8_t>(bytes));
    // Both forms are built from the same value and registry and must read the same.
    OwnedHostValue pieces(ToHostValue(value, &registry));
    // The block frees itself on destruction, so it needs no OwnedHostValue wrapper.
    const HostValueBlock block = ToHostValueBlock(value, &registry);
    ExpectSameBytes(block.value(), pieces.value, c.what);
  }
}

// A structure given member by member reads as the same structure value.
TEST(ToHostStructureBlock, ReadsAsTheStructureValue) {
  BindingProperty data;
  data.GetField("message").SetString("a text longer than any small-string buffer");
  data.GetField("tags").GetElement(1).SetSigned(4);
  BindingProperty empty;
  BindingProperty value;
  value.GetField("data") = data;
  value.GetField("empty") = empty;
  value.GetField("eventType").SetString("Update");
  value.GetField("uri").SetString("/a/b");
  // Each member gives a name and either a text or a pointer to a property. They are listed in the
  // same sorted order that ToHostValue gives the built structure.
  const HostMember members[] = {{"data", {}, &data}, {"empty", {}, &empty}, {"eventType", "Update"}, {"uri", "/a/b"}};
  OwnedHostValue pieces(ToHostValue(value));
  const HostValueBlock block = ToHostStructureBlock(members);
  ExpectSameBytes(block.value(), pieces.value, "structure");
}

// Moving a block hands its value over and leaves the source empty.
TEST(ToHostValueBlock, MovesItsBlock) {
  BindingProperty value;
  value.GetField("name").SetString("kept");
  HostValueBlock first = ToHostValueBlock(value);
  const void* entries = first.value().span.data;
  HostValueBlock second = std::move(first);
  // Read out by value: the packed records' members may sit at any address.
  const auto kind = first.value().kind;
  const void* moved = second.value().span.data;
  // The moved-from block reads as an Empty value.
  EXPECT_EQ(kind, K(HostValueKind::Empty));
  // Moving hands over the same entry array rather than copying it.
  EXPECT_EQ(moved, entries);
  first = std::move(second);
  const void* back = first.value().span.data;
  // Moving back returns the same array again.
  EXPECT_EQ(back, entries);
  EXPECT_STREQ(static_cast<const HostStructureEntry*>(first.value().span.data)[0].name, "name");
}

TEST(DestroyHostValue, FreesOwnedPartsLeavesBorrowedOnesAndZeroes) {
  static const char borrowed[] = "borrowed";
  // Raw operator new, matching what DestroyHostValue is expected to free for an owned entry array.
  HostStructureEntry* entries = static_cast<HostStructureEntry*>(::operator new(2 * sizeof(HostStructureEntry)));
  entries[0].name = "static name";
  // ownsName 0 marks the literal name as borrowed, so it must not be freed.
  entries[0].ownsName = 0;
  // A BorrowedString points at the static array and must be left alone.
  WriteEntryValue(entries[0], Text(HostValueKind::BorrowedString, borrowed));
  char* ownedName = static_cast<char*>(::operator new(2));
  std::memcpy(ownedName, "n", 2);
  entries[1].name = ownedName;
  // ownsName 1 makes DestroyHostValue free this heap name.
  entries[1].ownsName = 1;
  BindingProperty text;
  text.SetString("owned text");
  // ToHostValue makes an OwnedString that DestroyHostValue must free along with the entries.
  WriteEntryValue(entries[1], ToHostValue(text));

  HostValue value = Scalar(HostValueKind::Structure);
  value.span = {entries, 2};
  DestroyHostValue(value);  // a leak or a wrong free shows under the sanitizers
  const HostValue zero = Scalar(HostValueKind::Empty);
  // After destruction, the record is byte for byte the zeroed Empty record.
  EXPECT_EQ(std::memcmp(&value, &zero, sizeof value), 0);
  // The borrowed text is still intact.
  EXPECT_STREQ(borrowed, "borrowed");
}

TEST(FromHostValue, ScalarsTextsAndBlobs) {
  static const char text[] = "hello";
  static const std::uint8_t bytes[] = {1, 2};
  struct Case {
    const char* what;
    HostValue source;
    void (*check)(const BindingProperty&);
  };
  HostValue yes = Scalar(HostValueKind::Bool);
  yes.boolean = 1;
  HostValue negative = Scalar(HostValueKind::Signed);
  negative.signedValue = -9;
  HostValue big = Scalar(HostValueKind::Unsigned);
  big.unsignedValue = UINT64_MAX;
  HostValue real = Scalar(HostValueKind::Float);
  real.floatValue = 1.5;
  HostValue blob = Scalar(HostValueKind::BorrowedBlob);
  blob.span = {bytes, 2};
  HostValue nullText = Scalar(HostValueKind::OwnedString);
  // A null data pointer with count 5 still yields a String property instead of a failure.
  nullText.span = {nullptr, 5};
  const Case cases[] = {
      {"empty", Scalar(HostValueKind::Empty), [](const BindingProperty& v) { EXPECT_TRUE(v.IsEmpty()); }},
      {"bool", yes, [](const BindingProperty& v) { EXPECT_TRUE(v.GetBool()); }},
      {"signed", negative, [](const BindingProperty& v) { EXPECT_EQ(v.GetSigned(), -9); }},
      {"unsigned", big, [](const BindingProperty& v) { EXPECT_EQ(v.GetUnsigned(), UINT64_MAX); }},
      {"float", real, [](const BindingProperty& v) { EXPECT_EQ(v.GetFloat(), 1.5); }},
      {"borrowed text", Text(HostValueKind::BorrowedString, text),
       [](const BindingProperty& v) { EXPECT_EQ(v.GetString(), "hello"); }},
      {"owned text", Text(HostValueKind::OwnedString, text),
       [](const BindingProperty& v) { EXPECT_EQ(v.GetString(), "hello"); }},
      {"null text", nullText, [](const BindingProperty& v) { EXPECT_EQ(v.Kind(), BindingPropertyKind::String); }},
      {"blob", blob,
       [](const BindingProperty& v) {
         EXPECT_EQ(v.GetBlob(), (Blob{1, 2}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name "v" would only appear in a failure message.
    BindingResult result = FromHostValue(c.source, "v");
    ASSERT_TRUE(result.Succeeded());
    c.check(result.Value());
  }
}

TEST(FromHostValue, RoundTripsANestedValue) {
  BindingProperty original;
  original.GetField("list").GetElement(2).GetField("deep").SetString("x");
  original.GetField("n").SetUnsigned(5);
  original.GetField("blob").SetBlob(Blob{9});
  OwnedHostValue flat(ToHostValue(original));

  BindingResult result;
  BindingProperty target;
  // Gives target existing Collection content; the conversion must replace it with the structure.
  target.GetElement(7);  // replaced, not merged
  FromHostValue(result, target, flat.value, "<result>");
  ASSERT_TRUE(result.Succeeded());
  EXPECT_EQ(target.Kind(), BindingPropertyKind::Structure);
  // Exactly three fields: list, n and blob.
  EXPECT_EQ(target.Size(), 3u);
  EXPECT_EQ(target.FindField("list").Size(), 3u);
  EXPECT_EQ(target.FindField("list").ElementAt(2).FindField("deep").GetString(), "x");
  EXPECT_EQ(target.FindField("n").GetUnsigned(), 5u);
  EXPECT_EQ(target.FindField("blob").GetBlob(), Blob{9});
}

TEST(FromHostValue, UnknownKindsFailWithTheFieldName) {
  // 11 is outside the known kinds, and the message names the top-level field 'payload'.
  BindingResult top = FromHostValue(Scalar(static_cast<HostValueKind>(11)), "payload");
  EXPECT_TRUE(top.Failed());
  EXPECT_EQ(top.ErrorMessage(),
            "Couldn't assign value to 'payload' of type object because the input is of an incompatible type ''.");

  // Inside a structure the entry's name is reported, inside a collection
  // the collection's.
  HostValue items[2] = {Scalar(HostValueKind::Bool), Scalar(static_cast<HostValueKind>(99))};
  // Entries are zero-initialized here only where the test sets them; the name is borrowed.
  HostStructureEntry entries[1];
  entries[0].name = "list";
  entries[0].ownsName = 0;
  HostValue list = Scalar(HostValueKind::Collection);
  list.span = {items, 2};
  WriteEntryValue(entries[0], list);
  HostValue structure = Scalar(HostValueKind::Structure);
  structure.span = {entries, 1};
  BindingResult nested = FromHostValue(structure, "<result>");
  // The failing element is inside the collection, but the message names the entry 'list' that
  // holds it.
  EXPECT_EQ(nested.ErrorMessage(),
            "Couldn't assign value to 'list' of type object because the input is of an incompatible type ''.");

  // A result that has already failed is left alone.
  BindingResult failed = BindingResult::Failure("first");
  BindingProperty untouched;
  // Neither the message nor the target changes.
  FromHostValue(failed, untouched, Scalar(HostValueKind::Bool), "x");
  EXPECT_EQ(failed.ErrorMessage(), "first");
  EXPECT_TRUE(untouched.IsEmpty());
}

// The host's count is its word for how many values its array holds. One that
// claims more than are there (here the third value stops the conversion) must
// not size the collection by itself: on 32-bit targets 0x10000001 values of
// 16 bytes wrap to a 16-byte block, which the second element overran into the
// next block the tree handed out.
TEST(FromHostValue, ACountLargerThanItsArrayReservesNoMoreThanArrives) {
  // Each count claims far more values than the three in the array. The third has an unknown kind
  // and stops the conversion, so no element past it is ever read.
  for (const std::uint32_t count : {0x10000001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    HostValue items[3] = {Scalar(HostValueKind::Signed), Scalar(HostValueKind::Signed),
                          Scalar(static_cast<HostValueKind>(99))};
    items[0].signedValue = 10;
    items[1].signedValue = 11;
    HostValue list = Scalar(HostValueKind::Collection);
    list.span = {items, count};

    BindingResult result;
    BindingProperty target;
    FromHostValue(result, target, list, "list");
    EXPECT_EQ(result.ErrorMessage(),
              "Couldn't assign value to 'list' of type object because the input is of an incompatible type ''.");
    // The target holds three elements, the values read up to and including the failing one, not
    // the claimed count.
    ASSERT_EQ(target.Size(), 3u);
    EXPECT_EQ(target.ElementAt(0).GetSigned(), 10);
    EXPECT_EQ(target.ElementAt(1).GetSigned(), 11);

    // Blocks the tree hands out later lie outside the elements.
    const auto first = reinterpret_cast<std::uintptr_t>(target.Elements().data());
    // One past the last element, the end of the range that no later block may touch.
    const auto end = reinterpret_cast<std::uintptr_t>(target.Elements().data() + target.Size());
    // Takes one block of every size the small-block pools hand out, in 4-byte steps up to
    // kLargestBlock, and checks that none overlaps the element array.
    for (std::size_t bytes = 4; bytes <= SmallBlockPools::kLargestBlock; bytes += 4) {
      const auto block = reinterpret_cast<std::uintptr_t>(target.Context()->Allocate(bytes));
      EXPECT_TRUE(block + bytes <= first || block >= end) << bytes << "-byte block inside the elements";
    }
  }
}

TEST(FromHostValue, RepeatedNamesAndNullArraysAreHandled) {
  HostValue inner = Scalar(HostValueKind::Collection);
  // With no array, the claimed 1000 members are not read, so this entry reads as an empty
  // collection.
  inner.span = {nullptr, 1000};  // no array: no members
  HostValue number = Scalar(HostValueKind::Signed);
  number.signedValue = 2;
  HostStructureEntry entries[3];
  entries[0].name = "a";
  WriteEntryValue(entries[0], inner);
  // A repeated name keeps a single field, and the later value 2 replaces the earlier collection.
  entries[1].name = "a";
  WriteEntryValue(entries[1], number);
  // A null name is read as the empty name.
  entries[2].name = nullptr;
  WriteEntryValue(entries[2], number);
  HostValue structure = Scalar(HostValueKind::Structure);
  structure.span = {entries, 3};

  BindingResult result = FromHostValue(structure, "v");
  ASSERT_TRUE(result.Succeeded());
  // Two fields: "a" and "".
  EXPECT_EQ(result.Value().Size(), 2u);
  EXPECT_EQ(result.Value().FindField("a").GetSigned(), 2);
  EXPECT_EQ(result.Value().FindField("").GetSigned(), 2);
}

}  // namespace
}  // namespace Vexa
