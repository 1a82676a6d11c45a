/*
 * Fills response records for the plug-in and keeps whatever each record points to alive until the
 * plug-in calls back. Fill zeroes the record and builds a Served holding the body, the error text
 * and the observer. For a stream it also builds a ServedStream, whose pointer goes into the record
 * beside ReadStream and CloseStream. The process-wide Ledger keeps each record's Served, keyed by
 * the record's address, until Release removes it. It also counts open streams, stray releases and
 * overwritten records for the query functions. Each callback runs its body inside an Abi guard
 * named after the entry, with ReportEscape.
 */
#include "vexa/host/served_responses.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "vexa/abi/boundary_guard.h"

namespace Vexa::Host {
namespace {

struct ServedStream;

// What a filled record points to.
struct Served {
  FlatValueStore values;
  std::string error;
  std::function<void(ResponseEvent)> observer;
  // A stream handed out without a close function goes with the record.
  std::unique_ptr<ServedStream> unclosable;
};

// A stream handed to the plug-in, destroyed by its close function.
struct ServedStream {
  std::vector<std::string> chunks;
  std::optional<std::size_t> failAt;
  std::size_t chunk = 0;   // the chunk the next read hands out
  std::size_t offset = 0;  // bytes of it already handed out
  std::size_t reads = 0;
  std::function<void(ResponseEvent)> observer;
};

struct Ledger {
  std::mutex mutex;
  // Release finds the answer by the record pointer the plug-in passes back, so one record address
  // holds at most one answer.
  std::unordered_map<const RestResponseRecord*, std::unique_ptr<Served>> outstanding;
  // Answers handed out without a release function: nobody will say when
  // they are done with, so they live as long as the process.
  std::vector<std::unique_ptr<Served>> unreleasable;
  std::size_t openStreams = 0;
  std::size_t strayReleases = 0;
  std::size_t overwritten = 0;
};

Ledger& TheLedger() {
  // Never destroyed: a plug-in may release a record while the process exits.
  static Ledger* ledger = new Ledger;
  return *ledger;
}

void ReportEscape(const char* entry, const char* text) { std::fprintf(stderr, "stand-in host: %s: %s\n", entry, text); }

void Tell(const std::function<void(ResponseEvent)>& observer, ResponseEvent event) {
  if (observer) observer(event);
}

void VEXA_CDECL Release(RestResponseRecord* record) {
  Abi::GuardVoid("response release", ReportEscape, [&] {
    std::unique_ptr<Served> served;
    {
      Ledger& ledger = TheLedger();
      std::lock_guard lock(ledger.mutex);
      auto found = ledger.outstanding.find(record);
      if (found == ledger.outstanding.end()) {
        ++ledger.strayReleases;
        return;
      }
      served = std::move(found->second);
      ledger.outstanding.erase(found);
    }
    Tell(served->observer, ResponseEvent::kReleased);
  });
}

std::uint8_t VEXA_CDECL ReadStream(void* stream, void* buffer, std::uint32_t* count, std::uint8_t* more) {
  return Abi::GuardResult<std::uint8_t>("stream read", ReportEscape, 0, [&]() -> std::uint8_t {
    auto* served = static_cast<ServedStream*>(stream);
    // A null buffer is accepted only when the plug-in asks for zero bytes.
    if (served == nullptr || count == nullptr || more == nullptr || (buffer == nullptr && *count != 0)) return 0;
    // Every accepted attempt counts, the failing one included, so failAt numbers the reads from 0
    // over the stream's whole life.
    const std::size_t read = served->reads++;
    Tell(served->observer, ResponseEvent::kStreamRead);
    if (served->failAt && *served->failAt == read) return 0;
    std::uint32_t written = 0;
    if (served->chunk < served->chunks.size()) {
      const std::string& chunk = served->chunks[served->chunk];
      // With chunk "abcdef" and a buffer of 4, the first read copies "abcd" and leaves offset 4.
      // The next read copies "ef" and moves on to the next chunk. An empty chunk gives a
      // successful read of 0 bytes. Once every chunk is used, each read succeeds with count 0 and
      // more 0.
      const std::size_t size = std::min<std::size_t>(chunk.size() - served->offset, *count);
      if (size != 0) std::memcpy(buffer, chunk.data() + served->offset, size);
      written = static_cast<std::uint32_t>(size);
      served->offset += size;
      if (served->offset == chunk.size()) {
        ++served->chunk;
        served->offset = 0;
      }
    }
    *count = written;
    *more = served->chunk < served->chunks.size() ? 1 : 0;
    return 1;
  });
}

void VEXA_CDECL CloseStream(void* stream) {
  Abi::GuardVoid("stream close", ReportEscape, [&] {
    // The unique_ptr takes ownership, so the stream is destroyed when the body ends; a null stream
    // returns before the counter is touched.
    std::unique_ptr<ServedStream> served(static_cast<ServedStream*>(stream));
    if (served == nullptr) return;
    {
      Ledger& ledger = TheLedger();
      std::lock_guard lock(ledger.mutex);
      --ledger.openStreams;
    }
    Tell(served->observer, ResponseEvent::kStreamClosed);
  });
}

}  // namespace

namespace ServedResponses {

void Fill(RestResponseRecord& record, const RestAnswer& answer, std::function<void(ResponseEvent)> observer) {
  // Zeroing leaves every pointer the chosen kind does not set, such as streamClose or error, null.
  std::memset(&record, 0, sizeof record);
  auto served = std::make_unique<Served>();
  // This is a copy, because the stream case moves the original into the ServedStream.
  served->observer = observer;
  switch (answer.kind) {
    case RestAnswer::Kind::kValue:
      record.value = served->values.Write(answer.body);
      break;
    case RestAnswer::Kind::kFailure:
      served->error = answer.error;
      // The pointer is into served->error, which lives until the record is released.
      record.error = served->error.c_str();
      record.failed = 1;
      record.status = answer.status;
      break;
    case RestAnswer::Kind::kStream: {
      if (!answer.error.empty()) {
        served->error = answer.error;
        record.error = served->error.c_str();
        record.status = answer.status;
      }
      auto stream = std::make_unique<ServedStream>();
      stream->chunks = answer.chunks;
      stream->failAt = answer.failAt;
      stream->observer = std::move(observer);
      std::size_t total = 0;
      for (const std::string& chunk : answer.chunks) total += chunk.size();
      record.streamRead = &ReadStream;
      // For chunks {"ab", "c"} and no announced length, this is 3.
      record.expectedLength = answer.expectedLength.value_or(static_cast<std::uint32_t>(total));
      // With a close function, the plug-in owns the stream through streamContext until CloseStream
      // deletes it. Without one, the Served owns it.
      if (answer.withClose) {
        record.streamClose = &CloseStream;
        record.streamContext = stream.release();
      } else {
        record.streamContext = stream.get();
        served->unclosable = std::move(stream);
      }
      break;
    }
  }

  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  // Here record.release stays null from the memset, and the Served is kept in unreleasable.
  if (!answer.withRelease) {
    ledger.unreleasable.push_back(std::move(served));
    return;
  }
  record.release = &Release;
  if (answer.kind == RestAnswer::Kind::kStream && answer.withClose) ++ledger.openStreams;
  // operator[] makes an empty slot for a new record. A filled slot means the address was filled
  // before and not released, and the assignment destroys that earlier Served.
  auto& slot = ledger.outstanding[&record];
  if (slot != nullptr) ++ledger.overwritten;
  slot = std::move(served);
}

std::size_t Outstanding() {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  return ledger.outstanding.size();
}

std::size_t OpenStreams() {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  return ledger.openStreams;
}

std::size_t StrayReleases() {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  return ledger.strayReleases;
}

std::size_t Overwritten() {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  return ledger.overwritten;
}

}  // namespace ServedResponses
}  // namespace Vexa::Host
