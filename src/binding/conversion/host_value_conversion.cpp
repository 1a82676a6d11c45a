/*
 * Converts between BindingProperty trees and the flat HostValue form handed across the plug-in
 * boundary, in both directions, walking nested containers with explicit stacks instead of
 * recursion. ToHostValue takes every piece from the heap and is undone by DestroyHostValue.
 * ToHostValueBlock and ToHostStructureBlock first measure the exact bytes with BlockBytes and then
 * cut every piece from one block, so freeing that block frees the whole value. FromHostValue walks
 * host arrays depth first into a BindingProperty. Both directions share the PieceSource and
 * ToHostConverter pair, and the measured size must match what the converter takes.
 */
#include "vexa/binding/conversion/host_value_conversion.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/internal/small_stack.h"
#include "vexa/util/checked_size.h"
#include "vexa/util/format.h"
#include "vexa/util/input_limits.h"

namespace Vexa {

using PropertyDetail::SmallStack;

namespace {

constexpr char kIncompatibleHostKind[] =
    "Couldn't assign value to '%1' of type object because the input is of an incompatible type '%2'.";

// Turns a HostValueKind into the 32-bit code that HostValue stores, so kinds can be written and
// compared without casts at each use.
constexpr auto Kind(HostValueKind kind) noexcept { return static_cast<std::uint32_t>(kind); }

// Every byte is cleared, padding and unused union members included, so pointers start null and
// counts start at zero before any field is set.
HostValue Zero() noexcept {
  HostValue value;
  std::memset(&value, 0, sizeof value);
  return value;
}

// Where the pieces of a value come from: each from the plug-in's allocator,
// or, for a value built in one block, cut one after the other from that block.
// Every piece starts on a multiple of kPieceAlignment, enough for the arrays.
constexpr std::size_t kPieceAlignment = 8;

// Rounds up to a multiple of 8, for example 13 to 16 and 16 to 16. A size within 7 of SIZE_MAX
// would wrap to a small number, so it throws bad_alloc instead.
std::size_t PieceBytes(std::size_t bytes) {
  if (bytes > SIZE_MAX - (kPieceAlignment - 1)) {
    throw std::bad_alloc();
  }
  return (bytes + kPieceAlignment - 1) & ~(kPieceAlignment - 1);
}

// A default-constructed source has a null next_ and so takes each piece from the heap; the block
// constructor switches it to cutting pieces from one block.
class PieceSource {
 public:
  PieceSource() noexcept = default;
  // Pieces cut from [block, block + bytes); BlockBytes measured what they need.
  PieceSource(void* block, std::size_t bytes) noexcept : next_(static_cast<char*>(block)), left_(bytes) {}

  // Zero-filled; null for no bytes.
  void* Zeroed(std::size_t bytes) {
    // Zero bytes take nothing, which matches BlockBytes adding PieceBytes(0) = 0 for an empty
    // blob.
    if (bytes == 0) {
      return nullptr;
    }
    void* piece = Take(bytes);
    std::memset(piece, 0, bytes);
    return piece;
  }

  template <typename T>
  T* Array(std::uint32_t count) {
    return static_cast<T*>(Zeroed(ArrayBytes<T>(count)));
  }

