// The out-of-line records of collections and structures. Private to the
// binding layer's value code.
//
// A structure is a red-black tree of field nodes ordered by the unsigned bytes
// of their names. Nodes never move, so references to fields stay valid while
// other fields are added, and the tree never grows quadratic however many
// fields a structure gets. Parent links let every walk step from node to node
// without a stack of its own.
#pragma once

#include <cstdint>

#include "vexa/binding/value/property.h"
#include "vexa/binding/value/property_context.h"

namespace Vexa::PropertyDetail {

struct FieldNode {
  FieldNode(StringEntry* fieldName, PropertyContext* context) noexcept
      : name(fieldName), value(BindingProperty::ChildTag{}, context) {}

  FieldNode* Parent() const noexcept { return reinterpret_cast<FieldNode*>(parentAndColor & ~kRed); }
  void SetParent(FieldNode* parent) noexcept {
    parentAndColor = reinterpret_cast<std::uintptr_t>(parent) | (parentAndColor & kRed);
  }
  bool IsRed() const noexcept { return (parentAndColor & kRed) != 0; }
  void SetRed(bool red) noexcept { parentAndColor = (parentAndColor & ~kRed) | (red ? kRed : 0); }

  FieldNode* left = nullptr;
  FieldNode* right = nullptr;
  // The parent's address with the node's colour in its lowest bit (nodes are
  // at least 4-byte aligned): a bool of its own would cost a word per field.
  std::uintptr_t parentAndColor = kRed;
  StringEntry* name;
  BindingProperty value;

 private:
  static constexpr std::uintptr_t kRed = 1;
};

// Four words and the value: 32 bytes on 32-bit targets, 56 on 64-bit ones.
static_assert(sizeof(FieldNode) == 4 * sizeof(void*) + sizeof(BindingProperty));
static_assert(alignof(FieldNode) >= 2, "the colour bit needs a free low bit in node addresses");

struct StructureRecord {
  FieldNode* root = nullptr;
  FieldNode* first = nullptr;  // smallest name
  FieldNode* last = nullptr;   // largest name
  std::uint32_t count = 0;
};

// The node after `node` in name order, or null.
inline FieldNode* NextNode(const FieldNode* node) noexcept {
  if (node->right != nullptr) {
    FieldNode* next = node->right;
    while (next->left != nullptr) {
      next = next->left;
    }
    return next;
  }
  while (node->Parent() != nullptr && node == node->Parent()->right) {
    node = node->Parent();
  }
  return node->Parent();
}

// The node named `name` (an entry of the structure's own context), or null.
FieldNode* FindNode(const StructureRecord& structure, const StringEntry* name) noexcept;

// The node named `name` (counted once more by the caller), inserted Empty when
// absent; `inserted` tells which. On finding an existing node the caller's
// extra reference to `name` is released.
FieldNode* FindOrInsertNode(StructureRecord& structure, StringEntry* name, PropertyContext& context, bool& inserted);

}  // namespace Vexa::PropertyDetail
