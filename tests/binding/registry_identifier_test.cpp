/*
 * Tests how StaticType names and numbers C++ types. Struct and class types are named by the
 * signature text of the Name function instantiation, and QualifiedName reduces that to the
 * namespace-qualified name. Built-in types, enums, standard containers and opted-out types are
 * named by a hash sign and eight hex digits of their id. The id is fixed per type, and for Colour
 * it is shown to equal the FNV-1a hash of its qualified name, computable at build time.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/types/type_identifier.h"

// Declared only: naming a type must not need its definition.
namespace Vexa::Client::AVS::Api {
struct AuthenticateResponse;
}

namespace Vexa::RegistryIdentifierTest {

class DeclaredAsClass {};
struct OptedOut {};
enum class Colour : std::int32_t { Red };

namespace {
struct Hidden {};
}  // namespace

}  // namespace Vexa::RegistryIdentifierTest

namespace Vexa::StaticType {
// Specialising kKeyword makes DeclaredAsClass spelled with class in its signature name. The
// kSignatureName specialisation below sends OptedOut to id naming instead.
template <>
inline constexpr std::string_view kKeyword<RegistryIdentifierTest::DeclaredAsClass> = "class";
template <>
inline constexpr bool kSignatureName<RegistryIdentifierTest::OptedOut> = false;
}  // namespace Vexa::StaticType

namespace Vexa {
namespace {

using namespace RegistryIdentifierTest;

std::string IdText(std::uint32_t id) {
  char text[16];
  // A hash sign plus eight upper-case hex digits makes 9 characters, which the length check below
  // relies on.
  std::snprintf(text, sizeof text, "#%08X", id);
  return text;
}

TEST(RegistryIdentifierTest, ApiStructureReadsAsTheStaticSignature) {
  EXPECT_STREQ(StaticType::Name<Client::AVS::Api::AuthenticateResponse>(),
               "const char *__cdecl StaticType::Name<struct Vexa::Client::AVS::Api::AuthenticateResponse>(void)");
  EXPECT_EQ(StaticType::QualifiedName<Client::AVS::Api::AuthenticateResponse>(),
            "Vexa::Client::AVS::Api::AuthenticateResponse");
}

TEST(RegistryIdentifierTest, ClassTypesSpellKeywordAndAnonymousNamespaceTheSameEverywhere) {
  EXPECT_STREQ(StaticType::Name<DeclaredAsClass>(),
               "const char *__cdecl StaticType::Name<class Vexa::RegistryIdentifierTest::DeclaredAsClass>(void)");
  EXPECT_STREQ(StaticType::Name<Hidden>(),
               "const char *__cdecl StaticType::Name<struct "
               "Vexa::RegistryIdentifierTest::`anonymous namespace'::Hidden>(void)");
}

TEST(RegistryIdentifierTest, OtherTypesAreNamedByTheirId) {
  struct Case {
    const char* label;
    const TypeIdentifier& identifier;
  };
  const Case cases[] = {
      {"int32", StaticType::Identifier<std::int32_t>()},
      {"bool", StaticType::Identifier<bool>()},
      {"enum", StaticType::Identifier<Colour>()},
      {"string", StaticType::Identifier<std::string>()},
      {"vector", StaticType::Identifier<std::vector<Hidden>>()},
      {"map", StaticType::Identifier<std::map<std::string, int>>()},
      {"opted out", StaticType::Identifier<OptedOut>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // EXPECT_EQ on two const char* compares pointers, so name and idText must be the very same
    // string, not merely equal texts.
    EXPECT_EQ(c.identifier.name, c.identifier.idText);
    EXPECT_EQ(std::string(c.identifier.name), IdText(c.identifier.id));
    EXPECT_EQ(std::strlen(c.identifier.idText), 9u);
  }
}

TEST(RegistryIdentifierTest, IdsAreFixedPerTypeAndDistinct) {
  const TypeIdentifier& a = StaticType::Identifier<Hidden>();
  // There is one identifier object per type, and the const-qualified form shares it.
  EXPECT_EQ(&a, &StaticType::Identifier<Hidden>());
  EXPECT_EQ(&a, &StaticType::Identifier<const Hidden>());
  EXPECT_EQ(a.id, StaticType::Id<Hidden>());
  // The id is the hash of the qualified name, so it can be known at build time.
  static_assert(StaticType::Id<Colour>() == Fnv1a32("Vexa::RegistryIdentifierTest::Colour"));

  const std::uint32_t ids[] = {StaticType::Id<Hidden>(),       StaticType::Id<Colour>(),
                               StaticType::Id<OptedOut>(),     StaticType::Id<DeclaredAsClass>(),
                               StaticType::Id<std::int32_t>(), StaticType::Id<std::uint32_t>(),
                               StaticType::Id<std::string>()};
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    // No type may take the reserved none id, and each of the seven ids differs from every other.
    EXPECT_NE(ids[i], StaticType::kNoneId);
    for (std::size_t j = i + 1; j < std::size(ids); ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
  }
}

TEST(RegistryIdentifierTest, NoneIsTheReservedIdentifier) {
  EXPECT_EQ(StaticType::None().id, StaticType::kNoneId);
  EXPECT_STREQ(StaticType::None().name, "#00000000");
  EXPECT_EQ(&StaticType::None(), &StaticType::None());
}

TEST(RegistryIdentifierTest, Fnv1aMatchesTheReferenceValues) {
  // The empty string hashes to the FNV-1a 32-bit offset basis, since no byte is mixed in.
  EXPECT_EQ(Fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(Fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(Fnv1a32("foobar"), 0xbf9cf968u);
  // Bytes above 0x7F count as unsigned.
  EXPECT_EQ(Fnv1a32("\xff"), (0x811c9dc5u ^ 0xffu) * 16777619u);
}

}  // namespace
}  // namespace Vexa
