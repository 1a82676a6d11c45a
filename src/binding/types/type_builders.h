// The builders through which modules describe their types, events and
// functions to a TypeRegistry. Include "binding/types/type_registry.h", which brings
// these in with everything they need.
//
//   registry.BeginType<Api::LoginSessionState>(prefix + "LoginSessionState")
//       .AddTags(categoryPath)
//       .AddEnumValue("IN_PROGRESS", 0)
//       .AddEnumValue("ERROR", 3);
//   registry.BeginType<Api::LoginSession>(prefix + "LoginSession")
//       .AddTags(categoryPath)
//       .AddField("state", &Api::LoginSession::state)
//       .AddField("summonerId", &Api::LoginSession::summonerId);
//
// A builder refers to the descriptor it was made for and carries an exists
// flag: when the name was registered before, every operation does nothing, so
// a second registration of a name never changes the first. Builders are small
// values; copies refer to the same descriptor.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/types/type_descriptors.h"

namespace Vexa {

class TypeRegistry;

class TypeBuilder {
 public:
  TypeBuilder(TypeRegistry* registry, TypeDescriptor* descriptor, bool exists) noexcept
      : registry_(registry), descriptor_(descriptor), exists_(exists) {}

  // Set when the name was already registered; the operations then do nothing.
  bool Exists() const noexcept { return exists_; }
  const TypeDescriptor* Descriptor() const noexcept { return descriptor_; }
  TypeRegistry* Registry() const noexcept { return registry_; }

  // Appends a field with everything spelled out. `hostType` (code None when
  // unused) is what the host export reports instead of `type`.
  TypeBuilder& AddField(std::string_view name, std::string_view description, std::uint32_t offset,
                        const TypeIdentifier& nativeType, const TypeInfo& type, const TypeInfo& hostType,
                        std::uint32_t flags, std::unique_ptr<FieldConverter> converter, bool optionalForHelp = false);

  // Appends a field for the member `member` of the native structure S. The
  // type information comes from the member's type (NativeTypeInfo; an enum
  // or structure member is looked up by its id now, so register it first)
  // and the converter from FieldConverterFor<M>.
  template <class S, class M>
  TypeBuilder& AddField(std::string_view name, M S::*member, std::string_view description = {}, std::uint32_t flags = 0,
                        bool optionalForHelp = false);

  // As above, for a member of type M at a given offset.
  template <class M>
  TypeBuilder& AddFieldAt(std::string_view name, std::uint32_t offset, std::string_view description = {},
                          std::uint32_t flags = 0, bool optionalForHelp = false);

  // Inserts the enumerator, or replaces the value and description of the
  // enumerator of that name.
  TypeBuilder& AddEnumValue(std::string_view name, std::int32_t value, std::string_view description = {});

  TypeBuilder& SetDescription(std::string_view description);
  TypeBuilder& SetNameSpace(std::string_view nameSpace);
  // Appends each non-empty text as a tag, in order.
  TypeBuilder& AddTag(std::string_view tag, std::string_view tag2 = {}, std::string_view tag3 = {},
                      std::string_view tag4 = {});
  // Appends the whole list (empty texts included).
  TypeBuilder& AddTags(const std::vector<std::string>& tags);
  TypeBuilder& AddTags(std::initializer_list<std::string_view> tags);

 private:
  TypeDescriptor* Writable() const noexcept { return exists_ ? nullptr : descriptor_; }

  TypeRegistry* registry_;
  TypeDescriptor* descriptor_;
  bool exists_;
};

class EventBuilder {
 public:
  EventBuilder(EventDescriptor* descriptor, bool exists) noexcept : descriptor_(descriptor), exists_(exists) {}

  bool Exists() const noexcept { return exists_; }
  const EventDescriptor* Descriptor() const noexcept { return descriptor_; }

  EventBuilder& SetDescription(std::string_view description);
  EventBuilder& SetNameSpace(std::string_view nameSpace);
  // Appends each non-empty text as a tag, in order.
  EventBuilder& AddTag(std::string_view tag, std::string_view tag2 = {}, std::string_view tag3 = {},
                       std::string_view tag4 = {});
  EventBuilder& AddTags(const std::vector<std::string>& tags);

 private:
  EventDescriptor* descriptor_;
  bool exists_;
};

class FunctionBuilder {
 public:
  FunctionBuilder(FunctionDescriptor* descriptor, bool exists) noexcept : descriptor_(descriptor), exists_(exists) {}

  bool Exists() const noexcept { return exists_; }
  const FunctionDescriptor* Descriptor() const noexcept { return descriptor_; }
  // The descriptor to fill, or null when the function existed before.
  FunctionDescriptor* Writable() const noexcept { return exists_ ? nullptr : descriptor_; }

  // Describes argument `index` (created with the function); an index beyond
  // the argument count is ignored.
  FunctionBuilder& SetArgument(std::uint32_t index, std::string_view name, std::string_view description,
                               const TypeInfo& type, bool optional = false, const TypeInfo& hostType = {});
  FunctionBuilder& SetReturns(const TypeInfo& returns, const TypeInfo& hostReturns = {});
  FunctionBuilder& SetDescription(std::string_view description);
  FunctionBuilder& SetNameSpace(std::string_view nameSpace);
  FunctionBuilder& SetHelp(std::string_view help);
  FunctionBuilder& SetThreadSafe(bool threadSafe);
  FunctionBuilder& SetAsync(bool async);
  FunctionBuilder& SetInvoker(std::unique_ptr<FunctionInvoker> invoker);
  FunctionBuilder& AddTags(const std::vector<std::string>& tags);

 private:
  FunctionDescriptor* descriptor_;
  bool exists_;
};

}  // namespace Vexa
