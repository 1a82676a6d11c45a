// The MessagePack decoder: one loop over the bytes with an explicit stack of
// open arrays and maps, so nesting depth costs heap, never thread stack.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/codecs/msgpack.h"
#include "vexa/util/format.h"
#include "vexa/util/input_limits.h"

namespace Vexa {

namespace {

// The failure texts, filled with byte positions.
constexpr const char* kTruncated8 = "Invalid MessagePack data. 8-bit integer value at position %1 is truncated.";
constexpr const char* kTruncated16 = "Invalid MessagePack data. 16-bit integer value at position %1 is truncated.";
constexpr const char* kTruncated32 = "Invalid MessagePack data. 32-bit integer value at position %1 is truncated.";
constexpr const char* kTruncated64 = "Invalid MessagePack data. 64-bit integer value at position %1 is truncated.";
constexpr const char* kTruncatedString = "Invalid MessagePack data. String of size %1 at position %2 is truncated.";
constexpr const char* kTruncatedBytes = "Invalid MessagePack data. Raw bytes of size %1 at position %2 are truncated.";
constexpr const char* kUnsupportedType = "Invalid MessagePack data at position %1.";
constexpr const char* kKeyNotString = "Invalid MessagePack data at position %1. Map keys must be strings.";

inline std::uint32_t LoadBig32(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

enum class OpenKind : std::uint8_t { Collection, Structure };

// An array or map whose header has been read and whose items are not all
// there yet. The decoder pushes an entry only for containers with items: a
// scalar target is filled where it is found.
struct Open {
  BindingProperty* target;
  // Elements, or key/value pairs, announced by the header and started so far.
  std::uint32_t announced;
  std::uint32_t consumed;
  // Element slots reserved ahead and not yet filled (see Decoder::reserved_).
  std::uint32_t unfilled;
  OpenKind kind;
};

class Decoder {
 public:
  Decoder(std::string_view bytes, BindingProperty& root)
      : data_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()), root_(&root) {
    open_.reserve(16);
  }

  // Runs to the end of the value, the end of the input or the first failure;
  // the failure message, if any, is left in error_.
  void Run();

  std::size_t Position() const noexcept { return position_; }
  bool Failed() const noexcept { return failed_; }
  const std::string& Error() const noexcept { return error_; }

 private:
  std::size_t Remaining() const noexcept { return size_ - position_; }

  // The items of the innermost open array or map, up to the end of the
  // input, a failure, or a nested container to read first. A finished
  // container is closed.
  void ReadElements();
  void ReadMembers();

  // Big-endian reads of `width` bytes after the type byte; false (with the
  // failure set) when the input is too short.
  template <typename T>
  bool Read(T& value);
  bool ReadLength(unsigned width, std::uint32_t& length);
  // `length` bytes for a string or blob; false when they are not all there.
  bool Take(std::uint32_t length, const char* message, const std::uint8_t*& bytes);

  // A map key's text; false (with the failure set) when there is none.
  bool ReadKey(std::uint8_t type, std::string_view& key);
  // One value of any type into `target`; the fixed-size forms and the common
  // types inline, the others in ReadTyped.
  void ReadValue(std::uint8_t type, BindingProperty& target);
  // Only the types ReadValue leaves to it: each type is read in one place.
  void ReadTyped(std::uint8_t type, BindingProperty& target);
  void OpenContainer(BindingProperty& target, OpenKind kind, std::uint32_t count);

  // Out of line: the paths that fail are rare and should not weigh on the
  // reads that succeed.
  [[gnu::noinline, gnu::cold]] void Fail(const char* message, std::size_t at);
  [[gnu::noinline, gnu::cold]] void FailTruncated(const char* message, std::uint32_t length);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  // The result's own value until its first byte is read, then null.
  BindingProperty* root_;
  std::vector<Open> open_;
  // Element slots reserved by open arrays and not yet filled. Each needs at
  // least one more byte of input, so reservations are kept within the bytes
  // that remain: headers announcing more than the input can hold, alone or
  // nested, then allocate only as elements actually arrive.
  std::size_t reserved_ = 0;
  bool failed_ = false;
  std::string error_;
};

void Decoder::Fail(const char* message, std::size_t at) {
  failed_ = true;
  error_ = FormatMessage(message, std::uint64_t{at});
}

void Decoder::FailTruncated(const char* message, std::uint32_t length) {
  failed_ = true;
  error_ = FormatMessage(message, length, std::uint64_t{position_});
}

template <typename T>
inline bool Decoder::Read(T& value) {
  if (Remaining() < sizeof(T)) [[unlikely]] {
    constexpr const char* messages[] = {kTruncated8, kTruncated16, nullptr, kTruncated32,
                                        nullptr,     nullptr,      nullptr, kTruncated64};
    Fail(messages[sizeof(T) - 1], position_);
    return false;
  }
  const std::uint8_t* p = data_ + position_;
  position_ += sizeof(T);
  if constexpr (sizeof(T) == 1) {
    std::memcpy(&value, p, 1);
  } else if constexpr (sizeof(T) == 2) {
    const auto bits = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    std::memcpy(&value, &bits, sizeof(T));
  } else if constexpr (sizeof(T) == 4) {
    const std::uint32_t bits = LoadBig32(p);
    std::memcpy(&value, &bits, sizeof(T));
  } else {
    const std::uint64_t bits = (std::uint64_t{LoadBig32(p)} << 32) | LoadBig32(p + 4);
    std::memcpy(&value, &bits, sizeof(T));
  }
  return true;
}

inline bool Decoder::ReadLength(unsigned width, std::uint32_t& length) {
  if (width == 1) {
    std::uint8_t value;
    if (!Read(value)) {
      return false;
    }
    length = value;
    return true;
  }
  if (width == 2) {
    std::uint16_t value;
    if (!Read(value)) {
      return false;
    }
    length = value;
    return true;
  }
  return Read(length);
}

inline bool Decoder::Take(std::uint32_t length, const char* message, const std::uint8_t*& bytes) {
  if (Remaining() < length) [[unlikely]] {
    FailTruncated(message, length);
    return false;
  }
  bytes = data_ + position_;
  position_ += length;
  return true;
}

void Decoder::Run() {
  while (position_ < size_ && !failed_) {
    if (!open_.empty()) {
      if (open_.back().kind == OpenKind::Collection) {
        ReadElements();
      } else {
        ReadMembers();
      }
      continue;
    }
    BindingProperty* root = root_;
    if (root == nullptr) {
      return;  // the value is complete
    }
    root_ = nullptr;
    const std::uint8_t type = data_[position_++];
    ReadValue(type, *root);
  }
}

void Decoder::ReadElements() {
  const std::size_t depth = open_.size();
  Open* top = &open_.back();
  BindingProperty& array = *top->target;
  while (top->consumed != top->announced) {
    if (position_ == size_) {
      return;  // the array keeps what was read
    }
    if (top->unfilled != 0) {
      --top->unfilled;
      --reserved_;
    }
    BindingProperty& element = array.GetElement(top->consumed++);
    const std::uint8_t type = data_[position_++];
    ReadValue(type, element);
    if (failed_ || open_.size() != depth) {
      return;  // `top` may have moved with the stack
    }
  }
  reserved_ -= top->unfilled;
  open_.pop_back();
}

void Decoder::ReadMembers() {
  const std::size_t depth = open_.size();
  Open* top = &open_.back();
  BindingProperty& map = *top->target;
  while (top->consumed != top->announced) {
    if (position_ == size_) {
      return;
    }
    std::string_view key;
    if (!ReadKey(data_[position_++], key)) {
      return;
    }
    // A key that ends the input adds no field.
    if (position_ == size_) {
      return;
    }
    ++top->consumed;
    BindingProperty& field = map.GetField(key);
    const std::uint8_t type = data_[position_++];
    ReadValue(type, field);
    if (failed_ || open_.size() != depth) {
      return;
    }
  }
  open_.pop_back();
}

inline bool Decoder::ReadKey(std::uint8_t type, std::string_view& key) {
  std::uint32_t length;
  if (type >= 0xa0 && type <= 0xbf) {
    length = type & 0x1fu;
  } else if (type >= 0xd9 && type <= 0xdb) {
    if (!ReadLength(1u << (type - 0xd9), length)) {
      return false;
    }
  } else {
    Fail(kKeyNotString, position_);
    return false;
  }
  const std::uint8_t* bytes;
  if (!Take(length, kTruncatedString, bytes)) {
    return false;
  }
  key = std::string_view(reinterpret_cast<const char*>(bytes), length);
  return true;
}

void Decoder::OpenContainer(BindingProperty& target, OpenKind kind, std::uint32_t count) {
  std::uint32_t unfilled = 0;
  if (kind == OpenKind::Collection) {
    // Reserved only for a fresh collection: a repeated key's array
    // overwrites the earlier elements in place.
    const bool fresh = target.Kind() != BindingPropertyKind::Collection || target.Size() == 0;
    target.MakeCollection();
    const std::size_t room = Remaining() > reserved_ ? Remaining() - reserved_ : 0;
    if (fresh && count != 0 && room != 0) {
      unfilled = InputLimits::Reservation(count, room);
      target.Reserve(unfilled);
      reserved_ += unfilled;
    }
  } else {
    target.MakeStructure();
  }
  if (count != 0) {
    // Field by field into the stack: a whole Open built aside and copied
    // in is stored in narrow pieces and loaded in wide ones, which stalls.
    Open& entry = open_.emplace_back();
    entry.target = &target;
    entry.announced = count;
    entry.consumed = 0;
    entry.unfilled = unfilled;
    entry.kind = kind;
  }
}

inline void Decoder::ReadValue(std::uint8_t type, BindingProperty& target) {
  if (type <= 0x7f) {
    target.SetSigned(type);
  } else if (type >= 0xe0) {
    target.SetSigned(static_cast<std::int8_t>(type));
  } else if (type <= 0x8f) {
    OpenContainer(target, OpenKind::Structure, type & 0x0fu);
  } else if (type <= 0x9f) {
    OpenContainer(target, OpenKind::Collection, type & 0x0fu);
  } else if (type <= 0xbf) {
    const std::uint32_t length = type & 0x1fu;
    const std::uint8_t* bytes;
    if (Take(length, kTruncatedString, bytes)) {
      target.SetString(std::string_view(reinterpret_cast<const char*>(bytes), length));
    }
  } else if (type == 0xcb) {
    double value;
    if (Read(value)) {
      target.SetFloat(value);
    }
  } else {
    ReadTyped(type, target);
  }
}

void Decoder::ReadTyped(std::uint8_t type, BindingProperty& target) {
  std::uint32_t length;
  const std::uint8_t* bytes;
  switch (type) {
    case 0xc0:
      return;
    case 0xc2:
    case 0xc3:
      target.SetBool(type == 0xc3);
      return;
    case 0xc4:
    case 0xc5:
    case 0xc6:
      if (ReadLength(1u << (type - 0xc4), length) && Take(length, kTruncatedBytes, bytes)) {
        target.SetBlob(std::span<const std::uint8_t>(bytes, length));
      }
      return;
    case 0xca: {
      float value;
      if (Read(value)) {
        target.SetFloat(value);
      }
      return;
    }
    // 0xcb, a 64-bit float, is read inline by ReadValue.
    case 0xcc: {
      std::uint8_t value;
      if (Read(value)) {
        target.SetUnsigned(value);
      }
      return;
    }
    case 0xcd: {
      std::uint16_t value;
      if (Read(value)) {
        target.SetUnsigned(value);
      }
      return;
    }
    case 0xce: {
      std::uint32_t value;
      if (Read(value)) {
        target.SetUnsigned(value);
      }
      return;
    }
    case 0xcf: {
      std::uint64_t value;
      if (Read(value)) {
        target.SetUnsigned(value);
      }
      return;
    }
    case 0xd0: {
      std::int8_t value;
      if (Read(value)) {
        target.SetSigned(value);
      }
      return;
    }
    case 0xd1: {
      std::int16_t value;
      if (Read(value)) {
        target.SetSigned(value);
      }
      return;
    }
    case 0xd2: {
      std::int32_t value;
      if (Read(value)) {
        target.SetSigned(value);
      }
      return;
    }
    case 0xd3: {
      std::int64_t value;
      if (Read(value)) {
        target.SetSigned(value);
      }
      return;
    }
    case 0xd9:
    case 0xda:
    case 0xdb:
      if (ReadLength(1u << (type - 0xd9), length) && Take(length, kTruncatedString, bytes)) {
        target.SetString(std::string_view(reinterpret_cast<const char*>(bytes), length));
      }
      return;
    case 0xdc:
    case 0xdd:
      if (ReadLength(2u << (type - 0xdc), length)) {
        OpenContainer(target, OpenKind::Collection, length);
      }
      return;
    case 0xde:
    case 0xdf:
      if (ReadLength(2u << (type - 0xde), length)) {
        OpenContainer(target, OpenKind::Structure, length);
      }
      return;
    default:
      // 0xc1 (never used), ext 8/16/32 and fixext 1 to 16.
      Fail(kUnsupportedType, position_);
      return;
  }
}

}  // namespace

BindingResult FromMsgpack(std::string_view bytes, std::size_t* position) {
  BindingResult result;
  Decoder decoder(bytes, result.Value());
  decoder.Run();
  if (decoder.Failed()) {
    result.SetFailure(decoder.Error());
  }
  if (position != nullptr) {
    *position = decoder.Position();
  }
  return result;
}

BindingResult FromMsgpackBody(std::string_view bytes) {
  std::size_t position = 0;
  BindingResult result = FromMsgpack(bytes, &position);
  if (result.Succeeded() && position < bytes.size()) {
    result.SetFailure(kMsgpackExtraData);
  }
  return result;
}

bool LooksLikeMsgpack(std::string_view bytes) noexcept {
  if (bytes.empty()) {
    return false;
  }
  const auto first = static_cast<std::uint8_t>(bytes.front());
  return (first >= 0x80 && first <= 0x9f) || (first >= 0xdc && first <= 0xdf);
}

}  // namespace Vexa
