/*
 * Builds an OpenAPI 3.0.3 document, as indented JSON, from the binding table the plug-in hands
 * over at its handshake. OpenApiDocument turns each exported type into a component schema through
 * SchemaWriter and TypeSchema. It then groups the functions into path items in the order their
 * paths first appear, adds host resources for paths no function holds, and appends a catalogue of
 * events. Answers records which of the host's refusals any operation lists, and OperationIds keeps
 * every operation id distinct; both are shared across all paths. Components must be filled before
 * resources are added, and answers read only after every operation is built.
 */
#include "tools/devhost/openapi.h"

#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/abi/http_method.h"
#include "tools/devhost/exported_api.h"
#include "tools/devhost/document_node.h"
#include "tools/devhost/json_value.h"

namespace Vexa::Devhost {
namespace {

// Every schema reference is this prefix followed by a name passed through ComponentName.
constexpr std::string_view kSchemas = "#/components/schemas/";
// The host's own shapes, beside the plug-in's types.
constexpr const char* kFailureSchema = "DevhostFailure";
constexpr const char* kEventMessageSchema = "DevhostEventMessage";
constexpr const char* kRegionLocaleSchema = "DevhostRegionLocale";

// Component names allow letters, digits, ".", "-" and "_" only.
std::string ComponentName(std::string_view name) {
  // Each character outside the allowed set becomes one underscore, so "Qel::Session" turns into
  // "Qel__Session"; an empty name gives "_".
  std::string out;
  for (const char c : name) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    out += allowed ? c : '_';
  }
  return out.empty() ? "_" : out;
}

// Refers to a component under the schemas section; callers pass a name that has already been
// through ComponentName.
DocumentNode Ref(std::string_view componentName) {
  return DocumentNode::Object().Set("$ref", std::string(kSchemas) + std::string(componentName));
}

// The format is set only when given, so Typed("integer", "int32") gives {"type": "integer",
// "format": "int32"}.
DocumentNode Typed(const char* type, const char* format = nullptr) {
  DocumentNode schema = DocumentNode::Object().Set("type", type);
  if (format != nullptr) schema.Set("format", format);
  return schema;
}

// Bounds are written as integers: Integer("int32", -128, 127) adds minimum -128 and maximum 127
// beside the type and format.
DocumentNode Integer(const char* format, std::int64_t minimum, std::int64_t maximum) {
  return Typed("integer", format).Set("minimum", minimum).Set("maximum", maximum);
}

class SchemaWriter {
 public:
  explicit SchemaWriter(const ExportedApi& api) : api_(api) {}

  // The schema of a field, argument or return value. Enums and structures
  // refer to their component; one the table does not describe is left open.
  DocumentNode Of(const ExportedTypeRef& type) const {
    // Codes 15 and 19 wrap the schema of elementCode, as an array's items or as an object's
    // additionalProperties; any other code is described by itself.
    switch (type.code) {
      case 15:
        return Typed("array").Set("items", Element(type.elementCode, type.typeName));
      case 19:
        return Typed("object").Set("additionalProperties", Element(type.elementCode, type.typeName));
      default:
        return Element(type.code, type.typeName);
    }
  }

 private:
  DocumentNode Element(std::uint32_t code, const std::string& typeName) const {
    // Each code maps to a fixed schema, and codes 2 to 5 and code 7 also carry bounds: code 3, for
    // instance, allows 0 to 255.
    switch (code) {
      case 1:
        return Typed("boolean");
      case 2:
        return Integer("int32", -128, 127);
      case 3:
        return Integer("int32", 0, 255);
      case 4:
        return Integer("int32", -32768, 32767);
      case 5:
        return Integer("int32", 0, 65535);
      case 6:
        return Typed("integer", "int32");
      case 7:
        return Integer("int64", 0, 4294967295);
      case 8:
        return Typed("integer", "int64");
      case 9:
        // Code 9 states only a lower bound of 0.
        return Typed("integer", "uint64").Set("minimum", 0);
      case 10:
        return Typed("number", "float");
      case 11:
        return Typed("number", "double");
      case 12:
        return Typed("string");
      case 14:
        return Typed("string", "byte");
      // Reached here only as an element code, since Of handles 15 itself; this nests an array
      // whose items are left open.
      case 15:
        return Typed("array").Set("items", DocumentNode::Object());
      case 16:
        // Only a type the table holds becomes a reference. Otherwise code 16 falls back to a
        // string and code 17 to an object.
        if (api_.FindType(typeName) != nullptr) return Ref(ComponentName(typeName));
        return Typed("string");
      case 17:
        if (api_.FindType(typeName) != nullptr) return Ref(ComponentName(typeName));
        return Typed("object");
      case 19:
        return Typed("object");
      case 18:
        // Code 18 gets no type, only a description.
        return DocumentNode::Object().Set("description", "A callback handle.");
      default:
        // 13, a value held as is, and anything the table does not name.
        return DocumentNode::Object();
    }
  }

