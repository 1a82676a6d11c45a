// Masking of secrets in a recording: the value of every field named like a
// secret is replaced by one mask text, both in the values recorded and in
// JSON texts inside them (request bodies, service payloads, log lines).
//
//   SecretMask mask(SecretMask::NamesFrom(Platform::EnvironmentValue("VEXA_RECORD_MASK")));
//   mask.Mask(record);   // {"password":"x","n":{"token":5}} -> {"password":"<masked>","n":{"token":"<masked>"}}
//
// A name matches a field's whole name, ignoring ASCII case: "token" masks
// "Token" and not "smsTokenExpireDurationInSec". The replayer feeds the mask
// text back where the recording has it and masks what the library does before
// comparing, so a masked recording still replays.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/value/property.h"

namespace Vexa::Recording {

inline constexpr std::string_view kMaskText = "<masked>";

class SecretMask {
 public:
  explicit SecretMask(std::vector<std::string> names) : names_(std::move(names)) {}

  // password and token, then each name of the comma-separated `extra`.
  static std::vector<std::string> NamesFrom(const std::optional<std::string>& extra);

  const std::vector<std::string>& names() const noexcept { return names_; }

  // Masks the fields named like a secret at any depth, and the JSON texts in
  // every string.
  void Mask(BindingProperty& value) const;
  // Replaces the value of each "name": value pair in a JSON text (or a text
  // that has JSON in it) whose name matches.
  void MaskText(std::string& text) const;

 private:
  bool IsSecret(std::string_view name) const noexcept;

  std::vector<std::string> names_;
};

}  // namespace Vexa::Recording
