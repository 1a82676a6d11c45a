/*
 * Converts between the host's tree of FlatValues and the flat HostValue records of the boundary,
 * and prints trees for tests. Writing goes through FlatValueStore::Put, which recurses into
 * elements and fields and parks every array and copied text in the store's vectors, so the
 * returned record points only at store memory or, when lending, at the value's own strings.
 * Reading goes the other way through the recursive Read, which copies every byte and name out of
 * the record, so the FlatValue it builds shares no memory with it. ReadFlatValue wraps Read and
 * turns any failure into an Empty value plus a problem text.
 */
#include "vexa/host/flat_value.h"

#include <cstring>
#include <sstream>

namespace Vexa::Host {
namespace {

constexpr std::uint32_t KindCode(HostValueKind kind) { return static_cast<std::uint32_t>(kind); }

// Deeper values than this are not what any host answer or plug-in reply
// carries; the reader stops there rather than recurse without bound.
constexpr int kReadDepth = 256;

// Recursive printer behind FlatValue::Describe: unsigned numbers get a trailing u, texts are
// quoted, blobs show only their size and map names go unquoted. Example: a map with uri "/a" and a
// list holding Signed 1 and Unsigned 2 prints {uri:"/a",list:[1,2u]}.
void Describe(const FlatValue& value, std::ostringstream& out) {
  switch (value.kind()) {
    case FlatValue::Kind::Empty:
      out << "<empty>";
      break;
    case FlatValue::Kind::Bool:
      out << (value.boolean() ? "true" : "false");
      break;
    case FlatValue::Kind::Signed:
      out << value.signedValue();
      break;
    case FlatValue::Kind::Unsigned:
      out << value.unsignedValue() << 'u';
      break;
    case FlatValue::Kind::Float:
      out << value.floatValue();
      break;
    case FlatValue::Kind::Text:
      out << '"' << value.text() << '"';
      break;
    case FlatValue::Kind::Blob:
      out << "<" << value.text().size() << " bytes>";
      break;
    case FlatValue::Kind::List: {
      out << '[';
      // Empty before the first element and a comma after it, so no comma leads or trails.
      const char* separator = "";
      for (const FlatValue& element : value.elements()) {
        out << separator;
        Describe(element, out);
        separator = ",";
      }
      out << ']';
      break;
    }
    case FlatValue::Kind::Map: {
      out << '{';
      const char* separator = "";
      for (const auto& [name, field] : value.fields()) {
        out << separator << name << ':';
        Describe(field, out);
        separator = ",";
      }
      out << '}';
      break;
    }
  }
}

// Copies one record into out, recursing into collection and structure members with depth one
// higher; the first failure writes problem and returns false at once. out is assigned only on
// success. Depth counts from 0 at the top, so 257 levels are accepted and a 258th is refused.
bool Read(const HostValue& in, FlatValue& out, int depth, std::string& problem) {
  if (depth > kReadDepth) {
    problem = "value nested deeper than " + std::to_string(kReadDepth);
    return false;
  }
  const HostValue::Span span = in.span;
  // Every case returns, so a code matching none of them falls out of the switch to the
  // unknown-kind failure at the end.
  switch (static_cast<HostValueKind>(in.kind)) {
    case HostValueKind::Empty:
      out = FlatValue();
      return true;
    case HostValueKind::Bool:
      out = FlatValue::Bool(in.boolean != 0);
      return true;
    case HostValueKind::Signed:
      out = FlatValue::Signed(in.signedValue);
      return true;
    case HostValueKind::Unsigned:
      out = FlatValue::Unsigned(in.unsignedValue);
      return true;
    case HostValueKind::Float:
      out = FlatValue::Float(in.floatValue);
      return true;
    case HostValueKind::BorrowedString:
    case HostValueKind::OwnedString:
    case HostValueKind::BorrowedBlob:
    case HostValueKind::OwnedBlob: {
      // A null pointer is accepted only with a count of 0, giving an empty text or blob; null with
      // any other count is refused before anything is copied.
      if (span.data == nullptr && span.count != 0) {
        problem = "null bytes with a count of " + std::to_string(span.count);
        return false;
      }
      // The bytes are copied, so the result does not depend on the record staying alive; borrowed
      // and owned kinds read alike, and embedded NULs are kept because the length comes from
      // count.
      std::string bytes(static_cast<const char*>(span.data), span.count);
      const bool text =
          in.kind == KindCode(HostValueKind::BorrowedString) || in.kind == KindCode(HostValueKind::OwnedString);
      out = text ? FlatValue::Text(std::move(bytes)) : FlatValue::Blob(std::move(bytes));
      return true;
    }
    case HostValueKind::Collection: {
      if (span.data == nullptr && span.count != 0) {
        problem = "null elements with a count of " + std::to_string(span.count);
        return false;
      }
      // Sized up front so each element is read in place; the vector moves into out only after
      // every element has read.
      std::vector<FlatValue> elements(span.count);
      const auto* items = static_cast<const HostValue*>(span.data);
      for (std::uint32_t i = 0; i < span.count; ++i)
        if (!Read(items[i], elements[i], depth + 1, problem)) return false;
      out = FlatValue::List(std::move(elements));
      return true;
    }
    case HostValueKind::Structure: {
      if (span.data == nullptr && span.count != 0) {
        problem = "null fields with a count of " + std::to_string(span.count);
        return false;
      }
      std::vector<FlatValue::Field> fields(span.count);
      // Walked as raw bytes in steps of sizeof(HostStructureEntry): entry i starts at i times that
      // size, e.g. the third entry at offset 2 * sizeof(HostStructureEntry).
      const auto* entries = static_cast<const unsigned char*>(span.data);
      for (std::uint32_t i = 0; i < span.count; ++i) {
        // Entries are packed: copy each out rather than bind to its members.
        HostStructureEntry entry;
        std::memcpy(&entry, entries + i * sizeof(HostStructureEntry), sizeof entry);
        // A null name becomes an empty field name rather than failing the read.
        fields[i].first = entry.name != nullptr ? entry.name : "";
        if (!Read(entry.value, fields[i].second, depth + 1, problem)) return false;
      }
      out = FlatValue::Map(std::move(fields));
      return true;
    }
  }
  problem = "unknown kind " + std::to_string(in.kind);
  return false;
}

}  // namespace

// Each factory starts from an Empty value and sets the kind and only the member that kind uses;
// the rest keep their zero defaults, which operator== never looks at.
FlatValue FlatValue::Bool(bool value) {
  FlatValue v;
  v.kind_ = Kind::Bool;
  v.boolean_ = value;
  return v;
}

FlatValue FlatValue::Signed(std::int64_t value) {
  FlatValue v;
  v.kind_ = Kind::Signed;
  v.signed_ = value;
  return v;
}

FlatValue FlatValue::Unsigned(std::uint64_t value) {
  FlatValue v;
  v.kind_ = Kind::Unsigned;
  v.unsigned_ = value;
  return v;
}

FlatValue FlatValue::Float(double value) {
  FlatValue v;
  v.kind_ = Kind::Float;
  v.float_ = value;
  return v;
}

FlatValue FlatValue::Text(std::string value) {
  FlatValue v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(value);
  return v;
}

// Blobs share text_ with Text; only kind_ tells them apart, in Describe, operator== and Put.
FlatValue FlatValue::Blob(std::string bytes) {
  FlatValue v;
  v.kind_ = Kind::Blob;
  v.text_ = std::move(bytes);
  return v;
}

FlatValue FlatValue::List(std::vector<FlatValue> elements) {
  FlatValue v;
  v.kind_ = Kind::List;
  v.elements_ = std::move(elements);
  return v;
}

FlatValue FlatValue::Map(std::vector<Field> fields) {
  FlatValue v;
  v.kind_ = Kind::Map;
  v.fields_ = std::move(fields);
  return v;
}

// Linear scan in stored order, so with duplicate names the first wins; on a non-map value fields_
// is empty and the result is null.
const FlatValue* FlatValue::Find(std::string_view name) const {
  for (const auto& [fieldName, value] : fields_)
    if (fieldName == name) return &value;
  return nullptr;
}

std::string FlatValue::TextOf(std::string_view name) const {
  const FlatValue* field = Find(name);
  // Returns a copy that outlives this value; a Blob field yields "" even though its bytes sit in
  // the same member.
  return field != nullptr && field->kind_ == Kind::Text ? field->text_ : std::string();
}

// Accepts Unsigned as is and Signed only when non-negative: Signed 7 gives 7 and true, Signed -1
// gives false and leaves out untouched; every other kind gives false.
bool FlatValue::AsUnsigned(std::uint64_t& out) const {
  if (kind_ == Kind::Unsigned) {
    out = unsigned_;
    return true;
  }
  if (kind_ == Kind::Signed && signed_ >= 0) {
    out = static_cast<std::uint64_t>(signed_);
    return true;
  }
  return false;
}

std::string FlatValue::Describe() const {
  std::ostringstream out;
  // Qualified so lookup reaches the namespace-scope printer; unqualified, the name would find this
  // argumentless member instead.
  Host::Describe(*this, out);
  return out.str();
}

// Different kinds never compare equal, so Signed 1 differs from Unsigned 1; lists and maps recurse
// through this operator, and maps also compare field order, so the same fields in another order
// are unequal.
bool operator==(const FlatValue& a, const FlatValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case FlatValue::Kind::Empty:
      return true;
    case FlatValue::Kind::Bool:
      return a.boolean_ == b.boolean_;
    case FlatValue::Kind::Signed:
      return a.signed_ == b.signed_;
    case FlatValue::Kind::Unsigned:
      return a.unsigned_ == b.unsigned_;
    case FlatValue::Kind::Float:
      return a.float_ == b.float_;
    case FlatValue::Kind::Text:
    case FlatValue::Kind::Blob:
      return a.text_ == b.text_;
    case FlatValue::Kind::List:
      return a.elements_ == b.elements_;
    case FlatValue::Kind::Map:
      return a.fields_ == b.fields_;
  }
  return false;
}

