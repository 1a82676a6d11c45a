// The renderer behind each FormatArgument type: its conversion letters, the
// length modifier printf needs for it, and how it prints and reads itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/util/format_argument.h"

namespace Vexa::FormatDetail {

struct ArgumentRenderer {
  // Prints `arg` into out[0, room) with a complete printf specification whose
  // conversion letter is `letter`. Returns printf's result.
  int (*render)(const FormatArgument& arg, char* out, std::size_t room, const char* specification, char letter);
  // The argument as a 32-bit integer, for "*" widths and precisions.
  std::int32_t (*readInt32)(const FormatArgument& arg);
  // Whether readInt32 may be used: only the integer renderers allow it.
  bool readsInt32;
  // Allowed conversion letters; the first one is the default.
  const char* letters;
  // printf's length modifier for the argument ("ll" for 64-bit integers).
  const char* lengthModifier;
};

const ArgumentRenderer& RendererFor(FormatArgument::Type type);

}  // namespace Vexa::FormatDetail
