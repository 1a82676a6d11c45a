/*
 * Turns one REST request into a function's argument values. BindRequest reads headers, path
 * parameters and query pairs, then the host's direct arguments. Each named value is found by the
 * text before its first dot, checked against the location the binding allows, and decoded into its
 * argument's slot. BindBody decodes the body into the first body argument. Failures go into the
 * shared call state, and BindRequest stops at the first one so its message stands.
 */
#include "vexa/rest/internal/argument_binding.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/codecs/json.h"
#include "vexa/codecs/msgpack.h"
#include "vexa/codecs/yaml.h"
#include "vexa/rest/internal/messages.h"
#include "vexa/util/format.h"
#include "vexa/util/input_limits.h"

namespace Vexa::DispatchDetail {

namespace {

using namespace DispatchMessages;

// Changes ASCII letters only; other bytes pass unchanged. Header lookup lowers the argument name
// but not the header names, so a header matches only when its name arrives in lower case.
std::string Lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// Only `text` is lowered, so `prefix` must already be lower case: "Application/JSON;
// charset=utf-8" starts with "application/json".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Skips only the space character; a tab or newline before "{" leaves the text to be taken as a
// plain string.
std::string_view AfterSpaces(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// Only these three types have their text sniffed for msgpack, JSON or YAML; every other type keeps
// the text as a string.
bool IsStructuredType(TypeCode code) noexcept {
  return code == TypeCode::Object || code == TypeCode::Vector || code == TypeCode::Struct;
}

// A rest-path index: strtoul in base 0 over the whole segment. The segment is
// copied so that strtoul stops at its end and never reads past it.
enum class IndexStatus { Ok, Format, Range };
// Base 0 takes "0x10" as 16 and "010" as 8. Trailing bytes, as in "3a", give Format, and anything
// above 2147483647, such as "3000000000", gives Range even though the index is unsigned.
IndexStatus ParseIndex(std::string_view segment, std::uint32_t& index) {
  const std::string text(segment);
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size()) return IndexStatus::Format;
  if (errno == ERANGE || value > 2147483647ul) return IndexStatus::Range;
  index = static_cast<std::uint32_t>(value);
  return IndexStatus::Ok;
}

// The bytes of a C text, never more than `limit`.
std::string_view BoundedText(const char* text, std::size_t limit) noexcept {
  // Without a NUL in the first `limit` bytes the view covers all of them; with the bytes "{}",
  // NUL, "x" and a limit of 4 it is "{}".
  if (text == nullptr) return {};
  const void* nul = std::memchr(text, 0, limit);
  return std::string_view(text, nul != nullptr ? static_cast<const char*>(nul) - text : limit);
}

}  // namespace

// Only what follows the first '?' counts. Each '&' piece splits at its first '=', and both halves
// are URL-decoded. A repeated name keeps its first place and its last value, so "?a=1&b=2&a=3"
// gives a=3, b=2. A piece without '=' has an empty value, and an empty piece, as in "a&&b", gives
// an empty name.
QueryValues SplitQuery(std::string_view path) {
  QueryValues values;
  const std::size_t mark = path.find('?');
  if (mark == std::string_view::npos || mark + 1 == path.size()) return values;
  std::string_view query = path.substr(mark + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t equals = piece.find('=');
    std::string name = UrlDecode(piece.substr(0, equals));
    std::string value = equals == std::string_view::npos ? std::string() : UrlDecode(piece.substr(equals + 1));
    bool replaced = false;
    for (auto& entry : values) {
      if (entry.first == name) {
        entry.second = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) values.emplace_back(std::move(name), std::move(value));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return values;
}

int ArgumentBinder::FindArgument(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < function_.arguments.size(); ++i)
    if (function_.arguments[i].name == name) return static_cast<int>(i);
  return -1;
}

// Sources go into the same slots in a fixed order: headers, then path parameters, then query, then
// direct arguments. A direct argument clears its slot first, so it replaces whatever the other
// sources put there.
void ArgumentBinder::BindRequest(const RestRequestRecord& request, const RouteMatch& match) {
  const auto& arguments = function_.arguments;

  // Header values of the arguments that may come from headers.
  std::vector<std::pair<std::size_t, std::string>> headerValues;
  if (request.headers != nullptr && request.headerCount > 0) {
    std::unordered_map<std::string_view, std::string_view> headers;
    for (std::uint32_t i = 0; i < request.headerCount; ++i) {
      const RestHeader header = request.headers[i];
      // A header without a name cannot be asked for; ignored.
      if (header.name == nullptr) continue;
      // A repeated header name keeps its last value. A null value becomes empty text, which binds
      // true for a Bool and fails for a plain value.
      headers[header.name] = header.value != nullptr ? std::string_view(header.value) : std::string_view();
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const ArgumentLocation location = binding_.LocationOf(i);
      // A header that matches an argument bound elsewhere is skipped here, whereas a path or query
      // name in the wrong place fails the call.
      if (location != ArgumentLocation::Any && location != ArgumentLocation::Header) continue;
      auto found = headers.find(Lower(arguments[i].name));
      if (found != headers.end()) headerValues.emplace_back(i, std::string(found->second));
    }
  }

  const QueryValues query = SplitQuery(match.path);

  // A required Bool that no source mentions binds false; present with empty text, as in
  // "?verbose", it binds true.
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (arguments[i].type.code == TypeCode::Bool && arguments[i].optional == 0) values_[i].SetBool(false);

  for (const auto& [index, value] : headerValues) {
    // Checked before each value, so the message kept is the first failure's.
    if (call_.Failed()) return;
    BindNamedValue(arguments[index].name, value, ArgumentLocation::Header);
  }
  for (const auto& [name, value] : match.parameters) {
    if (call_.Failed()) return;
    BindNamedValue(name, value, ArgumentLocation::Path);
  }
  for (const auto& [name, value] : query) {
    if (call_.Failed()) return;
    BindNamedValue(name, value, ArgumentLocation::Query);
  }
  if (call_.Failed()) return;
  // Unnamed direct arguments are placed after as many arguments as there were path parameters.
  BindDirectArguments(request, match.parameters.size());
}

void ArgumentBinder::BindNamedValue(std::string_view name, std::string_view text, ArgumentLocation location) {
  // "filter.range.0" binds into the argument "filter" along "range.0". A base matching no argument
  // fails the whole call.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const int index = FindArgument(base);
  if (index < 0) {
    call_.SetFailure(FormatMessage(kUnknownArgument, base, function_.name));
    return;
  }
  const ArgumentLocation allowed = binding_.LocationOf(static_cast<std::size_t>(index));
  if (allowed != ArgumentLocation::Any && allowed != location) {
    call_.SetFailure(FormatMessage(kInvalidLocation, base, function_.name));
    return;
  }
  const ArgumentDescriptor& argument = function_.arguments[static_cast<std::size_t>(index)];
  BindingProperty& target = values_[static_cast<std::size_t>(index)];
  if (dot != std::string_view::npos) {
    BindAlongPath(target, name.substr(dot + 1), text);
    return;
  }
  const TypeCode code = argument.type.code;
  // Empty text gives a Bool true, an Object or Struct an empty structure, and a Vector an empty
  // collection; any other type has no value to take and fails.
  if (!text.empty()) {
    DecodeText(target, argument.name, text, IsStructuredType(code));
    return;
  }
  switch (code) {
    case TypeCode::Bool:
      target.SetBool(true);
      break;
    case TypeCode::Object:
    case TypeCode::Struct:
      target.Clear();
      target.MakeStructure();
      break;
    case TypeCode::Vector:
      target.Clear();
      target.MakeCollection();
      break;
    default:
      call_.SetFailure(FormatMessage(kExpectedValue, argument.name));
      break;
  }
}

// A segment starting with a digit is an element index; any other segment is a field name, and an
// empty one, as in "a..b", is a field with an empty name. A node of the other kind is cleared
// before descending, so "a.x" after "a.0" drops the collection.
void ArgumentBinder::BindAlongPath(BindingProperty& root, std::string_view path, std::string_view text) {
  // A loop, not recursion: the path comes from the request.
  BindingProperty* target = &root;
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string_view segment = path.substr(0, dot);
    // Only the first byte decides: "1x" is taken as an index and fails as Format, while "x1" is a
    // field.
    if (!segment.empty() && segment.front() >= '0' && segment.front() <= '9') {
      std::uint32_t index = 0;
      switch (ParseIndex(segment, index)) {
        case IndexStatus::Format:
          call_.SetFailure(FormatMessage(kIndexFormat, segment));
          return;
        case IndexStatus::Range:
          call_.SetFailure(FormatMessage(kIndexRange, segment));
          return;
        case IndexStatus::Ok:
          break;
      }
      if (target->Kind() != BindingPropertyKind::Collection) target->Clear();
      // A few bytes of query must not buy gigabytes of Empty elements.
      if (!InputLimits::IndexWithinReach(index, target->Size())) {
        call_.SetFailure(FormatMessage(kIndexRange, segment));
        return;
      }
      target = &target->GetElement(index);
    } else {
      if (target->Kind() != BindingPropertyKind::Structure) target->Clear();
      target = &target->GetField(segment);
    }
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  // The leaf is never sniffed: with structured set to false, the text is always stored as a
  // string.
  DecodeText(*target, path, text, false);
}

// Msgpack is tried first, then JSON when the first non-space byte is '{' or '[', then YAML on
// "---". Anything else, such as "?ids=1" for a Vector, stays a string. A decoder's failure is
// reported with the argument and function names.
void ArgumentBinder::DecodeText(BindingProperty& target, std::string_view argumentName, std::string_view text,
                                bool structured) {
  BindingResult decoded;
  const char* message = nullptr;
  if (structured && LooksLikeMsgpack(text)) {
    // Bytes after the value are accepted here, unlike in a body.
    decoded = FromMsgpack(text);
    message = kMsgpackArgument;
  } else if (structured && (AfterSpaces(text).starts_with('{') || AfterSpaces(text).starts_with('['))) {
    decoded = FromJson(std::string(text));
    message = kJsonArgument;
  } else if (structured && AfterSpaces(text).starts_with("---")) {
    decoded = FromYaml(std::string(text));
    message = kYamlArgument;
  } else {
    target.SetString(text);
    return;
  }
  if (decoded.Failed()) {
    call_.SetFailure(FormatMessage(message, argumentName, function_.name, decoded.ErrorMessage()));
    return;
  }
  target.MoveFrom(decoded.Value());
}

// A named argument is found by its name and skips the location check. An unnamed one takes its
// position plus `pathParameters`, so with two path parameters position 0 fills argument 2. A name
// or position that matches no argument fails, with itself as the label.
void ArgumentBinder::BindDirectArguments(const RestRequestRecord& request, std::size_t pathParameters) {
  // An array pointer of null with a count is ignored as no arguments.
  if (request.arguments == nullptr) return;
  for (std::uint32_t position = 0; position < request.argumentCount; ++position) {
    const RestArgument& argument = request.arguments[position];
    const char* name = argument.name;
    int index = -1;
    std::string label;
    if (name != nullptr) {
      index = FindArgument(name);
      label = name;
    } else {
      const std::uint64_t computed = std::uint64_t{position} + pathParameters;
      if (computed < function_.arguments.size()) index = static_cast<int>(computed);
      label = std::to_string(computed);
    }
    if (index < 0) {
      call_.SetFailure(FormatMessage(kUnknownArgument, label, function_.name));
      return;
    }
    // Copied out: the value sits unaligned in the packed record.
    HostValue value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&argument) + offsetof(RestArgument, value),
                sizeof value);
    BindingProperty& target = values_[static_cast<std::size_t>(index)];
    target.Clear();
    FromHostValue(call_.result, target, value, function_.arguments[static_cast<std::size_t>(index)].name);
    if (call_.Failed()) return;
  }
}

