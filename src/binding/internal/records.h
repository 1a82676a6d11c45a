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

#include "binding/property.h"
#include "binding/property_context.h"

namespace Vexa::PropertyDetail {

struct CollectionRecord {
  BindingProperty* items = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;
};

struct FieldNode {
  FieldNode(StringEntry* fieldName, PropertyContext* context) noexcept
      : name(fieldName), value(BindingProperty::ChildTag{}, context) {}

  FieldNode* left = nullptr;
  FieldNode* right = nullptr;
  FieldNode* parent = nullptr;
  StringEntry* name;
  BindingProperty value;
  bool red = true;
};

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
  while (node->parent != nullptr && node == node->parent->right) {
    node = node->parent;
  }
  return node->parent;
}

// The node named `name` (an entry of the structure's own context), or null.
FieldNode* FindNode(const StructureRecord& structure, const StringEntry* name) noexcept;

// The node named `name` (counted once more by the caller), inserted Empty when
// absent; `inserted` tells which. On finding an existing node the caller's
// extra reference to `name` is released.
FieldNode* FindOrInsertNode(StructureRecord& structure, StringEntry* name, PropertyContext& context, bool& inserted);

}  // namespace Vexa::PropertyDetail
