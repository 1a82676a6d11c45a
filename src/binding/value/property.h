// BindingProperty: the one dynamic value of the system.
//
// A value is empty, a boolean, a signed or unsigned 64-bit integer, a double,
// an interned string, a blob of bytes, an enum value, a collection (an ordered
// sequence indexed from 0) or a structure (named fields, always kept in
// ascending unsigned byte order of their names).
//
//   BindingProperty reply;                          // Empty, owns its context
//   reply.GetField("name").SetString("Ann");
//   reply.GetField("scores").GetElement(2).SetSigned(7);   // [empty, empty, 7]
//   reply.FindField("name").GetString();            // "Ann"
//   reply.FindField("missing").Kind();              // Empty (the shared value)
//
// Trees and contexts. All values of one tree share one PropertyContext: the
// string table that interns every text and field name, and the small-block
// pools that hold the out-of-line records. The outermost value creates the
// context the first time it needs one and destroys it with itself, so no value
// of a tree may outlive its root. Values inside containers never own the
// context. A tree is used by one thread at a time.
//
// Nothing here fails: getters of the wrong kind return the caller's default,
// look-ups that miss return the shared empty value, GetField/GetElement turn
// the value into the right container. Walking, copying, clearing and
// destroying never recurse per nesting level, so trees of any depth are safe
// on small thread stacks.
//
// References to elements stay valid until the collection grows; references to
// fields stay valid until the field or its structure is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vexa/binding/value/property_kind.h"
#include "vexa/binding/value/string_entry.h"

namespace Vexa {

struct TypeIdentifier;
class BindingProperty;
class PropertyContext;
class PropertyVisitor;

namespace PropertyDetail {

// A collection's record: its elements and their count and room. Defined
// here, not with the other records, so that appending can be inlined.
struct CollectionRecord {
  BindingProperty* items = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;
};

struct StructureRecord;
struct FieldNode;
}  // namespace PropertyDetail

// The value of an enum: the number and the identifier of its native enum type,
// through whose id the registry finds the enumerator names.
struct EnumValue {
  std::int32_t value = 0;
  const TypeIdentifier* type = nullptr;

  friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

using Blob = std::vector<std::uint8_t>;

class BindingProperty {
 public:
  template <bool Mutable>
  class BasicFieldIterator;
  using FieldIterator = BasicFieldIterator<false>;
  using MutableFieldIterator = BasicFieldIterator<true>;
  template <bool Mutable>
  class BasicFieldRange;

  // Empty, no context yet, owns the context it will create.
  BindingProperty() noexcept = default;
  ~BindingProperty();

  // A free-standing deep copy (Assign) in a context of its own.
  BindingProperty(const BindingProperty& other);
  // A free-standing value taking over `other` (MoveFrom); `other` ends Empty.
  // Taking over a root swaps and cannot fail, so containers of values move
  // them instead of copying; taking over a value inside a tree copies it,
  // and running out of memory there ends the process.
  BindingProperty(BindingProperty&& other) noexcept;
  BindingProperty& operator=(const BindingProperty& other);
  BindingProperty& operator=(BindingProperty&& other);

  // The shared, never-modified empty value that failed look-ups return.
  static const BindingProperty& EmptyValue() noexcept;

  // ---- Lifetime -----------------------------------------------------------

  // Releases what the value holds and makes it Empty. A root keeps its
  // context (and the strings other values of it still use).
  void Clear();

  // Deep copy of `source`, which may belong to another tree. Strings are
  // interned again here. Assigning a value to itself does nothing, and a
  // source inside this value's own tree (a descendant or an ancestor) is
  // copied before anything is released.
  void Assign(const BindingProperty& source);

  // When both values own their contexts they are swapped (no copying);
  // otherwise `source` is assigned. Either way `source` ends Empty. Moving
  // a value into itself does nothing.
  void MoveFrom(BindingProperty& source);

  // ---- Setting a kind (each replaces whatever the value held) ----------------