// The body goes to the first argument the binding places in the body; with no such argument, or no
// body, it is ignored. The content type is matched by prefix, ignoring case, so parameters after
// it pass; a missing or unknown type fails as unsupported.
void ArgumentBinder::BindBody(const RestRequestRecord& request) {
  if (request.body == nullptr) return;
  int target = -1;
  for (std::size_t i = 0; i < function_.arguments.size(); ++i) {
    if (binding_.LocationOf(i) == ArgumentLocation::Body) {
      target = static_cast<int>(i);
      break;
    }
  }
  if (target < 0) return;

  const auto* bytes = static_cast<const char*>(request.body);
  const std::size_t length = request.bodyLength;
  // A length that would carry the end of the body past the top of the address space is refused
  // before any view is made over it.
  if (reinterpret_cast<std::uintptr_t>(bytes) > UINTPTR_MAX - length) {
    call_.SetFailure(kBodyLength);
    return;
  }
  const std::string_view contentType =
      request.contentType != nullptr ? std::string_view(request.contentType) : std::string_view();

  BindingResult decoded;
  if (StartsWithNoCase(contentType, "application/x-msgpack")) {
    // Msgpack reads the full length, NUL bytes included.
    decoded = FromMsgpackBody(std::string_view(bytes, length));
  } else if (StartsWithNoCase(contentType, "application/json") ||
             StartsWithNoCase(contentType, "application/vnd.api+json")) {
    // Text bodies end at their first NUL, and never later than the length
    // handed in.
    decoded = FromJson(std::string(BoundedText(bytes, length)));
  } else if (StartsWithNoCase(contentType, "application/x-yaml")) {
    decoded = FromYaml(std::string(BoundedText(bytes, length)));
  } else {
    call_.SetFailure(kUnsupportedBody);
    return;
  }
  if (decoded.Failed()) {
    // The decoder's message stands alone here, without the argument and function names that
    // DecodeText adds.
    call_.SetFailure(decoded.ErrorMessage());
    return;
  }
  BindingProperty& value = values_[static_cast<std::size_t>(target)];
  value.MoveFrom(decoded.Value());
}

}  // namespace Vexa::DispatchDetail
