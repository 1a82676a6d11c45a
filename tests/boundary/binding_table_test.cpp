// The binding table of the real plug-in library, read the way the host reads
// it: from the handshake record's word at offset 24 (on the host's 32-bit
// interface), byte by byte through packed records whose pointers are as wide
// as this build's. On 32-bit builds every offset and record size below is the
// documented one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/avs/api_types.h"
#include "vexa/host/binding_table_reader.h"
#include "vexa/host/testing.h"
#include "tests/boundary/boundary_test.h"

namespace Vexa {
namespace {

// Pointer width of this build. Every offset below is derived from it, so the same reads work on
// 32- and 64-bit builds.
constexpr std::size_t P = sizeof(void*);

// Offsets inside the packed records; with 4-byte pointers they are the ones
// the host was given.
struct SummaryLayout {
  // Each pointer is followed by its 32-bit count. With P = 4, typeCount is 12 and eventCount 20;
  // with P = 8, they are 20 and 32.
  std::size_t functions = 0, functionCount = P, types = P + 4, typeCount = 2 * P + 4, events = 2 * P + 8,
              eventCount = 3 * P + 8;
};
struct TypeLayout {
  // Offset 0 holds the pointer to the next record, which Records checks. recordSize 7P+12 is 40
  // with P = 4 and 68 with P = 8.
  std::size_t name = P, nameSpace = 2 * P, size = 3 * P, description = 3 * P + 4, tags = 4 * P + 4,
              tagCount = 5 * P + 4, fields = 5 * P + 8, enumerators = 6 * P + 8, count = 7 * P + 8,
              recordSize = 7 * P + 12;
};
struct FieldLayout {
  // optionalForHelp is a single byte at the end. The records are packed, so the size is 4P+13 (29
  // with P = 4), with no padding.
  std::size_t name = P, description = 2 * P, offset = 3 * P, typeCode = 3 * P + 4, elementTypeCode = 3 * P + 8,
              typeName = 3 * P + 12, optionalForHelp = 4 * P + 12, recordSize = 4 * P + 13;
};
struct EnumeratorLayout {
  // The enumerator's value is a signed 32-bit word after three pointers.
  std::size_t name = P, description = 2 * P, value = 3 * P, recordSize = 3 * P + 4;
};
struct EventLayout {
  // Every slot but the last count is pointer-wide, so the record ends at 6P+4.
  std::size_t name = P, nameSpace = 2 * P, dataTypeName = 3 * P, description = 4 * P, tags = 5 * P, tagCount = 6 * P,
              recordSize = 6 * P + 4;
};
constexpr SummaryLayout kSummary;
constexpr TypeLayout kType;
constexpr FieldLayout kField;
constexpr EnumeratorLayout kEnumerator;
constexpr EventLayout kEvent;
// Offset of the binding table pointer in the handshake record: 24 with P = 4, 36 with P = 8.
constexpr std::size_t kHandshakeBindingTable = 12 + 3 * P;

// The layouts the host was given: asserted where pointers are 4 bytes.
static_assert(P != 4 || (kHandshakeBindingTable == 24 && kSummary.typeCount == 12 && kSummary.eventCount == 20));
// `P != 4 ||` makes these checks hold trivially on other widths; they constrain only 32-bit
// builds.
static_assert(P != 4 || (kType.recordSize == 40 && kType.tags == 20 && kType.fields == 28 && kType.count == 36));
static_assert(P != 4 || (kField.recordSize == 29 && kField.typeName == 24 && kField.optionalForHelp == 28));
static_assert(P != 4 || (kEnumerator.recordSize == 16 && kEnumerator.value == 12));
static_assert(P != 4 || (kEvent.recordSize == 28 && kEvent.dataTypeName == 12 && kEvent.tagCount == 24));

// One record seen as bytes.
class Bytes {
 public:
  // A view over a raw address; it neither owns nor bounds-checks what it reads.
  explicit Bytes(const void* at) : at_(static_cast<const unsigned char*>(at)) {}

