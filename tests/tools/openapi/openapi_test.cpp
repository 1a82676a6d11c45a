// The API document of the development host: the real plug-in's six routes and
// types, and a small hand-made binding table for what the plug-in does not use
// (placeholders, query, header and body arguments, vectors, any method).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vexa/abi/handshake.h"
#include "vexa/host/plugin_host.h"
#include "tools/devhost/openapi.h"

namespace Vexa::Devhost {
namespace {

using nlohmann::json;

// The schema names of the plug-in's own types begin with this, as in
// QelAccountVerificationVerifyRequest.
const std::string kPrefix = "QelAccountVerification";

// Returns a copy of the named schema under components/schemas.
json Schema(const json& document, const std::string& name) { return document["components"]["schemas"][name]; }

// Builds the local reference form that $ref values use.
std::string Ref(const std::string& name) { return "#/components/schemas/" + name; }

// Every "$ref" in the document names something the document holds.
void ExpectReferencesResolve(const json& document) {
  // A std::function lets the lambda call itself. where builds a slash path to the node for failure
  // messages.
  std::function<void(const json&, const std::string&)> visit = [&](const json& node, const std::string& where) {
    if (node.is_object()) {
      if (auto ref = node.find("$ref"); ref != node.end()) {
        const std::string target = ref->get<std::string>();
        // Only local references pass. A failing ASSERT returns from this visit alone, and the walk
        // of sibling nodes goes on.
        ASSERT_EQ(target.rfind("#/", 0), 0u) << where;
        // Dropping the leading # leaves a JSON pointer such as /components/schemas/Item, which
        // contains() resolves against the whole document.
        EXPECT_TRUE(document.contains(json::json_pointer(target.substr(1)))) << target << " at " << where;
      }
      for (const auto& [key, value] : node.items()) visit(value, where + "/" + key);
    } else if (node.is_array()) {
      for (std::size_t i = 0; i < node.size(); ++i) visit(node[i], where + "/" + std::to_string(i));
    }
  };
  visit(document, "");
}

// Every operation has an operationId, and no two the same: a client generator
// names its methods after them.
void ExpectOperationIdsUnique(const json& document) {
  // Maps each operationId to the method and path that first used it.
  std::map<std::string, std::string> owners;
  for (const auto& [path, item] : document["paths"].items()) {
    for (const auto& [method, operation] : item.items()) {
      const std::string where = method + " " + path;
      ASSERT_TRUE(operation.contains("operationId")) << where;
      // emplace keeps an existing entry. On a repeat, first is false and owner points at the
      // earlier user, for the message.
      const auto [owner, first] = owners.emplace(operation["operationId"].get<std::string>(), where);
      EXPECT_TRUE(first) << owner->first << " names both " << owner->second << " and " << where;
    }
  }
}

// Loads the real plug-in, handshakes with host version 18.0.0, and keeps both the text and the
// parsed document. One test below searches the text directly.
class RealPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.Load(VEXA_PLUGIN_LIBRARY, &error)) << error;
    ASSERT_TRUE(host_.Handshake({18, 0, 0}));
    text_ = OpenApiDocument(host_);
    document_ = json::parse(text_);
  }

  Host::PluginHost host_;
  std::string text_;
  json document_;
};

