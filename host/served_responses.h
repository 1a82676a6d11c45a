// The host's side of a response record it fills for the plug-in.
//
// Whatever a filled record points to (the body's blocks, the error text, a
// stream) stays valid until the plug-in calls the record's release function;
// a stream lives until its close function is called. The host is told of
// each release, read and close, so tests can see that the plug-in called them
// as it must: release once per answer, close once per stream.
//
//   ServedResponses::Fill(record, RestAnswer::Stream({"ab", "c"}),
//                         [&](ResponseEvent event) { ... });
#pragma once

#include <cstddef>
#include <functional>

#include "vexa/abi/rest_records.h"
#include "vexa/host/rest_answer.h"

namespace Vexa::Host {

enum class ResponseEvent { kReleased, kStreamRead, kStreamClosed };

namespace ServedResponses {

// Zeroes record and fills it with answer. The observer is told, on the
// plug-in's thread, of each release, stream read and stream close. A record
// filled again before it was released drops the earlier answer, which counts
// as never released (Overwritten). An answer without its release function
// (RestAnswer::WithoutRelease) is kept for the life of the process and is
// not counted; a stream without its close function goes with its record.
void Fill(RestResponseRecord& record, const RestAnswer& answer, std::function<void(ResponseEvent)> observer);

// Answers filled and not yet released, across the process.
std::size_t Outstanding();
// Streams handed out and not yet closed, across the process.
std::size_t OpenStreams();
// Release calls with a record that was not outstanding.
std::size_t StrayReleases();
// Answers dropped because their record was filled again unreleased.
std::size_t Overwritten();

}  // namespace ServedResponses
}  // namespace Vexa::Host