  const ExportedApi& api_;
};

DocumentNode TypeSchema(const ExportedType& type, const SchemaWriter& schemas) {
  DocumentNode schema = DocumentNode::Object();
  // An enum is described as a string listing its names, with x-enum-values mapping each name to
  // its number. Enumerators A=0 and B=5 give enum ["A", "B"] and x-enum-values {"A": 0, "B": 5}.
  if (type.isEnum) {
    schema.Set("type", "string");
    DocumentNode names = DocumentNode::Array();
    DocumentNode values = DocumentNode::Object();
    for (const ExportedEnumerator& enumerator : type.enumerators) {
      names.Push(enumerator.name);
      values.Set(enumerator.name, static_cast<std::int64_t>(enumerator.value));
    }
    // An enum must list at least one value; an empty one stays a plain text.
    if (!names.empty()) schema.Set("enum", std::move(names));
    // x-enum-values is set even when there are no enumerators, as an empty object.
    schema.Set("x-enum-values", std::move(values));
  } else {
    schema.Set("type", "object");
    DocumentNode properties = DocumentNode::Object();
    DocumentNode required = DocumentNode::Array();
    // Every field becomes a property in table order, and each field not marked optional is added
    // to required.
    for (const ExportedField& field : type.fields) {
      DocumentNode property = schemas.Of(field.type);
      // A reference takes no siblings in this version of the format.
      if (!field.description.empty() && !property.Has("$ref")) property.Set("description", field.description);
      properties.Set(field.name, std::move(property));
      if (!field.optional) required.Push(field.name);
    }
    schema.Set("properties", std::move(properties));
    // required is written only when at least one field is required.
    if (!required.empty()) schema.Set("required", std::move(required));
  }
  // Description, namespace and tags are added for enums and structures alike, each only when
  // present.
  if (!type.description.empty()) schema.Set("description", type.description);
  if (!type.nameSpace.empty()) schema.Set("x-namespace", type.nameSpace);
  if (!type.tags.empty()) schema.Set("x-tags", DocumentNode::Array(type.tags));
  return schema;
}

// The path in the document's form, and its placeholders: "{+rest}" and
// "{#part}" both become "{rest}"/"{part}".
std::pair<std::string, std::vector<std::string>> DocumentPath(const ExportedFunction& function) {
  // A function without a path template is placed at its name: "status" gives "/status" once the
  // slash is added below.
  std::string source = function.pathTemplate.empty() ? function.name : function.pathTemplate;
  std::string path;
  std::vector<std::string> parameters;
  std::string name;
  bool inside = false;
  for (const char c : source) {
    if (!inside) {
      if (c == '{') {
        inside = true;
        name.clear();
      } else {
        path += c;
      }
    } else if (c == '}') {
      // An unnamed placeholder is named after its position, so "/a/{}" gives "/a/{_0}" with
      // parameter _0.
      if (name.empty()) name = "_" + std::to_string(parameters.size());
      path += "{" + name + "}";
      parameters.push_back(name);
      inside = false;
    } else if (c == '{') {
      // A brace inside a placeholder starts it again with the name kept.
    } else if (name.empty() && (c == '+' || c == '#')) {
      // The placeholder's kind, not part of its name.
    } else {
      name += c;
    }
  }
  // Paths in the document start with a slash, so one is added when missing; an empty source gives
  // "/".
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return {path, parameters};
}

std::vector<std::string> MethodsOf(const ExportedFunction& function) {
  static constexpr const char* kMethods[] = {"", "delete", "get", "head", "options", "patch", "post", "put"};
  // Codes from Delete to Put index kMethods directly, so each name must sit at the index of its
  // method code.
  if (function.method >= MethodCode(HttpMethod::Delete) && function.method <= MethodCode(HttpMethod::Put))
    return {kMethods[function.method]};
  if (function.method == MethodCode(HttpMethod::Other) && function.methodText) {
    std::string lower;
    // Any other method is lower-cased in ASCII and accepted only when it equals one of the table's
    // names; the empty entry never matches.
    for (const char c : *function.methodText) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const char* method : kMethods)
      if (lower == method && !lower.empty()) return {lower};
    return {};  // a method of the host's own that the format cannot name
  }
  // Code 0: any method reaches the function.
  return {"get", "put", "post", "delete", "patch"};
}