// The six plug-in routes, each with its method, operationId, body type and answer type.
TEST_F(RealPlugin, ListsTheSixRoutesWithTheirBodiesAndAnswers) {
  struct Route {
    const char* path;
    const char* method;
    const char* operationId;
    const char* request;  // body type, or null
    const char* answer;
  };
  const Route routes[] = {
      {"/qel-account-verification/v1/is-verified", "get", "GetQelAccountVerificationV1IsVerified", nullptr,
       "IsVerifiedResponse"},
      {"/qel-account-verification/v1/verify", "post", "PostQelAccountVerificationV1Verify", "VerifyRequest",
       "VerifyResponse"},
      {"/qel-account-verification/v1/send-token", "post", "PostQelAccountVerificationV1SendToken", "SendTokenRequest",
       "SendTokenResponse"},
      {"/qel-account-verification/v1/invalidate", "post", "PostQelAccountVerificationV1Invalidate", nullptr,
       "InvalidateResponse"},
      {"/qel-account-verification/v1/device", "get", "GetQelAccountVerificationV1Device", nullptr, "DeviceResponse"},
      {"/qel-account-verification/v1/authenticate", "post", "PostQelAccountVerificationV1Authenticate",
       "AuthenticateRequest", "AuthenticateResponse"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.path);
    ASSERT_TRUE(document_["paths"].contains(route.path));
    const json& item = document_["paths"][route.path];
    // Each plug-in route path carries exactly one method.
    EXPECT_EQ(item.size(), 1u) << item.dump();
    ASSERT_TRUE(item.contains(route.method));
    const json& operation = item[route.method];
    EXPECT_EQ(operation["operationId"], route.operationId);
    // The answer refers to the prefixed schema, for example QelAccountVerificationVerifyResponse
    // for verify.
    EXPECT_EQ(operation["responses"]["200"]["content"]["application/json"]["schema"]["$ref"],
              Ref(kPrefix + route.answer));
    // Besides its own answer, every plug-in route points its default at the shared Failure
    // response.
    EXPECT_EQ(operation["responses"]["default"]["$ref"], "#/components/responses/Failure");
    // These routes take no path, query or header parameters; anything they take comes in the body.
    EXPECT_FALSE(operation.contains("parameters"));
    if (route.request == nullptr) {
      EXPECT_FALSE(operation.contains("requestBody"));
      continue;
    }
    const json& content = operation["requestBody"]["content"];
    // The body is offered in three media types, all with the same schema.
    for (const char* type : {"application/json", "application/x-msgpack", "application/x-yaml"})
      EXPECT_EQ(content[type]["schema"]["$ref"], Ref(kPrefix + route.request)) << type;
  }
  // The whole document is checked once the routes are, so every schema these routes name must
  // exist.
  ExpectReferencesResolve(document_);
}

TEST_F(RealPlugin, EnumsAreStringEnumsAndStructuresNameTheirFields) {
  const json state = Schema(document_, kPrefix + "LoginSessionState");
  // Enums become strings rather than integers.
  EXPECT_EQ(state["type"], "string");
  // Names in the exported order (by name), each with its number beside it.
  EXPECT_EQ(state["enum"], json({"ERROR", "IN_PROGRESS", "LOGGING_OUT", "SUCCEEDED"}));
  // x-enum-values pairs each name with its number, so IN_PROGRESS is 0 although it is listed
  // second.
  EXPECT_EQ(state["x-enum-values"], json({{"ERROR", 3}, {"IN_PROGRESS", 0}, {"LOGGING_OUT", 2}, {"SUCCEEDED", 1}}));

  const json session = Schema(document_, kPrefix + "LoginSession");
  EXPECT_EQ(session["type"], "object");
  EXPECT_EQ(session["properties"]["state"]["$ref"], Ref(kPrefix + "LoginSessionState"));
  // An unsigned 64-bit member becomes an integer with format uint64 and a minimum of 0.
  EXPECT_EQ(session["properties"]["summonerId"], json({{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}}));
  EXPECT_EQ(session["properties"]["username"], json({{"type", "string"}}));
  // All four listed members are required, in this order.
  EXPECT_EQ(session["required"], json({"state", "summonerId", "accountId", "username"}));

  const json sendToken = Schema(document_, kPrefix + "SendTokenResponse");
  EXPECT_EQ(sendToken["properties"]["success"], json({{"type", "boolean"}}));
  // A signed 32-bit member gets format int32 and no minimum.
  EXPECT_EQ(sendToken["properties"]["smsTokenExpireDurationInSec"], json({{"type", "integer"}, {"format", "int32"}}));
  EXPECT_EQ(sendToken["required"], json({"success", "message", "status", "smsTokenExpireDurationInSec"}));

  // A built-in help type: a vector of structures, and an "object" member left open.
  const json api = Schema(document_, "BindingFullApiHelp");
  EXPECT_EQ(api["properties"]["functions"],
            json({{"type", "array"}, {"items", {{"$ref", Ref("BindingFullFunctionHelp")}}}}));
  // The open member has only a description and no type, so any JSON value fits.
  EXPECT_EQ(Schema(document_, "BindingGenericEvent")["properties"]["data"], json({{"description", "Event data"}}));
}

