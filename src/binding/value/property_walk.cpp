// The walks over whole trees: release, deep copy, containment and Accept.
// Each keeps its own stack of pending containers on the heap, so nesting depth
// costs heap memory rather than thread stack.
#include <cstring>

#include "vexa/binding/value/internal/property_access.h"
#include "vexa/binding/value/internal/records.h"
#include "vexa/binding/value/internal/small_stack.h"
#include "vexa/binding/value/property_context.h"
#include "vexa/binding/value/property_visitor.h"
#include "vexa/util/checked_size.h"

namespace Vexa {

using PropertyDetail::CollectionRecord;
using PropertyDetail::FieldNode;
using PropertyDetail::SmallStack;
using PropertyDetail::StructureRecord;

namespace PropertyWalk {
namespace {

// A container whose children are still to be released; kind tells Run which record type record
// points to.
struct PendingContainer {
  BindingPropertyKind kind;
  void* record;
};

// Releases a tree without recursion. Take empties one value and queues its containers, and Run
// pops containers and calls Take on their children, which may queue more. With releaseAll false,
// the context is about to be destroyed, so only blob bytes are destroyed; pool slots and string
// entries are left for the context's destructor.
class Releaser {
 public:
  Releaser(PropertyContext& context, bool releaseAll) noexcept : context_(context), releaseAll_(releaseAll) {}

  // Frees what `value` holds directly and queues its containers; leaves it
  // Empty.
  void Take(BindingProperty& value) noexcept {
    auto& payload = PropertyAccess::PayloadOf(value);
    switch (value.Kind()) {
      case BindingPropertyKind::String:
        if (releaseAll_) {
          context_.Strings().Release(payload.string);
        }
        break;
      case BindingPropertyKind::Blob:
        // The bytes are on the heap: they always need their destructor.
        context_.DestroyBlob(payload.blob, !releaseAll_);
        break;
      case BindingPropertyKind::Enum:
        FreeRecord(payload.enumValue, sizeof(EnumValue));
        break;
      case BindingPropertyKind::Collection:
      case BindingPropertyKind::Structure:
        // The record pointer is kept untyped, and Run casts it back by the stored kind.
        Queue({value.Kind(), payload.collection});
        break;
      default:
        break;
    }
    // The payload is zeroed and the value made Empty, so nothing it held can be reached or
    // released again.
    payload.bits = 0;
    PropertyAccess::SetKind(value, BindingPropertyKind::Empty);
  }

  void Run() noexcept {
    while (!pending_.empty()) {
      const PendingContainer container = pending_.Pop();
      if (container.kind == BindingPropertyKind::Collection) {
        ReleaseCollection(static_cast<CollectionRecord*>(container.record));
      } else {
        ReleaseStructure(static_cast<StructureRecord*>(container.record));
      }
    }
  }

 private:
  // Pool slots need no freeing when the whole context is about to go.
  void FreeRecord(void* record, std::size_t bytes) noexcept {
    if (releaseAll_) {
      context_.Pools().Free(record, bytes);
    }
  }

  void Queue(const PendingContainer& container) noexcept {
    try {
      pending_.push_back(container);
    } catch (...) {
      // No memory for the stack: leak this container rather than fail
      // a release.
    }
  }

  void ReleaseCollection(CollectionRecord* record) noexcept {
    BindingProperty* items = record->items;
    for (std::uint32_t i = 0, n = record->size; i < n; ++i) {
      // Inline scalars own nothing, so only out-of-line values go through Take.
      if (PropertyAccess::HoldsOutOfLine(items[i])) {
        Take(items[i]);
      }
    }
    if (items != nullptr && releaseAll_) {
      // The size was checked when the array was allocated.
      context_.Free(items, ArrayBytes<BindingProperty>(record->capacity));
    }
    FreeRecord(record, sizeof(CollectionRecord));
  }

  void ReleaseStructure(StructureRecord* record) noexcept {
    // Rotating every left child up turns the tree into a list that is
    // freed front to back, with no stack.
    FieldNode* node = record->root;
    while (node != nullptr) {
      // Example: with root B and left child A, B.left becomes A.right and A.right becomes B. A is
      // now current; once A has no left child, it is freed and the walk moves on to B.
      if (FieldNode* left = node->left; left != nullptr) {
        node->left = left->right;
        left->right = node;
        node = left;
        continue;
      }
      // The successor is read before the node's slot is freed.
      FieldNode* next = node->right;
      if (releaseAll_) {
        context_.Strings().Release(node->name);
      }
      if (PropertyAccess::HoldsOutOfLine(node->value)) {
        Take(node->value);
      }
      // The value is Empty now: nothing is left for its destructor.
      FreeRecord(node, sizeof(FieldNode));
      node = next;
    }
    FreeRecord(record, sizeof(StructureRecord));
  }

  PropertyContext& context_;
  const bool releaseAll_;
  SmallStack<PendingContainer, 16> pending_;
};

// A source container whose children still have to be copied into target, which already holds a
// fresh empty record.
struct CopyTask {
  const BindingProperty* source;
  BindingProperty* target;
};

class Copier {
 public:
  explicit Copier(PropertyContext& context) noexcept : context_(context) {}

