// BindingResult: a value or a failure text, the failure type of the binding
// layer and the codecs.
//
//   BindingResult result;                  // succeeded, value Empty
//   result.Value().SetSigned(5);
//   result.SetFailure("A value for 'id' is required.");
//   result.Failed();                       // true
//   result.ErrorMessage();                 // "A value for 'id' is required."
//
// A failed result's value is a structure with the one String field "error".
// Conversions that meet a failed result do nothing, so the first failure wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexa/binding/value/property.h"

namespace Vexa {

class [[nodiscard]] BindingResult {
 public:
  BindingResult() = default;
  BindingResult(const BindingResult&) = default;
  BindingResult& operator=(const BindingResult&) = default;
  // Moves the flag and the value (BindingProperty::MoveFrom).
  BindingResult(BindingResult&& other) noexcept(false);
  BindingResult& operator=(BindingResult&& other) noexcept(false);

  // A failed result with `message`.
  static BindingResult Failure(std::string_view message);

  bool Succeeded() const noexcept { return success_ != 0; }
  bool Failed() const noexcept { return success_ == 0; }

  BindingProperty& Value() noexcept { return value_; }
  const BindingProperty& Value() const noexcept { return value_; }

  // Clears the value and the success flag and stores `message` as the
  // value's field "error".
  void SetFailure(std::string_view message);

  // "" on success; otherwise the text of field "error" ("" when it is
  // missing or not a string).
  std::string ErrorMessage() const;

 private:
  BindingProperty value_;
  std::uint8_t success_ = 1;
};

}  // namespace Vexa
