// The development host's values as JSON text, both ways, read with the
// project's own codecs.
//
//   std::optional<FlatValue> value = ParseJson(R"({"Enabled":true})", &error);
//   std::string text = ToJsonText(value);   // {"Enabled":true}
#pragma once

#include <optional>
#include <string>

#include "host/flat_value.h"

namespace Vexa::Devhost {

// One JSON document; none, with the reader's message in *error, when it does
// not parse.
std::optional<Host::FlatValue> ParseJson(const std::string& text, std::string* error);
// A JSON or YAML document (JSON is YAML, but the JSON reader gives better
// messages, so a text that starts like JSON is read as JSON).
std::optional<Host::FlatValue> ParseDocument(const std::string& text, std::string* error);

// Compact JSON. Fields keep their order; an empty value is null; blobs are
// written as strings of their bytes.
std::string ToJsonText(const Host::FlatValue& value);
// A JSON string literal of text, quotes included.
std::string JsonString(const std::string& text);

}  // namespace Vexa::Devhost
