#include "vexa/avs/route_answer.h"

#include "vexa/util/utf8.h"

namespace Vexa::Client::AVS {

std::string CutAtCharacter(std::string_view message, std::size_t limit) {
  if (message.size() <= limit) return std::string(message);
  // When the first byte dropped continues a sequence, walk back (at most
  // three bytes) to the byte that opened it; the sequence goes whole when it
  // does not end before the cut.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsUtf8Continuation(static_cast<unsigned char>(message[lead]))) --lead;
  const bool opensCutSequence =
      lead < limit && Utf8SequenceLength(static_cast<unsigned char>(message[lead])) > limit - lead;
  return std::string(message.substr(0, opensCutSequence ? lead : limit));
}

std::string RouteFailureMessage(const Failure& failure) {
  if (failure.Message().empty()) return "Not found";
  return CutAtCharacter(failure.Message());
}

}  // namespace Vexa::Client::AVS
