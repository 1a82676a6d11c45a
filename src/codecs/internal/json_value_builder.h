// The reader's handler that builds FromJson's value directly, without a
// document in between.
//
// Before every value the target is chosen: a new element appended to the
// innermost open collection, else the field named by the last key, else the
// root. Fields are found by name, so a repeated key fills the same field again:
// scalars replace, null leaves it, objects merge, arrays append.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <rapidjson/rapidjson.h>

#include "vexa/binding/value/property.h"

namespace Vexa::JsonDetail {

class JsonValueBuilder {
 public:
  using Ch = char;

  explicit JsonValueBuilder(BindingProperty& root) : root_(root), target_(&root) { open_.reserve(32); }

  // Back to an Empty root, as before the first event.
  void Reset() {
    open_.clear();
    root_.Clear();
    target_ = &root_;
  }

  bool Null() {
    Target();
    return true;
  }
  bool Bool(bool value) {
    Target().SetBool(value);
    return true;
  }
  bool Int(int value) {
    Target().SetSigned(value);
    return true;
  }
  bool Uint(unsigned value) {
    Target().SetUnsigned(value);
    return true;
  }
  bool Int64(std::int64_t value) {
    Target().SetSigned(value);
    return true;
  }
  bool Uint64(std::uint64_t value) {
    Target().SetUnsigned(value);
    return true;
  }
  bool Double(double value) {
    Target().SetFloat(value);
    return true;
  }
  // Only with the numbers-as-strings flag, which FromJson does not use.
  bool RawNumber(const char* /*text*/, rapidjson::SizeType /*length*/, bool /*copy*/) { return false; }
  // Kept out of the reader's string loop, whose registers it would take.
  [[gnu::noinline]] bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    Target().SetString(std::string_view(text, length));
    return true;
  }
  bool StartObject() {
    BindingProperty& object = Target();
    object.MakeStructure();
    open_.push_back({&object, false});
    return true;
  }
  [[gnu::noinline]] bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    // Field names are cut at their first NUL. Names are short: a plain loop
    // beats a call into memchr.
    std::size_t size = 0;
    while (size < length && text[size] != '\0') {
      ++size;
    }
    target_ = &open_.back().value->GetField(std::string_view(text, size));
    return true;
  }
  bool EndObject(rapidjson::SizeType /*memberCount*/) {
    open_.pop_back();
    return true;
  }
  bool StartArray() {
    BindingProperty& array = Target();
    array.MakeCollection();
    open_.push_back({&array, true});
    return true;
  }
  bool EndArray(rapidjson::SizeType /*elementCount*/) {
    open_.pop_back();
    return true;
  }

 private:
  struct Open {
    BindingProperty* value;
    bool collection;
  };

  BindingProperty& Target() {
    if (!open_.empty() && open_.back().collection) {
      return open_.back().value->AppendElement();
    }
    return *target_;
  }

  BindingProperty& root_;
  // The field of the last key, or the root. Pointers to open containers stay
  // valid: only the innermost container grows.
  BindingProperty* target_;
  std::vector<Open> open_;
};

}  // namespace Vexa::JsonDetail
