// How long and how much the development host gives each client, so that no
// client can hold it: one that sends nothing, a header a byte a minute, or a
// body slower than any real one is cut off, as is one that stops reading its
// answers. A zero duration or rate turns that limit off.
#pragma once

#include <chrono>
#include <cstddef>

namespace Vexa::Devhost {

struct ServerLimits {
  // A request's header, from its first byte (or the connection's opening) on.
  std::chrono::milliseconds headerTimeout{5000};
  // A keep-alive connection with no request begun is closed after this; it
  // is also how long a WebSocket client may leave a ping unanswered.
  std::chrono::milliseconds idleTimeout{30000};
  // An answer's write that makes no progress for this long drops the client.
  std::chrono::milliseconds writeTimeout{10000};
  // A body must arrive at this many bytes a second on average, after a grace
  // of headerTimeout (of its default when that is off).
  std::size_t minBodyRate = 16 * 1024;
  // Beyond this many connections at once new ones are answered 503.
  std::size_t maxConnections = 1024;
};

}  // namespace Vexa::Devhost
