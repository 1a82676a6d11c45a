#include "codecs/json.h"
#include "codecs/json_parse_error.h"
#include "codecs/json_reading.h"
#include "codecs/json_value_builder.h"

namespace Vexa {

BindingResult FromJson(const char* text) {
  BindingResult result;
  JsonDetail::JsonValueBuilder builder(result.Value());
  const rapidjson::ParseResult parsed = JsonDetail::ParseJson(text != nullptr ? text : "", builder);
  if (parsed.IsError()) {
    result.SetFailure(JsonParseErrorMessage(parsed.Code(), parsed.Offset()));
  }
  return result;
}

BindingResult FromJson(const std::string& text) { return FromJson(text.c_str()); }

}  // namespace Vexa
