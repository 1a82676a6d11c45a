#include "avs/route_answer.h"

namespace Vexa::Client::AVS {
namespace {

constexpr bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence a lead byte opens; 1 for anything that is not a
// lead byte, so stray bytes count as characters of their own.
constexpr std::size_t SequenceLength(unsigned char byte) {
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  return 1;
}

}  // namespace

std::string CutAtCharacter(std::string_view message, std::size_t limit) {
  if (message.size() <= limit) return std::string(message);
  // When the first byte dropped continues a sequence, walk back (at most
  // three bytes) to the byte that opened it; the sequence goes whole when it
  // does not end before the cut.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuationByte(static_cast<unsigned char>(message[lead]))) --lead;
  const bool opensCutSequence =
      lead < limit && SequenceLength(static_cast<unsigned char>(message[lead])) > limit - lead;
  return std::string(message.substr(0, opensCutSequence ? lead : limit));
}

std::string RouteFailureMessage(const Failure& failure) {
  if (failure.Message().empty()) return "Not found";
  return CutAtCharacter(failure.Message());
}

}  // namespace Vexa::Client::AVS
