// The development host's description of the plug-in's API, as an OpenAPI 3.0
// document generated from what the plug-in exported at its handshake.
//
//   host.Handshake({18, 0, 0});
//   std::string json = Vexa::Devhost::OpenApiDocument(host);  // GET /openapi.json
//
// What goes in:
// - every function of the binding table at its path and method (its path
//   template's placeholders become path parameters; query and header
//   arguments become parameters; a body argument becomes the request body,
//   readable as JSON, MessagePack or YAML), answering its return type with
//   200, and any failure as the host's error object;
// - beside each operation's own answer, the refusals the host itself gives it
//   (400, 403, 404, 413, 503, each where it can occur), also as the error
//   object, so that a generated client knows them; every operation has an
//   operationId (the function's name, or for the host's own routes the method
//   and path's words: "GetQelLoginV1Session"), unique in the document;
// - every exported type under components/schemas by its registered name:
//   structures as objects with their fields, enumerations as string enums
//   (their numbers beside them in x-enum-values);
// - the events under "x-events": the WebSocket path the host pushes them on,
//   the message it pushes, and the exported events with their data schemas;
// - the host resources the development host serves (GET, PUT, DELETE): its
//   profile's, or the account-verification client's three; each described by
//   the schema it names (a type of the plug-in, or DevhostRegionLocale), else
//   by the shape of its value;
// - no security scheme ("security": []): the host asks for no credentials.
//
// The exported records belong to the plug-in object: call this between the
// handshake and Stop. A host that has not handshaken gets a document with no
// paths of the plug-in's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vexa/host/flat_value.h"
#include "vexa/host/plugin_host.h"

namespace Vexa::Devhost {

// A host resource as the document describes it.
struct DocumentedResource {
  std::string path;
  std::string description;  // "" for "the resource at PATH."
  std::string type;         // a schema's name, or ""
  std::optional<Host::FlatValue> value;
};

// The client resources of the account-verification plug-in.
std::vector<DocumentedResource> AccountVerificationResources();

// With the account-verification client's resources.
std::string OpenApiDocument(const Vexa::Host::PluginHost& host);
std::string OpenApiDocument(const Vexa::Host::PluginHost& host, const std::vector<DocumentedResource>& resources);

}  // namespace Vexa::Devhost
