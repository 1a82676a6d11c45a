// How an operation's outcome becomes a route's answer.
//
//   RouteAnswer(MaybeType<Failure, Api::VerifyResponse>(reply));
//       // success: the reply goes out, no status set
//   RouteAnswer(MaybeType<Failure, Api::VerifyResponse>(Failure("quota: 50% used")));
//       // failure: status 404, message "quota: 50% used", the default answer kept
//   RouteAnswer(MaybeType<Failure, Api::VerifyResponse>(Failure()));
//       // failure: status 404, message "Not found"
//
// A failure's message comes from the service or the host. It is stored as
// received, never read as a formatting template, and cut to
// kMaxRouteMessageBytes bytes at a character boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "vexa/avs/constants.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/rest/remoting_result.h"

namespace Vexa::Client::AVS {

// The longest failure message a route sends; the host reads at most this
// many bytes of one.
inline constexpr std::size_t kMaxRouteMessageBytes = 4095;

// The status of every failed route, whatever the failure's own code says.
inline constexpr std::int32_t kRouteFailureStatus = 404;

// `message` when it fits in `limit` bytes; otherwise its longest prefix of at
// most `limit` bytes that does not end inside a UTF-8 sequence. Bytes that are
// not UTF-8 are treated as single characters.
std::string CutAtCharacter(std::string_view message, std::size_t limit = kMaxRouteMessageBytes);

// The message a failed route sends for `failure`: its own, or "Not found"
// when that is empty.
std::string RouteFailureMessage(const Failure& failure);

template <class Response>
RemotingTypedResult<Response> RouteAnswer(MaybeType<Failure, Response> outcome) {
  if (outcome.HasValue()) return RemotingTypedResult<Response>(std::move(outcome).Value());
  return RemotingTypedResult<Response>::Fail(DefaultAnswer<Response>(), RouteFailureMessage(outcome.GetFailure()),
                                             kRouteFailureStatus);
}

}  // namespace Vexa::Client::AVS
