// What a route handler answers: a value of its answer type together with a
// result record (success flag, message, flag byte, code, status record and an
// optional stream).
//
//   RemotingTypedResult<Api::VerifyResponse> ok(response);          // success
//   auto notFound = RemotingTypedResult<Api::VerifyResponse>::Fail(
//       Api::VerifyResponse{}, "Not found", 404);
//
// The dispatcher sends the value only on success; on failure it sends the
// message. Status, status text, headers, flag byte, code and stream go out
// either way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "vexa/abi/rest_records.h"

namespace Vexa {

// A stream handed to the host: an object with its read and close functions
// (the read contract of rest_records.h). Owned until handed over; a stream
// that is dropped instead is closed through its close function.
class RestStream {
 public:
  RestStream() noexcept = default;
  RestStream(void* object, RestStreamRead read, RestStreamClose close, std::uint32_t length) noexcept
      : object_(object), read_(read), close_(close), length_(length) {}
  RestStream(RestStream&& other) noexcept { Take(other); }
  RestStream& operator=(RestStream&& other) noexcept {
    if (this != &other) {
      Drop();
      Take(other);
    }
    return *this;
  }
  RestStream(const RestStream&) = delete;
  RestStream& operator=(const RestStream&) = delete;
  ~RestStream() { Drop(); }

  // Set when a read function is attached.
  bool Present() const noexcept { return read_ != nullptr; }
  void* Object() const noexcept { return object_; }
  RestStreamRead Read() const noexcept { return read_; }
  RestStreamClose Close() const noexcept { return close_; }
  std::uint32_t Length() const noexcept { return length_; }

  // Closes the stream, if any, and forgets it.
  void Drop() noexcept {
    if (close_ != nullptr) close_(object_);
    Forget();
  }
  // Forgets the stream without closing it (ownership went elsewhere).
  void Forget() noexcept {
    object_ = nullptr;
    read_ = nullptr;
    close_ = nullptr;
    length_ = 0;
  }

 private:
  void Take(RestStream& other) noexcept {
    object_ = other.object_;
    read_ = other.read_;
    close_ = other.close_;
    length_ = other.length_;
    other.Forget();
  }

  void* object_ = nullptr;
  RestStreamRead read_ = nullptr;
  RestStreamClose close_ = nullptr;
  std::uint32_t length_ = 0;
};

// HTTP status, its text and the response headers (sent in name order).
struct RestStatus {
  std::int32_t code = 0;  // 0: none set
  std::string text;
  std::map<std::string, std::string> headers;
};

// The handler's result record.
struct RemotingResult {
  bool success = true;
  std::string message;  // sent instead of the value when success is clear
  std::uint8_t flags = 0;
  std::int32_t code = 0;  // 1 to 3 pass through, anything else goes out as 0
  RestStatus status;
  RestStream stream;
};

template <class T>
struct RemotingTypedResult {
  T value{};
  RemotingResult result;

  RemotingTypedResult() = default;
  explicit RemotingTypedResult(T answer) : value(std::move(answer)) {}

  // A failed answer: `answer` is kept but not sent.
  static RemotingTypedResult Fail(T answer, std::string message, std::int32_t status) {
    RemotingTypedResult failed(std::move(answer));
    failed.result.success = false;
    failed.result.message = std::move(message);
    failed.result.status.code = status;
    return failed;
  }
};

}  // namespace Vexa
