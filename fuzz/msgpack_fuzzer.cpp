// Fuzzes the MessagePack reader: any bytes are decoded; a failure must carry
// one of the reader's own messages and the position must stay within the
// input; what decodes is written as JSON, which must read back (to the same
// text when no double is involved, as doubles are read with standard
// precision, and when no field name holds a NUL, as JSON field names end at
// their first NUL).
#include <cstdint>
#include <string>
#include <string_view>

#include "vexa/codecs/json.h"
#include "vexa/codecs/msgpack.h"
#include "round_trip.h"

using Vexa::BindingProperty;
using Vexa::Fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t position = size + 1;
  const Vexa::BindingResult result = Vexa::FromMsgpack(bytes, &position);
  if (position > size) {
    Fail("position past the input", std::to_string(position) + " of " + std::to_string(size));
  }

  const Vexa::BindingResult body = Vexa::FromMsgpackBody(bytes);
  if (result.Failed()) {
    if (result.ErrorMessage().rfind("Invalid MessagePack data", 0) != 0) {
      Fail("failure without the reader's message", result.ErrorMessage());
    }
    if (body.ErrorMessage() != result.ErrorMessage()) {
      Fail("a body fails otherwise than its value", body.ErrorMessage());
    }
    return 0;
  }
  if ((position < size) != body.Failed()) {
    Fail("a body with bytes after its value is judged wrongly", body.ErrorMessage());
  }

  const BindingProperty& value = result.Value();
  if (value.IsEmpty()) {
    return 0;
  }
  Vexa::Fuzz::CheckJsonRoundTrip(value, "written JSON");
  return 0;
}
