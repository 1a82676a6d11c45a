// How much memory input from outside the plug-in may make it set aside before
// that input has shown it is worth it. Requests, the host's values and the
// decoders' headers all carry numbers (an index, a count) that cost nothing to
// send and a great deal to honour; each limit on them is chosen here, once.
//
//   InputLimits::IndexWithinReach(index, list.Size());      // may "list.<index>=..." grow the list?
//   list.Reserve(InputLimits::HostReservation(announced));  // room for a host collection
#pragma once

#include <cstdint>

namespace Vexa::InputLimits {

// How far an index in a request's query or path (the "3" of "list.3=a") may
// reach past the count of the collection it names. Growing a collection by
// this many Empty elements costs 1 MiB on 32-bit targets; an index beyond it
// is refused with the request's index-range failure rather than honoured
// with gigabytes.
inline constexpr std::uint32_t kIndexReach = 65536;

// Whether binding at `index` grows a collection of `count` elements by no
// more than kIndexReach elements.
[[nodiscard]] constexpr bool IndexWithinReach(std::uint64_t index, std::uint32_t count) noexcept {
  return index < std::uint64_t{count} + kIndexReach;
}

// Room for `announced` items when at most `fillable` of them can still arrive:
// a decoder passes the bytes it has left to read (every item needs at least
// one), so a header that announces more than the input holds reserves only
// what the input can fill, and the container grows as items really arrive.
[[nodiscard]] constexpr std::uint32_t Reservation(std::uint64_t announced, std::uint64_t fillable) noexcept {
  const std::uint64_t room = announced < fillable ? announced : fillable;
  return room < UINT32_MAX ? static_cast<std::uint32_t>(room) : UINT32_MAX;
}

// The elements reserved ahead for a collection whose count the host
// announces. The plug-in cannot see how many values really lie behind a host
// array, so it reserves no more than this many and grows the collection as it
// converts them: a count larger than its array then costs nothing by itself.
inline constexpr std::uint32_t kHostReservation = 4096;

[[nodiscard]] constexpr std::uint32_t HostReservation(std::uint32_t announced) noexcept {
  return Reservation(announced, kHostReservation);
}

}  // namespace Vexa::InputLimits
