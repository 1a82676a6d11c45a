/*
 * Turns a BindingProperty into JSON text. With no line break, or an empty one, a RapidJSON writer
 * produces compact output; with a line break, pretty output is produced and its line feeds are
 * swapped for that break. An Empty value gives an empty string.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "vexa/codecs/internal/json_output.h"
#include "vexa/codecs/json.h"

namespace Vexa {

namespace {

using JsonDetail::Buffer;
using CompactWriter = JsonDetail::JsonOutput<
    rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonDetail::JsonAllocator>, false>;

std::string ReplaceLineFeeds(std::string_view text, std::string_view lineBreak) {
  std::string out;
  // Sizes for one line feed per eight bytes of text; for example, 80 bytes with "\r\n" reserve 80
  // + 10 * 1 = 90.
  out.reserve(text.size() + text.size() / 8 * (lineBreak.size() - 1));
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find('\n', from);
    if (at == std::string_view::npos) {
      out.append(text.substr(from));
      return out;
    }
    out.append(text.substr(from, at - from));
    out.append(lineBreak);
    from = at + 1;
  }
}

}  // namespace

std::string ToJson(const BindingProperty& value, const TypeRegistry* registry, const char* lineBreak) {
  if (value.IsEmpty()) {
    return {};
  }
  if (lineBreak == nullptr || lineBreak[0] == '\0') {
    Buffer buffer;
    CompactWriter writer(buffer);
    JsonDetail::Write(value, registry, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
  }
  std::string text = JsonDetail::ToPrettyJson(value, registry);
  // Pretty output already breaks lines with "\n", so no copy is made.
  if (std::strcmp(lineBreak, "\n") == 0) {
    return text;
  }
  return ReplaceLineFeeds(text, lineBreak);
}

}  // namespace Vexa
