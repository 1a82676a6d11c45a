// The account-verification API types in a module's registry: names, order,
// tags and fields, and how their values convert.
#include "vexa/avs/api_registration.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa/avs/api_types.h"
#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/registry_export.h"
#include "vexa/binding/types/type_registry.h"
#include "tests/support/registered_types.h"

namespace Vexa::Client::AVS {
namespace {

// The number of types a freshly reset registry holds before the API types are added; the API types
// are expected at this index onward.
constexpr std::size_t kBuiltinTypes = 15;
const std::vector<std::string> kCategoryPath{"Plugins", "Plugin qel-account-verification"};

using Member = TestSupport::ExpectedMember;
using ApiType = TestSupport::ExpectedType;

// The three members every response type shares, with offsets taken from R itself so each response
// struct's own layout is checked.
template <class R>
std::vector<Member> ResponseMembers() {
  return {{"success", "bool", offsetof(R, success)},
          {"message", "string", offsetof(R, message)},
          {"status", "int32", offsetof(R, status)}};
}

// The token responses extend the common three with the expiry, as the fourth member after status.
template <class R>
std::vector<Member> TokenResponseMembers() {
  std::vector<Member> members = ResponseMembers<R>();
  members.push_back({"smsTokenExpireDurationInSec", "int32", offsetof(R, smsTokenExpireDurationInSec)});
  return members;
}

template <class T>
ApiType Entry(const char* name, std::vector<Member> members) {
  // An expected record: the registered name, whether T is an enum, its size, its static identifier
  // and its members in declaration order.
  return {name, std::is_enum_v<T>, sizeof(T), StaticType::Identifier<T>(), std::move(members)};
}

const std::vector<ApiType>& ApiTable() {
  using namespace Api;
  // Built once on first call and listed in the order RegisterApiTypes must add the types, since
  // the test compares by position after the built-ins. The enum is listed with no members because
  // enumerators are checked separately.
  static const std::vector<ApiType> table{
      Entry<LoginSessionState>("QelAccountVerificationLoginSessionState", {}),
      Entry<LoginSession>("QelAccountVerificationLoginSession",
                          {{"state", "QelAccountVerificationLoginSessionState", offsetof(LoginSession, state)},
                           {"summonerId", "uint64", offsetof(LoginSession, summonerId)},
                           {"accountId", "uint64", offsetof(LoginSession, accountId)},
                           {"username", "string", offsetof(LoginSession, username)}}),
      Entry<AVSConfig>("QelAccountVerificationAVSConfig",
                       {{"Enabled", "bool", offsetof(AVSConfig, Enabled)},
                        {"PasswordEnabled", "bool", offsetof(AVSConfig, PasswordEnabled)}}),
      Entry<VerifyRequest>("QelAccountVerificationVerifyRequest",
                           {{"mediator", "string", offsetof(VerifyRequest, mediator)},
                            {"token", "string", offsetof(VerifyRequest, token)}}),
      Entry<SendTokenRequest>("QelAccountVerificationSendTokenRequest",
                              {{"mediator", "string", offsetof(SendTokenRequest, mediator)},
                               {"locale", "string", offsetof(SendTokenRequest, locale)},
                               {"device", "string", offsetof(SendTokenRequest, device)}}),
      Entry<AuthenticateRequest>("QelAccountVerificationAuthenticateRequest",
                                 {{"username", "string", offsetof(AuthenticateRequest, username)},
                                  {"password", "string", offsetof(AuthenticateRequest, password)}}),
      Entry<IsVerifiedResponse>("QelAccountVerificationIsVerifiedResponse", ResponseMembers<IsVerifiedResponse>()),
      Entry<DeviceResponse>("QelAccountVerificationDeviceResponse", ResponseMembers<DeviceResponse>()),
      Entry<VerifyResponse>("QelAccountVerificationVerifyResponse", ResponseMembers<VerifyResponse>()),
      Entry<SendTokenResponse>("QelAccountVerificationSendTokenResponse", TokenResponseMembers<SendTokenResponse>()),
      Entry<InvalidateResponse>("QelAccountVerificationInvalidateResponse", TokenResponseMembers<InvalidateResponse>()),
      Entry<AuthenticateResponse>("QelAccountVerificationAuthenticateResponse",
                                  ResponseMembers<AuthenticateResponse>()),
  };
  return table;
}

class ApiTypes : public ::testing::Test {
 protected:
  ApiTypes() {
    // Resetting first leaves only the built-in types, so the API types start exactly at
    // kBuiltinTypes.
    registry_.Reset();
    RegisterApiTypes(registry_, "QelAccountVerification", kCategoryPath);
  }

