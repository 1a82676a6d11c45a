// The development host's values as JSON text, both ways, read with the
// project's own codecs.
//
//   std::optional<FlatValue> value = ParseJson(R"({"Enabled":true})", &error);
//   std::string text = ToJsonText(value);   // {"Enabled":true}
//
// The project's JSON writer does not serve here: its structures order their
// fields by name, while an answer and the API document keep the order they
// were made in, and an answer's text must stay UTF-8 whatever bytes a value
// holds (a WebSocket text message that is not is dropped by the browser).
#pragma once

#include <optional>
#include <string>

#include "vexa/host/flat_value.h"

namespace Vexa::Devhost {

// One JSON document; none, with the reader's message in *error, when it does
// not parse.
std::optional<Host::FlatValue> ParseJson(const std::string& text, std::string* error);
// A JSON or YAML document (JSON is YAML, but the JSON reader gives better
// messages, so a text that starts like JSON is read as JSON).
std::optional<Host::FlatValue> ParseDocument(const std::string& text, std::string* error);

// Compact JSON. Fields keep their order; an empty value is null; blobs are
// written as strings of their bytes; bytes that are not UTF-8 stand as U+FFFD.
std::string ToJsonText(const Host::FlatValue& value);
// The same, one member or element a line, two spaces a level and ": " after
// names; empty objects and arrays stay "{}" and "[]". No final line feed.
std::string ToIndentedJsonText(const Host::FlatValue& value);
// A JSON string literal of text, quotes included.
std::string JsonString(const std::string& text);

}  // namespace Vexa::Devhost
