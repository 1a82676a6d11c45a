#include "vexa/binding/value/property.h"

#include <cstring>
#include <new>

#include "vexa/binding/value/internal/property_access.h"
#include "vexa/binding/value/internal/records.h"
#include "vexa/binding/value/property_context.h"
#include "vexa/util/checked_size.h"

namespace Vexa {

using PropertyDetail::CollectionRecord;
using PropertyDetail::FieldNode;
using PropertyDetail::StructureRecord;

namespace {

// Element arrays this small come from the pools; larger ones from the heap.
constexpr std::uint32_t kSmallCapacity = SmallBlockPools::kLargestBlock / sizeof(BindingProperty);

// The shared defaults are built once and never destroyed, so trees that
// static objects hold can still read them while the program exits.
template <typename T>
const T& Immortal() noexcept {
  alignas(T) static unsigned char storage[sizeof(T)];
  static const T* value = new (storage) T();
  return *value;
}

const std::string& EmptyText() noexcept { return Immortal<std::string>(); }

const Blob& EmptyBlob() noexcept { return Immortal<Blob>(); }

}  // namespace

std::string_view KindName(BindingPropertyKind kind) noexcept {
  static constexpr std::string_view names[] = {"empty",  "bool", "signed", "unsigned",   "float",
                                               "string", "blob", "enum",   "collection", "structure"};
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(names) ? names[index] : std::string_view();
}

const BindingProperty& BindingProperty::EmptyValue() noexcept {
  // Never modified: every path that hands it out hands it out as const.
  return Immortal<BindingProperty>();
}

BindingProperty::~BindingProperty() {
  if (ownsContext_ && context_ != nullptr) {
    // The context frees every entry, record, page and large block of the
    // tree; only blobs keep bytes of their own that need a walk to find.
    if (HoldsOutOfLine() && context_->HoldsBlobs()) {
      PropertyWalk::Release(*context_, *this, false);
    }
    delete context_;
  } else if (HoldsOutOfLine()) {
    ReleasePayload();
  }
}

BindingProperty::BindingProperty(const BindingProperty& other) { Assign(other); }

BindingProperty::BindingProperty(BindingProperty&& other) noexcept { MoveFrom(other); }

BindingProperty& BindingProperty::operator=(const BindingProperty& other) {
  Assign(other);
  return *this;
}

BindingProperty& BindingProperty::operator=(BindingProperty&& other) {
  MoveFrom(other);
  return *this;
}

PropertyContext& BindingProperty::EnsureContext() {
  if (context_ == nullptr) [[unlikely]] {
    context_ = new PropertyContext();
  }
  return *context_;
}

void BindingProperty::ReleasePayload() { PropertyWalk::Release(*context_, *this, true); }

void BindingProperty::Clear() {
  if (HoldsOutOfLine()) {
    ReleasePayload();
  } else {
    payload_.bits = 0;
    kind_ = BindingPropertyKind::Empty;
  }
}

void BindingProperty::Assign(const BindingProperty& source) {
  if (&source == this) {
    return;
  }
  if (!source.HoldsOutOfLine()) {
    if (HoldsOutOfLine()) {
      ReleasePayload();
    }
    payload_ = source.payload_;
    kind_ = source.kind_;
    return;
  }
  // The copy is complete before anything of ours is released, so a source
  // anywhere inside this value's own tree is read while it still exists.
  PropertyContext& context = EnsureContext();
  BindingProperty copy(ChildTag{}, &context);
  PropertyWalk::CopyInto(context, copy, source);
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  PropertyAccess::Transfer(*this, copy);
}

void BindingProperty::MoveFrom(BindingProperty& source) {
  if (&source == this) {
    return;
  }
  if (ownsContext_ && source.ownsContext_) {
    std::swap(payload_, source.payload_);
    std::swap(context_, source.context_);
    std::swap(kind_, source.kind_);
    source.Clear();
    return;
  }
  if (!source.HoldsOutOfLine()) {
    Assign(source);
    source.Clear();
    return;
  }
  if (context_ == nullptr || context_ != source.context_) {
    Assign(source);
    source.Clear();
    return;
  }
  // Both in one tree: the records can change hands as they are. Moving a
  // value into a place inside itself leaves nothing to keep.
  if (PropertyWalk::Contains(source, this)) {
    source.Clear();
    return;
  }
  BindingProperty taken(ChildTag{}, context_);
  PropertyAccess::Transfer(taken, source);
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  PropertyAccess::Transfer(*this, taken);
}

// ---- Setters ----------------------------------------------------------------

void BindingProperty::SetString(std::string_view text) {
  // Interned before the old payload goes: `text` may be this value's own.
  StringEntry* entry = EnsureContext().Strings().Intern(text);
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  payload_.string = entry;
  kind_ = BindingPropertyKind::String;
}

void BindingProperty::SetBlob(Blob&& bytes) {
  Blob* record = EnsureContext().CreateBlob(std::move(bytes));
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  payload_.blob = record;
  kind_ = BindingPropertyKind::Blob;
}

void BindingProperty::SetBlob(std::span<const std::uint8_t> bytes) {
  Blob* record = EnsureContext().CreateBlob(bytes.begin(), bytes.end());
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  payload_.blob = record;
  kind_ = BindingPropertyKind::Blob;
}

void BindingProperty::SetEnum(const EnumValue& value) {
  EnumValue* record = EnsureContext().Create<EnumValue>(value);
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  payload_.enumValue = record;
  kind_ = BindingPropertyKind::Enum;
}

void BindingProperty::MakeCollection() {
  if (kind_ == BindingPropertyKind::Collection) {
    return;
  }
  CollectionRecord* record = EnsureContext().Create<CollectionRecord>();
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  payload_.collection = record;
  kind_ = BindingPropertyKind::Collection;
}

void BindingProperty::MakeStructure() {
  if (kind_ == BindingPropertyKind::Structure) {
    return;
  }
  StructureRecord* record = EnsureContext().Create<StructureRecord>();
  if (HoldsOutOfLine()) {
    ReleasePayload();
  }
  payload_.structure = record;
  kind_ = BindingPropertyKind::Structure;
}

// ---- Getters ----------------------------------------------------------------

bool BindingProperty::GetBool(bool defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::Bool ? payload_.boolean : defaultValue;
}

std::int64_t BindingProperty::GetSigned(std::int64_t defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::Signed ? payload_.signedValue : defaultValue;
}

std::uint64_t BindingProperty::GetUnsigned(std::uint64_t defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::Unsigned ? payload_.unsignedValue : defaultValue;
}

double BindingProperty::GetFloat(double defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::Float ? payload_.floatValue : defaultValue;
}

const StringEntry* BindingProperty::GetStringEntry(const StringEntry* defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::String ? payload_.string : defaultValue;
}

const std::string& BindingProperty::GetString() const noexcept { return GetString(EmptyText()); }

const std::string& BindingProperty::GetString(const std::string& defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::String ? payload_.string->text : defaultValue;
}

const Blob& BindingProperty::GetBlob() const noexcept { return GetBlob(EmptyBlob()); }

const Blob& BindingProperty::GetBlob(const Blob& defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::Blob ? *payload_.blob : defaultValue;
}

EnumValue BindingProperty::GetEnum(EnumValue defaultValue) const noexcept {
  return kind_ == BindingPropertyKind::Enum ? *payload_.enumValue : defaultValue;
}

std::uint32_t BindingProperty::Size() const noexcept {
  switch (kind_) {
    case BindingPropertyKind::Empty:
      return 0;
    case BindingPropertyKind::String:
      return static_cast<std::uint32_t>(payload_.string->text.size());
    case BindingPropertyKind::Blob:
      return static_cast<std::uint32_t>(payload_.blob->size());
    case BindingPropertyKind::Collection:
      return payload_.collection->size;
    case BindingPropertyKind::Structure:
      return payload_.structure->count;
    default:
      return 1;
  }
}

// ---- Collections ------------------------------------------------------------

const BindingProperty& BindingProperty::ElementAt(std::uint32_t index) const noexcept {
  if (kind_ == BindingPropertyKind::Collection && index < payload_.collection->size) {
    return payload_.collection->items[index];
  }
  return EmptyValue();
}

namespace {

// Gives the elements an array of `capacity` (at least their count).
// Elements own nothing by address, so their bytes move as they are; an array
// past the pools' largest class grows in place where the heap allows. The
// capacity may come from a count that a request or the host announced: an
// array too large for the address space is refused (std::bad_alloc), never
// allocated at a wrapped size.
void Relocate(PropertyContext& context, CollectionRecord& record, std::uint32_t capacity) {
  const std::size_t bytes = ArrayBytes<BindingProperty>(capacity);
  // A collection's first array, the commonest growth by far, has nothing to
  // move: straight from the pools, without the general resize.
  void* items = record.items == nullptr
                    ? context.Allocate(bytes)
                    : context.Resize(record.items, ArrayBytes<BindingProperty>(record.capacity), bytes);
  record.items = static_cast<BindingProperty*>(items);
  record.capacity = capacity;
}

}  // namespace

BindingProperty& BindingProperty::GetElementSlow(std::uint32_t index) {
  MakeCollection();
  CollectionRecord& record = *payload_.collection;
  if (index < record.size) [[likely]] {
    return record.items[index];
  }
  if (index == UINT32_MAX) {
    // A count of 2^32 does not fit an index; no memory would hold it anyway.
    throw std::bad_alloc();
  }
  const std::uint32_t needed = index + 1;
  if (needed > record.capacity) {
    std::uint32_t capacity = record.capacity < kSmallCapacity ? kSmallCapacity : record.capacity;
    while (capacity < needed) {
      capacity = capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2;
    }
    Relocate(*context_, record, capacity);
  }
  for (std::uint32_t i = record.size; i < needed; ++i) {
    PropertyAccess::ConstructChild(&record.items[i], context_);
  }
  record.size = needed;
  return record.items[index];
}

BindingProperty& BindingProperty::AppendElementSlow() {
  MakeCollection();
  return GetElementSlow(payload_.collection->size);
}

void BindingProperty::Reserve(std::uint32_t count) {
  if (kind_ == BindingPropertyKind::Collection && count > payload_.collection->capacity) {
    Relocate(*context_, *payload_.collection, count);
  }
}

std::span<const BindingProperty> BindingProperty::Elements() const noexcept {
  if (kind_ != BindingPropertyKind::Collection) {
    return {};
  }
  return {payload_.collection->items, payload_.collection->size};
}

std::span<BindingProperty> BindingProperty::Elements() noexcept {
  if (kind_ != BindingPropertyKind::Collection) {
    return {};
  }
  return {payload_.collection->items, payload_.collection->size};
}

// ---- Structures -------------------------------------------------------------

const BindingProperty& BindingProperty::FindField(std::string_view name) const noexcept {
  if (kind_ != BindingPropertyKind::Structure) {
    return EmptyValue();
  }
  // A name the tree never interned cannot be a field.
  const StringEntry* entry = context_->Strings().Find(name);
  if (entry == nullptr) {
    return EmptyValue();
  }
  const FieldNode* node = PropertyDetail::FindNode(*payload_.structure, entry);
  return node != nullptr ? node->value : EmptyValue();
}

BindingProperty& BindingProperty::GetField(std::string_view name) {
  // Interned first: `name` may be text of this very value.
  PropertyContext& context = EnsureContext();
  StringEntry* entry = context.Strings().Intern(name);
  try {
    MakeStructure();
    bool inserted = false;
    return PropertyDetail::FindOrInsertNode(*payload_.structure, entry, context, inserted)->value;
  } catch (...) {
    context.Strings().Release(entry);
    throw;
  }
}

BindingProperty::BasicFieldRange<false> BindingProperty::Fields() const noexcept {
  if (kind_ != BindingPropertyKind::Structure) {
    return {nullptr, 0};
  }
  return {payload_.structure->first, payload_.structure->count};
}

BindingProperty::BasicFieldRange<true> BindingProperty::Fields() noexcept {
  if (kind_ != BindingPropertyKind::Structure) {
    return {nullptr, 0};
  }
  return {payload_.structure->first, payload_.structure->count};
}

template <bool Mutable>
BasicFieldView<Mutable> BindingProperty::BasicFieldIterator<Mutable>::operator*() const noexcept {
  return {*node_->name, node_->value};
}

template <bool Mutable>
BindingProperty::BasicFieldIterator<Mutable>& BindingProperty::BasicFieldIterator<Mutable>::operator++() noexcept {
  node_ = PropertyDetail::NextNode(node_);
  return *this;
}

template class BindingProperty::BasicFieldIterator<false>;
template class BindingProperty::BasicFieldIterator<true>;

}  // namespace Vexa