  void SetBool(bool value) {
    ReleaseForScalar();
    payload_.bits = 0;
    payload_.boolean = value;
    kind_ = BindingPropertyKind::Bool;
  }
  void SetSigned(std::int64_t value) {
    ReleaseForScalar();
    payload_.signedValue = value;
    kind_ = BindingPropertyKind::Signed;
  }
  void SetUnsigned(std::uint64_t value) {
    ReleaseForScalar();
    payload_.unsignedValue = value;
    kind_ = BindingPropertyKind::Unsigned;
  }
  void SetFloat(double value) {
    ReleaseForScalar();
    payload_.floatValue = value;
    kind_ = BindingPropertyKind::Float;
  }
  // Interns the text in the tree's string table; "" uses the shared entry.
  void SetString(std::string_view text);
  void SetString(const std::string& text) { SetString(std::string_view(text)); }
  void SetString(const char* text) { SetString(std::string_view(text != nullptr ? text : "")); }
  // Takes over the bytes; `bytes` is left empty.
  void SetBlob(Blob&& bytes);
  // Copies the bytes.
  void SetBlob(std::span<const std::uint8_t> bytes);
  void SetEnum(const EnumValue& value);
  // Makes the value an empty collection / structure unless it already is one
  // (an existing container is kept as it is).
  void MakeCollection();
  void MakeStructure();

  // ---- Reading (no conversion between kinds) --------------------------------

  BindingPropertyKind Kind() const noexcept { return kind_; }
  std::string_view KindName() const noexcept { return Vexa::KindName(kind_); }
  bool IsEmpty() const noexcept { return kind_ == BindingPropertyKind::Empty; }

  bool GetBool(bool defaultValue = false) const noexcept;
  std::int64_t GetSigned(std::int64_t defaultValue = 0) const noexcept;
  std::uint64_t GetUnsigned(std::uint64_t defaultValue = 0) const noexcept;
  double GetFloat(double defaultValue = 0.0) const noexcept;
  const StringEntry* GetStringEntry(const StringEntry* defaultValue = nullptr) const noexcept;
  // The text of a String value, else the default ("" when not given).
  const std::string& GetString() const noexcept;
  const std::string& GetString(const std::string& defaultValue) const noexcept;
  // The bytes of a Blob value, else the default (an empty blob when not given).
  const Blob& GetBlob() const noexcept;
  const Blob& GetBlob(const Blob& defaultValue) const noexcept;
  EnumValue GetEnum(EnumValue defaultValue = {}) const noexcept;

  // Empty 0; String its bytes; Blob its bytes; Collection its elements;
  // Structure its fields; any other kind 1.
  std::uint32_t Size() const noexcept;

  // ---- Collections ----------------------------------------------------------

  // Element `index` of a collection, else the shared empty value. Never grows.
  const BindingProperty& ElementAt(std::uint32_t index) const noexcept;
  // Makes the value a collection and appends Empty elements until `index`
  // exists; returns that element.
  BindingProperty& GetElement(std::uint32_t index) {
    // Inline for the decoders' cases: an existing element, or the next one
    // when there is room for it.
    if (kind_ == BindingPropertyKind::Collection) [[likely]] {
      PropertyDetail::CollectionRecord& record = *payload_.collection;
      if (index < record.size) {
        return record.items[index];
      }
      if (index == record.size && index < record.capacity) [[likely]] {
        ++record.size;
        return *new (&record.items[index]) BindingProperty(ChildTag{}, context_);
      }
    }
    return GetElementSlow(index);
  }
  // Makes the value a collection and appends one Empty element.
  BindingProperty& AppendElement() {
    if (kind_ == BindingPropertyKind::Collection) [[likely]] {
      PropertyDetail::CollectionRecord& record = *payload_.collection;
      if (record.size < record.capacity) [[likely]] {
        return *new (&record.items[record.size++]) BindingProperty(ChildTag{}, context_);
      }
    }
    return AppendElementSlow();
  }
  // Room for `count` elements on a collection; nothing on any other kind.
  // Like growing, it throws std::bad_alloc for a count whose elements could
  // not fit the address space (2^28 or more on 32-bit targets), as it does
  // when memory runs out.
  void Reserve(std::uint32_t count);
  // The elements of a collection in index order (empty for other kinds).
  std::span<const BindingProperty> Elements() const noexcept;
  std::span<BindingProperty> Elements() noexcept;

