/*
 * Builder setters that fill type, event and function descriptors. Every TypeBuilder and
 * FunctionBuilder setter asks Writable() for the descriptor and does nothing when it is null,
 * while EventBuilder setters do nothing once exists_ is set. Each setter returns the builder, so
 * calls chain and a skipped call still continues the chain. Boolean settings are stored as 0 or 1.
 */
#include "vexa/binding/types/type_builders.h"

#include "vexa/binding/types/type_registry.h"

namespace Vexa {
namespace {

void AppendTags(std::vector<std::string>& tags, std::initializer_list<std::string_view> texts) {
  // Empty texts are skipped, so an AddTag call with only some of its four tags non-empty adds just
  // those.
  for (std::string_view text : texts) {
    if (!text.empty()) tags.emplace_back(text);
  }
}

}  // namespace

// ---- TypeBuilder ------------------------------------------------------------

TypeBuilder& TypeBuilder::AddField(std::string_view name, std::string_view description, std::uint32_t offset,
                                   const TypeIdentifier& nativeType, const TypeInfo& type, const TypeInfo& hostType,
                                   std::uint32_t flags, std::unique_ptr<FieldConverter> converter,
                                   bool optionalForHelp) {
  TypeDescriptor* descriptor = Writable();
  if (descriptor == nullptr) return *this;
  // Fields are appended in call order with no check for a repeated name; the export lists them in
  // this order.
  FieldDescriptor& field = descriptor->fields.emplace_back();
  field.name = name;
  field.nameHash = Fnv1a32(name);
  field.description = description;
  field.nativeType = &nativeType;
  field.offset = offset;
  field.type = type;
  field.hostType = hostType;
  field.flags = flags;
  field.converter = std::move(converter);
  field.registry = registry_;
  field.optionalForHelp = optionalForHelp ? 1 : 0;
  return *this;
}

TypeBuilder& TypeBuilder::AddEnumValue(std::string_view name, std::int32_t value, std::string_view description) {
  TypeDescriptor* descriptor = Writable();
  if (descriptor == nullptr) return *this;
  // A repeated enumerator name overwrites the stored value and description instead of adding a
  // second entry: adding A=1 and then A=2 leaves one A with value 2.
  auto found = descriptor->enumerators.find(name);
  if (found == descriptor->enumerators.end()) {
    descriptor->enumerators.emplace(std::string(name), Enumerator{value, std::string(description)});
  } else {
    found->second.value = value;
    found->second.description = description;
  }
  return *this;
}

TypeBuilder& TypeBuilder::SetDescription(std::string_view description) {
  if (TypeDescriptor* descriptor = Writable()) descriptor->description = description;
  return *this;
}

TypeBuilder& TypeBuilder::SetNameSpace(std::string_view nameSpace) {
  if (TypeDescriptor* descriptor = Writable()) descriptor->nameSpace = nameSpace;
  return *this;
}

TypeBuilder& TypeBuilder::AddTag(std::string_view tag, std::string_view tag2, std::string_view tag3,
                                 std::string_view tag4) {
  if (TypeDescriptor* descriptor = Writable()) AppendTags(descriptor->tags, {tag, tag2, tag3, tag4});
  return *this;
}

TypeBuilder& TypeBuilder::AddTags(const std::vector<std::string>& tags) {
  if (TypeDescriptor* descriptor = Writable()) {
    // Unlike AddTag, both AddTags overloads keep empty strings and append duplicates as given.
    descriptor->tags.insert(descriptor->tags.end(), tags.begin(), tags.end());
  }
  return *this;
}

TypeBuilder& TypeBuilder::AddTags(std::initializer_list<std::string_view> tags) {
  if (TypeDescriptor* descriptor = Writable()) {
    for (std::string_view tag : tags) descriptor->tags.emplace_back(tag);
  }
  return *this;
}

namespace NativeDetail {

// Forwards to the registry's lookup by id.
const TypeDescriptor* DescriptorById(const TypeRegistry& registry, std::uint32_t id) {
  return registry.FindTypeById(id);
}

}  // namespace NativeDetail

// ---- EventBuilder -----------------------------------------------------------

EventBuilder& EventBuilder::SetDescription(std::string_view description) {
  // Once exists_ is set, every EventBuilder setter leaves the descriptor as it is.
  if (!exists_) descriptor_->description = description;
  return *this;
}

EventBuilder& EventBuilder::SetNameSpace(std::string_view nameSpace) {
  if (!exists_) descriptor_->nameSpace = nameSpace;
  return *this;
}

EventBuilder& EventBuilder::AddTag(std::string_view tag, std::string_view tag2, std::string_view tag3,
                                   std::string_view tag4) {
  if (!exists_) AppendTags(descriptor_->tags, {tag, tag2, tag3, tag4});
  return *this;
}

EventBuilder& EventBuilder::AddTags(const std::vector<std::string>& tags) {
  if (!exists_) descriptor_->tags.insert(descriptor_->tags.end(), tags.begin(), tags.end());
  return *this;
}

// ---- FunctionBuilder --------------------------------------------------------

FunctionBuilder& FunctionBuilder::SetArgument(std::uint32_t index, std::string_view name, std::string_view description,
                                              const TypeInfo& type, bool optional, const TypeInfo& hostType) {
  FunctionDescriptor* function = Writable();
  // Only argument slots that already exist are filled: with 2 arguments, an index of 2 or more
  // leaves the function unchanged.
  if (function == nullptr || index >= function->arguments.size()) return *this;
  ArgumentDescriptor& argument = function->arguments[index];
  argument.name = name;
  argument.nameHash = Fnv1a32(name);
  argument.description = description;
  argument.optional = optional ? 1 : 0;
  argument.type = type;
  argument.hostType = hostType;
  return *this;
}

FunctionBuilder& FunctionBuilder::SetReturns(const TypeInfo& returns, const TypeInfo& hostReturns) {
  if (FunctionDescriptor* function = Writable()) {
    function->returns = returns;
    function->hostReturns = hostReturns;
  }
  return *this;
}

FunctionBuilder& FunctionBuilder::SetDescription(std::string_view description) {
  if (FunctionDescriptor* function = Writable()) function->description = description;
  return *this;
}

FunctionBuilder& FunctionBuilder::SetNameSpace(std::string_view nameSpace) {
  if (FunctionDescriptor* function = Writable()) function->nameSpace = nameSpace;
  return *this;
}

FunctionBuilder& FunctionBuilder::SetHelp(std::string_view help) {
  if (FunctionDescriptor* function = Writable()) function->help = help;
  return *this;
}

FunctionBuilder& FunctionBuilder::SetThreadSafe(bool threadSafe) {
  if (FunctionDescriptor* function = Writable()) function->threadSafe = threadSafe ? 1 : 0;
  return *this;
}

FunctionBuilder& FunctionBuilder::SetAsync(bool async) {
  // The export reads a nonzero value here as asynchronous and then writes the return type name
  // into the record's async text.
  if (FunctionDescriptor* function = Writable()) function->async = async ? 1 : 0;
  return *this;
}

FunctionBuilder& FunctionBuilder::SetInvoker(std::unique_ptr<FunctionInvoker> invoker) {
  // When Writable() is null, the invoker passed in is not stored and is destroyed as this call
  // returns.
  if (FunctionDescriptor* function = Writable()) function->invoker = std::move(invoker);
  return *this;
}

FunctionBuilder& FunctionBuilder::AddTags(const std::vector<std::string>& tags) {
  if (FunctionDescriptor* function = Writable()) {
    function->tags.insert(function->tags.end(), tags.begin(), tags.end());
  }
  return *this;
}

}  // namespace Vexa
