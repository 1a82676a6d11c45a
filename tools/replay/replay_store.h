// What the replayer hands the library, made from a recording's values: texts,
// flat values, request, response and event records. Everything lives until
// the store goes, after the library is stopped, so a record the library keeps
// a pointer into stays readable for the whole replay.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "vexa/abi/host_table.h"
#include "vexa/abi/rest_records.h"
#include "vexa/binding/value/property.h"

namespace Vexa::Replay {

// A recorded integer: JSON reads one without a minus sign as unsigned.
std::int64_t IntegerOf(const BindingProperty& value, std::int64_t otherwise = 0) noexcept;

class ReplayStore {
 public:
  ReplayStore() = default;
  ~ReplayStore();
  ReplayStore(const ReplayStore&) = delete;
  ReplayStore& operator=(const ReplayStore&) = delete;

  // A NUL-terminated copy; null for a field that is not a string.
  const char* Text(const BindingProperty& field);
  HostValue Value(const BindingProperty& value);

  // From a recorded request (boundary_records.h): a call of one of the
  // library's functions, or nothing else.
  RestRequestRecord Request(const BindingProperty& request, const void* dispatchContext);
  // The host's recorded answer to a request of the library.
  void FillResponse(RestResponseRecord& response, const BindingProperty& answer);
  // A recorded event, to be delivered with the subscription's context.
  HostEvent Event(const BindingProperty& event, void* context);

 private:
  std::deque<std::string> texts_;
  std::deque<std::vector<RestArgument>> arguments_;
  std::deque<std::vector<RestHeader>> headers_;
  std::vector<HostValue> values_;
};

}  // namespace Vexa::Replay
