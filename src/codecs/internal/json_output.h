// How ToJson drives RapidJSON's writers: the value walk mapped onto a writer,
// with faster paths for doubles and for texts. Compact output is written by
// json_writer.cpp; indented output, which is for people and seldom on a hot
// path, by json_pretty_writer.cpp, which release builds compile for size.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property_visitor.h"
#include "vexa/codecs/json_allocator.h"

namespace Vexa::JsonDetail {

using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;

// One of RapidJSON's writers, with faster paths for numbers and texts.
template <class Base, bool Pretty>
class JsonOutput final : public Base {
 public:
  explicit JsonOutput(Buffer& buffer) : Base(buffer) {}

  // The writer's Double, Int and Uint (a finite double, 32-bit integers),
  // with the digits put straight into the buffer: the writer copies them in
  // one byte at a time, which costs as much as finding them.
  void FiniteDouble(double value) {
    Number<25>([&](char* out) { return rapidjson::internal::dtoa(value, out, this->maxDecimalPlaces_); });
  }
  void Int32(int value) {
    Number<11>([&](char* out) { return rapidjson::internal::i32toa(value, out); });
  }
  void Uint32(unsigned value) {
    Number<10>([&](char* out) { return rapidjson::internal::u32toa(value, out); });
  }

  // The writer's String (and Key) for a text: one that needs no escape is
  // copied into the buffer whole, where the writer would look up and put
  // each byte on its own (on 32-bit targets the writing of names alone was
  // a quarter of writing a document). The bytes are the writer's own.
  void Text(const char* text, std::size_t length) {
    if (NeedsEscape(text, length)) {
      this->String(text, static_cast<rapidjson::SizeType>(length));
      return;
    }
    char* out = Reserve(rapidjson::kStringType, length + 2);
    out[0] = '"';
    if (length != 0) {  // an empty blob has no bytes to point at
      std::memcpy(out + 1, text, length);
    }
    out[length + 1] = '"';
  }

 private:
  // Room for `size` bytes of the next value, after what the writer's Prefix
  // would put before it. In compact output that is "," or ":" or nothing,
  // taken in the same reservation as the value: one capacity check where
  // the writer makes two.
  char* Reserve(rapidjson::Type type, std::size_t size) {
    if constexpr (Pretty) {
      this->PrettyPrefix(type);
      return this->os_->Push(size);
    } else {
      char separator = '\0';
      if (this->level_stack_.GetSize() != 0) {
        auto* level = this->level_stack_.template Top<typename Base::Level>();
        const std::size_t count = level->valueCount++;
        if (count != 0) {
          separator = level->inArray || count % 2 == 0 ? ',' : ':';
        }
      } else {
        this->hasRoot_ = true;
      }
      char* out = this->os_->Push(size + (separator != '\0' ? 1 : 0));
      if (separator != '\0') {
        *out++ = separator;
      }
      return out;
    }
  }

  // A number of at most kMaxLength characters (the writer's own buffer
  // sizes), which `write` puts at the pointer it is given and returns the end
  // of; the room it did not use is given back.
  template <std::size_t kMaxLength, class Write>
  void Number(Write write) {
    char* out = Reserve(rapidjson::kNumberType, kMaxLength);
    const char* end = write(out);
    this->os_->Pop(kMaxLength - static_cast<std::size_t>(end - out));
  }

  // Whether a word holds a byte the writer escapes: a control character, the
  // quote or the backslash (with its default flags it passes every other
  // byte through). Four bytes at once: (x - 0x01..) & ~x & 0x80.. is nonzero
  // exactly when some byte of x is zero, and with 0x20.. when some byte is
  // below 0x20.
  static bool WordNeedsEscape(std::uint32_t word) noexcept {
    constexpr std::uint32_t kOnes = 0x01010101u;
    constexpr std::uint32_t kHigh = 0x80808080u;
    const std::uint32_t quote = word ^ (kOnes * '"');
    const std::uint32_t backslash = word ^ (kOnes * '\\');
    return (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) &
           kHigh;
  }

  static bool NeedsEscape(const char* text, std::size_t length) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
      std::uint32_t word;
      std::memcpy(&word, text + i, sizeof word);
      if (WordNeedsEscape(word)) {
        return true;
      }
    }
    for (; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == '"' || c == '\\') {
        return true;
      }
    }
    return false;
  }
};

// Maps the value walk onto one of RapidJSON's writers.
template <class Writer>
class JsonWriterVisitor final : public PropertyVisitor {
 public:
  JsonWriterVisitor(Writer& writer, const TypeRegistry* registry) : writer_(writer), registry_(registry) {}

  void VisitEmpty() override { writer_.Null(); }
  void VisitBool(bool value) override { writer_.Bool(value); }
  // Values that fit 32 bits take the writer's 32-bit digits: on 32-bit
  // targets its 64-bit ones divide by calls into the runtime library.
  void VisitSigned(std::int64_t value) override {
    if (value >= INT32_MIN && value <= INT32_MAX) {
      writer_.Int32(static_cast<int>(value));
    } else {
      writer_.Int64(value);
    }
  }
  void VisitUnsigned(std::uint64_t value) override {
    if (value <= UINT32_MAX) {
      writer_.Uint32(static_cast<unsigned>(value));
    } else {
      writer_.Uint64(value);
    }
  }
  void VisitFloat(double value) override {
    // The writer has no text for NaN and infinities and would leave a key
    // or comma dangling; null keeps the output valid JSON.
    if (std::isfinite(value)) {
      writer_.FiniteDouble(value);
    } else {
      writer_.Null();
    }
  }
  void VisitString(const StringEntry& entry) override { WriteText(entry.text); }
  void VisitBlob(const Blob& bytes) override {
    WriteText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void VisitEnum(const EnumValue& value) override {
    if (registry_ != nullptr && value.type != nullptr) {
      if (const char* name = registry_->EnumeratorName(*value.type, value.value)) {
        writer_.String(name, static_cast<rapidjson::SizeType>(std::strlen(name)));
        return;
      }
    }
    writer_.Int(value.value);
  }
  void BeginCollection(std::uint32_t /*count*/) override { writer_.StartArray(); }
  void EndCollection() override { writer_.EndArray(); }
  void BeginStructure(std::uint32_t /*count*/) override { writer_.StartObject(); }
  void BeginField(const StringEntry& name) override { writer_.Text(name.text.data(), name.text.size()); }
  void EndStructure() override { writer_.EndObject(); }

 private:
  void WriteText(std::string_view text) { writer_.Text(text.data(), text.size()); }

  Writer& writer_;
  const TypeRegistry* registry_;
};

template <class Writer>
void Write(const BindingProperty& value, const TypeRegistry* registry, Writer& writer) {
  JsonWriterVisitor<Writer> visitor(writer, registry);
  value.Accept(visitor);
}

// The value, not empty, as indented JSON with "\n" line breaks
// (json_pretty_writer.cpp).
std::string ToPrettyJson(const BindingProperty& value, const TypeRegistry* registry);

}  // namespace Vexa::JsonDetail
