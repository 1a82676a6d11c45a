/*
 * Maps --from names to decode functions through one fixed table. Decoders exposes that table in
 * order, and FindDecoder scans it for an exact name match.
 */
#include "decoders.h"

#include <array>

#include "vexa/codecs/json.h"
#include "vexa/codecs/msgpack.h"
#include "vexa/codecs/yaml.h"

namespace Vexa::Convert {

namespace {

BindingResult DecodeJson(const std::string& bytes) { return FromJson(bytes); }

// As request bodies are: bytes after the value fail.
BindingResult DecodeMsgpack(const std::string& bytes) { return FromMsgpackBody(bytes); }

// Order matters here, because Decoders().front() is taken as the default format, so json is the
// default.
constexpr std::array kDecoders = {
    Decoder{"json", &DecodeJson},
    Decoder{"msgpack", &DecodeMsgpack},
    Decoder{"yaml", &FromYaml},
};

}  // namespace

std::span<const Decoder> Decoders() { return kDecoders; }

const Decoder* FindDecoder(std::string_view name) {
  for (const Decoder& decoder : kDecoders) {
    if (decoder.name == name) {
      return &decoder;
    }
  }
  return nullptr;
}

}  // namespace Vexa::Convert