DocumentNode JsonContent(DocumentNode schema) {
  return DocumentNode::Object().Set("application/json", DocumentNode::Object().Set("schema", std::move(schema)));
}

// The host's own refusals, each answered with the host's error object. An
// operation lists those it can meet, so that a generated client knows them.
enum class Refusal { kBadRequest, kForbidden, kNotFound, kTooLarge, kUnavailable };

struct RefusalText {
  const char* status;
  const char* component;
  const char* description;
};

// TextOf indexes this table by the Refusal value, so the entries must stay in the enum's order.
constexpr RefusalText kRefusals[] = {
    {"400", "BadRequest",
     "The host could not read the request: malformed HTTP, or for a resource a body that is not a JSON object."},
    {"403", "Forbidden",
     "The host serves only its own address: a request whose Host names another, or whose Origin is another "
     "site's, is refused."},
    {"404", "NotFound", "Nothing is stored at this path."},
    {"413", "PayloadTooLarge", "The body is larger than the host accepts."},
    {"503", "Unavailable", "The host is at its limit of connections, or the plug-in is stopping."},
};

const RefusalText& TextOf(Refusal refusal) { return kRefusals[static_cast<int>(refusal)]; }

// The answers beside an operation's own, and the components/responses they
// refer to: the host's refusals that some operation lists, and the failure.
class Answers {
 public:
  // Adds to an operation's responses the refusals it can meet, then its
  // failure as the default answer.
  DocumentNode With(DocumentNode responses, const std::vector<Refusal>& refusals) {
    // Each refusal adds a response under its status that refers to its component, and is
    // remembered for Components. The default answer always refers to Failure.
    for (const Refusal refusal : refusals) {
      const RefusalText& text = TextOf(refusal);
      responses.Set(text.status, ResponseRef(text.component));
      listed_.insert(refusal);
    }
    return responses.Set("default", ResponseRef("Failure"));
  }

  // Only the refusals listed somewhere: an unused component is noise to a reader.
  DocumentNode Components() const {
    DocumentNode components = DocumentNode::Object();
    // listed_ is a set, so each refusal is written once and in the enum's order, whatever order
    // the operations listed them in; Failure always comes last.
    for (const Refusal refusal : listed_) {
      const RefusalText& text = TextOf(refusal);
      components.Set(text.component, ErrorResponse(text.description));
    }
    return components.Set("Failure", ErrorResponse("The function failed (its status and message), or the host "
                                                   "refused the request: no such path (404) or method (405), or "
                                                   "another refusal listed beside."));
  }

 private:
  static DocumentNode ResponseRef(const char* component) {
    return DocumentNode::Object().Set("$ref", std::string("#/components/responses/") + component);
  }
  // Every error response carries the same JSON body: a reference to the host's failure schema.
  static DocumentNode ErrorResponse(const char* description) {
    return DocumentNode::Object().Set("description", description).Set("content", JsonContent(Ref(kFailureSchema)));
  }

  std::set<Refusal> listed_;
};