TEST_F(RealPlugin, CataloguesTheEventsWithTheirDataSchemas) {
  // Events are described in the x-events extension: the WebSocket path, the message schema and a
  // catalogue.
  const json& events = document_["x-events"];
  EXPECT_EQ(events["webSocket"], "/events");
  EXPECT_EQ(events["message"]["$ref"], Ref("DevhostEventMessage"));
  std::map<std::string, std::string> dataTypes;
  // An event without a schema maps to an empty string, so it fails against any expected reference.
  for (const json& event : events["catalogue"])
    dataTypes[event["name"]] = event.contains("schema") ? event["schema"]["$ref"].get<std::string>() : "";
  const std::map<std::string, std::string> expected = {
      {"OnCallback", Ref("BindingCallbackEvent")},
      {"OnJsonApiEvent", Ref("PluginResourceEvent")},
      {"OnLcdsEvent", Ref("PluginLcdsEvent")},
      {"OnServiceProxyAsyncEvent", Ref("PluginServiceProxyResponse")},
      {"OnServiceProxyMethodEvent", Ref("PluginServiceProxyResponse")},
      {"OnServiceProxyUuidEvent", Ref("PluginServiceProxyResponse")},
  };
  // operator[] inserts an empty string for a missing name, so an event left out of the catalogue
  // fails here too.
  for (const auto& [name, ref] : expected) EXPECT_EQ(dataTypes[name], ref) << name;
}

// Each host resource can be read, replaced with the same schema, and deleted.
TEST_F(RealPlugin, DescribesTheHostResources) {
  const std::pair<const char*, const char*> resources[] = {
      {"/qel-login/v1/session", "QelAccountVerificationLoginSession"},
      {"/vexaclient/region-locale", "DevhostRegionLocale"},
      {"/qel-platform-config/v1/namespaces/AccountVerification", "QelAccountVerificationAVSConfig"},
  };
  for (const auto& [path, type] : resources) {
    SCOPED_TRACE(path);
    const json& item = document_["paths"][path];
    // The GET answer and the PUT body must share one schema.
    EXPECT_EQ(item["get"]["responses"]["200"]["content"]["application/json"]["schema"]["$ref"], Ref(type));
    EXPECT_EQ(item["put"]["requestBody"]["content"]["application/json"]["schema"]["$ref"], Ref(type));
    EXPECT_TRUE(item.contains("delete"));
  }
}

TEST_F(RealPlugin, ListsTheHostsRefusalsBesideEachAnswer) {
  // The statuses the host itself can answer each operation with, beside its
  // own answer and the default failure.
  struct Case {
    const char* path;
    const char* method;
    std::vector<std::string> refusals;
  };
  const Case cases[] = {
      {"/qel-account-verification/v1/is-verified", "get", {"400", "403", "503"}},
      {"/qel-account-verification/v1/verify", "post", {"400", "403", "413", "503"}},
      {"/qel-login/v1/session", "get", {"400", "403", "404", "503"}},
      {"/qel-login/v1/session", "put", {"400", "403", "413", "503"}},
      {"/qel-login/v1/session", "delete", {"400", "403", "404", "503"}},
  };
  // The shared responses that refusals refer to. After the loop, the raw text is searched so that
  // any response nobody refers to fails.
  const json& responses = document_["components"]["responses"];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::vector<std::string> refusals;
    for (const auto& [status, answer] : document_["paths"][c.path][c.method]["responses"].items()) {
      // Only 4xx and 5xx statuses count as refusals; 200 and default are skipped.
      if (status[0] != '4' && status[0] != '5') continue;
      refusals.push_back(status);
      // Each is the host's error object.
      const std::string ref = answer["$ref"];
      ASSERT_EQ(ref.rfind("#/components/responses/", 0), 0u) << ref;
      // The response's name is the last segment of the reference.
      const std::string name = ref.substr(ref.rfind('/') + 1);
      ASSERT_TRUE(responses.contains(name)) << ref;
      EXPECT_EQ(responses.at(name).at("content").at("application/json").at("schema").at("$ref"), Ref("DevhostFailure"));
    }
    // nlohmann::json keeps object keys sorted, so refusals come out in ascending order, as the
    // expected lists are written.
    EXPECT_EQ(refusals, c.refusals);
  }
  // Only the answers some operation lists are described.
  for (const auto& [name, response] : responses.items())
    EXPECT_NE(text_.find("\"#/components/responses/" + name + "\""), std::string::npos) << name;
}

TEST_F(RealPlugin, NamesEveryOperationAndAsksNoCredentials) {
  // The check covers every operation, the host's own routes included.
  ExpectOperationIdsUnique(document_);
  // The host's own routes are named as the plug-in names its functions.
  const std::pair<const char*, const char*> hostRoutes[] = {
      {"/qel-login/v1/session", "GetQelLoginV1Session"},
      {"/vexaclient/region-locale", "GetVexaclientRegionLocale"},
      {"/qel-platform-config/v1/namespaces/AccountVerification", "GetQelPlatformConfigV1NamespacesAccountVerification"},
  };
  // The host's GET routes are named from the method and the path segments, for example
  // GetVexaclientRegionLocale.
  for (const auto& [path, id] : hostRoutes) EXPECT_EQ(document_["paths"][path]["get"]["operationId"], id) << path;
  EXPECT_EQ(document_["paths"]["/qel-login/v1/session"]["delete"]["operationId"], "DeleteQelLoginV1Session");

  // An empty list, not an absent one: the document says no credentials are needed.
  EXPECT_EQ(document_["security"], json::array());
  // The licence entry gives only a name.
  EXPECT_EQ(document_["info"]["license"], json({{"name", "Proprietary"}}));
}

