// The host's own values, and their flat form on the boundary.
//
// The host builds what it hands the plug-in (REST answers, event payloads,
// arguments of calls) as a FlatValue and writes it into HostValue records
// whose blocks a FlatValueStore owns; it reads what the plug-in hands back
// (request arguments, sent events, answers of its functions) into FlatValues.
// Nothing here knows the plug-in's value types: it follows the record's
// documented layout (abi/host_value_record.h) and nothing else.
//
//   FlatValueStore store;
//   HostValue flat = store.Write(FlatValue::Map({{"uri", FlatValue::Text("/a")}}));
//   ... hand `flat` to the plug-in; keep `store` until it is done with it ...
//   FlatReadResult back = ReadFlatValue(flat);
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/abi/host_value_record.h"

namespace Vexa::Host {

class FlatValue {
 public:
  enum class Kind { Empty, Bool, Signed, Unsigned, Float, Text, Blob, List, Map };
  using Field = std::pair<std::string, FlatValue>;

  FlatValue() = default;

  static FlatValue Bool(bool value);
  static FlatValue Signed(std::int64_t value);
  static FlatValue Unsigned(std::uint64_t value);
  static FlatValue Float(double value);
  static FlatValue Text(std::string value);
  static FlatValue Blob(std::string bytes);
  static FlatValue List(std::vector<FlatValue> elements);
  // Fields keep the order given; the plug-in looks them up by name.
  static FlatValue Map(std::vector<Field> fields);

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::Empty; }
  bool boolean() const { return boolean_; }
  std::int64_t signedValue() const { return signed_; }
  std::uint64_t unsignedValue() const { return unsigned_; }
  double floatValue() const { return float_; }
  // Text and blob bytes.
  const std::string& text() const { return text_; }
  const std::vector<FlatValue>& elements() const { return elements_; }
  const std::vector<Field>& fields() const { return fields_; }

  // The field of that name in a map, or null.
  const FlatValue* Find(std::string_view name) const;
  // A map's text field, or "" when absent or not a text.
  std::string TextOf(std::string_view name) const;
  // A whole number of either sign as unsigned, when it is one.
  bool AsUnsigned(std::uint64_t& out) const;

  // A short readable form for test messages: "{uri:"/a",n:3}".
  std::string Describe() const;

  friend bool operator==(const FlatValue& a, const FlatValue& b);
  // Describe(), so that a failed comparison in a test shows the values.
  friend std::ostream& operator<<(std::ostream& out, const FlatValue& value);

 private:
  Kind kind_ = Kind::Empty;
  bool boolean_ = false;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  double float_ = 0;
  std::string text_;
  std::vector<FlatValue> elements_;
  std::vector<Field> fields_;
};

// Owns the blocks of the HostValues written through it: texts and blobs go out
// borrowed (kinds 5 and 7), collections and structures as arrays (kinds 9 and
// 10) that the store frees with itself. The receiver frees nothing. A store
// allocates nothing before its first block, and a block stays where it is
// while more are written.
class FlatValueStore {
 public:
  FlatValueStore() = default;
  FlatValueStore(const FlatValueStore&) = delete;
  FlatValueStore& operator=(const FlatValueStore&) = delete;

  HostValue Write(const FlatValue& value);
  // As Write, but texts, blobs and field names point into `value` itself,
  // which must stay as it is while the result is read: for a value handed to
  // the plug-in for the length of one call. Only the arrays are the store's.
  HostValue Lend(const FlatValue& value);
  // A text that lives as long as the store.
  const char* Keep(std::string text);

 private:
  HostValue Put(const FlatValue& value, bool lend);
  // A copy of bytes, NUL-terminated, that lives as long as the store.
  const char* KeepBytes(const std::string& bytes);

  std::vector<std::unique_ptr<char[]>> texts_;
  std::vector<std::vector<HostValue>> lists_;
  std::vector<std::vector<HostStructureEntry>> maps_;
};

struct FlatReadResult {
  FlatValue value;
  // Empty when the whole record was read; else what stopped the read (an
  // unknown kind, a null array with a count, nesting beyond the reader's depth).
  std::string problem;
};

// Reads a HostValue the plug-in handed out, owned or borrowed alike.
FlatReadResult ReadFlatValue(const HostValue& value);

}  // namespace Vexa::Host
