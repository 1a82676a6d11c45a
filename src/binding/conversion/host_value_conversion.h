// HostValue: the flat form in which values cross the boundary to the host
// (the record is abi/host_value_record.h), made from and read into values.
//
//   HostValue flat = ToHostValue(reply, &registry);   // owns all it points to
//   ... hand `flat` to the host, which releases it through our release call ...
//   DestroyHostValue(flat);                            // frees and zeroes it
//
//   BindingResult result;
//   BindingProperty value;
//   FromHostValue(result, value, hostArgument, "count");
//
// Every block a HostValue owns comes from the plug-in's allocator
// (::operator new / ::operator delete), which the plug-in library counts.
// All conversions here walk with an explicit stack, so values of any depth are
// safe on the host's 1 MiB thread stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vexa/abi/host_value_record.h"
#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

class TypeRegistry;

// An entry's value sits unaligned in arrays of entries: copy it out and in.
HostValue ReadEntryValue(const HostStructureEntry& entry) noexcept;
void WriteEntryValue(HostStructureEntry& entry, const HostValue& value) noexcept;

// The value as a HostValue that owns every block it refers to: Empty 0, Bool 1,
// Signed 2, Unsigned 3, Float 4, String 6 (a NUL-terminated copy, length up to
// the first NUL), Blob 8 (a copy), Collection 9 and Structure 10 (arrays with
// owned names, fields in name order). An enum becomes kind 6 with its
// enumerator's name when `registry` knows the enum type and the value, else
// kind 2 with the value sign-extended. Never fails.
[[nodiscard]] HostValue ToHostValue(const BindingProperty& value, const TypeRegistry* registry = nullptr);

// A member of a structure built by ToHostStructureBlock: `value` when it is
// set, else the text (kind 6).
struct HostMember {
  std::string_view name;
  std::string_view text;
  const BindingProperty* value = nullptr;
};

// The same value built in one block of the plug-in's allocator: every byte a
// receiver reads (kinds, counts, texts, names, the ownership flags) is what
// ToHostValue gives, but the arrays, texts and names lie in one block, freed
// with the HostValueBlock. For values the plug-in hands out and takes back
// itself (sent events); never give one to DestroyHostValue.
class HostValueBlock {
 public:
  HostValueBlock() noexcept : value_{} {}
  HostValueBlock(HostValueBlock&& other) noexcept;
  HostValueBlock& operator=(HostValueBlock&& other) noexcept;
  HostValueBlock(const HostValueBlock&) = delete;
  HostValueBlock& operator=(const HostValueBlock&) = delete;
  ~HostValueBlock();

  const HostValue& value() const noexcept { return value_; }

 private:
  friend HostValueBlock ToHostValueBlock(const BindingProperty& value, const TypeRegistry* registry);
  friend HostValueBlock ToHostStructureBlock(std::span<const HostMember> members, const TypeRegistry* registry);
  HostValue value_;
  void* block_ = nullptr;
};

[[nodiscard]] HostValueBlock ToHostValueBlock(const BindingProperty& value, const TypeRegistry* registry = nullptr);

// A structure of `members`, which the caller gives in name order, built in
// one block: what ToHostValueBlock gives for a structure value of the same
// members, without making that value first.
[[nodiscard]] HostValueBlock ToHostStructureBlock(std::span<const HostMember> members,
                                                  const TypeRegistry* registry = nullptr);

// Frees everything `value` owns (owned texts, blobs, names and arrays, at any
// depth; borrowed ones are left alone) and zeroes all of it.
void DestroyHostValue(HostValue& value) noexcept;

// Replaces `target` with the contents of `source` (kinds 0 to 10; texts and
// blobs are copied, borrowed or not). The host's counts say how many members
// its arrays hold; a collection reserves room for a few thousand of them at
// most and grows as they are converted. Does nothing when `result` has already
// failed. An unknown kind anywhere fails `result` with "Couldn't assign value
// to '<name>' of type object because the input is of an incompatible type ''."
// naming the field (or, for an element, its collection) being converted, and
// stops; what was converted until then stays in `target`.
void FromHostValue(BindingResult& result, BindingProperty& target, const HostValue& source, std::string_view fieldName);

// The same into a fresh value: the result carries the value or the failure.
BindingResult FromHostValue(const HostValue& source, std::string_view fieldName);

}  // namespace Vexa