// Every operation's id is its own: a client generator names a method after it.
class OperationIds {
 public:
  std::string Claim(const std::string& wanted) {
    std::string id = wanted;
    // A taken id gets the first free numeric suffix counting from 2, so a third "Ping" becomes
    // "Ping_3".
    for (int n = 2; !taken_.insert(id).second; ++n) id = wanted + "_" + std::to_string(n);
    return id;
  }

 private:
  std::set<std::string> taken_;
};

// An id for an operation of the host's own, in the plug-in's naming: the
// method and the path's words, each capitalised ("GetQelLoginV1Session").
std::string HostOperationId(std::string_view method, std::string_view path) {
  std::string id;
  bool wordStart = true;
  // The method and path are joined with a slash, and any character that is not an ASCII letter or
  // digit ends a word and is dropped. "delete" with "/vexaclient/region-locale" gives
  // "DeleteVexaclientRegionLocale".
  for (const char c : std::string(method) + "/" + std::string(path)) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) {
      wordStart = true;
      continue;
    }
    // Only a lower-case letter that starts a word is raised; capitals and digits are kept as they
    // are.
    id += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    wordStart = false;
  }
  return id;
}

DocumentNode Operation(const ExportedFunction& function, const std::vector<std::string>& pathParameters,
                       const std::string& operationId, const SchemaWriter& schemas, Answers& answers) {
  DocumentNode operation = DocumentNode::Object();
  operation.Set("operationId", operationId);
  // Only the last of the function's tags is used, so each operation falls under a single group.
  if (!function.tags.empty()) operation.Set("tags", DocumentNode::Array({function.tags.back()}));
  // A function without a description is summarised by its name.
  operation.Set("summary", function.description.empty() ? function.name : function.description);
  if (!function.help.empty()) operation.Set("description", function.help);

  DocumentNode parameters = DocumentNode::Array();
  const ExportedArgument* body = nullptr;
  // Every placeholder becomes a required path parameter, typed as a string unless an argument of
  // the same name gives its type; when several arguments share that name, the last one wins.
  for (const std::string& name : pathParameters) {
    DocumentNode schema = Typed("string");
    for (const ExportedArgument& argument : function.arguments)
      if (argument.name == name) schema = schemas.Of(argument.type);
    parameters.Push(DocumentNode::Object()
                        .Set("name", name)
                        .Set("in", "path")
                        .Set("required", true)
                        .Set("schema", std::move(schema)));
  }
  for (const ExportedArgument& argument : function.arguments) {
    const char* in = nullptr;
    switch (argument.location) {
      case ArgumentLocation::kBody:
        // Only the first body argument becomes the request body; any later one is left out of the
        // document.
        if (body == nullptr) body = &argument;
        continue;
      case ArgumentLocation::kHeader:
        in = "header";
        break;
      case ArgumentLocation::kQuery:
      // An argument that may come from anywhere is documented as a query parameter.
      case ArgumentLocation::kAny:
        in = "query";
        break;
      case ArgumentLocation::kPath:
        continue;  // bound from the path only, listed above when it has a placeholder
    }
    bool inPath = false;
    // An argument already listed as a path placeholder is not repeated, whatever location it
    // declares.
    for (const std::string& name : pathParameters) inPath = inPath || name == argument.name;
    if (inPath) continue;
    DocumentNode parameter = DocumentNode::Object().Set("name", argument.name).Set("in", in);
    if (!argument.description.empty()) parameter.Set("description", argument.description);
    parameter.Set("required", !argument.optional).Set("schema", schemas.Of(argument.type));
    parameters.Push(std::move(parameter));
  }
  if (!parameters.empty()) operation.Set("parameters", std::move(parameters));

  if (body != nullptr) {
    const DocumentNode schema = schemas.Of(body->type);
    DocumentNode content = JsonContent(schema);
    // The same schema is offered under the JSON, msgpack and YAML media types.
    content.Set("application/x-msgpack", DocumentNode::Object().Set("schema", schema));
    content.Set("application/x-yaml", DocumentNode::Object().Set("schema", schema));
    DocumentNode requestBody = DocumentNode::Object();
    if (!body->description.empty()) requestBody.Set("description", body->description);
    requestBody.Set("required", !body->optional).Set("content", std::move(content));
    operation.Set("requestBody", std::move(requestBody));
  }

  DocumentNode ok = DocumentNode::Object().Set("description", "The function's answer.");
  // A return code of 0 leaves the 200 answer without content.
  if (function.returns.code != 0) ok.Set("content", JsonContent(schemas.Of(function.returns)));
  std::vector<Refusal> refusals = {Refusal::kBadRequest, Refusal::kForbidden};
  // Only an operation with a body can meet the size refusal, so 413 is listed only then.
  if (body != nullptr) refusals.push_back(Refusal::kTooLarge);
  refusals.push_back(Refusal::kUnavailable);
  operation.Set("responses", answers.With(DocumentNode::Object().Set("200", std::move(ok)), refusals));
  // x-function keeps the plug-in's function name, which the operation id may carry with a suffix.
  operation.Set("x-function", function.name);
  return operation;
}

