// Checks a type a registry holds against what a test expects of it: name,
// kind, size, identifier, tags and every field in order.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vexa/binding/types/type_registry.h"

namespace Vexa::TestSupport {

struct ExpectedMember {
  const char* name;
  const char* type;  // TypeName of the member
  std::size_t offset;
};

struct ExpectedType {
  const char* name;
  bool isEnum;
  std::size_t size;
  const TypeIdentifier& identifier;
  std::vector<ExpectedMember> members;
};

// `fieldFlags` is what every field carries (the host's built-ins none, the
// plug-in's API types required).
inline void ExpectRegisteredType(const TypeRegistry& registry, const TypeDescriptor& type, const ExpectedType& expected,
                                 const std::vector<std::string>& tags, std::uint32_t fieldFlags = 0) {
  EXPECT_EQ(type.name, expected.name);
  EXPECT_EQ(type.isEnum, expected.isEnum ? 1 : 0);
  EXPECT_EQ(type.size, static_cast<std::int32_t>(expected.size));
  EXPECT_EQ(type.identifier, &expected.identifier);
  EXPECT_EQ(registry.FindTypeById(expected.identifier.id), &type);
  EXPECT_EQ(type.tags, tags);
  EXPECT_EQ(type.description, "");
  EXPECT_EQ(type.nameSpace, "");
  ASSERT_EQ(type.fields.size(), expected.members.size());
  for (std::size_t f = 0; f < type.fields.size(); ++f) {
    const FieldDescriptor& field = type.fields[f];
    SCOPED_TRACE(expected.members[f].name);
    EXPECT_EQ(field.name, expected.members[f].name);
    EXPECT_EQ(TypeName(field.type), expected.members[f].type);
    EXPECT_EQ(field.offset, expected.members[f].offset);
    EXPECT_EQ(field.description, "");
    EXPECT_EQ(field.flags, fieldFlags);
    EXPECT_NE(field.converter, nullptr);
  }
}

}  // namespace Vexa::TestSupport