  // ---- Structures -------------------------------------------------------------

  // The field of that name on a structure, else the shared empty value.
  const BindingProperty& FindField(std::string_view name) const noexcept;
  // Makes the value a structure and returns the field, adding an Empty one
  // (its name interned) when absent.
  BindingProperty& GetField(std::string_view name);
  // The fields of a structure in ascending byte order of their names (empty
  // for other kinds).
  BasicFieldRange<false> Fields() const noexcept;
  BasicFieldRange<true> Fields() noexcept;

  // ---- Text and walking --------------------------------------------------------

  // "true"/"false"; decimal integers; "%f" for floats; the text of a string;
  // base64 (standard alphabet, padded) for a blob; an enum's number; "" for
  // Empty, Collection and Structure.
  std::string ToString() const;

  // Walks the value depth-first, calling one visitor operation per item;
  // structures in name order, collections in index order.
  void Accept(PropertyVisitor& visitor) const;

  // The context of this value's tree (null until one is needed).
  PropertyContext* Context() const noexcept { return context_; }
  bool OwnsContext() const noexcept { return ownsContext_ != 0; }

 private:
  friend class PropertyContext;
  friend struct PropertyDetail::FieldNode;
  friend struct PropertyAccess;

  union Payload {
    std::uint64_t bits;
    bool boolean;
    std::int64_t signedValue;
    std::uint64_t unsignedValue;
    double floatValue;
    StringEntry* string;
    Blob* blob;
    EnumValue* enumValue;
    PropertyDetail::CollectionRecord* collection;
    PropertyDetail::StructureRecord* structure;
  };

  struct ChildTag {};
  // A value inside a container of the tree with `context`.
  BindingProperty(ChildTag, PropertyContext* context) noexcept : context_(context), ownsContext_(0) {}

  PropertyContext& EnsureContext();
  void ReleasePayload();
  void ReleaseForScalar() {
    if (HoldsOutOfLine()) {
      ReleasePayload();
    }
  }
  BindingProperty& AppendElementSlow();
  BindingProperty& GetElementSlow(std::uint32_t index);
  bool HoldsOutOfLine() const noexcept { return kind_ >= BindingPropertyKind::String; }

  Payload payload_{.bits = 0};
  PropertyContext* context_ = nullptr;
  BindingPropertyKind kind_ = BindingPropertyKind::Empty;
  std::uint8_t ownsContext_ = 1;
};

static_assert(sizeof(void*) != 4 || sizeof(BindingProperty) == 16, "BindingProperty is 16 bytes on 32-bit targets");

// One field as the iterators show it.
template <bool Mutable>
struct BasicFieldView {
  const StringEntry& name;
  std::conditional_t<Mutable, BindingProperty&, const BindingProperty&> value;
};

template <bool Mutable>
class BindingProperty::BasicFieldIterator {
 public:
  BasicFieldIterator() noexcept = default;
  BasicFieldView<Mutable> operator*() const noexcept;
  BasicFieldIterator& operator++() noexcept;
  bool operator==(const BasicFieldIterator& other) const noexcept { return node_ == other.node_; }

 private:
  friend class BindingProperty;
  explicit BasicFieldIterator(PropertyDetail::FieldNode* node) noexcept : node_(node) {}
  PropertyDetail::FieldNode* node_ = nullptr;
};

template <bool Mutable>
class BindingProperty::BasicFieldRange {
 public:
  BasicFieldIterator<Mutable> begin() const noexcept { return BasicFieldIterator<Mutable>(first_); }
  BasicFieldIterator<Mutable> end() const noexcept { return {}; }
  std::uint32_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

 private:
  friend class BindingProperty;
  BasicFieldRange(PropertyDetail::FieldNode* first, std::uint32_t count) noexcept : first_(first), count_(count) {}
  PropertyDetail::FieldNode* first_ = nullptr;
  std::uint32_t count_ = 0;
};

extern template class BindingProperty::BasicFieldIterator<false>;
extern template class BindingProperty::BasicFieldIterator<true>;

}  // namespace Vexa
