// The identity of a native type, independent of any registration.
//
// Every native type T has one TypeIdentifier record, reached through
// StaticType::Identifier<T>(). The record carries a 32-bit id that is fixed when
// the program is built, and a name:
//
//   - for class and structure types, the signature text of StaticType::Name<T>,
//     written the same way by every compiler we build with:
//       "const char *__cdecl StaticType::Name<struct Vexa::Client::AVS::Api::AuthenticateResponse>(void)"
//   - for every other type (integers, enums, strings, vectors, and class types
//     that opt out, such as the help types), "#" and the id as eight upper-case
//     hexadecimal digits, e.g. "#1A2B3C4D".
//
// The registry files descriptors by id, so that a value that only knows its
// native type (an enum value, a member) finds its description.
//
// How the text is made: the compiler's own signature formats differ
// (__PRETTY_FUNCTION__ of g++ and clang, __FUNCSIG__ elsewhere), so only the
// qualified name of T is taken from it and the signature text is composed
// around that name. Anonymous namespaces are spelled "`anonymous namespace'"
// whatever the compiler. Template arguments inside a name are kept as the
// compiler prints them and may read differently between compilers.
//
// The keyword in the text is "struct" unless the type declares otherwise:
//
//   template <> inline constexpr std::string_view Vexa::StaticType::kKeyword<Foo> = "class";
//
// and a class type that should carry the "#%08X" name instead says so:
//
//   template <> inline constexpr bool Vexa::StaticType::kSignatureName<Foo> = false;
//
// Types of the standard library always carry the "#%08X" name.
//
// The id is the FNV-1a hash of the qualified name (0 is reserved for the
// identifier of values without a native type, StaticType::None()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace Vexa {