// The schema of a resource that names no type: the shape of its value.
DocumentNode ValueSchema(const Host::FlatValue& value) {
  using Kind = Host::FlatValue::Kind;
  switch (value.kind()) {
    case Kind::Bool:
      return Typed("boolean");
    case Kind::Signed:
    case Kind::Unsigned:
      return Typed("integer");
    case Kind::Float:
      return Typed("number");
    case Kind::Text:
    case Kind::Blob:
      return Typed("string");
    case Kind::List:
      // A list's items take the shape of its first element only; an empty list leaves them open.
      return Typed("array").Set("items", value.elements().empty() ? DocumentNode::Object()
                                                                   : ValueSchema(value.elements().front()));
    case Kind::Map: {
      DocumentNode properties = DocumentNode::Object();
      for (const auto& [name, field] : value.fields()) properties.Set(name, ValueSchema(field));
      return Typed("object").Set("properties", std::move(properties));
    }
    // An empty value gives an open schema that accepts anything.
    case Kind::Empty:
      break;
  }
  return DocumentNode::Object();
}

// A host resource, changed through PUT and DELETE and announced to the
// plug-in as a resource event.
DocumentNode ResourcePath(const DocumentedResource& resource, const DocumentNode& components, Answers& answers,
                          OperationIds& ids) {
  const std::string what =
      resource.description.empty() ? "the resource at " + resource.path + "." : resource.description;
  // The schema comes from the named type when the components hold it; otherwise from the shape of
  // the resource's value when that value is a map; otherwise it is a bare object.
  const DocumentNode schema =
      !resource.type.empty() && components.Has(ComponentName(resource.type)) ? Ref(ComponentName(resource.type))
      : resource.value && resource.value->kind() == Host::FlatValue::Kind::Map ? ValueSchema(*resource.value)
                                                                               : Typed("object");
  const std::string tag = "Host resources";
  // Each operation claims its id through the shared OperationIds and records its refusals in the
  // shared Answers.
  const auto operation = [&](const char* method, std::string summary, DocumentNode responses,
                             const std::vector<Refusal>& refusals) {
    return DocumentNode::Object()
        .Set("operationId", ids.Claim(HostOperationId(method, resource.path)))
        .Set("tags", DocumentNode::Array({tag}))
        .Set("summary", std::move(summary))
        .Set("responses", answers.With(std::move(responses), refusals));
  };
  // The path item holds get, put and delete, all under the "Host resources" tag.
  DocumentNode path = DocumentNode::Object();
  path.Set("get", operation("get", "Reads " + what,
                            DocumentNode::Object().Set("200", DocumentNode::Object()
                                                                  .Set("description", "The resource's value.")
                                                                  .Set("content", JsonContent(schema))),
                            {Refusal::kBadRequest, Refusal::kForbidden, Refusal::kNotFound, Refusal::kUnavailable}));
  // PUT and DELETE answer with any 2XX status rather than one code. Only PUT takes a body, which
  // is required and has the same schema as GET's answer.
  DocumentNode put =
      operation("put", "Replaces " + what + " The plug-in is told through a resource event.",
                DocumentNode::Object().Set("2XX", DocumentNode::Object().Set("description", "Replaced.")),
                {Refusal::kBadRequest, Refusal::kForbidden, Refusal::kTooLarge, Refusal::kUnavailable});
  path.Set("put",
           put.Set("requestBody", DocumentNode::Object().Set("required", true).Set("content", JsonContent(schema))));
  path.Set(
      "delete",
      operation("delete", "Deletes " + what + " The plug-in is told through a resource event.",
                DocumentNode::Object().Set("2XX", DocumentNode::Object().Set("description", "Deleted.")),
                {Refusal::kBadRequest, Refusal::kForbidden, Refusal::kNotFound, Refusal::kUnavailable}));
  return path;
}

