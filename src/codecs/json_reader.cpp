#include "vexa/codecs/json.h"

#include <cstring>

#include "vexa/codecs/json_parse_error.h"
#include "vexa/codecs/internal/json_reading.h"
#include "vexa/codecs/internal/json_value_builder.h"

namespace Vexa {

namespace {

// `text` holds `length` bytes and a NUL after them.
BindingResult Read(const char* text, std::size_t length) {
  BindingResult result;
  JsonDetail::JsonValueBuilder builder(result.Value());
  const rapidjson::ParseResult parsed = JsonDetail::ParseJson(text, length, builder);
  if (parsed.IsError()) {
    result.SetFailure(JsonParseErrorMessage(parsed.Code(), parsed.Offset()));
  }
  return result;
}

}  // namespace

BindingResult FromJson(const char* text) { return text != nullptr ? Read(text, std::strlen(text)) : Read("", 0); }

// The reader stops at the first NUL, as it does for the text form; past it the
// bytes are never read.
BindingResult FromJson(const std::string& text) { return Read(text.c_str(), text.size()); }

}  // namespace Vexa