  void Run(BindingProperty& target, const BindingProperty& source) {
    CopyOne(target, source);
    while (!pending_.empty()) {
      const CopyTask task = pending_.Pop();
      if (task.source->Kind() == BindingPropertyKind::Collection) {
        CopyCollection(*task.target, *task.source);
      } else {
        CopyStructure(*task.target, *task.source);
      }
    }
  }

 private:
  // An entry from this same context is shared by adding a reference to it. An entry from another
  // context is interned by its text into this context's table.
  StringEntry* Name(const StringEntry* entry, const PropertyContext* from) {
    if (from == &context_) {
      auto* same = const_cast<StringEntry*>(entry);
      StringTable::AddReference(same);
      return same;
    }
    return context_.Strings().Intern(entry->text);
  }

  // Scalars, strings, blobs and enums are copied now; containers are made
  // and queued.
  void CopyOne(BindingProperty& target, const BindingProperty& source) {
    auto& to = PropertyAccess::PayloadOf(target);
    const auto& from = PropertyAccess::PayloadOf(source);
    switch (source.Kind()) {
      case BindingPropertyKind::String:
        to.string = Name(from.string, source.Context());
        break;
      case BindingPropertyKind::Blob:
        // Goes through CreateBlob so the context's live-blob count includes the copy.
        to.blob = context_.CreateBlob(*from.blob);
        break;
      case BindingPropertyKind::Enum:
        to.enumValue = context_.Create<EnumValue>(*from.enumValue);
        break;
      case BindingPropertyKind::Collection:
        to.collection = context_.Create<CollectionRecord>();
        // The kind is set before queueing, so the target owns the new record even if push_back
        // throws and can then be released normally.
        PropertyAccess::SetKind(target, source.Kind());
        pending_.push_back({&source, &target});
        return;
      case BindingPropertyKind::Structure:
        to.structure = context_.Create<StructureRecord>();
        PropertyAccess::SetKind(target, source.Kind());
        pending_.push_back({&source, &target});
        return;
      default:
        // Empty, Bool, Signed, Unsigned and Float hold their value inline and are copied bit for
        // bit.
        to = from;
        break;
    }
    PropertyAccess::SetKind(target, source.Kind());
  }

  void CopyCollection(BindingProperty& target, const BindingProperty& source) {
    const std::span<const BindingProperty> items = source.Elements();
    // An empty source allocates no array, and the record keeps its default state.
    if (items.empty()) {
      return;
    }
    CollectionRecord& record = *PropertyAccess::PayloadOf(target).collection;
    const auto count = static_cast<std::uint32_t>(items.size());
    // The array is sized exactly to the element count, so capacity equals count.
    record.items = static_cast<BindingProperty*>(context_.Allocate(ArrayBytes<BindingProperty>(count)));
    record.capacity = count;
    for (std::uint32_t i = 0; i < count; ++i) {
      BindingProperty* element = PropertyAccess::ConstructChild(&record.items[i], &context_);
      // Counted before it is filled, so a failure part-way leaves a
      // collection that releases cleanly.
      record.size = i + 1;
      if (PropertyAccess::HoldsOutOfLine(items[i])) {
        CopyOne(*element, items[i]);
      } else {
        // Inline elements are copied directly without going through CopyOne.
        PropertyAccess::PayloadOf(*element) = PropertyAccess::PayloadOf(items[i]);
        PropertyAccess::SetKind(*element, items[i].Kind());
      }
    }
  }

  void CopyStructure(BindingProperty& target, const BindingProperty& source) {
    StructureRecord& record = *PropertyAccess::PayloadOf(target).structure;
    // Each field's name is shared or interned into this context first, and the node is then found
    // or inserted by that name.
    for (const auto field : source.Fields()) {
      StringEntry* name = Name(&field.name, source.Context());
      bool inserted = false;
      FieldNode* node = PropertyDetail::FindOrInsertNode(record, name, context_, inserted);
      if (PropertyAccess::HoldsOutOfLine(field.value)) {
        CopyOne(node->value, field.value);
      } else {
        PropertyAccess::PayloadOf(node->value) = PropertyAccess::PayloadOf(field.value);
        PropertyAccess::SetKind(node->value, field.value.Kind());
      }
    }
  }