  // memcpy is used because packed records put pointers at unaligned offsets, where dereferencing a
  // cast pointer would be undefined behaviour.
  const void* Pointer(std::size_t offset) const {
    const void* value = nullptr;
    std::memcpy(&value, at_ + offset, sizeof value);
    return value;
  }
  // Reads four bytes in this machine's byte order.
  std::uint32_t Word(std::size_t offset) const {
    std::uint32_t value = 0;
    std::memcpy(&value, at_ + offset, sizeof value);
    return value;
  }
  std::int32_t Signed(std::size_t offset) const { return static_cast<std::int32_t>(Word(offset)); }
  std::uint8_t Byte(std::size_t offset) const { return at_[offset]; }
  // A null pointer becomes "<null>", so a missing string shows up in an assertion message rather
  // than being read; an empty string stays "".
  std::string Text(std::size_t offset) const {
    const char* text = static_cast<const char*>(Pointer(offset));
    return text != nullptr ? text : "<null>";
  }
  // Reads the count, then that many pointer-wide char pointers from the array. A nonzero count
  // with a null array gives the single entry "<null array>"; a zero count gives no entries
  // whatever the pointer.
  std::vector<std::string> Texts(std::size_t arrayOffset, std::size_t countOffset) const {
    std::vector<std::string> texts;
    const std::uint32_t count = Word(countOffset);
    if (count != 0 && Pointer(arrayOffset) == nullptr) return {"<null array>"};
    for (std::uint32_t i = 0; i < count; ++i) texts.push_back(Bytes(Pointer(arrayOffset)).Text(i * P));
    return texts;
  }
  // The i-th record of an array of records of this size.
  Bytes At(std::size_t index, std::size_t recordSize) const { return Bytes(at_ + index * recordSize); }
  const void* Address() const { return at_; }

 private:
  const unsigned char* at_;
};

// The records of an array, checking on the way that each record's `next`
// points at the one after it (so the record size is the documented one) and
// the last at nothing.
std::vector<Bytes> Records(const void* first, std::uint32_t count, std::size_t recordSize) {
  // Records walks the array by fixed stride, not by following `next`, so each link can be compared
  // with where the stride says it should be.
  std::vector<Bytes> records;
  if (count == 0) {
    EXPECT_EQ(first, nullptr);
    return records;
  }
  EXPECT_NE(first, nullptr);
  // Stops after a failed check so that no record is read through null.
  if (first == nullptr) return records;
  const Bytes base(first);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Bytes record = base.At(i, recordSize);
    // E.g. count 3 and size 40: record 0 must link to base+40, record 1 to base+80, and record 2
    // to null. A wrong record size makes the first link mismatch.
    const void* expectedNext = i + 1 < count ? base.At(i + 1, recordSize).Address() : nullptr;
    EXPECT_EQ(record.Pointer(0), expectedNext) << "record " << i << " of " << count;
    records.push_back(record);
  }
  return records;
}

// Tag list expected on every API type and every function entry.
const std::vector<std::string> kCategoryPath{"Plugins", "Plugin qel-account-verification"};

class BindingTable : public ::testing::Test {
 protected:
  // Loads the library and handshakes, then takes the table pointer by byte offset from the
  // handshake record, as the host does, instead of through a named field.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.Load(BoundaryTest::LibraryPath(), &error)) << error;
    ASSERT_TRUE(host_.Handshake({18, 0, 0}));
    const void* table = Bytes(&host_.handshake()).Pointer(kHandshakeBindingTable);
    ASSERT_NE(table, nullptr);
    // Kept for the fixture's readers; the tests below must not run if SetUp failed.
    summary_ = table;
  }

  Bytes Summary() const { return Bytes(summary_); }
  std::vector<Bytes> Types() const {
    return Records(Summary().Pointer(kSummary.types), Summary().Word(kSummary.typeCount), kType.recordSize);
  }
  std::vector<Bytes> Events() const {
    return Records(Summary().Pointer(kSummary.events), Summary().Word(kSummary.eventCount), kEvent.recordSize);
  }
  // The type record of that name.
  Bytes Type(const std::string& name) const {
    // Linear search by name over the type records.
    for (const Bytes& type : Types())
      if (type.Text(kType.name) == name) return type;
    // A miss is recorded as a failure, and a view over null is returned.
    ADD_FAILURE() << "no type " << name;
    return Bytes(nullptr);
  }

  Host::PluginHost host_;
  const void* summary_ = nullptr;
};

TEST_F(BindingTable, SummaryListsTheSixFunctionsTypesAndEvents) {
  // The pointer read by offset equals the named field, cross-checking kHandshakeBindingTable.
  EXPECT_EQ(Summary().Address(), static_cast<const void*>(host_.handshake().bindingTable));
  EXPECT_NE(Summary().Pointer(kSummary.functions), nullptr);
  // Six function entries, matching the list checked in FunctionEntriesAsTheHostReadsThem.
  EXPECT_EQ(Summary().Word(kSummary.functionCount), 6u);
  EXPECT_NE(Summary().Pointer(kSummary.types), nullptr);
  // The five host events and the binding layer's "OnCallback".
  EXPECT_EQ(Summary().Word(kSummary.eventCount), 6u);
}