TEST(OpenApiDocument, BeforeAHandshakeHasOnlyTheHostsOwnPaths) {
  Host::PluginHost host;
  // With no plug-in handshake, the document still has the three host resource paths, an empty
  // event catalogue, and references that resolve.
  const json document = json::parse(OpenApiDocument(host));
  EXPECT_EQ(document["openapi"], "3.0.3");
  EXPECT_EQ(document["paths"].size(), 3u);
  EXPECT_EQ(document["x-events"]["catalogue"], json::array());
  ExpectReferencesResolve(document);
}

// --- A hand-made binding table -------------------------------------------------

// Packed records are written byte by byte, as a plug-in lays them out.
template <class Record>
void Put(Record& record, std::size_t offset, const void* value, std::size_t size) {
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + offset, value, size);
}

// Holds every record the hand-made plug-in links to, so the pointers between them stay valid while
// the host reads them. It lives on the test's stack.
struct MadeTable {
  ExportEnumeratorRecord colours[2]{};
  ExportFieldRecord itemFields[2]{};
  ExportTypeRecord types[2]{};
  ExportArgumentRecord arguments[5]{};
  BindingArgumentLocation locations[5]{};
  BindingFunctionEntry functions[2]{};
  BindingTableSummary summary{};
};

// MadeEntry is a plain function with no context, so it reaches the table through this. The test
// sets it before attaching and clears it afterwards.
MadeTable* table = nullptr;

ExportArgumentRecord Argument(const char* name, std::uint32_t code, std::uint32_t element, const char* typeName,
                              bool optional) {
  // The record starts zeroed, so next stays null until the caller chains the arguments.
  ExportArgumentRecord argument{};
  argument.name = name;
  argument.description = "";
  argument.typeCode = code;
  argument.elementTypeCode = element;
  argument.typeName = typeName;
  argument.optional = optional ? 1 : 0;
  return argument;
}

void VEXA_CDECL StopNothing(AppModule*) {}

// The interface fills only its middle slot, with StopNothing.
PluginInterface madeInterface{nullptr, StopNothing, nullptr};
int madeObject = 0;

// The entry given to Attach. It fills the table, then hands over the interface, a plug-in pointer
// and the binding table through the record.
void VEXA_CDECL MadeEntry(PluginHandshake* record) {
  MadeTable& t = *table;
  // Enumerators and types form linked lists through their first member. Blue is listed before Red,
  // the order the document's enum keeps.
  t.colours[0] = {&t.colours[1], "Blue", "", 2};
  t.colours[1] = {nullptr, "Red", "", 1};
  t.types[0] = {&t.types[1], "Colour", "", 4, "A colour.", nullptr, 0, nullptr, t.colours, 2};
  // In Item's fields, colours names the Colour type, and note carries the description that the
  // document repeats.
  t.itemFields[0] = {&t.itemFields[1], "colours", "", 0, 15, 16, "Colour", 0};
  t.itemFields[1] = {nullptr, "note", "Left out when empty.", 8, 12, 0, "", 1};
  t.types[1] = {nullptr, "Item", "", 16, "", nullptr, 0, t.itemFields, nullptr, 2};

  // Arguments and locations pair up by index. The test below expects id and path in the URL path,
  // verbose in the query, x-trace as a header and Item as the body.
  t.arguments[0] = Argument("id", 6, 0, "", false);
  t.arguments[1] = Argument("path", 12, 0, "", false);
  t.arguments[2] = Argument("verbose", 1, 0, "", true);
  t.arguments[3] = Argument("x-trace", 12, 0, "", true);
  t.arguments[4] = Argument("Item", 17, 0, "Item", false);
  const std::uint32_t where[] = {2, 2, 0, 4, 5};
  // Chains both lists; the last argument and the last location keep a null next.
  for (int i = 0; i < 5; ++i) {
    if (i < 4) t.arguments[i].next = &t.arguments[i + 1];
    t.locations[i] = {i < 4 ? &t.locations[i + 1] : nullptr, where[i]};
  }

  // A PUT whose return the test below expects as an object whose values are Colour.
  ExportFunctionRecord& put = t.functions[0].function;
  put.next = &t.functions[1];
  put.name = "PutItemsByIdFilesByPath";
  put.nameSpace = "";
  put.arguments = t.arguments;
  put.argumentCount = 5;
  put.returnTypeCode = 19;
  put.returnElementTypeCode = 16;
  put.returnTypeName = "Colour";
  put.description = "";
  put.help = "";
  put.async = "";
  t.functions[0].locations = t.locations;
  // {+path} is a placeholder that the test expects the document to write as {path}.
  t.functions[0].pathTemplate = "/items/{id}/files/{+path}";
  t.functions[0].method = MethodCode(HttpMethod::Put);

  // Apart from its strings, the second function stays zero: no arguments, no return type, and
  // method None.
  ExportFunctionRecord& any = t.functions[1].function;
  any.name = "Anything";
  any.nameSpace = "";
  any.description = "";
  any.help = "";
  any.async = "";
  any.returnTypeName = "";
  t.functions[1].pathTemplate = "/anything";
  t.functions[1].method = MethodCode(HttpMethod::None);

  // Two functions and two types; the last pair is left empty.
  t.summary = {t.functions, 2, t.types, 2, nullptr, 0};
  record->pluginInterface = &madeInterface;
  // The address of madeObject is given as the plug-in pointer.
  record->plugin = reinterpret_cast<AppModule*>(&madeObject);
  record->bindingTable = &t.summary;
}

