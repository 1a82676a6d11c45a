/*
 * Turns recorded JSON fields into the C structures that the plug-in library receives from the
 * host. The store keeps every string, argument array, header array and host value that those
 * structures point to. Host values are freed only when the store is destroyed, so the records must
 * not be used after it.
 */
#include "tools/replay/replay_store.h"

#include <cstring>

#include "vexa/binding/conversion/host_value_conversion.h"

namespace Vexa::Replay {
namespace {

// The library calls this on the host's answers; the store frees them later.
void VEXA_CDECL KeepUntilTheEnd(RestResponseRecord* /*record*/) {}

}  // namespace

// Signed and unsigned values are read alike; any other kind, an absent field included, gives
// otherwise.
std::int64_t IntegerOf(const BindingProperty& value, std::int64_t otherwise) noexcept {
  switch (value.Kind()) {
    case BindingPropertyKind::Signed:
      return value.GetSigned();
    case BindingPropertyKind::Unsigned:
      return static_cast<std::int64_t>(value.GetUnsigned());
    default:
      return otherwise;
  }
}

ReplayStore::~ReplayStore() {
  // Host values made by Value are destroyed only here, which is why the release of a response does
  // nothing.
  for (HostValue& value : values_) DestroyHostValue(value);
}

const char* ReplayStore::Text(const BindingProperty& field) {
  // A field that is not a string, an absent one included, gives null rather than an empty text, so
  // optional fields stay null in the records.
  if (field.Kind() != BindingPropertyKind::String) return nullptr;
  return texts_.emplace_back(field.GetString()).c_str();
}

HostValue ReplayStore::Value(const BindingProperty& value) {
  values_.push_back(ToHostValue(value));
  return values_.back();
}

RestRequestRecord ReplayStore::Request(const BindingProperty& request, const void* dispatchContext) {
  RestRequestRecord record{};
  record.method = static_cast<std::int32_t>(IntegerOf(request.FindField("method")));
  record.url = Text(request.FindField("url"));
  // Each request gets its own argument and header vectors in the store; the record points at their
  // data, or at null when a vector is empty.
  std::vector<RestArgument>& arguments = arguments_.emplace_back();
  for (const BindingProperty& argument : request.FindField("arguments").Elements()) {
    arguments.push_back(RestArgument{Text(argument.FindField("name")), Value(argument.FindField("value"))});
  }
  record.arguments = arguments.empty() ? nullptr : arguments.data();
  record.argumentCount = static_cast<std::uint32_t>(arguments.size());
  record.dispatchContext = dispatchContext;
  std::vector<RestHeader>& headers = headers_.emplace_back();
  for (auto field : request.FindField("headers").Fields()) {
    // Header names are kept in texts_ alongside their values.
    headers.push_back(RestHeader{texts_.emplace_back(field.name.text).c_str(), Text(field.value)});
  }
  record.headers = headers.empty() ? nullptr : headers.data();
  record.headerCount = static_cast<std::uint32_t>(headers.size());
  if (const char* body = Text(request.FindField("body"))) {
    record.body = body;
    // Text has just appended the body to texts_, so back() is the body and its size is the body's
    // length.
    record.bodyLength = static_cast<std::uint32_t>(texts_.back().size());
    // The content type is read only when there is a body.
    record.contentType = Text(request.FindField("contentType"));
  }
  record.moduleHandle = static_cast<std::uint32_t>(request.FindField("handle").GetUnsigned());
  record.methodText = Text(request.FindField("methodText"));
  return record;
}

void ReplayStore::FillResponse(RestResponseRecord& response, const BindingProperty& answer) {
  response = RestResponseRecord{};
  response.value = Value(answer.FindField("value"));
  response.error = Text(answer.FindField("error"));
  response.failed = static_cast<std::uint8_t>(answer.FindField("failed").GetUnsigned());
  response.flags = static_cast<std::uint8_t>(answer.FindField("flags").GetUnsigned());
  response.code = static_cast<std::int32_t>(IntegerOf(answer.FindField("code")));
  response.status = static_cast<std::int32_t>(IntegerOf(answer.FindField("status")));
  response.statusText = Text(answer.FindField("statusText"));
  std::vector<RestHeader>& headers = headers_.emplace_back();
  for (auto field : answer.FindField("headers").Fields()) {
    headers.push_back(RestHeader{texts_.emplace_back(field.name.text).c_str(), Text(field.value)});
  }
  response.headers = headers.empty() ? nullptr : headers.data();
  response.headerCount = static_cast<std::uint32_t>(headers.size());
  // The release callback does nothing because the store owns everything the response points to.
  response.release = &KeepUntilTheEnd;
}

HostEvent ReplayStore::Event(const BindingProperty& event, void* context) {
  HostEvent record{};
  record.name = Text(event.FindField("name"));
  const HostValue payload = Value(event.FindField("payload"));
  // The payload is copied byte for byte into the event's payload storage, while the store still
  // owns the value and destroys it later.
  std::memcpy(record.payload, &payload, sizeof payload);
  record.word = static_cast<std::uint32_t>(event.FindField("word").GetUnsigned());
  record.context = context;
  return record;
}

}  // namespace Vexa::Replay
