/*
 * Keeps the tables behind the registry. Each type, event and listed function is owned by a map
 * keyed by its name and is also appended to an order vector, which is what TakeSnapshot copies.
 * Types that have a real id are indexed a second time in typesById_. Registration returns a
 * builder that points at the stored descriptor and flags whether the name was already taken. Every
 * method holds mutex_ only for its own step, and Clear hands the owning containers to locals so
 * the descriptors are freed outside the lock.
 */
#include "vexa/binding/types/type_registry.h"

#include <algorithm>

namespace Vexa {

TypeRegistry::TypeRegistry() = default;
TypeRegistry::~TypeRegistry() = default;

// ---- Registration -----------------------------------------------------------

TypeBuilder TypeRegistry::BeginType(std::int32_t size, std::string_view name, const TypeIdentifier& identifier,
                                    bool isEnum) {
  std::lock_guard lock(mutex_);
  // A repeated name returns the first descriptor with exists set. The size, identifier and isEnum
  // given this time are ignored.
  if (auto found = types_.find(name); found != types_.end()) return TypeBuilder(this, found->second.get(), true);

  auto descriptor = std::make_unique<TypeDescriptor>();
  descriptor->size = size;
  descriptor->isEnum = isEnum ? 1 : 0;
  descriptor->name = name;
  descriptor->typeId = identifier.id;
  descriptor->identifier = &identifier;
  descriptor->registry = this;
  TypeDescriptor* created = descriptor.get();
  types_.emplace(created->name, std::move(descriptor));
  typeOrder_.push_back(created);
  // A later type with the same id replaces this entry here, while the earlier one stays in types_
  // and typeOrder_. FindTypeById and EnumeratorName then answer with the newest.
  if (identifier.id != StaticType::kNoneId) typesById_[identifier.id] = created;
  return TypeBuilder(this, created, false);
}

EventBuilder TypeRegistry::RegisterEvent(std::string_view name, const TypeDescriptor* data) {
  std::lock_guard lock(mutex_);
  if (auto found = events_.find(name); found != events_.end()) return EventBuilder(found->second.get(), true);

  auto descriptor = std::make_unique<EventDescriptor>();
  descriptor->name = name;
  descriptor->data = data;
  EventDescriptor* created = descriptor.get();
  events_.emplace(created->name, std::move(descriptor));
  eventOrder_.push_back(created);
  return EventBuilder(created, false);
}

FunctionBuilder TypeRegistry::CreateFunction(std::string_view name, std::uint32_t argumentCount, bool unlisted) {
  auto descriptor = std::make_unique<FunctionDescriptor>();
  descriptor->name = name;
  descriptor->arguments.resize(argumentCount);
  descriptor->registry = this;
  // The vector is sized before the back pointers are taken, and nothing here resizes it
  // afterwards, so each argument.function stays valid.
  for (ArgumentDescriptor& argument : descriptor->arguments) argument.function = descriptor.get();
  FunctionDescriptor* created = descriptor.get();

  // The descriptor is built before the lock is taken. If a listed function of this name exists,
  // the fresh descriptor is freed when the function returns.
  std::lock_guard lock(mutex_);
  // Unlisted functions skip the name check, so repeats are allowed; they are neither counted nor
  // placed in functionOrder_.
  if (unlisted) {
    unlistedFunctions_.push_back(std::move(descriptor));
    return FunctionBuilder(created, false);
  }
  // Checked under the same lock as the insertion, so two registrars racing
  // for one name cannot both create it.
  if (auto found = functions_.find(name); found != functions_.end()) return FunctionBuilder(found->second.get(), true);
  functions_.emplace(created->name, std::move(descriptor));
  functionOrder_.push_back(created);
  // Counts listed functions only, so it matches functions_.size() until Clear sets it to zero.
  ++functionCount_;
  return FunctionBuilder(created, false);
}

// The option map lives in the descriptor, yet it is read and written only under the registry's
// lock.
FunctionOption* TypeRegistry::FindFunctionOption(const FunctionDescriptor& function, std::uint32_t key) const {
  std::lock_guard lock(mutex_);
  auto found = function.options.find(key);
  return found != function.options.end() ? found->second.get() : nullptr;
}

std::pair<FunctionOption*, bool> TypeRegistry::AddFunctionOption(FunctionDescriptor& function, std::uint32_t key,
                                                                 std::unique_ptr<FunctionOption> option) {
  std::lock_guard lock(mutex_);
  // If the key exists, try_emplace leaves `option` untouched; it is freed on return, and the
  // stored record comes back with false.
  auto [position, inserted] = function.options.try_emplace(key, std::move(option));
  return {position->second.get(), inserted};
}

// ---- Look-up ----------------------------------------------------------------

const TypeDescriptor* TypeRegistry::FindType(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto found = types_.find(name);
  return found != types_.end() ? found->second.get() : nullptr;
}

const TypeDescriptor* TypeRegistry::FindTypeById(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = typesById_.find(id);
  return found != typesById_.end() ? found->second : nullptr;
}

FunctionDescriptor* TypeRegistry::FindFunction(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto found = functions_.find(name);
  return found != functions_.end() ? found->second.get() : nullptr;
}

const FunctionDescriptor* TypeRegistry::FindFunction(std::string_view name) const {
  // Forwards to the non-const overload, which only reads.
  return const_cast<TypeRegistry*>(this)->FindFunction(name);
}

const EventDescriptor* TypeRegistry::FindEvent(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto found = events_.find(name);
  return found != events_.end() ? found->second.get() : nullptr;
}

const char* TypeRegistry::EnumeratorName(const TypeIdentifier& enumType, std::int32_t value) const {
  std::lock_guard lock(mutex_);
  auto found = typesById_.find(enumType.id);
  if (found == typesById_.end()) return nullptr;
  // The returned pointer refers to text held by the descriptor, so it is valid only while the type
  // is registered.
  const std::string* name = found->second->EnumeratorName(value);
  return name != nullptr ? name->c_str() : nullptr;
}

std::uint32_t TypeRegistry::FunctionCount() const {
  std::lock_guard lock(mutex_);
  return functionCount_;
}

// ---- Removal ----------------------------------------------------------------

bool TypeRegistry::UnregisterEvent(std::string_view name) {
  // Declared outside the locked block, so the event is destroyed at return, after the lock is
  // released.
  std::unique_ptr<EventDescriptor> removed;
  {
    std::lock_guard lock(mutex_);
    auto found = events_.find(name);
    if (found == events_.end()) return false;
    removed = std::move(found->second);
    events_.erase(found);
    // A linear search through the registration order.
    std::erase(eventOrder_, removed.get());
  }
  return true;
}

void TypeRegistry::Clear() {
  // The descriptors are freed after the lock is released: their converters,
  // invokers and options belong to other layers and may do anything.
  ByName<EventDescriptor> events;
  ByName<FunctionDescriptor> functions;
  ByName<TypeDescriptor> types;
  std::vector<std::unique_ptr<FunctionDescriptor>> unlisted;
  // The locals above are declared before the lock_guard, so they are destroyed after it unlocks.
  // That is how the swapped-out descriptors end up freed outside the lock.
  std::lock_guard lock(mutex_);
  // Does nothing unless the built-ins are registered, even when hand-registered types are present.
  if (!builtinsRegistered_) return;
  events.swap(events_);
  functions.swap(functions_);
  types.swap(types_);
  unlisted.swap(unlistedFunctions_);
  eventOrder_.clear();
  functionOrder_.clear();
  typeOrder_.clear();
  typesById_.clear();
  functionCount_ = 0;
  builtinsRegistered_ = false;
}

bool TypeRegistry::BuiltinsRegistered() const {
  std::lock_guard lock(mutex_);
  return builtinsRegistered_;
}

TypeRegistry::Snapshot TypeRegistry::TakeSnapshot() const {
  std::lock_guard lock(mutex_);
  // The vectors are returned as copies, but the pointers inside them are only valid while their
  // descriptors stay registered.
  return Snapshot{functionOrder_, typeOrder_, eventOrder_};
}

}  // namespace Vexa
