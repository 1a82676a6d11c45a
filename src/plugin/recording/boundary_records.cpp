/*
 * Turns each record that crosses the plug-in boundary into a BindingProperty tree of fields,
 * arrays and strings. Helpers set a text only when it is present, so a null C string leaves its
 * field Empty. Nested host values all go through FlatValueRecord. SubscribeRecord builds on
 * UnsubscribeRecord's result, and ScheduleRecord and WaitRecord share TextAndZero.
 */
#include "vexa/plugin/recording/boundary_records.h"

#include <cstring>
#include <string>

#include "vexa/binding/conversion/host_value_conversion.h"

namespace Vexa::Recording {
namespace {

void SetText(BindingProperty& field, const char* text) {
  // A missing text stays Empty, which a structure writes as null.
  if (text != nullptr) field.SetString(text);
}

// The target is always made a structure first, so a record with no headers still shows an empty
// object; a header without a name is skipped, and a null value becomes an empty string.
void SetHeaders(BindingProperty& target, const RestHeader* headers, std::uint32_t count) {
  target.MakeStructure();
  if (headers == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (headers[i].name == nullptr) continue;
    target.GetField(headers[i].name).SetString(headers[i].value != nullptr ? headers[i].value : "");
  }
}

// A named text and the word the host's interface wants 0.
BindingProperty TextAndZero(const char* field, const char* text, std::uint32_t zero) {
  BindingProperty out;
  SetText(out.GetField(field), text);
  out.GetField("zero").SetUnsigned(zero);
  return out;
}

}  // namespace

BindingProperty FlatValueRecord(const HostValue& value) {
  // A failed conversion is dropped and Empty is returned, which is how a value that does not
  // convert comes to show as null.
  BindingResult converted = FromHostValue(value, "value");
  BindingProperty out;
  if (converted.Succeeded()) out = std::move(converted.Value());
  return out;
}

BindingProperty RequestRecord(const RestRequestRecord& request) {
  BindingProperty out;
  out.GetField("method").SetSigned(request.method);
  SetText(out.GetField("url"), request.url);
  BindingProperty& arguments = out.GetField("arguments");
  // Made a collection before the loop, so a null argument array or a zero count still yields an
  // empty array.
  arguments.MakeCollection();
  if (request.arguments != nullptr) {
    for (std::uint32_t i = 0; i < request.argumentCount; ++i) {
      BindingProperty& argument = arguments.AppendElement();
      SetText(argument.GetField("name"), request.arguments[i].name);
      argument.GetField("value") = FlatValueRecord(request.arguments[i].value);
    }
  }
  SetHeaders(out.GetField("headers"), request.headers, request.headerCount);
  // The body is taken as exactly bodyLength bytes rather than up to a terminator, so it may hold
  // zero bytes; with no body, neither body nor contentType appears, even if contentType is set.
  if (request.body != nullptr) {
    SetText(out.GetField("contentType"), request.contentType);
    out.GetField("body").SetString(
        std::string_view(static_cast<const char*>(request.body), request.bodyLength));
  }
  out.GetField("handle").SetUnsigned(request.moduleHandle);
  // methodText is recorded only when method is 8; for every other method the field is absent.
  if (request.method == 8) SetText(out.GetField("methodText"), request.methodText);
  return out;
}

BindingProperty ResponseRecord(const RestResponseRecord& response) {
  BindingProperty out;
  out.GetField("value") = FlatValueRecord(response.value);
  SetText(out.GetField("error"), response.error);
  out.GetField("failed").SetUnsigned(response.failed);
  out.GetField("flags").SetUnsigned(response.flags);
  out.GetField("code").SetSigned(response.code);
  out.GetField("status").SetSigned(response.status);
  SetText(out.GetField("statusText"), response.statusText);
  SetHeaders(out.GetField("headers"), response.headers, response.headerCount);
  // A non-null read function marks a streamed answer, and only the flag and expectedLength are
  // kept; for a plain answer both fields are left out rather than set to false.
  if (response.streamRead != nullptr) {
    out.GetField("stream").SetBool(true);
    out.GetField("expectedLength").SetUnsigned(response.expectedLength);
  }
  return out;
}

BindingProperty EventRecord(const HostEvent& event) {
  BindingProperty out;
  SetText(out.GetField("name"), event.name);
  HostValue payload;
  // The payload is raw storage the size of a HostValue; copying it into a real HostValue gives the
  // conversion a properly typed object, and the assertion stops the build if the sizes differ.
  static_assert(sizeof payload == sizeof event.payload);
  std::memcpy(&payload, event.payload, sizeof payload);
  out.GetField("payload") = FlatValueRecord(payload);
  out.GetField("word").SetUnsigned(event.word);
  return out;
}

BindingProperty HandshakeAnswer(const PluginHandshake& record) {
  BindingProperty out;
  BindingProperty& version = out.GetField("version");
  version.GetElement(0).SetUnsigned(record.major);
  version.GetElement(1).SetUnsigned(record.minor);
  version.GetElement(2).SetUnsigned(record.patch);
  SetText(out.GetField("name"), record.shortName);
  BindingProperty& functions = out.GetField("functions");
  functions.MakeCollection();
  const BindingTableSummary* table = record.bindingTable;
  // Each level is checked, so a missing table or function array leaves an empty array; a function
  // without a name shows as an empty string, keeping the positions.
  for (std::uint32_t i = 0; table != nullptr && table->functions != nullptr && i < table->functionCount; ++i) {
    const char* name = table->functions[i].function.name;
    functions.AppendElement().SetString(name != nullptr ? name : "");
  }
  return out;
}

BindingProperty SubscribeRecord(const char* eventName, std::uint32_t moduleHandle, std::uint32_t flags) {
  BindingProperty out = UnsubscribeRecord(eventName, moduleHandle);
  out.GetField("flags").SetUnsigned(flags);
  return out;
}

BindingProperty UnsubscribeRecord(const char* eventName, std::uint32_t moduleHandle) {
  BindingProperty out;
  SetText(out.GetField("name"), eventName);
  out.GetField("handle").SetUnsigned(moduleHandle);
  return out;
}

BindingProperty ScheduleRecord(const char* name, double delaySeconds, std::uint32_t zero) {
  BindingProperty out = TextAndZero("name", name, zero);
  out.GetField("delay").SetFloat(delaySeconds);
  return out;
}

BindingProperty WaitRecord(const char* label, std::uint32_t zero) { return TextAndZero("label", label, zero); }

BindingProperty LogRecord(std::int32_t level, const char* message) {
  BindingProperty out;
  out.GetField("level").SetSigned(level);
  SetText(out.GetField("message"), message);
  return out;
}

BindingProperty Call1Record(std::uint32_t first, std::uint32_t second) {
  BindingProperty out;
  out.GetField("first").SetUnsigned(first);
  out.GetField("second").SetUnsigned(second);
  return out;
}

}  // namespace Vexa::Recording