  char* CopyText(std::string_view text) {
    // Takes one byte more than the text for the terminator, just as BlockBytes counts size + 1 for
    // every string and name.
    auto* copy = static_cast<char*>(Take(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

  HostValue OwnedString(std::string_view text) {
    HostValue value = Zero();
    char* copy = CopyText(text);
    value.kind = Kind(HostValueKind::OwnedString);
    // The count is measured with strlen on the copy, so it stops at the first NUL byte even though
    // every byte of the text was copied.
    value.span = {copy, static_cast<std::uint32_t>(std::strlen(copy))};
    return value;
  }

 private:
  // In heap mode each piece is its own operator new of the exact size. In block mode the pointer
  // advances by the rounded size, which keeps every later piece aligned to 8.
  void* Take(std::size_t bytes) {
    if (next_ == nullptr) {
      return ::operator new(bytes);
    }
    const std::size_t piece = PieceBytes(bytes);
    if (piece > left_) {
      throw std::bad_alloc();  // BlockBytes and the converter disagree
    }
    void* taken = next_;
    next_ += piece;
    left_ -= piece;
    return taken;
  }

  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// Callers read a null result as "no name" and then write the enum's number instead of a string.
const char* EnumeratorNameOf(const BindingProperty& source, const TypeRegistry* registry) {
  const EnumValue enumValue = source.GetEnum();
  if (registry == nullptr || enumValue.type == nullptr) {
    return nullptr;
  }
  return registry->EnumeratorName(*enumValue.type, enumValue.value);
}

// The bytes of every piece ToHostConverter takes for `root`.
std::size_t BlockBytes(const BindingProperty& root, const TypeRegistry* registry) {
  std::size_t total = 0;
  // Rounds every piece exactly as Take does in block mode, so the total equals what the converter
  // will cut; a total that would overflow throws bad_alloc.
  const auto add = [&total](std::size_t bytes) {
    const std::size_t piece = PieceBytes(bytes);
    if (piece > SIZE_MAX - total) {
      throw std::bad_alloc();
    }
    total += piece;
  };
  // Only the sum matters here, so the order in which values are popped can differ from the
  // converter's order.
  SmallStack<const BindingProperty*, 16> pending;
  pending.push_back(&root);
  while (!pending.empty()) {
    const BindingProperty& value = *pending.Pop();
    switch (value.Kind()) {
      case BindingPropertyKind::String:
        add(value.GetString().size() + 1);
        break;
      case BindingPropertyKind::Blob:
        add(value.GetBlob().size());
        break;
      // Counts a name only when one will be written, mirroring Convert, which otherwise stores the
      // number and takes no piece.
      case BindingPropertyKind::Enum:
        if (const char* name = EnumeratorNameOf(value, registry)) {
          add(std::strlen(name) + 1);
        }
        break;
      case BindingPropertyKind::Collection:
        add(ArrayBytes<HostValue>(value.Size()));
        for (const BindingProperty& element : value.Elements()) {
          pending.push_back(&element);
        }
        break;
      // A structure needs its entry array plus one terminated copy of every field name, which Run
      // makes with CopyText.
      case BindingPropertyKind::Structure:
        add(ArrayBytes<HostStructureEntry>(value.Size()));
        for (const auto field : value.Fields()) {
          add(field.name.text.size() + 1);
          pending.push_back(&field.value);
        }
        break;
      default:
        break;
    }
  }
  return total;
}

// Pairs a container with the array Convert already made for it, so its members can be filled
// later.
struct ToHostTask {
  const BindingProperty* source;
  void* array;  // HostValue[] for a collection, HostStructureEntry[] for a structure
};

class ToHostConverter {
 public:
  ToHostConverter(const TypeRegistry* registry, PieceSource& pieces) noexcept : registry_(registry), pieces_(pieces) {}

  // The root is converted first. Each popped task then fills the array its container got in
  // Convert, and any nested container queues a task of its own, so no level of nesting recurses.
  void Run(HostValue& result, const BindingProperty& source) {
    result = Convert(source);
    while (!pending_.empty()) {
      const ToHostTask task = pending_.Pop();
      // Only collections and structures are ever queued, so anything that is not a collection is a
      // structure.
      if (task.source->Kind() == BindingPropertyKind::Collection) {
        auto* items = static_cast<HostValue*>(task.array);
        std::size_t i = 0;
        for (const BindingProperty& element : task.source->Elements()) {
          items[i++] = Convert(element);
        }
      } else {
        auto* entries = static_cast<HostStructureEntry*>(task.array);
        std::size_t i = 0;
        for (const auto field : task.source->Fields()) {
          HostStructureEntry& entry = entries[i++];
          // ownsName is set so that DestroyHostValue frees the name; in a block-built value that
          // flag is never acted on.
          entry.name = pieces_.CopyText(field.name.text);
          entry.ownsName = 1;
          // The entry's value is written with memcpy at its offset, the same way ReadEntryValue
          // reads it back.
          WriteEntryValue(entry, Convert(field.value));
        }
      }
    }
  }

 private:
  // One value; a container gets its zero-filled array now and its members
  // through a queued task.
  HostValue Convert(const BindingProperty& source) {
    // Kinds not listed below, Empty among them, come back as the all-zero value.
    HostValue value = Zero();
    switch (source.Kind()) {
      case BindingPropertyKind::Bool:
        value.kind = Kind(HostValueKind::Bool);
        value.boolean = source.GetBool() ? 1 : 0;
        break;
      case BindingPropertyKind::Signed:
        value.kind = Kind(HostValueKind::Signed);
        value.signedValue = source.GetSigned();
        break;
      case BindingPropertyKind::Unsigned:
        value.kind = Kind(HostValueKind::Unsigned);
        value.unsignedValue = source.GetUnsigned();
        break;
      case BindingPropertyKind::Float:
        value.kind = Kind(HostValueKind::Float);
        value.floatValue = source.GetFloat();
        break;
      case BindingPropertyKind::String:
        value = pieces_.OwnedString(source.GetString());
        break;
      case BindingPropertyKind::Blob: {
        const Blob& bytes = source.GetBlob();
        void* copy = pieces_.Zeroed(bytes.size());
        if (!bytes.empty()) {
          std::memcpy(copy, bytes.data(), bytes.size());
        }
        value.kind = Kind(HostValueKind::OwnedBlob);
        value.span = {copy, static_cast<std::uint32_t>(bytes.size())};
        break;
      }
      case BindingPropertyKind::Enum: {
        // A registered enumerator travels as its name in an owned string; otherwise it travels as
        // a Signed number.
        if (const char* name = EnumeratorNameOf(source, registry_)) {
          value = pieces_.OwnedString(name);
        } else {
          value.kind = Kind(HostValueKind::Signed);
          value.signedValue = source.GetEnum().value;
        }
        break;
      }
      case BindingPropertyKind::Collection:
      case BindingPropertyKind::Structure: {
        const bool collection = source.Kind() == BindingPropertyKind::Collection;
        const std::uint32_t count = source.Size();
        void* array = collection ? static_cast<void*>(pieces_.Array<HostValue>(count))
                                 : static_cast<void*>(pieces_.Array<HostStructureEntry>(count));
        value.kind = Kind(collection ? HostValueKind::Collection : HostValueKind::Structure);
        value.span = {array, count};
        // An empty container queues no task, because there are no members to fill.
        if (count != 0) {
          pending_.push_back({&source, array});
        }
        break;
      }
      default:
        break;
    }
    return value;
  }

  const TypeRegistry* registry_;
  PieceSource& pieces_;
  SmallStack<ToHostTask, 16> pending_;
};

// One array that DestroyHostValue still has to walk and then free.
struct HostArray {
  std::uint32_t kind;
  void* data;
  std::uint32_t count;
};

// next is the index of the next member to convert; the frame is done when next reaches count. For
// collection elements, name is reused in error messages.
struct FromHostFrame {
  std::uint32_t kind;
  const void* data;
  std::uint32_t count;
  std::uint32_t next;
  BindingProperty* target;
  std::string_view name;
};

// A null pointer gives an empty view whatever count says; BytesOf below does the same.
std::string_view TextOf(const HostValue& value) noexcept {
  if (value.span.data == nullptr) {
    return {};
  }
  return {static_cast<const char*>(value.span.data), value.span.count};
}

std::span<const std::uint8_t> BytesOf(const HostValue& value) noexcept {
  if (value.span.data == nullptr) {
    return {};
  }
  return {static_cast<const std::uint8_t*>(value.span.data), value.span.count};
}

// Converts one host value into `target`. A container is made (empty) and its
// frame pushed. Returns false for an unknown kind.
bool ConvertFromHost(const HostValue& source, BindingProperty& target, std::string_view name,
                     SmallStack<FromHostFrame, 32>& frames) {
  // A kind that matches no case falls through to return false, which the caller reports with
  // kIncompatibleHostKind.
  switch (static_cast<HostValueKind>(source.kind)) {
    case HostValueKind::Empty:
      target.Clear();
      return true;
    case HostValueKind::Bool:
      target.SetBool(source.boolean != 0);
      return true;
    case HostValueKind::Signed:
      target.SetSigned(source.signedValue);
      return true;
    case HostValueKind::Unsigned:
      target.SetUnsigned(source.unsignedValue);
      return true;
    case HostValueKind::Float:
      target.SetFloat(source.floatValue);
      return true;
    case HostValueKind::BorrowedString:
    case HostValueKind::OwnedString:
      target.SetString(TextOf(source));
      return true;
    case HostValueKind::BorrowedBlob:
    case HostValueKind::OwnedBlob:
      target.SetBlob(BytesOf(source));
      return true;
    case HostValueKind::Collection:
    case HostValueKind::Structure: {
      // A null array has no members, whatever its count says.
      const std::uint32_t count = source.span.data != nullptr ? source.span.count : 0;
      // Replaced, not merged: nothing of an earlier container survives.
      target.Clear();
      if (source.kind == Kind(HostValueKind::Collection)) {
        target.MakeCollection();
        // The count is the host's word for how long its array is; room
        // beyond a modest start is made as elements are really converted.
        target.Reserve(InputLimits::HostReservation(count));
      } else {
        target.MakeStructure();
      }
      // A container with count 0 still gets a frame, which FromHostValue pops straight away.
      frames.push_back({source.kind, source.span.data, count, 0, &target, name});
      return true;
    }
  }
  return false;
}

}  // namespace

// The value is copied out byte for byte from its offset within the entry, rather than read through
// a member access.
HostValue ReadEntryValue(const HostStructureEntry& entry) noexcept {
  HostValue value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&entry) + offsetof(HostStructureEntry, value),
              sizeof value);
  return value;
}

void WriteEntryValue(HostStructureEntry& entry, const HostValue& value) noexcept {
  std::memcpy(reinterpret_cast<unsigned char*>(&entry) + offsetof(HostStructureEntry, value), &value, sizeof value);
}

// Heap mode: every piece is a separate allocation, and the result must later be released with
// DestroyHostValue.
HostValue ToHostValue(const BindingProperty& value, const TypeRegistry* registry) {
  HostValue result = Zero();
  try {
    PieceSource heap;
    ToHostConverter(registry, heap).Run(result, value);
  } catch (...) {
    // Arrays are zero-filled as they are made, so a part-built value
    // destroys cleanly.
    DestroyHostValue(result);
    throw;
  }
  return result;
}

// The source is left with a null block and a zeroed value, so its destructor frees nothing.
HostValueBlock::HostValueBlock(HostValueBlock&& other) noexcept : value_(other.value_), block_(other.block_) {
  other.value_ = Zero();
  other.block_ = nullptr;
}

// The current block is freed before the other's is taken over; the self-check keeps a self-move
// from freeing the block it then keeps.
HostValueBlock& HostValueBlock::operator=(HostValueBlock&& other) noexcept {
  if (this != &other) {
    ::operator delete(block_);
    value_ = other.value_;
    block_ = other.block_;
    other.value_ = Zero();
    other.block_ = nullptr;
  }
  return *this;
}

HostValueBlock::~HostValueBlock() { ::operator delete(block_); }

// If Run throws, the destructor of built frees the whole block, because no piece inside it is a
// separate allocation.
HostValueBlock ToHostValueBlock(const BindingProperty& value, const TypeRegistry* registry) {
  HostValueBlock built;
  const std::size_t bytes = BlockBytes(value, registry);
  // A scalar measures 0 bytes, so no block is made and the default PieceSource is used.
  built.block_ = bytes != 0 ? ::operator new(bytes) : nullptr;
  // A value without pieces (a scalar) takes none from the heap either.
  PieceSource pieces = bytes != 0 ? PieceSource(built.block_, bytes) : PieceSource();
  ToHostConverter(registry, pieces).Run(built.value_, value);
  return built;
}

HostValueBlock ToHostStructureBlock(std::span<const HostMember> members, const TypeRegistry* registry) {
  HostValueBlock built;
  // The structure's own entry array comes first, followed by each member's name and either its
  // converted value or its text string.
  std::size_t bytes = PieceBytes(ArrayBytes<HostStructureEntry>(members.size()));
  for (const HostMember& member : members) {
    const std::size_t own =
        PieceBytes(member.name.size() + 1) +
        (member.value != nullptr ? BlockBytes(*member.value, registry) : PieceBytes(member.text.size() + 1));
    // Each addition is checked, so an overflowing total throws bad_alloc before anything is
    // allocated.
    if (own > SIZE_MAX - bytes) {
      throw std::bad_alloc();
    }
    bytes += own;
  }
  built.block_ = ::operator new(bytes);
  PieceSource pieces(built.block_, bytes);
  const auto count = static_cast<std::uint32_t>(members.size());
  auto* entries = pieces.Array<HostStructureEntry>(count);
  built.value_.kind = Kind(HostValueKind::Structure);
  built.value_.span = {entries, count};
  for (std::uint32_t i = 0; i < count; ++i) {
    const HostMember& member = members[i];
    entries[i].name = pieces.CopyText(member.name);
    entries[i].ownsName = 1;
    HostValue value = Zero();
    if (member.value != nullptr) {
      // Every member's converter shares the same PieceSource, so each member's pieces continue
      // where the previous member's stopped.
      ToHostConverter(registry, pieces).Run(value, *member.value);
    } else {
      value = pieces.OwnedString(member.text);
    }
    WriteEntryValue(entries[i], value);
  }
  return built;
}

// Frees owned strings and blobs, owned entry names and container arrays; borrowed kinds are left
// alone. Run this only on heap-built values, because pieces cut from a block were never separate
// allocations.
void DestroyHostValue(HostValue& value) noexcept {
  SmallStack<HostArray, 16> pending;
  // Frees what one value owns directly and queues its array.
  auto take = [&pending](const HostValue& item) noexcept {
    switch (static_cast<HostValueKind>(item.kind)) {
      case HostValueKind::OwnedString:
      case HostValueKind::OwnedBlob:
        ::operator delete(const_cast<void*>(item.span.data));
        break;
      case HostValueKind::Collection:
      case HostValueKind::Structure:
        if (item.span.data != nullptr) {
          try {
            // The lambda is noexcept, so a failing push is swallowed here rather than ending the
            // walk.
            pending.push_back({item.kind, const_cast<void*>(item.span.data), item.span.count});
          } catch (...) {
            // Out of memory for the walk: the array leaks.
          }
        }
        break;
      default:
        break;
    }
  };
  take(value);
  while (!pending.empty()) {
    const HostArray array = pending.Pop();
    if (array.kind == Kind(HostValueKind::Collection)) {
      const auto* items = static_cast<const HostValue*>(array.data);
      for (std::uint32_t i = 0; i < array.count; ++i) {
        take(items[i]);
      }
    } else {
      auto* entries = static_cast<HostStructureEntry*>(array.data);
      for (std::uint32_t i = 0; i < array.count; ++i) {
        if (entries[i].ownsName != 0) {
          ::operator delete(const_cast<char*>(entries[i].name));
        }
        take(ReadEntryValue(entries[i]));
      }
    }
    ::operator delete(array.data);
  }
  // Resets value to all-zero bytes so that it no longer points at freed memory.
  value = Zero();
}

void FromHostValue(BindingResult& result, BindingProperty& target, const HostValue& source,
                   std::string_view fieldName) {
  // An earlier failure is kept as it is, and target is left untouched.
  if (result.Failed()) {
    return;
  }
  SmallStack<FromHostFrame, 32> frames;
  if (!ConvertFromHost(source, target, fieldName, frames)) {
    result.SetFailure(FormatMessage(kIncompatibleHostKind, fieldName, ""));
    return;
  }
  // Depth first: a member is converted completely before the next one, so
  // a name that repeats in a structure simply replaces the earlier value.
  while (!frames.empty()) {
    // The frame is taken by reference so that incrementing next sticks on the stack entry itself.
    FromHostFrame& frame = frames.back();
    if (frame.next == frame.count) {
      frames.pop_back();
      continue;
    }
    const std::uint32_t index = frame.next++;
    BindingProperty* member;
    std::string_view name;
    HostValue item;
    if (frame.kind == Kind(HostValueKind::Collection)) {
      item = static_cast<const HostValue*>(frame.data)[index];
      name = frame.name;
      member = &frame.target->GetElement(index);
    } else {
      const HostStructureEntry& entry = static_cast<const HostStructureEntry*>(frame.data)[index];
      item = ReadEntryValue(entry);
      // A null entry name is treated as the empty name.
      name = entry.name != nullptr ? std::string_view(entry.name) : std::string_view();
      member = &frame.target->GetField(name);
    }
    // `frame` may move when a child frame is pushed; it is not used again.
    if (!ConvertFromHost(item, *member, name, frames)) {
      // The walk stops at the first failure, and target keeps whatever was converted before it.
      result.SetFailure(FormatMessage(kIncompatibleHostKind, name, ""));
      return;
    }
  }
}

// value is moved into the result only on success; on failure the partly built value is dropped.
BindingResult FromHostValue(const HostValue& source, std::string_view fieldName) {
  BindingResult result;
  BindingProperty value;
  FromHostValue(result, value, source, fieldName);
  if (result.Succeeded()) {
    result.Value().MoveFrom(value);
  }
  return result;
}

}  // namespace Vexa
