// Fuzzes the YAML reader: any text is decoded; what decodes is written as
// JSON, which must read back, and must write the same text again when no
// double is involved (doubles are read back with standard precision) and no
// field name holds a NUL (JSON field names end at their first NUL).
#include <cstdint>
#include <string>

#include "vexa/codecs/json.h"
#include "vexa/codecs/yaml.h"
#include "round_trip.h"

using Vexa::BindingProperty;
using Vexa::Fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Vexa::BindingResult result = Vexa::FromYaml(text);
  if (result.Failed()) {
    if (result.ErrorMessage().empty()) {
      Fail("failure without a message", text);
    }
    return 0;
  }
  const BindingProperty& value = result.Value();
  if (value.IsEmpty()) {
    return 0;
  }

  Vexa::Fuzz::CheckJsonRoundTrip(value, "written text");
  return 0;
}