// Types must appear in registration order: the built-ins, then the host's, then the API's.
TEST_F(BindingTable, TypesInRegistrationOrderWithTheirTags) {
  struct Group {
    std::vector<std::string> names;
    std::vector<std::string> tags;  // of every type but where noted below
  };
  const Group builtins{
      {"BindingHelpFormat", "BindingFullTypeIdentifier", "BindingFullArgumentHelp", "BindingFullFunctionHelp",
       "BindingFullEnumValueHelp", "BindingFullFieldHelp", "BindingFullTypeHelp", "BindingFullEventHelp",
       "BindingFullApiHelp", "BindingAsyncState", "BindingGenericEvent", "BindingCallbackEvent",
       "BindingGenericAsyncEvent", "BindingAsyncFailureEvent", "BindingAsyncCancelEvent"},
      {}};
  const Group host{{"PluginManagerState", "PluginManagerResource", "PluginResourceEventType", "PluginResourceEvent",
                    "PluginLcdsEvent", "PluginLcdsResponse", "PluginServiceProxyResponse"},
                   {"vclient"}};
  const Group api{{"QelAccountVerificationLoginSessionState", "QelAccountVerificationLoginSession",
                   "QelAccountVerificationAVSConfig", "QelAccountVerificationVerifyRequest",
                   "QelAccountVerificationSendTokenRequest", "QelAccountVerificationAuthenticateRequest",
                   "QelAccountVerificationIsVerifiedResponse", "QelAccountVerificationDeviceResponse",
                   "QelAccountVerificationVerifyResponse", "QelAccountVerificationSendTokenResponse",
                   "QelAccountVerificationInvalidateResponse", "QelAccountVerificationAuthenticateResponse"},
                  kCategoryPath};

  const std::vector<Bytes> types = Types();
  // 15 built-ins + 7 host types + 12 API types = 34.
  ASSERT_EQ(types.size(), 34u);
  std::size_t at = 0;
  for (const Group* group : {&builtins, &host, &api}) {
    for (const std::string& name : group->names) {
      SCOPED_TRACE(name);
      const Bytes& type = types[at++];
      EXPECT_EQ(type.Text(kType.name), name);
      EXPECT_EQ(type.Text(kType.nameSpace), "");
      const std::vector<std::string> tags = type.Texts(kType.tags, kType.tagCount);
      // Built-ins are only required to carry "$builtin" first; the other groups must match their
      // tag list exactly.
      if (group == &builtins) {
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags.front(), "$builtin");
      } else {
        EXPECT_EQ(tags, group->tags);
      }
      // A type with fields points at them; one without at its enumerators.
      const bool hasFields = type.Pointer(kType.fields) != nullptr;
      // Exactly one of the two pointers is set, and the single count field serves whichever is
      // set.
      EXPECT_TRUE(hasFields != (type.Pointer(kType.enumerators) != nullptr)) << "fields xor enumerators";
      EXPECT_GT(type.Word(kType.count), 0u);
    }
  }
}

TEST_F(BindingTable, LoginSessionFieldsAsTheHostSeesThem) {
  using Api = Client::AVS::Api::LoginSession;
  const Bytes type = Type("QelAccountVerificationLoginSession");
  // The size is read as a signed word and must equal sizeof of the real struct, so host and
  // plug-in agree on the record size.
  EXPECT_EQ(type.Signed(kType.size), static_cast<std::int32_t>(sizeof(Api)));
  EXPECT_EQ(type.Text(kType.description), "");
  EXPECT_EQ(type.Pointer(kType.enumerators), nullptr);

  struct Field {
    const char* name;
    std::size_t offset;
    std::uint32_t typeCode;
    const char* typeName;
  };
  // Expected offsets come from offsetof on the real struct, so a layout change there is caught
  // here.
  const Field expected[] = {
      {"state", offsetof(Api, state), 16, "QelAccountVerificationLoginSessionState"},
      {"summonerId", offsetof(Api, summonerId), 9, ""},
      {"accountId", offsetof(Api, accountId), 9, ""},
      {"username", offsetof(Api, username), 12, ""},
  };
  // Fields are read through the same link-checked walk as types.
  const std::vector<Bytes> fields = Records(type.Pointer(kType.fields), type.Word(kType.count), kField.recordSize);
  ASSERT_EQ(fields.size(), std::size(expected));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(fields[i].Text(kField.name), expected[i].name);
    EXPECT_EQ(fields[i].Text(kField.description), "");
    EXPECT_EQ(fields[i].Word(kField.offset), expected[i].offset);
    EXPECT_EQ(fields[i].Word(kField.typeCode), expected[i].typeCode);
    EXPECT_EQ(fields[i].Word(kField.elementTypeCode), 0u);
    EXPECT_EQ(fields[i].Text(kField.typeName), expected[i].typeName);
    // The single trailing byte is 0 for every field here.
    EXPECT_EQ(fields[i].Byte(kField.optionalForHelp), 0u);
  }
}

