// Failure: an error of the runtime and the plug-in, carried as a value.
//
//   Failure a("Finalizing");                         // borrows the literal
//   Failure b(std::string("Timed out after ") + n);   // owns its text
//   Failure c("Error response for {method} {url}: {error}",
//             {NamedValue("GET"), NamedValue("/x"), NamedValue("boom")});
//   c.Message();                  // "Error response for GET /x: boom"
//   c.Parameters().at("url");     // NamedValue("/x")
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/util/named_value.h"

namespace Vexa {

class Failure {
 public:
  // Code 0, empty message.
  Failure() noexcept = default;

  // A message in a character array of static storage (a string literal): the
  // text is referred to, not copied.
  template <std::size_t N>
  Failure(const char (&literal)[N], std::int32_t code = 0) noexcept : code_(code), literal_(literal) {}

  // An owned copy of `message`.
  Failure(std::string message, std::int32_t code = 0) noexcept;

  // The message is `format` with its named placeholders replaced by `values`
  // in order; the named values are kept as the failure's parameters.
  Failure(std::string_view format, const std::vector<NamedValue>& values, std::int32_t code = 0);

  std::int32_t Code() const noexcept { return code_; }
  void SetCode(std::int32_t code) noexcept { code_ = code; }

  std::string_view Message() const noexcept {
    return ownsMessage_ ? std::string_view(owned_) : std::string_view(literal_);
  }
  // Whether the message is an owned copy (otherwise a borrowed literal).
  bool OwnsMessage() const noexcept { return ownsMessage_; }

  // The named values of a message made from a named template (else empty).
  const ParameterTable& Parameters() const noexcept { return parameters_; }

 private:
  std::int32_t code_ = 0;
  const char* literal_ = "";
  std::string owned_;
  bool ownsMessage_ = false;
  ParameterTable parameters_;
};

}  // namespace Vexa