void AddHostSchemas(DocumentNode& schemas) {
  // The host's own schemas are added after the plug-in's types.
  schemas.Set(kFailureSchema,
              Typed("object")
                  .Set("description", "A failed call: the function's failure, or the host's refusal of the request.")
                  .Set("properties",
                       DocumentNode::Object().Set("message", Typed("string")).Set("status", Typed("integer", "int32")))
                  .Set("required", DocumentNode::Array({"message", "status"})));
  schemas.Set(
      kEventMessageSchema,
      Typed("object")
          .Set("description",
               "One message of the /events WebSocket: an event the plug-in sent, or a change "
               "the host made.")
          .Set("properties", DocumentNode::Object()
                                 .Set("name", Typed("string"))
                                 .Set("uri", Typed("string"))
                                 .Set("eventType", Typed("string"))
                                 .Set("data", DocumentNode::Object())
                                 .Set("source", Typed("string").Set(
                                                    "enum", DocumentNode::Array({"plugin", "host", "service", "log"}))))
          .Set("required", DocumentNode::Array({"name"})));
  schemas.Set(
      kRegionLocaleSchema,
      Typed("object")
          .Set("properties", DocumentNode::Object().Set("region", Typed("string")).Set("locale", Typed("string")))
          .Set("required", DocumentNode::Array({"region", "locale"})));
}

// The catalogue lists every event in table order, with namespace, description and tags only when
// present.
DocumentNode EventCatalogue(const ExportedApi& api) {
  DocumentNode events = DocumentNode::Array();
  for (const ExportedEvent& event : api.events) {
    DocumentNode entry = DocumentNode::Object().Set("name", event.name);
    if (!event.nameSpace.empty()) entry.Set("nameSpace", event.nameSpace);
    if (!event.description.empty()) entry.Set("description", event.description);
    if (!event.tags.empty()) entry.Set("tags", DocumentNode::Array(event.tags));
    // A data type is named, and referenced, only when the table describes it.
    if (!event.dataTypeName.empty() && api.FindType(event.dataTypeName) != nullptr) {
      entry.Set("dataType", event.dataTypeName);
      entry.Set("schema", Ref(ComponentName(event.dataTypeName)));
    }
    events.Push(std::move(entry));
  }
  return DocumentNode::Object()
      .Set("webSocket", "/events")
      .Set("description",
           "Every event the plug-in sends is pushed on the WebSocket /events as one message; a resource it "
           "announces comes twice, as OnJsonApiEvent and under the resource's own event name "
           "(OnJsonApiEvent_qel-account-verification_v1_is-verified for /qel-account-verification/v1/is-verified). "
           "The host adds its own messages: resource changes it made (source \"host\"), the simulated service's "
           "messages (DevhostServiceMessage) and the plug-in's log lines (DevhostLog). A client may send "
           "{\"subscribe\": [names]} to receive only those events; all by default.")
      .Set("message", Ref(kEventMessageSchema))
      .Set("catalogue", std::move(events));
}

}  // namespace

std::vector<DocumentedResource> AccountVerificationResources() {
  // Each resource gives its path, description and type name, and no value; the region-locale
  // resource uses the host's own schema name.
  return {
      {"/qel-login/v1/session", "The login session.", "QelAccountVerificationLoginSession", std::nullopt},
      {"/vexaclient/region-locale", "The region and locale.", kRegionLocaleSchema, std::nullopt},
      {"/qel-platform-config/v1/namespaces/AccountVerification", "The platform configuration of account verification.",
       "QelAccountVerificationAVSConfig", std::nullopt},
  };
}

