// The state of one dispatched call: the answer or failure, the handler's flag
// byte and code, its status record and an optional stream.
#pragma once

#include <cstdint>
#include <string_view>

#include "vexa/binding/value/binding_result.h"
#include "vexa/rest/remoting_result.h"

namespace Vexa {

struct CallState {
  BindingResult result;
  std::uint8_t flags = 0;
  std::int32_t code = 0;
  RestStatus status;
  RestStream stream;

  bool Failed() const noexcept { return result.Failed(); }
  // Stores the message and closes any stream already attached.
  void SetFailure(std::string_view message) {
    result.SetFailure(message);
    stream.Drop();
  }
};

}  // namespace Vexa
