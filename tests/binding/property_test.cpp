/*
 * Unit tests for BindingProperty, a value tree whose root lazily creates a PropertyContext shared
 * by every node below it. The context holds a string table that counts references to each text,
 * used for both string values and field names. The tests cover kind names, getters with caller
 * defaults, growth of collections and byte-ordered structures, and string sharing and release.
 * They also cover text and base64 output, depth-first visitation, and how Assign and MoveFrom
 * behave across trees, within one tree and onto themselves. RecordingVisitor turns a walk into a
 * list of strings so a whole traversal can be compared in one expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "vexa/binding/value/text_hash.h"
#include "vexa/binding/value/property.h"
#include "vexa/binding/value/property_context.h"
#include "vexa/binding/value/property_visitor.h"

namespace Vexa {
namespace {

using Kind = BindingPropertyKind;

// Records every visitor call as one line, so a walk compares as a list.
class RecordingVisitor : public PropertyVisitor {
 public:
  // One entry per callback in call order. Brackets open a collection, braces open a structure, and
  // "<x" and "x>" mark where element or field x begins and ends.
  std::vector<std::string> calls;

  void VisitEmpty() override { calls.push_back("empty"); }
  void VisitBool(bool value) override { calls.push_back(value ? "bool true" : "bool false"); }
  void VisitSigned(std::int64_t value) override { calls.push_back("signed " + std::to_string(value)); }
  void VisitUnsigned(std::uint64_t value) override { calls.push_back("unsigned " + std::to_string(value)); }
  // std::to_string prints six decimals, so 0.5 is recorded as "float 0.500000".
  void VisitFloat(double value) override { calls.push_back("float " + std::to_string(value)); }
  void VisitString(const StringEntry& entry) override { calls.push_back("string " + entry.text); }
  void VisitBlob(const Blob& bytes) override { calls.push_back("blob " + std::to_string(bytes.size())); }
  void VisitEnum(const EnumValue& value) override { calls.push_back("enum " + std::to_string(value.value)); }
  // The count is logged with the opening bracket, so a collection's size can be checked without
  // counting elements.
  void BeginCollection(std::uint32_t count) override { calls.push_back("[" + std::to_string(count)); }
  void BeginElement(std::uint32_t index) override { calls.push_back("<" + std::to_string(index)); }
  void EndElement(std::uint32_t index) override { calls.push_back(std::to_string(index) + ">"); }
  void EndCollection() override { calls.push_back("]"); }
  void BeginStructure(std::uint32_t count) override { calls.push_back("{" + std::to_string(count)); }
  // Fields are logged by their interned name text, not by index.
  void BeginField(const StringEntry& name) override { calls.push_back("<" + name.text); }
  void EndField(const StringEntry& name) override { calls.push_back(name.text + ">"); }
  void EndStructure() override { calls.push_back("}"); }
};

// Collects field names in the order Fields() yields them, which the sorting tests compare against
// expected orders.
std::vector<std::string> FieldNames(const BindingProperty& value) {
  std::vector<std::string> names;
  for (const auto field : value.Fields()) {
    names.push_back(field.name.text);
  }
  return names;
}

// Numbers 0 to 9 each have a name and any other number maps to the empty view. Both 10, just past
// the last kind, and 255, the top of a byte, are checked.
TEST(BindingPropertyKind, NamesEveryKindAndNothingElse) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {0, "empty"}, {1, "bool"}, {2, "signed"},     {3, "unsigned"},  {4, "float"}, {5, "string"},
      {6, "blob"},  {7, "enum"}, {8, "collection"}, {9, "structure"}, {10, ""},     {255, ""},
  };
  for (const auto& [number, name] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(KindName(static_cast<Kind>(number)), name);
  }
}

// A fresh value is its own root, so OwnsContext is true, but no context is allocated until
// something needs one.
TEST(BindingProperty, DefaultValueIsAnEmptyRootWithoutContext) {
  BindingProperty value;
  EXPECT_EQ(value.Kind(), Kind::Empty);
  EXPECT_EQ(value.Context(), nullptr);
  EXPECT_TRUE(value.OwnsContext());
  EXPECT_EQ(value.Size(), 0u);
}

// Bool, signed, unsigned and float are stored in the value itself and never force the context into
// existence.
TEST(BindingProperty, ScalarsStayInlineWithoutAContext) {
  BindingProperty value;
  value.SetBool(true);
  value.SetSigned(-5);
  value.SetUnsigned(7);
  value.SetFloat(0.5);
  EXPECT_EQ(value.Context(), nullptr);
}

// Each getter returns its argument unless the stored kind matches exactly. A signed value is not
// readable as unsigned and the reverse, and UINT64_MAX reads back unchanged only through
// GetUnsigned.
TEST(BindingProperty, GettersReturnTheCallersDefaultForOtherKinds) {
  BindingProperty value;
  value.SetSigned(-3);
  EXPECT_EQ(value.GetSigned(9), -3);
  EXPECT_EQ(value.GetUnsigned(9), 9u);
  EXPECT_EQ(value.GetBool(true), true);
  EXPECT_EQ(value.GetFloat(2.5), 2.5);
  EXPECT_EQ(value.GetString(std::string("dflt")), "dflt");
  // String entries and blobs have no caller default: a mismatch gives a null entry or an empty
  // blob.
  EXPECT_EQ(value.GetStringEntry(), nullptr);
  EXPECT_TRUE(value.GetBlob().empty());
  EXPECT_EQ(value.GetEnum({4, nullptr}).value, 4);

  value.SetUnsigned(UINT64_MAX);
  EXPECT_EQ(value.GetUnsigned(), UINT64_MAX);
  EXPECT_EQ(value.GetSigned(1), 1);
  value.SetBool(false);
  EXPECT_EQ(value.GetBool(true), false);
}

// Size counts what the kind holds. Scalars and enums are 1 and empty is 0. Text counts bytes, so
// the five-character "héllo" is 6. A blob counts bytes, a collection its elements and a structure
// its fields.
TEST(BindingProperty, SizeByKind) {
  BindingProperty empty, yes, text, emptyText, blob, collection, structure, emptyStructure, number, enumValue;
  yes.SetBool(true);
  text.SetString("héllo");
  emptyText.SetString("");
  blob.SetBlob(Blob{1, 2, 3});
  // GetElement(4) grows the collection to index 4, so its size is 5.
  collection.GetElement(4);
  structure.GetField("a");
  structure.GetField("b");
  emptyStructure.MakeStructure();
  number.SetFloat(1.0);
  enumValue.SetEnum({3, nullptr});
  const std::vector<std::pair<const BindingProperty*, std::uint32_t>> cases = {
      {&empty, 0},      {&yes, 1},       {&text, 6},           {&emptyText, 0}, {&blob, 3},
      {&collection, 5}, {&structure, 2}, {&emptyStructure, 0}, {&number, 1},    {&enumValue, 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].first->Size(), cases[i].second);
  }
}

// GetElement converts an empty value to a collection and pads it with empty elements up to the
// index, so index 3 gives size 4. The padding shares the root's context and owns none. ElementAt
// only reads. Past the end or on a non-collection, it returns the shared EmptyValue singleton
// without changing size or kind.
TEST(BindingProperty, GetElementGrowsWithEmptyElementsAndElementAtNeverGrows) {
  BindingProperty value;
  BindingProperty& third = value.GetElement(3);
  EXPECT_EQ(value.Kind(), Kind::Collection);
  ASSERT_EQ(value.Size(), 4u);
  for (const BindingProperty& element : value.Elements()) {
    EXPECT_EQ(element.Kind(), Kind::Empty);
    EXPECT_FALSE(element.OwnsContext());
    EXPECT_EQ(element.Context(), value.Context());
  }
  EXPECT_EQ(&third, &value.Elements()[3]);

  EXPECT_EQ(&value.ElementAt(4), &BindingProperty::EmptyValue());
  EXPECT_EQ(value.Size(), 4u);
  EXPECT_EQ(&value.ElementAt(3), &value.Elements()[3]);

  BindingProperty scalar;
  scalar.SetSigned(1);
  EXPECT_EQ(&scalar.ElementAt(0), &BindingProperty::EmptyValue());
  EXPECT_EQ(scalar.Kind(), Kind::Signed);
}

// A thousand appends force many reallocations of the element array. Every 7th element is then
// turned into a string, so both inline scalars and context-backed strings are checked for
// surviving the moves.
TEST(BindingProperty, ElementsKeepTheirValuesAsTheCollectionGrows) {
  BindingProperty value;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    value.AppendElement().SetSigned(i);
    if (i % 7 == 0) {
      value.GetElement(i).SetString("s" + std::to_string(i));
    }
  }
  ASSERT_EQ(value.Size(), 1000u);
  for (std::uint32_t i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    if (i % 7 == 0) {
      EXPECT_EQ(value.ElementAt(i).GetString(), "s" + std::to_string(i));
    } else {
      EXPECT_EQ(value.ElementAt(i).GetSigned(), i);
    }
  }
}

// Reserve on a string is ignored rather than converting it. On a collection it sets capacity
// without adding elements, so the size stays 0.
TEST(BindingProperty, ReserveOnlyActsOnCollections) {
  BindingProperty text;
  text.SetString("x");
  text.Reserve(100);
  EXPECT_EQ(text.Kind(), Kind::String);

  BindingProperty list;
  list.MakeCollection();
  list.Reserve(100);
  EXPECT_EQ(list.Size(), 0u);
  const BindingProperty* first = &list.GetElement(0);
  list.GetElement(99);
  // The address of element 0 stays the same while the size grows to 100, inside the reserved 100.
  EXPECT_EQ(first, &list.Elements()[0]);  // no reallocation within the reserve
}

// On 32-bit targets 2^28 values of 16 bytes fill the address space. A count
// at or past that is refused as the allocator refuses any impossible size;
// an element array is never allocated at the wrapped size and overrun.
TEST(BindingProperty, ElementArraysTooLargeForTheAddressSpaceAreRefused) {
  // 0x10000000 is 2^28. At 16 bytes each that is 2^32 bytes, which wraps to 0 in 32-bit
  // arithmetic, so the refusal must happen before the size is multiplied.
  if (sizeof(void*) != 4) GTEST_SKIP() << "on 64-bit targets these counts fit and would be allocated";
  for (const std::uint32_t count : {0x10000000u, 0x10000001u, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
    SCOPED_TRACE(count);
    BindingProperty list;
    // One real element is put in first so the test can show the refused calls left the array
    // intact.
    list.GetElement(0).SetSigned(1);
    EXPECT_THROW(list.Reserve(count), std::bad_alloc);
    EXPECT_THROW(list.GetElement(count), std::bad_alloc);
    // Nothing changed: the one element is where it was, with its value.
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.ElementAt(0).GetSigned(), 1);
    // After both refusals, the collection still grows normally by one.
    list.GetElement(1).SetSigned(2);
    EXPECT_EQ(list.ElementAt(1).GetSigned(), 2);
  }
}

TEST(BindingProperty, FieldsAreOrderedByUnsignedBytes) {
  using namespace std::string_literals;
  // Shuffled on purpose; names longer than 8 bytes and embedded NULs test
  // the order beyond the first bytes.
  const std::vector<std::string> names = {
      "b", "a", "B", "\xC3\xA9", "ab", "", "a\x01", "abcdefgh\x80", "ab\0"s, "abcdefgh", "abcdefgh1", "abcdefgg\xFF",
  };
  // Bytes are compared as unsigned, so "abcdefgh\x80" sorts after "abcdefgh1", since 0x80 is above
  // '1' (0x31). "abcdefgg\xFF" sorts before "abcdefgh" because 'g' < 'h' decides before the high
  // byte. A name that is a prefix of another sorts first, including "ab" before "ab\0".
  BindingProperty value;
  for (const std::string& name : names) {
    // Each field stores its own name as its value, so FindField can later be checked against the
    // same name.
    value.GetField(name).SetString(name);
  }
  const std::vector<std::string> expected = {
      "", "B", "a", "a\x01", "ab", "ab\0"s, "abcdefgg\xFF", "abcdefgh", "abcdefgh1", "abcdefgh\x80", "b", "\xC3\xA9",
  };
  EXPECT_EQ(FieldNames(value), expected);
  for (const std::string& name : names) {
    EXPECT_EQ(value.FindField(name).GetString(), name);
  }
}

// GetField with an existing name returns the same node and adds no second field.
TEST(BindingProperty, GetFieldFindsTheExistingField) {
  BindingProperty value;
  value.GetField("name").SetString("Ann");
  BindingProperty& again = value.GetField("name");
  EXPECT_EQ(again.GetString(), "Ann");
  EXPECT_EQ(value.Size(), 1u);
  EXPECT_EQ(&again, &value.FindField("name"));
}

TEST(BindingProperty, FindFieldMissesWithoutGrowing) {
  BindingProperty value;
  value.GetField("present").SetSigned(1);
  // Converting to a collection drops the structure's fields. Clear then resets to empty before the
  // structure is rebuilt.
  value.GetElement(0);  // turns it into a collection: fields are gone
  value.Clear();
  value.GetField("present").SetSigned(1);
  // "other" is in the string table but is no field.
  BindingProperty& holder = value.GetField("holder");
  holder.SetString("other");

  EXPECT_EQ(&value.FindField("absent"), &BindingProperty::EmptyValue());
  EXPECT_EQ(&value.FindField("other"), &BindingProperty::EmptyValue());
  EXPECT_EQ(value.Size(), 2u);
  EXPECT_EQ(value.Context()->Strings().Find("absent"), nullptr);

  BindingProperty scalar;
  // On a value with no structure, FindField returns EmptyValue and leaves the kind Empty.
  EXPECT_EQ(&scalar.FindField("x"), &BindingProperty::EmptyValue());
  EXPECT_EQ(scalar.Kind(), Kind::Empty);
}

// Field nodes keep their addresses while 500 more fields are inserted around them. References from
// GetField therefore stay valid across later insertions, unlike a plain sorted vector.
TEST(BindingProperty, FieldReferencesSurviveLaterInsertions) {
  BindingProperty value;
  BindingProperty& first = value.GetField("m");
  first.SetSigned(42);
  for (int i = 0; i < 500; ++i) {
    value.GetField("f" + std::to_string(i)).SetSigned(i);
  }
  EXPECT_EQ(&first, &value.FindField("m"));
  EXPECT_EQ(first.GetSigned(), 42);
}

// 100000 names shuffled with a fixed seed (7) so any failure repeats. The walk must equal
// std::sort's order, which for these ASCII names matches the unsigned byte order. Spot checks
// every 997th name confirm look-up.
TEST(BindingProperty, ManyFieldsInRandomOrderStaySortedAndFindable) {
  constexpr int kCount = 100000;
  std::vector<std::string> names;
  names.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    names.push_back("field" + std::to_string(i));
  }
  std::mt19937 random(7);
  std::shuffle(names.begin(), names.end(), random);

  BindingProperty value;
  for (const std::string& name : names) {
    value.GetField(name).SetString(name);
  }
  ASSERT_EQ(value.Size(), static_cast<std::uint32_t>(kCount));
  std::vector<std::string> walked = FieldNames(value);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(walked, sorted);
  for (int i = 0; i < kCount; i += 997) {
    EXPECT_EQ(value.FindField(names[i]).GetString(), names[i]);
  }
}

// Equal texts in one tree share a single entry whose refCount counts its users. Each Clear drops
// one reference. The entry leaves the table only when the count reaches 0, which is why it is
// still found after the first Clear.
TEST(BindingProperty, SameTextInOneTreeSharesOneCountedEntry) {
  BindingProperty root;
  BindingProperty& a = root.GetField("a");
  BindingProperty& b = root.GetField("b");
  a.SetString("shared");
  b.SetString("shared");
  StringTable& strings = root.Context()->Strings();
  const StringEntry* entry = strings.Find("shared");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry, a.GetStringEntry());
  EXPECT_EQ(entry, b.GetStringEntry());
  EXPECT_EQ(entry->refCount, 2u);
  // The entry's stored hash must equal TextHash of its text, so table look-ups and direct hashing
  // agree.
  EXPECT_EQ(entry->hash, TextHash("shared"));

  a.Clear();
  EXPECT_EQ(strings.Find("shared"), entry);
  EXPECT_EQ(entry->refCount, 1u);
  b.Clear();
  EXPECT_EQ(strings.Find("shared"), nullptr);
}

TEST(BindingProperty, FieldNamesAndValuesShareEntries) {
  BindingProperty root;
  root.GetField("id").SetString("id");
  const StringEntry* entry = root.Context()->Strings().Find("id");
  ASSERT_NE(entry, nullptr);
  // One reference comes from the field name and one from the value.
  EXPECT_EQ(entry->refCount, 2u);
  root.GetField("id");  // a look-up adds no reference
  EXPECT_EQ(entry->refCount, 2u);
  root.Clear();
  // Clearing the root releases every name and value reference, leaving the table empty.
  EXPECT_EQ(root.Context()->Strings().Size(), 0u);
}

// Empty text, whether passed as a literal or as std::string(), never enters the table. It points
// at the global EmptyStringEntry, whose count stays 0 through setting and clearing.
TEST(BindingProperty, EmptyTextUsesTheSharedUncountedEntry) {
  BindingProperty root;
  root.GetField("").SetString("");
  root.GetField("x").SetString(std::string());
  EXPECT_EQ(root.FindField("").GetStringEntry(), &EmptyStringEntry());
  EXPECT_EQ(root.FindField("x").GetStringEntry(), &EmptyStringEntry());
  EXPECT_EQ(EmptyStringEntry().refCount, 0u);
  // The field name "x" is interned. Its empty value and the field named "" are not.
  EXPECT_EQ(root.Context()->Strings().Size(), 1u);  // "x" alone
  root.Clear();
  EXPECT_EQ(EmptyStringEntry().refCount, 0u);
  EXPECT_EQ(EmptyStringEntry().hash, 0u);
}

// Nine distinct texts make the table rehash. Afterwards there are at least as many buckets as
// entries, and every text is still reachable from its element.
TEST(BindingProperty, StringTableGrowsPastItsFirstBuckets) {
  BindingProperty root;
  for (int i = 0; i < 9; ++i) {
    root.GetElement(i).SetString("t" + std::to_string(i));
  }
  EXPECT_EQ(root.Context()->Strings().Size(), 9u);
  EXPECT_GE(root.Context()->Strings().BucketCount(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(root.ElementAt(i).GetString(), "t" + std::to_string(i));
  }
}

TEST(BindingProperty, SettingTextFromItselfIsSafe) {
  BindingProperty value;
  value.SetString(std::string(40, 'q'));  // longer than any small-string buffer
  // The argument is the value's own current text. It must stay readable while the value replaces
  // it.
  value.SetString(value.GetString());
  EXPECT_EQ(value.GetString(), std::string(40, 'q'));
  BindingProperty& field = value.GetField(value.GetString());  // the text goes as the value becomes a structure
  field.SetSigned(1);
  // The field name came from the value's old text, so a stored name is checked against a fresh
  // copy of that text.
  EXPECT_EQ(value.FindField(std::string(40, 'q')).GetSigned(), 1);
}

// The rvalue overload takes the caller's vector and leaves it empty. The span overload copies the
// bytes.
TEST(BindingProperty, SetBlobTakesOverOrCopies) {
  BindingProperty value;
  Blob bytes{1, 2, 3};
  value.SetBlob(std::move(bytes));
  EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move): the contract says so
  EXPECT_EQ(value.GetBlob(), (Blob{1, 2, 3}));
  const std::uint8_t raw[] = {9, 8};
  value.SetBlob(std::span<const std::uint8_t>(raw));
  EXPECT_EQ(value.GetBlob(), (Blob{9, 8}));
}

// One value is reused for every case. Clear runs before each setter, so a leftover kind cannot
// leak between cases.
TEST(BindingProperty, ToStringByKind) {
  BindingProperty value;
  struct Case {
    const char* what;
    void (*set)(BindingProperty&);
    const char* expected;
  };
  const Case cases[] = {
      {"empty", [](BindingProperty& v) { v.Clear(); }, ""},
      {"true", [](BindingProperty& v) { v.SetBool(true); }, "true"},
      {"false", [](BindingProperty& v) { v.SetBool(false); }, "false"},
      {"-5", [](BindingProperty& v) { v.SetSigned(-5); }, "-5"},
      {"min", [](BindingProperty& v) { v.SetSigned(INT64_MIN); }, "-9223372036854775808"},
      {"umax", [](BindingProperty& v) { v.SetUnsigned(UINT64_MAX); }, "18446744073709551615"},
      {"0.25", [](BindingProperty& v) { v.SetFloat(0.25); }, "0.250000"},
      {"1e20", [](BindingProperty& v) { v.SetFloat(1e20); }, "100000000000000000000.000000"},
      {"text", [](BindingProperty& v) { v.SetString("a b"); }, "a b"},
      {"blob0", [](BindingProperty& v) { v.SetBlob(Blob{}); }, ""},
      {"blob1", [](BindingProperty& v) { v.SetBlob(Blob{'f'}); }, "Zg=="},
      {"blob2",
       [](BindingProperty& v) {
         v.SetBlob(Blob{'f', 'o'});
       },
       "Zm8="},
      {"blob3",
       [](BindingProperty& v) {
         v.SetBlob(Blob{'f', 'o', 'o'});
       },
       "Zm9v"},
      {"blob-high",
       [](BindingProperty& v) {
         v.SetBlob(Blob{0xFB, 0xFF});
       },
       "+/8="},
      {"enum",
       [](BindingProperty& v) {
         v.SetEnum({-1, nullptr});
       },
       "-1"},
      {"collection", [](BindingProperty& v) { v.GetElement(0).SetSigned(1); }, ""},
      {"structure", [](BindingProperty& v) { v.GetField("a").SetSigned(1); }, ""},
  };
  // Blobs print as standard base64 with '=' padding, so 1, 2 and 3 bytes give 2, 1 and 0 pad
  // characters. Bytes 0xFB 0xFF exercise the '+' and '/' digits. Collections and structures print
  // as empty text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    value.Clear();
    c.set(value);
    EXPECT_EQ(value.ToString(), c.expected);
  }
  // Fixed notation with six decimals: 1e300 gives 301 integer digits, then '.' and 6 digits, for
  // 308 characters.
  value.SetFloat(1e300);
  EXPECT_EQ(value.ToString().size(), 301u + 7u);
}

// Fields are visited in byte order (b, e, empty, f, list, u, z), not insertion order, with the
// field count 7 given up front. Each element is wrapped in its index. An empty collection gives
// only its brackets. An untouched padding element reports "empty".
TEST(BindingProperty, AcceptWalksDepthFirstInOrder) {
  BindingProperty value;
  value.GetField("z").SetSigned(-1);
  BindingProperty& list = value.GetField("list");
  list.GetElement(0).SetBool(true);
  list.GetElement(1).GetField("k").SetString("v");
  list.GetElement(2);
  value.GetField("b").SetBlob(Blob{1, 2});
  value.GetField("e").SetEnum({3, nullptr});
  value.GetField("f").SetFloat(0.5);
  value.GetField("u").SetUnsigned(9);
  value.GetField("empty").MakeCollection();

  RecordingVisitor visitor;
  value.Accept(visitor);
  const std::vector<std::string> expected = {
      "{7",     "<b", "blob 2",         "b>", "<e",    "enum 3",    "e>", "<empty",    "[0", "]",
      "empty>", "<f", "float 0.500000", "f>", "<list", "[3",        "<0", "bool true", "0>", "<1",
      "{1",     "<k", "string v",       "k>", "}",     "1>",        "<2", "empty",     "2>", "]",
      "list>",  "<u", "unsigned 9",     "u>", "<z",    "signed -1", "z>", "}",
  };
  EXPECT_EQ(visitor.calls, expected);

  // A lone scalar produces exactly one visitor call with no container brackets.
  RecordingVisitor scalar;
  BindingProperty().Accept(scalar);
  EXPECT_EQ(scalar.calls, std::vector<std::string>{"empty"});
}

// Assign into a separate root copies the whole tree, interning each text in the target's own
// context, so entries differ. The target's old text "old" is released. Later edits to the source
// do not reach the copy.
TEST(BindingProperty, AssignCopiesDeeplyAcrossTrees) {
  BindingProperty source;
  source.GetField("name").SetString("Ann");
  source.GetField("tags").GetElement(1).SetString("x");
  source.GetField("blob").SetBlob(Blob{7});
  source.GetField("kind").SetEnum({2, nullptr});

  BindingProperty target;
  target.SetString("old");
  target.Assign(source);
  ASSERT_NE(target.Context(), source.Context());
  EXPECT_EQ(FieldNames(target), (std::vector<std::string>{"blob", "kind", "name", "tags"}));
  EXPECT_EQ(target.FindField("name").GetString(), "Ann");
  EXPECT_NE(target.FindField("name").GetStringEntry(), source.FindField("name").GetStringEntry());
  EXPECT_EQ(target.FindField("tags").Size(), 2u);
  EXPECT_EQ(target.FindField("tags").ElementAt(1).GetString(), "x");
  EXPECT_EQ(target.FindField("blob").GetBlob(), Blob{7});
  EXPECT_EQ(target.FindField("kind").GetEnum().value, 2);
  EXPECT_EQ(target.Context()->Strings().Find("old"), nullptr);

  source.GetField("name").SetString("Bob");
  EXPECT_EQ(target.FindField("name").GetString(), "Ann");
}

// Assign onto itself keeps the tree intact.
TEST(BindingProperty, AssignToItselfOrFromInsideItselfIsSafe) {
  BindingProperty value;
  value.GetField("inner").GetField("leaf").SetString("v");
  value.Assign(value);
  EXPECT_EQ(value.FindField("inner").FindField("leaf").GetString(), "v");

  // The source lives inside the target and goes when the target is replaced.
  value.Assign(value.FindField("inner"));
  // The source lay inside the target being replaced. The copy must be taken before the old
  // contents are released, or "leaf" would be read from freed nodes.
  EXPECT_EQ(FieldNames(value), std::vector<std::string>{"leaf"});
  EXPECT_EQ(value.FindField("leaf").GetString(), "v");

  // The target lives inside the source.
  BindingProperty& slot = value.GetField("copy");
  // The target is a field of the source. The copy reflects the source as it was, with "copy" still
  // empty, so it holds no copy of itself.
  slot.Assign(value);
  EXPECT_EQ(value.FindField("copy").FindField("leaf").GetString(), "v");
  EXPECT_EQ(value.FindField("copy").FindField("copy").Kind(), Kind::Empty);
}

// Between two roots MoveFrom trades contexts rather than copying. The target takes the source's
// context, and the source gets the target's, emptied of "old".
TEST(BindingProperty, MoveFromSwapsTwoRoots) {
  BindingProperty source;
  source.GetField("a").SetString("x");
  BindingProperty target;
  target.SetString("old");
  PropertyContext* sourceContext = source.Context();
  PropertyContext* targetContext = target.Context();

  target.MoveFrom(source);
  EXPECT_EQ(target.Context(), sourceContext);  // taken over, not copied
  EXPECT_EQ(target.FindField("a").GetString(), "x");
  EXPECT_EQ(source.Kind(), Kind::Empty);
  EXPECT_EQ(source.Context(), targetContext);
  EXPECT_EQ(targetContext->Strings().Size(), 0u);  // "old" was released
}

// A non-root source belongs to another tree, so its content is copied into the target's context.
// The source node becomes empty but stays a field of its tree, so the size is still 1, and its
// strings are released there.
TEST(BindingProperty, MoveFromBetweenTreesCopiesAndClearsTheSource) {
  BindingProperty other;
  BindingProperty& field = other.GetField("f");
  field.GetField("deep").SetString("x");

  BindingProperty root;
  root.MoveFrom(field);
  EXPECT_NE(root.Context(), other.Context());
  EXPECT_EQ(root.FindField("deep").GetString(), "x");
  EXPECT_EQ(field.Kind(), Kind::Empty);
  EXPECT_EQ(other.Size(), 1u);
  EXPECT_EQ(other.Context()->Strings().Find("x"), nullptr);

  // A field of one tree from a root of another.
  BindingProperty source;
  source.SetString("y");
  other.GetField("g").MoveFrom(source);
  EXPECT_EQ(other.FindField("g").GetString(), "y");
  EXPECT_EQ(source.Kind(), Kind::Empty);
  // The moved-in value joins the destination tree's context instead of keeping the old root's.
  EXPECT_EQ(other.FindField("g").Context(), other.Context());
}

// Moves inside one tree cover the source inside the target, siblings, the target inside the
// source, and a value onto itself.
TEST(BindingProperty, MoveFromWithinOneTree) {
  BindingProperty reply;
  reply.GetField("data").GetField("id").SetSigned(5);
  reply.GetField("status").SetString("ok");

  // Unwrapping: the source lies inside the target.
  reply.MoveFrom(reply.GetField("data"));
  EXPECT_EQ(FieldNames(reply), std::vector<std::string>{"id"});
  EXPECT_EQ(reply.FindField("id").GetSigned(), 5);
  EXPECT_EQ(reply.Context()->Strings().Find("ok"), nullptr);

  // Between siblings.
  reply.GetField("list").GetElement(1).SetString("s");
  reply.GetField("moved").MoveFrom(reply.GetField("list"));
  EXPECT_EQ(reply.FindField("list").Kind(), Kind::Empty);
  EXPECT_EQ(reply.FindField("moved").ElementAt(1).GetString(), "s");

  // Into a place inside the source: the source ends empty, nothing leaks.
  BindingProperty& moved = reply.GetField("moved");
  // The target is an element of the source. The result is an empty source, with the text "s"
  // released rather than left behind.
  moved.GetElement(0).MoveFrom(moved);
  EXPECT_EQ(reply.FindField("moved").Kind(), Kind::Empty);
  EXPECT_EQ(reply.Context()->Strings().Find("s"), nullptr);

  BindingProperty self;
  self.SetSigned(3);
  // Moving a value onto itself keeps its content.
  self.MoveFrom(self);
  EXPECT_EQ(self.GetSigned(), 3);
}

// Constructing from a non-root node makes an independent root with a new context. Move
// construction leaves the source empty.
TEST(BindingProperty, CopyAndMoveConstructionMakeRoots) {
  BindingProperty tree;
  BindingProperty& field = tree.GetField("f");
  field.GetElement(0).SetString("x");

  BindingProperty copy(field);
  EXPECT_TRUE(copy.OwnsContext());
  EXPECT_NE(copy.Context(), tree.Context());
  EXPECT_EQ(copy.ElementAt(0).GetString(), "x");

  BindingProperty moved(std::move(copy));
  EXPECT_EQ(moved.ElementAt(0).GetString(), "x");
  EXPECT_EQ(copy.Kind(), Kind::Empty);  // NOLINT(bugprone-use-after-move)

  // Copy assignment into a vector slot, then push_back of an element of the same vector, which may
  // reallocate while its argument lives inside the vector.
  std::vector<BindingProperty> values(3);
  values[1] = moved;
  values.push_back(std::move(values[1]));
  EXPECT_EQ(values.back().ElementAt(0).GetString(), "x");
}

// MakeCollection on a collection keeps its elements, and MakeStructure on a structure keeps its
// fields. Switching from collection to structure drops the elements.
TEST(BindingProperty, MakingAContainerKeepsAnExistingOne) {
  BindingProperty value;
  value.GetElement(2);
  value.MakeCollection();
  EXPECT_EQ(value.Size(), 3u);
  value.MakeStructure();
  EXPECT_EQ(value.Kind(), Kind::Structure);
  EXPECT_EQ(value.Size(), 0u);
  value.GetField("a");
  value.MakeStructure();
  EXPECT_EQ(value.Size(), 1u);
}

}  // namespace
}  // namespace Vexa
