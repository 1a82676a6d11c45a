/*
 * Converts between JSON or YAML text and FlatValue. The project's readers produce a
 * BindingProperty tree, which Convert copies into a FlatValue under a depth limit. The writers
 * walk a FlatValue back into JSON text, compact or indented, keeping field order and replacing
 * bytes that are not UTF-8. ParseDocument picks the reader from the first non-blank character, and
 * every string any writer emits goes through AppendString.
 */
#include "tools/devhost/json_value.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/binding/value/property.h"
#include "vexa/codecs/json.h"
#include "vexa/codecs/yaml.h"
#include "vexa/util/utf8.h"

namespace Vexa::Devhost {

using Host::FlatValue;

namespace {

// The readers nest without limit, the conversion below recurses: a request
// body nested deeper than any real resource is refused instead of exhausting
// the stack.
constexpr int kMaxDepth = 128;

bool Convert(const BindingProperty& from, FlatValue& to, int depth) {
  // Depth counts from 0 at the root, so any value at nesting level 129, a scalar included, makes
  // the whole conversion fail.
  if (depth > kMaxDepth) return false;
  switch (from.Kind()) {
    case BindingPropertyKind::Empty:
      to = FlatValue();
      return true;
    case BindingPropertyKind::Bool:
      to = FlatValue::Bool(from.GetBool());
      return true;
    case BindingPropertyKind::Signed:
      to = FlatValue::Signed(from.GetSigned());
      return true;
    case BindingPropertyKind::Unsigned:
      to = FlatValue::Unsigned(from.GetUnsigned());
      return true;
    case BindingPropertyKind::Float:
      to = FlatValue::Float(from.GetFloat());
      return true;
    case BindingPropertyKind::String:
      to = FlatValue::Text(from.GetString());
      return true;
    case BindingPropertyKind::Blob: {
      const Blob& bytes = from.GetBlob();
      to = FlatValue::Blob(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return true;
    }
    // An enum keeps only its number; its name is not carried over.
    case BindingPropertyKind::Enum:
      to = FlatValue::Signed(from.GetEnum().value);
      return true;
    case BindingPropertyKind::Collection: {
      // The vector is sized from Size() up front and filled by index, so Elements() must yield
      // exactly Size() items.
      std::vector<FlatValue> elements(from.Size());
      std::size_t index = 0;
      for (const BindingProperty& element : from.Elements())
        if (!Convert(element, elements[index++], depth + 1)) return false;
      to = FlatValue::List(std::move(elements));
      return true;
    }
    case BindingPropertyKind::Structure: {
      std::vector<FlatValue::Field> fields;
      for (const auto& field : from.Fields()) {
        fields.emplace_back(field.name.text, FlatValue());
        // Each field is appended empty and then converted in place, which keeps the fields in the
        // order Fields() gives them.
        if (!Convert(field.value, fields.back().second, depth + 1)) return false;
      }
      to = FlatValue::Map(std::move(fields));
      return true;
    }
  }
  return false;
}

std::optional<FlatValue> FromResult(const BindingResult& result, std::string* error) {
  if (result.Failed()) {
    if (error != nullptr) *error = result.ErrorMessage();
    return std::nullopt;
  }
  FlatValue value;
  // Any failure of Convert is reported with the nesting message, and the partly filled value is
  // dropped.
  if (!Convert(result.Value(), value, 0)) {
    if (error != nullptr) *error = "Error: The document is nested too deeply.";
    return std::nullopt;
  }
  return value;
}

// Printable ASCII but the quote and the backslash: written as it is.
bool IsPlain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (IsPlain(c)) {
      // Most of a text is plain: it goes in runs rather than byte by byte.
      std::size_t end = at + 1;
      while (end < text.size() && IsPlain(static_cast<unsigned char>(text[end]))) ++end;
      out.append(text.substr(at, end - at));
      at = end;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++at;
    } else if (const std::size_t length = Utf8ValidLength(text, at); length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Bytes that are not UTF-8 (a blob, a broken text) would make the
      // whole message unreadable to a browser: each stands as U+FFFD.
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  out += '"';
}

// Writes value; `indent` is the depth of an indented form, or negative for
// the compact one.
void Append(std::string& out, const FlatValue& value, int indent) {
  const auto newline = [&out, indent](int depth) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
  };
  // A negative indent stays negative at every nested level, so the compact form never gains a line
  // break.
  const int inner = indent < 0 ? indent : indent + 1;
  switch (value.kind()) {
    case FlatValue::Kind::Empty:
      out += "null";
      return;
    case FlatValue::Kind::Bool:
      out += value.boolean() ? "true" : "false";
      return;
    case FlatValue::Kind::Signed:
      out += std::to_string(value.signedValue());
      return;
    case FlatValue::Kind::Unsigned:
      out += std::to_string(value.unsignedValue());
      return;
    case FlatValue::Kind::Float: {
      // JSON has no literal for infinity or NaN, so such a float is written as null.
      if (!std::isfinite(value.floatValue())) {
        out += "null";
        return;
      }
      char number[32];
      // %.17g prints enough significant digits for a double to read back as the same value, e.g.
      // 0.1 prints as 0.10000000000000001.
      std::snprintf(number, sizeof number, "%.17g", value.floatValue());
      out += number;
      return;
    }
    case FlatValue::Kind::Text:
    case FlatValue::Kind::Blob:
      AppendString(out, value.text());
      return;
    case FlatValue::Kind::List: {
      out += '[';
      bool first = true;
      for (const FlatValue& element : value.elements()) {
        if (!first) out += ',';
        first = false;
        newline(inner);
        Append(out, element, inner);
      }
      // The closing line break comes only after at least one element, so an empty list is written
      // [] in both forms.
      if (!first) newline(indent);
      out += ']';
      return;
    }
    case FlatValue::Kind::Map: {
      out += '{';
      bool first = true;
      for (const FlatValue::Field& field : value.fields()) {
        if (!first) out += ',';
        first = false;
        newline(inner);
        AppendString(out, field.first);
        // Compact output puts no space after the colon, giving {"a":1} against {"a": 1} when
        // indented.
        out += indent < 0 ? ":" : ": ";
        Append(out, field.second, inner);
      }
      if (!first) newline(indent);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::optional<FlatValue> ParseJson(const std::string& text, std::string* error) {
  return FromResult(FromJson(text), error);
}

std::optional<FlatValue> ParseDocument(const std::string& text, std::string* error) {
  // Only the first non-blank character decides. A text starting with { or [ goes to the JSON
  // reader; anything else, including an empty or blank text, goes to the YAML reader.
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && (text[start] == '{' || text[start] == '[')) return ParseJson(text, error);
  return FromResult(FromYaml(text), error);
}

std::string ToJsonText(const FlatValue& value) {
  std::string out;
  Append(out, value, -1);
  return out;
}

std::string ToIndentedJsonText(const FlatValue& value) {
  std::string out;
  Append(out, value, 0);
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out;
  AppendString(out, text);
  return out;
}

}  // namespace Vexa::Devhost