std::string OpenApiDocument(const Vexa::Host::PluginHost& host) {
  // The one-argument form documents the account verification resources above.
  return OpenApiDocument(host, AccountVerificationResources());
}

std::string OpenApiDocument(const Vexa::Host::PluginHost& host, const std::vector<DocumentedResource>& resources) {
  const PluginHandshake& record = host.handshake();
  const ExportedApi api = ReadExportedApi(record.bindingTable);
  const SchemaWriter schemas(api);
  Answers answers;
  OperationIds ids;
  // A handshake without a short name is titled "plug-in".
  const std::string name = record.shortName != nullptr ? record.shortName : "plug-in";

  DocumentNode components = DocumentNode::Object();
  // Types become components first, because ResourcePath below checks the components for a
  // resource's type.
  for (const ExportedType& type : api.types) components.Set(ComponentName(type.name), TypeSchema(type, schemas));
  AddHostSchemas(components);

  // The paths in the order their first function comes.
  std::vector<std::pair<std::string, DocumentNode>> items;
  for (const ExportedFunction& function : api.functions) {
    auto [path, parameters] = DocumentPath(function);
    // The search is linear over the paths seen so far, which keeps them in the order their first
    // function appears.
    auto item = items.begin();
    while (item != items.end() && item->first != path) ++item;
    if (item == items.end()) item = items.insert(items.end(), {path, DocumentNode::Object()});
    const std::vector<std::string> methods = MethodsOf(function);
    for (const std::string& method : methods) {
      // The first function registered for a path and method is the one the host reaches.
      if (item->second.Has(method)) continue;
      // A function under one method keeps its name as the id, and one under several gets the
      // method appended: "Ping" open to any method gives "Ping_get", "Ping_put" and so on.
      const std::string operationId = ids.Claim(methods.size() == 1 ? function.name : function.name + "_" + method);
      item->second.Set(method, Operation(function, parameters, operationId, schemas, answers));
    }
  }
  // Paths from functions are moved in first, so they come before any host resource in the
  // document.
  DocumentNode paths = DocumentNode::Object();
  for (auto& [path, item] : items) paths.Set(path, std::move(item));
  // A resource is added only where no function already holds the path, so a function's operations
  // take precedence.
  for (const DocumentedResource& resource : resources)
    if (!paths.Has(resource.path)) paths.Set(resource.path, ResourcePath(resource, components, answers, ids));

  DocumentNode document = DocumentNode::Object();
  document.Set("openapi", "3.0.3");
  // The version is the handshake's major, minor and patch joined with dots: 1, 4 and 0 give
  // "1.4.0".
  document.Set("info",
               DocumentNode::Object()
                   .Set("title", name + " on the development host")
                   .Set("description",
                        "The plug-in's REST functions as the development host serves them, generated from the "
                        "binding table the plug-in handed over at its handshake, with the host resources it serves "
                        "and the events pushed on /events.")
                   .Set("version", std::to_string(record.major) + "." + std::to_string(record.minor) + "." +
                                       std::to_string(record.patch))
                   // The project is published under no licence: all rights stay
                   // with its owner, and there is no licence text to link to.
                   .Set("license", DocumentNode::Object().Set("name", "Proprietary")));
  // A single server at "/" makes every path relative to wherever the document is fetched from.
  document.Set("servers", DocumentNode::Array().Push(DocumentNode::Object().Set("url", "/")));
  // A host on the loopback address asks no credentials; saying so tells a
  // generated client to send none.
  document.Set("security", DocumentNode::Array());
  document.Set("paths", std::move(paths));
  // answers.Components() is read last, after every operation has recorded its refusals, so it
  // lists exactly those in use.
  document.Set("components",
               DocumentNode::Object().Set("schemas", std::move(components)).Set("responses", answers.Components()));
  document.Set("x-events", EventCatalogue(api));
  // A final line feed is appended, since the indented writer ends without one.
  return ToIndentedJsonText(document.value()) + "\n";
}

}  // namespace Vexa::Devhost
