/*
 * Keeps a structure's fields in a red-black tree ordered by CompareNames, with first and last
 * pointing at the nodes of the smallest and largest names. Lookups walk down from the root and
 * test equality by entry pointer, which finds equal texts because each text has one interned
 * entry. FindOrInsertNode links a new leaf, updates first, last and count, then calls Rebalance,
 * which recolors and rotates through RotateLeft and RotateRight.
 */
#include "binding/internal/records.h"

namespace Vexa::PropertyDetail {
namespace {

// Lifts x's right child y into x's place: y's left subtree becomes x's right and x becomes y's
// left, so the in-order sequence is unchanged. x must have a right child.
void RotateLeft(StructureRecord& tree, FieldNode* x) noexcept {
  FieldNode* y = x->right;
  x->right = y->left;
  if (y->left != nullptr) {
    y->left->parent = x;
  }
  y->parent = x->parent;
  if (x->parent == nullptr) {
    tree.root = y;
  } else if (x == x->parent->left) {
    x->parent->left = y;
  } else {
    x->parent->right = y;
  }
  y->left = x;
  x->parent = y;
}

// Mirror of RotateLeft: x's left child takes x's place and x becomes its right child.
void RotateRight(StructureRecord& tree, FieldNode* x) noexcept {
  FieldNode* y = x->left;
  x->left = y->right;
  if (y->right != nullptr) {
    y->right->parent = x;
  }
  y->parent = x->parent;
  if (x->parent == nullptr) {
    tree.root = y;
  } else if (x == x->parent->right) {
    x->parent->right = y;
  } else {
    x->parent->left = y;
  }
  y->right = x;
  x->parent = y;
}

// Insertion fix-up for the leaf z. While z's parent is red, a red uncle means recoloring and
// moving up two levels; otherwise one or two rotations end the loop. The grandparent always exists
// because a red parent is never the root, which is kept black at the end.
void Rebalance(StructureRecord& tree, FieldNode* z) noexcept {
  while (z->parent != nullptr && z->parent->red) {
    FieldNode* parent = z->parent;
    FieldNode* grand = parent->parent;
    if (parent == grand->left) {
      FieldNode* uncle = grand->right;
      if (uncle != nullptr && uncle->red) {
        parent->red = false;
        uncle->red = false;
        grand->red = true;
        z = grand;
        continue;
      }
      // z is an inner grandchild: rotating at its parent turns it into an outer one, so that the
      // single rotation at grand applies.
      if (z == parent->right) {
        z = parent;
        RotateLeft(tree, z);
        parent = z->parent;
      }
      parent->red = false;
      grand->red = true;
      RotateRight(tree, grand);
    } else {
      FieldNode* uncle = grand->left;
      if (uncle != nullptr && uncle->red) {
        parent->red = false;
        uncle->red = false;
        grand->red = true;
        z = grand;
        continue;
      }
      if (z == parent->left) {
        z = parent;
        RotateRight(tree, z);
        parent = z->parent;
      }
      parent->red = false;
      grand->red = true;
      RotateLeft(tree, grand);
    }
  }
  tree.root->red = false;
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
  // The new node keeps the reference to name that the caller brought.
  FieldNode* node = context.Create<FieldNode>(name, &context);
  node->parent = parent;
  if (parent == nullptr) {
    structure.root = node;
    structure.first = node;
    structure.last = node;
  } else if (asLeft) {
    parent->left = node;
    // A left child of the smallest node is smaller still, so it becomes first; the right branch
    // below does the same for last.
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
