#include "vexa/binding/conversion/host_value_conversion.h"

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

constexpr auto Kind(HostValueKind kind) noexcept { return static_cast<std::uint32_t>(kind); }

HostValue Zero() noexcept {
  HostValue value;
  std::memset(&value, 0, sizeof value);
  return value;
}

// Host-side blocks: the plug-in's allocator, zero-filled.
void* AllocateZeroed(std::size_t bytes) {
  if (bytes == 0) {
    return nullptr;
  }
  void* block = ::operator new(bytes);
  std::memset(block, 0, bytes);
  return block;
}

template <typename T>
T* AllocateArray(std::uint32_t count) {
  return static_cast<T*>(AllocateZeroed(ArrayBytes<T>(count)));
}

char* CopyText(std::string_view text) {
  auto* copy = static_cast<char*>(::operator new(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

HostValue OwnedString(std::string_view text) {
  HostValue value = Zero();
  char* copy = CopyText(text);
  value.kind = Kind(HostValueKind::OwnedString);
  value.span = {copy, static_cast<std::uint32_t>(std::strlen(copy))};
  return value;
}

struct ToHostTask {
  const BindingProperty* source;
  void* array;  // HostValue[] for a collection, HostStructureEntry[] for a structure
};

class ToHostConverter {
 public:
  explicit ToHostConverter(const TypeRegistry* registry) noexcept : registry_(registry) {}

  void Run(HostValue& result, const BindingProperty& source) {
    result = Convert(source);
    while (!pending_.empty()) {
      const ToHostTask task = pending_.Pop();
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
          entry.name = CopyText(field.name.text);
          entry.ownsName = 1;
          WriteEntryValue(entry, Convert(field.value));
        }
      }
    }
  }

 private:
  // One value; a container gets its zero-filled array now and its members
  // through a queued task.
  HostValue Convert(const BindingProperty& source) {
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
        value = OwnedString(source.GetString());
        break;
      case BindingPropertyKind::Blob: {
        const Blob& bytes = source.GetBlob();
        void* copy = AllocateZeroed(bytes.size());
        if (!bytes.empty()) {
          std::memcpy(copy, bytes.data(), bytes.size());
        }
        value.kind = Kind(HostValueKind::OwnedBlob);
        value.span = {copy, static_cast<std::uint32_t>(bytes.size())};
        break;
      }
      case BindingPropertyKind::Enum: {
        const EnumValue enumValue = source.GetEnum();
        const char* name = nullptr;
        if (registry_ != nullptr && enumValue.type != nullptr) {
          name = registry_->EnumeratorName(*enumValue.type, enumValue.value);
        }
        if (name != nullptr) {
          value = OwnedString(name);
        } else {
          value.kind = Kind(HostValueKind::Signed);
          value.signedValue = enumValue.value;
        }
        break;
      }
      case BindingPropertyKind::Collection:
      case BindingPropertyKind::Structure: {
        const bool collection = source.Kind() == BindingPropertyKind::Collection;
        const std::uint32_t count = source.Size();
        void* array = collection ? static_cast<void*>(AllocateArray<HostValue>(count))
                                 : static_cast<void*>(AllocateArray<HostStructureEntry>(count));
        value.kind = Kind(collection ? HostValueKind::Collection : HostValueKind::Structure);
        value.span = {array, count};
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
  SmallStack<ToHostTask, 16> pending_;
};

struct HostArray {
  std::uint32_t kind;
  void* data;
  std::uint32_t count;
};

struct FromHostFrame {
  std::uint32_t kind;
  const void* data;
  std::uint32_t count;
  std::uint32_t next;
  BindingProperty* target;
  std::string_view name;
};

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
      frames.push_back({source.kind, source.span.data, count, 0, &target, name});
      return true;
    }
  }
  return false;
}

}  // namespace

HostValue ReadEntryValue(const HostStructureEntry& entry) noexcept {
  HostValue value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&entry) + offsetof(HostStructureEntry, value),
              sizeof value);
  return value;
}

void WriteEntryValue(HostStructureEntry& entry, const HostValue& value) noexcept {
  std::memcpy(reinterpret_cast<unsigned char*>(&entry) + offsetof(HostStructureEntry, value), &value, sizeof value);
}

HostValue ToHostValue(const BindingProperty& value, const TypeRegistry* registry) {
  HostValue result = Zero();
  try {
    ToHostConverter(registry).Run(result, value);
  } catch (...) {
    // Arrays are zero-filled as they are made, so a part-built value
    // destroys cleanly.
    DestroyHostValue(result);
    throw;
  }
  return result;
}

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
  value = Zero();
}

void FromHostValue(BindingResult& result, BindingProperty& target, const HostValue& source,
                   std::string_view fieldName) {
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
      name = entry.name != nullptr ? std::string_view(entry.name) : std::string_view();
      member = &frame.target->GetField(name);
    }
    // `frame` may move when a child frame is pushed; it is not used again.
    if (!ConvertFromHost(item, *member, name, frames)) {
      result.SetFailure(FormatMessage(kIncompatibleHostKind, name, ""));
      return;
    }
  }
}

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