  PropertyContext& context_;
  SmallStack<CopyTask, 16> pending_;
};

}  // namespace

// Frees everything the value holds, at any depth, and leaves the value Empty.
void Release(PropertyContext& context, BindingProperty& value, bool releaseAll) noexcept {
  Releaser releaser(context, releaseAll);
  releaser.Take(value);
  releaser.Run();
}

void CopyInto(PropertyContext& context, BindingProperty& target, const BindingProperty& source) {
  Copier(context).Run(target, source);
}

// Reports whether target is root itself or any value nested in it, comparing addresses only, in a
// depth-first walk with its own stack.
bool Contains(const BindingProperty& root, const BindingProperty* target) noexcept {
  if (&root == target) {
    return true;
  }
  SmallStack<const BindingProperty*, 16> pending;
  const BindingProperty* current = &root;
  for (;;) {
    if (current->Kind() == BindingPropertyKind::Collection) {
      for (const BindingProperty& element : current->Elements()) {
        if (&element == target) {
          return true;
        }
        // Only Collection (8) and Structure (9) are at or above Collection, so only containers are
        // queued.
        if (element.Kind() >= BindingPropertyKind::Collection) {
          try {
            pending.push_back(&element);
          } catch (...) {
            return true;  // unsure: the caller then does the safe thing
          }
        }
      }
    } else if (current->Kind() == BindingPropertyKind::Structure) {
      for (const auto field : current->Fields()) {
        if (&field.value == target) {
          return true;
        }
        if (field.value.Kind() >= BindingPropertyKind::Collection) {
          try {
            pending.push_back(&field.value);
          } catch (...) {
            return true;
          }
        }
      }
    }
    // The walk ends once the stack is empty and nothing matched.
    if (pending.empty()) {
      return false;
    }
    current = pending.Pop();
  }
}

}  // namespace PropertyWalk

// ---- Accept -----------------------------------------------------------------

namespace {

// One open container on the Accept stack.
struct VisitFrame {
  const BindingProperty* container;
  // Collections: the next index. Structures: the next field.
  std::uint32_t index;
  const FieldNode* node;
};

// Containers never reach this function, because Enter handles them first; Empty and unknown kinds
// get VisitEmpty.
void VisitScalar(const BindingProperty& value, PropertyVisitor& visitor) {
  const auto& payload = PropertyAccess::PayloadOf(value);
  switch (value.Kind()) {
    case BindingPropertyKind::Bool:
      visitor.VisitBool(payload.boolean);
      break;
    case BindingPropertyKind::Signed:
      visitor.VisitSigned(payload.signedValue);
      break;
    case BindingPropertyKind::Unsigned:
      visitor.VisitUnsigned(payload.unsignedValue);
      break;
    case BindingPropertyKind::Float:
      visitor.VisitFloat(payload.floatValue);
      break;
    case BindingPropertyKind::String:
      visitor.VisitString(*payload.string);
      break;
    case BindingPropertyKind::Blob:
      visitor.VisitBlob(*payload.blob);
      break;
    case BindingPropertyKind::Enum:
      visitor.VisitEnum(*payload.enumValue);
      break;
    default:
      visitor.VisitEmpty();
      break;
  }
}

// Opens a container: its Begin call and a frame; a scalar is visited whole.
// Returns whether a frame was pushed.
bool Enter(const BindingProperty& value, PropertyVisitor& visitor, SmallStack<VisitFrame, 32>& frames) {
  if (value.Kind() == BindingPropertyKind::Collection) {
    visitor.BeginCollection(value.Size());
    frames.push_back({&value, 0, nullptr});
    return true;
  }
  if (value.Kind() == BindingPropertyKind::Structure) {
    visitor.BeginStructure(value.Size());
    // The frame starts at the structure's first field node, and NextNode then moves it through the
    // fields in name order.
    frames.push_back({&value, 0, PropertyAccess::PayloadOf(value).structure->first});
    return true;
  }
  VisitScalar(value, visitor);
  return false;
}

}  // namespace

// Walks the value with an explicit stack of frames. For the collection [5], the calls are
// BeginCollection(1), BeginElement(0) and VisitSigned(5). childDone then gives EndElement(0), and
// index 1 reaching the size gives EndCollection().
void BindingProperty::Accept(PropertyVisitor& visitor) const {
  SmallStack<VisitFrame, 32> frames;
  if (!Enter(*this, visitor, frames)) {
    return;
  }
  // A frame's element or field is "open" from its Begin until the child's
  // walk is over; the child's frame sits above it meanwhile.
  bool childDone = false;
  while (!frames.empty()) {
    // frame is not used after Enter in the same pass, since Enter pushes onto this same stack.
    VisitFrame& frame = frames.back();
    if (frame.container->Kind() == BindingPropertyKind::Collection) {
      const CollectionRecord& record = *PropertyAccess::PayloadOf(*frame.container).collection;
      if (childDone) {
        visitor.EndElement(frame.index);
        ++frame.index;
        childDone = false;
      }
      if (frame.index >= record.size) {
        // childDone is set so that the parent frame, if there is one, closes its open element or
        // field next; the root's frame leaves the stack empty and the walk ends.
        frames.pop_back();
        visitor.EndCollection();
        childDone = true;
        continue;
      }
      visitor.BeginElement(frame.index);
      if (!Enter(record.items[frame.index], visitor, frames)) {
        childDone = true;
      }
    } else {
      if (childDone) {
        visitor.EndField(*frame.node->name);
        frame.node = PropertyDetail::NextNode(frame.node);
        childDone = false;
      }
      if (frame.node == nullptr) {
        frames.pop_back();
        visitor.EndStructure();
        childDone = true;
        continue;
      }
      visitor.BeginField(*frame.node->name);
      if (!Enter(frame.node->value, visitor, frames)) {
        childDone = true;
      }
    }
  }
}

}  // namespace Vexa
