// How the host answers one REST request of the plug-in: a value in the
// response record, a stream the plug-in pulls in chunks, or a failure.
//
//   RestAnswer::Value(FlatValue::Text("ok"))
//   RestAnswer::Stream({std::string(4096, 'a'), ""})       // a full chunk, then an empty last read
//   RestAnswer::Stream({"{\"a\":", "1}"}).FailingAt(1)     // the second read fails
//   RestAnswer::Failure("Not found", 404)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/flat_value.h"

namespace Vexa::Host {

struct RestAnswer {
  enum class Kind { kValue, kStream, kFailure };

  Kind kind = Kind::kValue;
  FlatValue body;                               // kValue
  std::vector<std::string> chunks;              // kStream: one per read, split when the reader's buffer is smaller
  std::optional<std::size_t> failAt;            // kStream: this read (from 0) returns false
  std::optional<std::uint32_t> expectedLength;  // kStream: the length announced; the chunks' total when unset
  std::string error;                            // kFailure
  std::int32_t status = 0;                      // kFailure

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
  RestAnswer Announcing(std::uint32_t length) const {
    RestAnswer answer = *this;
    answer.expectedLength = length;
    return answer;
  }
};

}  // namespace Vexa::Host
