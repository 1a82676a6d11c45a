/*
 * Writes a value as indented JSON through RapidJSON's PrettyWriter, wrapped in JsonOutput's faster
 * paths for numbers and texts.
 */
#include <string>

#include <rapidjson/prettywriter.h>

#include "vexa/codecs/internal/json_output.h"

namespace Vexa::JsonDetail {

std::string ToPrettyJson(const BindingProperty& value, const TypeRegistry* registry) {
  using PrettyWriter =
      JsonOutput<rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>, true>;
  Buffer buffer;
  PrettyWriter writer(buffer);
  Write(value, registry, writer);
  // Copies exactly GetSize() bytes out before the local buffer is freed on return.
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace Vexa::JsonDetail
