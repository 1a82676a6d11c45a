/*
 * Moves a BindingResult by copying its flag and transferring its value with
 * BindingProperty::MoveFrom rather than a member-wise move. A failure replaces the value with a
 * structure whose one field "error" holds the message, and ErrorMessage reads that field back.
 */
#include "vexa/binding/value/binding_result.h"

namespace Vexa {

BindingResult::BindingResult(BindingResult&& other) noexcept(false) : success_(other.success_) {
  value_.MoveFrom(other.value_);
}

BindingResult& BindingResult::operator=(BindingResult&& other) noexcept(false) {
  // A self-move would make MoveFrom work on its own value, so it is skipped.
  if (this != &other) {
    success_ = other.success_;
    value_.MoveFrom(other.value_);
  }
  return *this;
}

BindingResult BindingResult::Failure(std::string_view message) {
  BindingResult result;
  result.SetFailure(message);
  return result;
}

void BindingResult::SetFailure(std::string_view message) {
  // The text may be this result's own (an earlier message): copy it first.
  const std::string text(message);
  // The value is cleared before the field is added, so "error" becomes the structure's only field.
  value_.Clear();
  success_ = 0;
  value_.GetField("error").SetString(text);
}

std::string BindingResult::ErrorMessage() const {
  if (success_ != 0) {
    return {};
  }
  return value_.FindField("error").GetString();
}

}  // namespace Vexa