  TypeRegistry registry_;
};

TEST_F(ApiTypes, TwelveTypesInOrderUnderThePrefix) {
  const TypeRegistry::Snapshot snapshot = registry_.TakeSnapshot();
  const std::vector<ApiType>& table = ApiTable();
  // The total must be the built-ins plus all twelve table rows; ASSERT stops the test before the
  // loop could index past the snapshot.
  ASSERT_EQ(snapshot.types.size(), kBuiltinTypes + table.size());
  // Registration adds exactly one event alongside the types.
  EXPECT_EQ(snapshot.events.size(), 1u);

  for (std::size_t i = 0; i < table.size(); ++i) {
    const ApiType& expected = table[i];
    SCOPED_TRACE(expected.name);
    // The i-th table row is checked against the i-th type after the built-ins, so both order and
    // content must match.
    const TypeDescriptor& type = *snapshot.types[kBuiltinTypes + i];
    TestSupport::ExpectRegisteredType(registry_, type, expected, kCategoryPath, kFieldRequired);
  }
}

TEST_F(ApiTypes, ApiStructuresCarryTheirSignatureNames) {
  // The identifier's name is the full signature text of StaticType::Name instantiated for the
  // struct, so it changes with how that signature is spelled, not with the registered name.
  EXPECT_STREQ(StaticType::Identifier<Api::AuthenticateResponse>().name,
               "const char *__cdecl StaticType::Name<struct Vexa::Client::AVS::Api::AuthenticateResponse>(void)");
}

TEST_F(ApiTypes, LoginSessionStatesAreKeptAndExportedByName) {
  const TypeDescriptor* state = registry_.FindType("QelAccountVerificationLoginSessionState");
  ASSERT_NE(state, nullptr);
  std::vector<std::pair<std::string, std::int32_t>> enumerators;
  // The names come out in alphabetical order while the values do not (ERROR is 3, IN_PROGRESS 0),
  // so enumerators are kept keyed by name.
  for (const auto& [name, enumerator] : state->enumerators) enumerators.emplace_back(name, enumerator.value);
  EXPECT_EQ(enumerators, (std::vector<std::pair<std::string, std::int32_t>>{
                             {"ERROR", 3}, {"IN_PROGRESS", 0}, {"LOGGING_OUT", 2}, {"SUCCEEDED", 1}}));

  const RegistryExport exported(registry_);
  // The enum is the first API type, so its export record sits right after the built-ins.
  const ExportTypeRecord& record = exported.Types()[kBuiltinTypes];
  EXPECT_STREQ(record.name, "QelAccountVerificationLoginSessionState");
  // Packed records: read members by value, never bind references to them.
  const ExportFieldRecord* fields = record.fields;
  // An enum record carries enumerators, not fields, so its field list is null.
  EXPECT_EQ(fields, nullptr);
  // The unary plus makes a temporary of the packed member, so the assertion binds to that copy
  // instead of the member.
  ASSERT_EQ(+record.count, 4u);
  const char* names[] = {"ERROR", "IN_PROGRESS", "LOGGING_OUT", "SUCCEEDED"};
  const std::int32_t values[] = {3, 0, 2, 1};
  const ExportEnumeratorRecord* enumerator = record.enumerators;
  // The enumerators form a linked list in the same name order; after four steps the link must be
  // null, which shows there are exactly four.
  for (std::size_t i = 0; i < 4; ++i, enumerator = enumerator->next) {
    ASSERT_NE(enumerator, nullptr);
    EXPECT_STREQ(enumerator->name, names[i]);
    EXPECT_EQ(+enumerator->value, values[i]);
  }
  EXPECT_EQ(enumerator, nullptr);
}

TEST_F(ApiTypes, LoginSessionErrorStateConvertsBothWays) {
  Api::LoginSession session;
  session.state = Api::LoginSessionState::ERROR;
  // The largest uint64 value, 2^64 - 1, checks that summonerId keeps its full unsigned range
  // through the conversion.
  session.summonerId = 18446744073709551615u;
  session.accountId = 7;
  session.username = "ada";

  const BindingResult out = ToValue(session, registry_);
  ASSERT_TRUE(out.Succeeded()) << out.ErrorMessage();
  const BindingProperty& state = out.Value().FindField("state");
  ASSERT_EQ(state.Kind(), BindingPropertyKind::Enum);
  EXPECT_EQ(state.GetEnum().value, 3);
  ASSERT_EQ(state.GetEnum().type, &StaticType::Identifier<Api::LoginSessionState>());
  EXPECT_STREQ(registry_.EnumeratorName(*state.GetEnum().type, 3), "ERROR");
  // Read as text, the value is named.
  std::string stateText;
  // Converting the enum property into a string gives the enumerator's name, not its number.
  ASSERT_TRUE(FromValue(stateText, state, "state", registry_).Succeeded());
  EXPECT_EQ(stateText, "ERROR");
  EXPECT_EQ(out.Value().FindField("summonerId").GetUnsigned(), 18446744073709551615u);

  // Back from the value, and from the texts and numbers the host sends.
  Api::LoginSession back;
  ASSERT_TRUE(FromValue(back, out.Value(), "<value>", registry_).Succeeded());
  EXPECT_EQ(back.state, Api::LoginSessionState::ERROR);
  EXPECT_EQ(back.summonerId, session.summonerId);
  EXPECT_EQ(back.accountId, 7u);
  EXPECT_EQ(back.username, "ada");

  struct Case {
    const char* label;
    BindingProperty state;
    Api::LoginSessionState expected;
  };
  // Each case replaces only the state field: names and numbers are both accepted, including a
  // number given as text, where "2" gives LOGGING_OUT because that enumerator's value is 2.
  std::vector<Case> cases(4);
  cases[0] = {"text ERROR", {}, Api::LoginSessionState::ERROR};
  cases[0].state.SetString("ERROR");
  cases[1] = {"number 3", {}, Api::LoginSessionState::ERROR};
  cases[1].state.SetSigned(3);
  cases[2] = {"text SUCCEEDED", {}, Api::LoginSessionState::SUCCEEDED};
  cases[2].state.SetString("SUCCEEDED");
  cases[3] = {"text 2", {}, Api::LoginSessionState::LOGGING_OUT};
  cases[3].state.SetString("2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The source starts as a copy of the whole converted session, because a value missing any
    // other required field would fail before the state is tested.
    BindingProperty source(out.Value());
    source.GetField("state").Assign(c.state);
    Api::LoginSession parsed;
    const BindingResult in = FromValue(parsed, source, "<value>", registry_);
    ASSERT_TRUE(in.Succeeded()) << in.ErrorMessage();
    EXPECT_EQ(parsed.state, c.expected);
  }
}

TEST_F(ApiTypes, UnknownLoginSessionStateIsRefused) {
  BindingProperty source;
  // The source holds only the state field, yet the reported error is the enumeration one and not a
  // missing required field.
  source.GetField("state").SetString("LOGGED_IN");
  Api::LoginSession parsed;
  const BindingResult in = FromValue(parsed, source, "<value>", registry_);
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(in.ErrorMessage(),
            "LOGGED_IN is not a valid QelAccountVerificationLoginSessionState enumeration value for 'state'.");
}

TEST_F(ApiTypes, TokenResponsesWriteAllFourFieldsEvenWhenZero) {
  // The expiry is zero on purpose: a zero field must still be written, so the value has four
  // fields.
  Api::SendTokenResponse sent{true, "sent", 200, 0};
  const BindingResult out = ToValue(sent, registry_);
  ASSERT_TRUE(out.Succeeded()) << out.ErrorMessage();
  const BindingProperty& value = out.Value();
  EXPECT_EQ(value.Size(), 4u);
  EXPECT_TRUE(value.FindField("success").GetBool());
  EXPECT_EQ(value.FindField("message").GetString(), "sent");
  EXPECT_EQ(value.FindField("status").GetSigned(), 200);
  const BindingProperty& expiry = value.FindField("smsTokenExpireDurationInSec");
  EXPECT_EQ(expiry.Kind(), BindingPropertyKind::Signed);
  EXPECT_EQ(expiry.GetSigned(-1), 0);

  Api::InvalidateResponse invalidated{false, "", 500, 300};
  const BindingResult other = ToValue(invalidated, registry_);
  ASSERT_TRUE(other.Succeeded());
  EXPECT_EQ(other.Value().Size(), 4u);
  // An empty message is still written as a String field, not left out.
  EXPECT_EQ(other.Value().FindField("message").Kind(), BindingPropertyKind::String);
  EXPECT_EQ(other.Value().FindField("smsTokenExpireDurationInSec").GetSigned(), 300);

  // Every field starts different from what the value holds, so each check below proves it was
  // overwritten.
  Api::SendTokenResponse back{false, "old", 1, 9};
  ASSERT_TRUE(FromValue(back, value, "<result>", registry_).Succeeded());
  EXPECT_TRUE(back.success);
  EXPECT_EQ(back.message, "sent");
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.smsTokenExpireDurationInSec, 0);
}

TEST_F(ApiTypes, AnAnswerWithoutAFieldDoesNotConvert) {
  // Every API field is required (tests/avs/required_fields_test.cpp follows
  // each type through the routes, replies and events).
  for (const TypeDescriptor* type : registry_.TakeSnapshot().types) {
    // Only types whose name starts with the prefix are checked; the built-ins may have optional
    // fields.
    if (type->name.rfind("QelAccountVerification", 0) != 0) continue;
    for (const FieldDescriptor& field : type->fields) {
      SCOPED_TRACE(type->name + "." + field.name);
      EXPECT_TRUE(field.IsRequired());
    }
  }
  BindingProperty source;
  source.GetField("success").SetBool(true);
  source.GetField("status").SetSigned(200);
  // The source lacks "message", so the conversion must fail naming that field rather than keep the
  // old "kept".
  Api::VerifyResponse answer{false, "kept", 500};
  const BindingResult in = FromValue(answer, source, "<result>", registry_);
  EXPECT_EQ(in.ErrorMessage(),
            "Couldn't assign value to '<result>' of type QelAccountVerificationVerifyResponse because the input "
            "structure doesn't have required field 'message'.");
}

TEST_F(ApiTypes, RegisteringAgainChangesNothing) {
  const TypeRegistry::Snapshot before = registry_.TakeSnapshot();
  // A second registration with different tags must leave the same descriptors: same pointers, the
  // first tags, four fields and four enumerators.
  RegisterApiTypes(registry_, "QelAccountVerification", {"Other"});
  const TypeRegistry::Snapshot after = registry_.TakeSnapshot();
  EXPECT_EQ(after.types, before.types);
  const TypeDescriptor* sendToken = registry_.FindType("QelAccountVerificationSendTokenResponse");
  EXPECT_EQ(sendToken->fields.size(), 4u);
  EXPECT_EQ(sendToken->tags, kCategoryPath);
  EXPECT_EQ(registry_.FindType("QelAccountVerificationLoginSessionState")->enumerators.size(), 4u);
}

// A type that took one of the API names first.
struct Squatter {
  bool only = false;
};

// A type registered first under an API name keeps that name and its own description.
// RegisterApiTypes skips only that API type: the count is still the built-ins plus 12 (the
// squatter and eleven API types), and the other API types, such as InvalidateResponse, are still
// found by their C++ type.
TEST(ApiTypesClash, AnEarlierTypeOfTheSameNameKeepsItsDescription) {
  TypeRegistry registry;
  registry.Reset();
  registry.BeginType<Squatter>("QelAccountVerificationSendTokenResponse").AddField("only", &Squatter::only);
  RegisterApiTypes(registry, "QelAccountVerification", kCategoryPath);

  const TypeDescriptor* type = registry.FindType("QelAccountVerificationSendTokenResponse");
  ASSERT_EQ(type->fields.size(), 1u);
  EXPECT_EQ(type->fields[0].name, "only");
  EXPECT_TRUE(type->tags.empty());
  EXPECT_EQ(registry.FindType<Api::SendTokenResponse>(), nullptr);
  EXPECT_EQ(registry.TakeSnapshot().types.size(), kBuiltinTypes + 12);
  EXPECT_NE(registry.FindType<Api::InvalidateResponse>(), nullptr);
}

TEST(ApiTypesPrefix, NamesFollowTheGivenPrefix) {
  TypeRegistry registry;
  registry.Reset();
  RegisterApiTypes(registry, "Other", {"Plugins"});
  // With "Other" as prefix, each name is the prefix followed by the same suffix, and the tags are
  // exactly the ones passed.
  ASSERT_NE(registry.FindType("OtherAVSConfig"), nullptr);
  EXPECT_EQ(registry.FindType("OtherAVSConfig")->tags, std::vector<std::string>{"Plugins"});
  // The first field of the session is state, whose type name also takes the new prefix.
  EXPECT_EQ(TypeName(registry.FindType("OtherLoginSession")->fields[0].type), "OtherLoginSessionState");
}

}  // namespace
}  // namespace Vexa::Client::AVS
