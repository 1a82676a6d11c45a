// The boundary's records as values, the form in which a session recording
// holds them (JSON, one call per line). The recorder writes what crossed the
// boundary through these; the replayer reads the library's answers back
// through the same functions, so both sides of a comparison are made alike.
//
// Only what the records mean is kept: pointers, release functions and
// streams' contexts are left out (a stream shows as "stream": true with its
// length), texts become strings, flat values their JSON counterparts.
#pragma once

#include <cstdint>

#include "vexa/abi/handshake.h"
#include "vexa/abi/host_table.h"
#include "vexa/abi/rest_records.h"
#include "vexa/binding/value/property.h"

namespace Vexa::Recording {

// A flat value; a value that does not convert shows as null.
BindingProperty FlatValueRecord(const HostValue& value);

// method, url, arguments ([{"name", "value"}], a null name as null), headers
// ({name: value}), contentType, body (text), handle, methodText.
BindingProperty RequestRecord(const RestRequestRecord& request);

// value, error (text or null), failed, flags, code, status, statusText,
// headers, and stream and expectedLength when the answer is a stream.
BindingProperty ResponseRecord(const RestResponseRecord& response);

// name, payload, word.
BindingProperty EventRecord(const HostEvent& event);

// What the plug-in answered the handshake: version, name, functions (names).
BindingProperty HandshakeAnswer(const PluginHandshake& record);

// The arguments of the other host calls, as recorded (the callbacks and their
// contexts, pointers, are left out).
BindingProperty SubscribeRecord(const char* eventName, std::uint32_t moduleHandle, std::uint32_t flags);
BindingProperty UnsubscribeRecord(const char* eventName, std::uint32_t moduleHandle);
BindingProperty ScheduleRecord(const char* name, double delaySeconds, std::uint32_t zero);
BindingProperty WaitRecord(const char* label, std::uint32_t zero);
BindingProperty LogRecord(std::int32_t level, const char* message);
BindingProperty Call1Record(std::uint32_t first, std::uint32_t second);

}  // namespace Vexa::Recording
