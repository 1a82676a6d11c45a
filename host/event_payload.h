// The payload of an event record, read and written as the flat value it is.
#pragma once

#include <cstring>

#include "vexa/abi/host_table.h"
#include "vexa/abi/host_value_record.h"

namespace Vexa::Host {

// The payload field holds one HostValue: 12 bytes on the host's 32-bit
// interface. It is copied in and out whole, never referenced in place.
inline HostValue EventPayload(const HostEvent& event) {
  using Field = decltype(HostEvent::payload);
  static_assert(sizeof(Field) >= sizeof(HostValue), "an event's payload must hold a whole HostValue");
  HostValue value;
  std::memcpy(&value, &event.payload, sizeof value);
  return value;
}

inline void SetEventPayload(HostEvent& event, const HostValue& value) {
  using Field = decltype(HostEvent::payload);
  static_assert(sizeof(Field) >= sizeof(HostValue), "an event's payload must hold a whole HostValue");
  std::memcpy(&event.payload, &value, sizeof value);
}

}  // namespace Vexa::Host