// The bytes get their own heap array one byte longer for the NUL; texts_ holds only the owning
// pointer, so growing texts_ never moves the text and the address stays valid for the store's
// life. An empty input gives a one-byte array holding just the NUL.
const char* FlatValueStore::KeepBytes(const std::string& bytes) {
  auto copy = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  copy[bytes.size()] = '\0';
  return texts_.emplace_back(std::move(copy)).get();
}

const char* FlatValueStore::Keep(std::string text) { return KeepBytes(text); }

HostValue FlatValueStore::Write(const FlatValue& value) { return Put(value, false); }

HostValue FlatValueStore::Lend(const FlatValue& value) { return Put(value, true); }

// Texts and blobs are always tagged with the borrowed kinds, whether their bytes were copied into
// the store or lent from value; the returned HostValue itself is a plain copy the caller keeps.
HostValue FlatValueStore::Put(const FlatValue& value, bool lend) {
  HostValue out{};
  switch (value.kind()) {
    case FlatValue::Kind::Empty:
      out.kind = KindCode(HostValueKind::Empty);
      break;
    case FlatValue::Kind::Bool:
      out.kind = KindCode(HostValueKind::Bool);
      out.boolean = value.boolean() ? 1 : 0;
      break;
    case FlatValue::Kind::Signed:
      out.kind = KindCode(HostValueKind::Signed);
      out.signedValue = value.signedValue();
      break;
    case FlatValue::Kind::Unsigned:
      out.kind = KindCode(HostValueKind::Unsigned);
      out.unsignedValue = value.unsignedValue();
      break;
    case FlatValue::Kind::Float:
      out.kind = KindCode(HostValueKind::Float);
      out.floatValue = value.floatValue();
      break;
    case FlatValue::Kind::Text:
    case FlatValue::Kind::Blob: {
      const std::string& text = value.text();
      out.kind =
          KindCode(value.kind() == FlatValue::Kind::Text ? HostValueKind::BorrowedString : HostValueKind::BorrowedBlob);
      // With lend, the span points straight at value's string, so changing that string invalidates
      // the record; c_str gives a trailing NUL in both modes, not counted in the span.
      out.span = HostValue::Span{lend ? text.c_str() : KeepBytes(text), static_cast<std::uint32_t>(text.size())};
      break;
    }
    case FlatValue::Kind::List: {
      // Filled before it is stored: writing an element may store arrays of
      // its own. Storing moves the array's block, never copies it.
      std::vector<HostValue> items;
      items.reserve(value.elements().size());
      for (const FlatValue& element : value.elements()) items.push_back(Put(element, lend));
      const std::vector<HostValue>& kept = lists_.emplace_back(std::move(items));
      out.kind = KindCode(HostValueKind::Collection);
      // An empty list goes out as a null pointer with count 0, the one null the reader accepts.
      out.span = HostValue::Span{kept.empty() ? nullptr : kept.data(), static_cast<std::uint32_t>(kept.size())};
      break;
    }
    case FlatValue::Kind::Map: {
      std::vector<HostStructureEntry> entries(value.fields().size());
      for (std::size_t i = 0; i < value.fields().size(); ++i) {
        const auto& [name, field] = value.fields()[i];
        // Built as an ordinary local and copied in with memcpy, matching the packed layout that
        // Read also copies from; ownsName stays 0 because the name belongs to the store or to the
        // lent value.
        HostStructureEntry entry{};
        entry.name = lend ? name.c_str() : KeepBytes(name);
        entry.value = Put(field, lend);
        entry.ownsName = 0;
        std::memcpy(&entries[i], &entry, sizeof entry);
      }
      const std::vector<HostStructureEntry>& kept = maps_.emplace_back(std::move(entries));
      out.kind = KindCode(HostValueKind::Structure);
      out.span = HostValue::Span{kept.empty() ? nullptr : kept.data(), static_cast<std::uint32_t>(kept.size())};
      break;
    }
  }
  return out;
}

FlatReadResult ReadFlatValue(const HostValue& value) {
  FlatReadResult result;
  // A failed read leaves no partial tree: the value is Empty and only problem says what went
  // wrong.
  if (!Read(value, result.value, 0, result.problem)) result.value = FlatValue();
  return result;
}

}  // namespace Vexa::Host
