#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property_visitor.h"
#include "vexa/codecs/json.h"
#include "vexa/codecs/json_allocator.h"

namespace Vexa {

namespace {

using JsonDetail::JsonAllocator;
using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;

// One of RapidJSON's writers, with a faster path for doubles.
template <class Base, bool Pretty>
class JsonOutput final : public Base {
 public:
  explicit JsonOutput(Buffer& buffer) : Base(buffer) {}

  // The writer's Double for a finite value, with the digits put straight
  // into the buffer: the writer copies them in one byte at a time, which
  // costs as much as finding them.
  void FiniteDouble(double value) {
    if constexpr (Pretty) {
      this->PrettyPrefix(rapidjson::kNumberType);
    } else {
      this->Prefix(rapidjson::kNumberType);
    }
    constexpr std::size_t kMaxLength = 25;  // the writer's own buffer size
    char* begin = this->os_->Push(kMaxLength);
    const char* end = rapidjson::internal::dtoa(value, begin, this->maxDecimalPlaces_);
    this->os_->Pop(kMaxLength - static_cast<std::size_t>(end - begin));
  }
};

using CompactWriter = JsonOutput<rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>, false>;
using PrettyWriter =
    JsonOutput<rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>, true>;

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
      writer_.Int(static_cast<int>(value));
    } else {
      writer_.Int64(value);
    }
  }
  void VisitUnsigned(std::uint64_t value) override {
    if (value <= UINT32_MAX) {
      writer_.Uint(static_cast<unsigned>(value));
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
  void BeginField(const StringEntry& name) override {
    writer_.Key(name.text.data(), static_cast<rapidjson::SizeType>(name.text.size()));
  }
  void EndStructure() override { writer_.EndObject(); }

 private:
  void WriteText(std::string_view text) { writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); }

  Writer& writer_;
  const TypeRegistry* registry_;
};

template <class Writer>
void Write(const BindingProperty& value, const TypeRegistry* registry, Writer& writer) {
  JsonWriterVisitor<Writer> visitor(writer, registry);
  value.Accept(visitor);
}

std::string ReplaceLineFeeds(std::string_view text, std::string_view lineBreak) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 * (lineBreak.size() - 1));
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find('\n', from);
    if (at == std::string_view::npos) {
      out.append(text.substr(from));
      return out;
    }
    out.append(text.substr(from, at - from));
    out.append(lineBreak);
    from = at + 1;
  }
}

}  // namespace

std::string ToJson(const BindingProperty& value, const TypeRegistry* registry, const char* lineBreak) {
  if (value.IsEmpty()) {
    return {};
  }
  Buffer buffer;
  if (lineBreak == nullptr || lineBreak[0] == '\0') {
    CompactWriter writer(buffer);
    Write(value, registry, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
  }
  PrettyWriter writer(buffer);
  Write(value, registry, writer);
  const std::string_view text(buffer.GetString(), buffer.GetSize());
  if (std::strcmp(lineBreak, "\n") == 0) {
    return std::string(text);
  }
  return ReplaceLineFeeds(text, lineBreak);
}

}  // namespace Vexa
