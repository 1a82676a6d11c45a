/*
 * Keeps a structure's fields in a red-black tree ordered by CompareNames of their interned names,
 * with the structure's first and last nodes and field count kept alongside. Equal texts share one
 * entry, so a name matches a node by pointer identity, and CompareNames only steers the search.
 * FindOrInsertNode links a new node as a leaf, updates first and last, then calls Rebalance, which
 * recolours and rotates until no red node has a red parent and the root is black. The caller's
 * reference to `name` passes to a new node, or is dropped when the name is already present.
 */
#include "vexa/binding/value/internal/records.h"

namespace Vexa::PropertyDetail {
namespace {

// Lifts x's right child y into x's place, setting tree.root when x was the root; x must have a
// right child.
void RotateLeft(StructureRecord& tree, FieldNode* x) noexcept {
  FieldNode* y = x->right;
  x->right = y->left;
  if (y->left != nullptr) {
    y->left->SetParent(x);
  }
  y->SetParent(x->Parent());
  if (x->Parent() == nullptr) {
    tree.root = y;
  } else if (x == x->Parent()->left) {
    x->Parent()->left = y;
  } else {
    x->Parent()->right = y;
  }
  y->left = x;
  x->SetParent(y);
}

void RotateRight(StructureRecord& tree, FieldNode* x) noexcept {
  FieldNode* y = x->left;
  x->left = y->right;
  if (y->right != nullptr) {
    y->right->SetParent(x);
  }
  y->SetParent(x->Parent());
  if (x->Parent() == nullptr) {
    tree.root = y;
  } else if (x == x->Parent()->right) {
    x->Parent()->right = y;
  } else {
    x->Parent()->left = y;
  }
  y->right = x;
  x->SetParent(y);
}

void Rebalance(StructureRecord& tree, FieldNode* z) noexcept {
  // The root is made black at the end, so a red parent is never the root and `grand` is never null
  // here.
  while (z->Parent() != nullptr && z->Parent()->IsRed()) {
    FieldNode* parent = z->Parent();
    FieldNode* grand = parent->Parent();
    if (parent == grand->left) {
      FieldNode* uncle = grand->right;
      // A red uncle means recolouring only: `grand` turns red and may now clash with its own
      // parent, so the loop goes on two levels up.
      if (uncle != nullptr && uncle->IsRed()) {
        parent->SetRed(false);
        uncle->SetRed(false);
        grand->SetRed(true);
        z = grand;
        continue;
      }
      // An inner child is first rotated to the outer side, so that one rotation at `grand` then
      // finishes the loop.
      if (z == parent->right) {
        z = parent;
        RotateLeft(tree, z);
        parent = z->Parent();
      }
      parent->SetRed(false);
      grand->SetRed(true);
      RotateRight(tree, grand);
    } else {
      FieldNode* uncle = grand->left;
      if (uncle != nullptr && uncle->IsRed()) {
        parent->SetRed(false);
        uncle->SetRed(false);
        grand->SetRed(true);
        z = grand;
        continue;
      }
      if (z == parent->left) {
        z = parent;
        RotateRight(tree, z);
        parent = z->Parent();
      }
      parent->SetRed(false);
      grand->SetRed(true);
      RotateLeft(tree, grand);
    }
  }
  tree.root->SetRed(false);
}

// The entry stays referenced by the node that has it, so this never frees.
void DropExtraReference(StringEntry* name) noexcept {
  if (name != &EmptyStringEntry()) {
    --name->refCount;
  }
}

}  // namespace

FieldNode* FindNode(const StructureRecord& structure, const StringEntry* name) noexcept {
  FieldNode* node = structure.root;
  while (node != nullptr && node->name != name) {
    node = CompareNames(*name, *node->name) < 0 ? node->left : node->right;
  }
  return node;
}

FieldNode* FindOrInsertNode(StructureRecord& structure, StringEntry* name, PropertyContext& context, bool& inserted) {
  FieldNode* parent = nullptr;
  bool asLeft = false;
  FieldNode* last = structure.last;
  // Fields often arrive in name order (copies, sorted writers): appending
  // after the largest name needs no search.
  if (last != nullptr && (last->name == name || CompareNames(*name, *last->name) > 0)) {
    if (last->name == name) {
      DropExtraReference(name);
      inserted = false;
      return last;
    }
    parent = last;
  } else {
    FieldNode* node = structure.root;
    while (node != nullptr) {
      if (node->name == name) {
        DropExtraReference(name);
        inserted = false;
        return node;
      }
      parent = node;
      asLeft = CompareNames(*name, *node->name) < 0;
      node = asLeft ? node->left : node->right;
    }
  }
  FieldNode* node = context.Create<FieldNode>(name, &context);
  node->SetParent(parent);
  if (parent == nullptr) {
    structure.root = node;
    structure.first = node;
    structure.last = node;
  } else if (asLeft) {
    parent->left = node;
    // A left child of the smallest node is the new smallest; rotations keep the in-order sequence,
    // so first and last stay correct after Rebalance.
    if (parent == structure.first) {
      structure.first = node;
    }
  } else {
    parent->right = node;
    if (parent == structure.last) {
      structure.last = node;
    }
  }
  ++structure.count;
  Rebalance(structure, node);
  inserted = true;
  return node;
}

}  // namespace Vexa::PropertyDetail