TEST(OpenApiDocument, PlacesEachArgumentWhereTheHostBindsIt) {
  MadeTable made;
  // Set before Attach so that MadeEntry finds the table.
  table = &made;
  Host::PluginHost host;
  // Attach takes the entry point directly instead of loading a library.
  host.Attach(MadeEntry);
  ASSERT_TRUE(host.Handshake({18, 0, 0}));
  const json document = json::parse(OpenApiDocument(host));
  ExpectReferencesResolve(document);
  ExpectOperationIdsUnique(document);

  // "{+path}" is a placeholder like any other in the document's form.
  ASSERT_TRUE(document["paths"].contains("/items/{id}/files/{path}")) << document["paths"].dump();
  const json& put = document["paths"]["/items/{id}/files/{path}"]["put"];
  const json expected = json::parse(R"([
    {"name": "id", "in": "path", "required": true, "schema": {"type": "integer", "format": "int32"}},
    {"name": "path", "in": "path", "required": true, "schema": {"type": "string"}},
    {"name": "verbose", "in": "query", "required": false, "schema": {"type": "boolean"}},
    {"name": "x-trace", "in": "header", "required": false, "schema": {"type": "string"}}
  ])");
  EXPECT_EQ(put["parameters"], expected);
  // The Item argument becomes a required body.
  EXPECT_EQ(put["requestBody"]["required"], true);
  EXPECT_EQ(put["requestBody"]["content"]["application/json"]["schema"]["$ref"], Ref("Item"));
  EXPECT_EQ(put["responses"]["200"]["content"]["application/json"]["schema"],
            json({{"type", "object"}, {"additionalProperties", {{"$ref", Ref("Colour")}}}}));

  const json item = Schema(document, "Item");
  // A vector field becomes an array of references to its element type.
  EXPECT_EQ(item["properties"]["colours"], json({{"type", "array"}, {"items", {{"$ref", Ref("Colour")}}}}));
  EXPECT_EQ(item["properties"]["note"]["description"], "Left out when empty.");
  // A field left out of answers when empty is not required.
  EXPECT_EQ(item["required"], json({"colours"}));
  // The enum values keep the linked-list order.
  EXPECT_EQ(Schema(document, "Colour")["enum"], json({"Blue", "Red"}));

  // Method code 0 takes any method: one operation per method, each its own id.
  const json& any = document["paths"]["/anything"];
  // Method None gives one operation for each listed method, named Anything_ plus the method. With
  // no return type, the 200 answer has no content.
  for (const char* method : {"get", "put", "post", "delete", "patch"}) {
    SCOPED_TRACE(method);
    ASSERT_TRUE(any.contains(method));
    EXPECT_EQ(any[method]["operationId"], std::string("Anything_") + method);
    EXPECT_FALSE(any[method]["responses"]["200"].contains("content"));
  }
  // Cleared so that no later test reaches made after it has gone out of scope.
  table = nullptr;
}

}  // namespace
}  // namespace Vexa::Devhost
