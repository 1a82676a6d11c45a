// How the host answers one REST request of the plug-in: a value in the
// response record, a stream the plug-in pulls in chunks, or a failure.
//
//   RestAnswer::Value(FlatValue::Text("ok"))
//   RestAnswer::Stream({std::string(4096, 'a'), ""})       // a full chunk, then an empty last read
//   RestAnswer::Stream({"{\"a\":", "1}"}).FailingAt(1)     // the second read fails
//   RestAnswer::Failure("Not found", 404)
//   RestAnswer::Stream({"1"}).WithoutClose()               // a record with no close function
//   RestAnswer::Value(FlatValue::Text("ok")).WithoutRelease()
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vexa/host/flat_value.h"

namespace Vexa::Host {

struct RestAnswer {
  enum class Kind { kValue, kStream, kFailure };

  Kind kind = Kind::kValue;
  FlatValue body;                               // kValue
  std::vector<std::string> chunks;              // kStream: one per read, split when the reader's buffer is smaller
  std::optional<std::size_t> failAt;            // kStream: this read (from 0) returns false
  std::optional<std::uint32_t> expectedLength;  // kStream: the length announced; the chunks' total when unset
  std::string error;                            // kFailure; a stream's when set by WithError
  std::int32_t status = 0;                      // kFailure; likewise
  // What a careless host leaves out: the stream's close function, the
  // record's release function. The host still frees what it handed out.
  bool withClose = true;
  bool withRelease = true;

  static RestAnswer Value(FlatValue body = {}) {
    RestAnswer answer;
    answer.body = std::move(body);
    return answer;
  }
  // Success with nothing in the body.
  static RestAnswer Success() { return Value(); }
  static RestAnswer Stream(std::vector<std::string> chunks) {
    RestAnswer answer;
    answer.kind = Kind::kStream;
    answer.chunks = std::move(chunks);
    return answer;
  }
  static RestAnswer Failure(std::string error, std::int32_t status) {
    RestAnswer answer;
    answer.kind = Kind::kFailure;
    answer.error = std::move(error);
    answer.status = status;
    return answer;
  }
  RestAnswer FailingAt(std::size_t read) const {
    RestAnswer answer = *this;
    answer.failAt = read;
    return answer;
  }
  RestAnswer WithoutClose() const {
    RestAnswer answer = *this;
    answer.withClose = false;
    return answer;
  }
  RestAnswer WithoutRelease() const {
    RestAnswer answer = *this;
    answer.withRelease = false;
    return answer;
  }
  // A stream that comes with an error text and status in the record (and
  // without the failed flag): the plug-in must still close it.
  RestAnswer WithError(std::string text, std::int32_t code) const {
    RestAnswer answer = *this;
    answer.error = std::move(text);
    answer.status = code;
    return answer;
  }
  RestAnswer Announcing(std::uint32_t length) const {
    RestAnswer answer = *this;
    answer.expectedLength = length;
    return answer;
  }
};

}  // namespace Vexa::Host
