// The check the codec fuzzers share: a decoded value written as JSON must read
// back, and must write the same text again unless it holds a double (doubles
// are read back with standard precision) or a field name with a NUL (JSON field
// names end at their first NUL).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vexa/binding/value/property.h"
#include "vexa/codecs/json.h"

namespace Vexa::Fuzz {

[[noreturn]] inline void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

// Whether the JSON text written for the value must read back to that text.
inline bool WritesStableJson(const BindingProperty& root) {
  std::vector<const BindingProperty*> pending{&root};
  while (!pending.empty()) {
    const BindingProperty* value = pending.back();
    pending.pop_back();
    if (value->Kind() == BindingPropertyKind::Float) {
      return false;
    }
    for (const BindingProperty& element : value->Elements()) {
      pending.push_back(&element);
    }
    for (const auto field : value->Fields()) {
      if (field.name.text.find('\0') != std::string::npos) {
        return false;
      }
      pending.push_back(&field.value);
    }
  }
  return true;
}

// Reads `written` (the JSON text written for `value`, in any layout) back and
// aborts unless it reads, and, when the value writes stably, reads as the
// value whose compact text is `compact`. `what` names the text in the report.
inline void CheckReadsBack(const BindingProperty& value, const std::string& written, const std::string& compact,
                           const std::string& what) {
  const BindingResult again = FromJson(written);
  if (again.Failed()) {
    Fail(what + " does not read back", written + "\n" + again.ErrorMessage());
  }
  if (WritesStableJson(value) && ToJson(again.Value()) != compact) {
    Fail(what + " reads back as another value", written);
  }
}

// Writes the value as compact JSON and checks it as CheckReadsBack does;
// returns the text.
inline std::string CheckJsonRoundTrip(const BindingProperty& value, const std::string& what) {
  const std::string json = ToJson(value);
  CheckReadsBack(value, json, json, what);
  return json;
}

}  // namespace Vexa::Fuzz