// 32-bit FNV-1a (offset basis 0x811c9dc5, prime 16777619) over the bytes.
constexpr std::uint32_t Fnv1a32(std::string_view text) noexcept {
  std::uint32_t hash = 0x811c9dc5u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// One static record per native type; never copied, never freed.
struct TypeIdentifier {
  // Named "#%08X".
  constexpr explicit TypeIdentifier(std::uint32_t typeId) noexcept : id(typeId), name(idText), idText{} {
    constexpr char kDigits[] = "0123456789ABCDEF";
    idText[0] = '#';
    for (int i = 0; i < 8; ++i) idText[1 + i] = kDigits[(typeId >> (28 - 4 * i)) & 0xFu];
    idText[9] = '\0';
  }
  // Named by a static signature text (not null).
  constexpr TypeIdentifier(std::uint32_t typeId, const char* signature) noexcept : TypeIdentifier(typeId) {
    name = signature;
  }
  TypeIdentifier(const TypeIdentifier&) = delete;
  TypeIdentifier& operator=(const TypeIdentifier&) = delete;

  std::uint32_t id;
  const char* name;
  char idText[10];
};

namespace StaticType {

// The id of the identifier for values without a native type; never entered in
// the registry's by-id table.
inline constexpr std::uint32_t kNoneId = 0;

// Customisation points, see the top of this file.
template <class T>
inline constexpr std::string_view kKeyword = "struct";
template <class T>
inline constexpr bool kSignatureName = std::is_class_v<T> || std::is_union_v<T>;

namespace internal {

inline constexpr std::string_view kAnonymous = "`anonymous namespace'";
inline constexpr std::string_view kSignaturePrefix = "const char *__cdecl StaticType::Name<";
inline constexpr std::string_view kSignatureSuffix = ">(void)";

template <class T>
constexpr const char* RawSignature() noexcept {
#if defined(__clang__) || defined(__GNUC__)
  return __PRETTY_FUNCTION__;
#elif defined(_MSC_VER)
  return __FUNCSIG__;
#else
#error "No way to name a type on this compiler"
#endif
}

// The qualified name of T inside the raw signature text.
constexpr std::string_view ExtractName(std::string_view raw) noexcept {
#if defined(__clang__) || defined(__GNUC__)
  // g++: "... [with T = NAME]"; clang: "... [T = NAME]".
  std::size_t start = raw.find("T = ");
  if (start == std::string_view::npos) return {};
  start += 4;
  int depth = 0;
  std::size_t end = start;
  for (; end < raw.size(); ++end) {
    char c = raw[end];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ';' && depth == 0) break;
  }
  return raw.substr(start, end - start);
#else
  // "const char *__cdecl ...RawSignature<struct NAME>(void)"
  std::size_t start = raw.find("RawSignature<");
  if (start == std::string_view::npos) return {};
  start += 13;
  std::size_t end = raw.rfind(">(void)");
  std::string_view name = raw.substr(start, end - start);
  using namespace std::string_view_literals;
  for (std::string_view keyword : {"struct "sv, "class "sv, "union "sv, "enum "sv}) {
    if (name.substr(0, keyword.size()) == keyword) return name.substr(keyword.size());
  }
  return name;
#endif
}

// Length of a spelling of the anonymous namespace at position i, 0 if none.
constexpr std::size_t AnonymousSpelling(std::string_view name, std::size_t i) noexcept {
  for (std::string_view spelling : {std::string_view("{anonymous}"), std::string_view("(anonymous namespace)"),
                                    std::string_view("`anonymous namespace'")}) {
    if (name.substr(i, spelling.size()) == spelling) return spelling.size();
  }
  return 0;
}

// Calls out(c) for each character of the normalised name.
template <class Out>
constexpr void Normalise(std::string_view name, Out out) noexcept {
  for (std::size_t i = 0; i < name.size();) {
    if (std::size_t n = AnonymousSpelling(name, i); n != 0) {
      for (char c : kAnonymous) out(c);
      i += n;
    } else {
      out(name[i++]);
    }
  }
}

constexpr std::size_t NormalisedLength(std::string_view name) noexcept {
  std::size_t length = 0;
  Normalise(name, [&](char) { ++length; });
  return length;
}

template <std::size_t N>
constexpr std::array<char, N + 1> NormalisedName(std::string_view name) noexcept {
  std::array<char, N + 1> text{};
  std::size_t at = 0;
  Normalise(name, [&](char c) { text[at++] = c; });
  return text;
}

template <class T>
struct Names {
  static constexpr std::string_view raw = ExtractName(RawSignature<T>());
  static constexpr std::size_t length = NormalisedLength(raw);
  static constexpr std::array<char, length + 1> qualified = NormalisedName<length>(raw);
  static constexpr std::string_view name{qualified.data(), length};
  static constexpr bool signature = kSignatureName<T> && name.substr(0, 5) != "std::";
  static constexpr std::uint32_t id = [] {
    std::uint32_t hash = Fnv1a32(name);
    return hash == kNoneId ? 1u : hash;
  }();
};

template <class T>
struct Signature {
  static constexpr std::string_view keyword = kKeyword<T>;
  static constexpr std::size_t length =
      kSignaturePrefix.size() + keyword.size() + 1 + Names<T>::length + kSignatureSuffix.size();
  static constexpr std::array<char, length + 1> text = [] {
    std::array<char, length + 1> out{};
    std::size_t at = 0;
    const std::string_view parts[] = {kSignaturePrefix, keyword, " ", Names<T>::name, kSignatureSuffix};
    for (std::string_view part : parts) {
      for (char c : part) out[at++] = c;
    }
    return out;
  }();
};

}  // namespace internal

// The qualified name of T as this file normalises it, e.g.
// "Vexa::Client::AVS::Api::AuthenticateResponse".
template <class T>
constexpr std::string_view QualifiedName() noexcept {
  return internal::Names<std::remove_cv_t<T>>::name;
}

// The fixed id of T.
template <class T>
constexpr std::uint32_t Id() noexcept {
  return internal::Names<std::remove_cv_t<T>>::id;
}

namespace internal {

template <class T>
const TypeIdentifier& IdentifierOf() noexcept {
  if constexpr (Names<T>::signature) {
    static constexpr TypeIdentifier identifier{Names<T>::id, Signature<T>::text.data()};
    return identifier;
  } else {
    static constexpr TypeIdentifier identifier{Names<T>::id};
    return identifier;
  }
}

}  // namespace internal

// The identifier record of T (cv-qualifiers ignored), the same object on
// every call.
template <class T>
const TypeIdentifier& Identifier() noexcept {
  return internal::IdentifierOf<std::remove_cv_t<T>>();
}

// The identifier's name: the signature text or the "#%08X" text.
template <class T>
const char* Name() noexcept {
  return Identifier<T>().name;
}

// The identifier reserved for values without a native type (id 0).
const TypeIdentifier& None() noexcept;

}  // namespace StaticType
}  // namespace Vexa