TEST_F(BindingTable, TokenAnswersExportTheirFourthField) {
  // Both answer types must list the same four fields, in order, with the same type codes.
  for (const char* name : {"QelAccountVerificationSendTokenResponse", "QelAccountVerificationInvalidateResponse"}) {
    SCOPED_TRACE(name);
    const Bytes type = Type(name);
    const std::vector<Bytes> fields = Records(type.Pointer(kType.fields), type.Word(kType.count), kField.recordSize);
    std::vector<std::string> names;
    std::vector<std::uint32_t> codes;
    for (const Bytes& field : fields) {
      names.push_back(field.Text(kField.name));
      codes.push_back(field.Word(kField.typeCode));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"success", "message", "status", "smsTokenExpireDurationInSec"}));
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{1, 12, 6, 6}));
  }
}

// Enumerators are listed by name, not by value: e.g. ERROR comes first with value 3, and
// IN_PROGRESS follows with 0.
TEST_F(BindingTable, EnumeratorsInNameOrder) {
  struct Case {
    const char* type;
    std::vector<std::string> names;
    std::vector<std::int32_t> values;
  };
  const Case cases[] = {
      {"QelAccountVerificationLoginSessionState", {"ERROR", "IN_PROGRESS", "LOGGING_OUT", "SUCCEEDED"}, {3, 0, 2, 1}},
      {"PluginResourceEventType", {"Create", "Delete", "Update"}, {0, 2, 1}},
      {"PluginManagerState", {"NotReady", "PluginsInitialized"}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Bytes type = Type(c.type);
    // Enum types carry no field pointer; their count is the number of enumerators.
    EXPECT_EQ(type.Pointer(kType.fields), nullptr);
    const std::vector<Bytes> enumerators =
        Records(type.Pointer(kType.enumerators), type.Word(kType.count), kEnumerator.recordSize);
    std::vector<std::string> names;
    std::vector<std::int32_t> values;
    for (const Bytes& enumerator : enumerators) {
      names.push_back(enumerator.Text(kEnumerator.name));
      values.push_back(enumerator.Signed(kEnumerator.value));
      EXPECT_EQ(enumerator.Text(kEnumerator.description), "");
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(values, c.values);
  }
}

// OnCallback comes first, then the five host events, each with its data type, description and one
// tag.
TEST_F(BindingTable, EventsWithTheirDataTypes) {
  struct Case {
    const char* name;
    const char* dataType;
    const char* description;
    const char* tag;
  };
  const Case cases[] = {
      {"OnCallback", "BindingCallbackEvent", "Fired when a callback is invoked.", "$builtin"},
      {"OnJsonApiEvent", "PluginResourceEvent", "Fired when a resource is changed.", "vclient"},
      {"OnLcdsEvent", "PluginLcdsEvent", "Fired when a message is received over the LCDS connection.", "vclient"},
      {"OnServiceProxyUuidEvent", "PluginServiceProxyResponse",
       "Fired when a uuid-based service proxy message is received.", "vclient"},
      {"OnServiceProxyMethodEvent", "PluginServiceProxyResponse",
       "Fired when a method-based service proxy message is received.", "vclient"},
      {"OnServiceProxyAsyncEvent", "PluginServiceProxyResponse",
       "Fired when an async service proxy message is received.", "vclient"},
  };
  const std::vector<Bytes> events = Events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(events[i].Text(kEvent.name), cases[i].name);
    EXPECT_EQ(events[i].Text(kEvent.nameSpace), "");
    EXPECT_EQ(events[i].Text(kEvent.dataTypeName), cases[i].dataType);
    EXPECT_EQ(events[i].Text(kEvent.description), cases[i].description);
    // Each event carries exactly one tag.
    EXPECT_EQ(events[i].Texts(kEvent.tags, kEvent.tagCount), std::vector<std::string>{cases[i].tag});
  }
}

TEST_F(BindingTable, FunctionEntriesAsTheHostReadsThem) {
  // The host's own reader, through the packed entry records: every link and
  // count holds, and every entry can be called.
  const Host::BindingTableView table = Host::ReadBindingTable(host_.handshake().bindingTable);
  EXPECT_TRUE(table.problems.empty()) << ::testing::PrintToString(table.problems);
  struct Expected {
    const char* name;
    const char* path;
    std::uint32_t method;
  };
  const Expected expected[] = {
      {"GetQelAccountVerificationV1IsVerified", "/qel-account-verification/v1/is-verified", 2},
      {"PostQelAccountVerificationV1Verify", "/qel-account-verification/v1/verify", 6},
      {"PostQelAccountVerificationV1SendToken", "/qel-account-verification/v1/send-token", 6},
      {"PostQelAccountVerificationV1Invalidate", "/qel-account-verification/v1/invalidate", 6},
      {"GetQelAccountVerificationV1Device", "/qel-account-verification/v1/device", 2},
      {"PostQelAccountVerificationV1Authenticate", "/qel-account-verification/v1/authenticate", 6},
  };
  ASSERT_EQ(table.functions.size(), std::size(expected));
  EXPECT_EQ(table.functions.size(), Summary().Word(kSummary.functionCount));
  std::vector<const void*> contexts;
  for (std::size_t i = 0; i < table.functions.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table.functions[i].name, expected[i].name);
    EXPECT_EQ(table.functions[i].pathTemplate, expected[i].path);
    EXPECT_EQ(table.functions[i].method, expected[i].method);
    contexts.push_back(table.functions[i].context);
  }
  std::sort(contexts.begin(), contexts.end());
  // After sorting, unique returns end only if no two adjacent contexts are equal, i.e. every
  // context is distinct.
  EXPECT_EQ(std::unique(contexts.begin(), contexts.end()), contexts.end()) << "one context per function";
  EXPECT_EQ(table.typeNames.size(), Summary().Word(kSummary.typeCount));
  EXPECT_EQ(table.eventNames.size(), Summary().Word(kSummary.eventCount));
  for (const Host::FunctionEntryView& function : table.functions) {
    SCOPED_TRACE(function.name);
    EXPECT_NE(function.dispatch, nullptr);
    EXPECT_NE(function.context, nullptr);
    EXPECT_EQ(function.reserved, 0u);
    EXPECT_EQ(function.tags, kCategoryPath);
    // Each argument has one location, so the two lists run in parallel.
    EXPECT_EQ(function.locations.size(), function.argumentNames.size());
    // Called with a method other than its own, an entry answers for its
    // function without running it.
    const std::int32_t other =
        function.method == MethodCode(HttpMethod::Get) ? MethodCode(HttpMethod::Put) : MethodCode(HttpMethod::Get);
    const Host::FunctionAnswer answer =
        host_.CallFunction(function.name, Host::FunctionRequest::With(other, function.pathTemplate));
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.error, "Invalid function");
    EXPECT_EQ(answer.status, 404);
    // Besides the 404 failure, the answer must report itself released.
    EXPECT_TRUE(answer.released);
  }
}

// A second load and handshake must produce a table at a different address with the same 34 types.
TEST_F(BindingTable, EachPluginObjectHasItsOwnTable) {
  Host::PluginHost second;
  ASSERT_TRUE(second.Load(BoundaryTest::LibraryPath()));
  ASSERT_TRUE(second.Handshake({18, 1, 0}));
  const void* other = Bytes(&second.handshake()).Pointer(kHandshakeBindingTable);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, summary_);
  EXPECT_EQ(Bytes(other).Word(kSummary.typeCount), 34u);
  // Stopping the second plug-in must leave the first table readable, with its count and its last
  // type unchanged.
  second.Stop();
  // The first plug-in's table is untouched by the second one going away.
  EXPECT_EQ(Summary().Word(kSummary.typeCount), 34u);
  EXPECT_EQ(Types().back().Text(kType.name), "QelAccountVerificationAuthenticateResponse");
}

}  // namespace
}  // namespace Vexa
