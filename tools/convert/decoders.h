// The decoders vexa-convert offers, by the name given to --from.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vexa/binding/value/binding_result.h"

namespace Vexa::Convert {

// Decodes a whole document. Failures carry the decoder's own message, as the
// plug-in would report it for a request body.
using DecodeFunction = BindingResult (*)(const std::string& bytes);

struct Decoder {
  std::string_view name;
  // Null while the decoder is not part of the build.
  DecodeFunction decode;
};

// The known decoders; the first is the default.
std::span<const Decoder> Decoders();

// The decoder called `name`, or null when there is none of that name.
const Decoder* FindDecoder(std::string_view name);

}  // namespace Vexa::Convert
