// Feeds arbitrary templates and typed arguments to both formatters.
//
// Input layout: byte 0 gives the argument count (0 to 4); each argument is a
// type byte followed by its value (4 or 8 little-endian bytes, 1 for a
// character, or a length byte and that many bytes for a text); whatever is
// left is the template.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/util/format.h"

namespace {

// A cursor over the input where reading past the end yields zero bytes instead of failing, so
// every input decodes to some layout.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Assembles sizeof(T) bytes in input order and copies them into T. When the input runs short,
  // the missing bytes stay zero; with 2 bytes left, an int32 gets zeros in its last two bytes.
  template <typename T>
  T Scalar() {
    unsigned char raw[sizeof(T)] = {};
    for (unsigned char& b : raw) {
      b = Byte();
    }
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }

  // Takes a length byte, then at most that many of the bytes left. A length of 10 with 4 bytes
  // left gives a 4-byte text and leaves the cursor at the end.
  std::string Text() {
    const std::size_t length = Byte();
    const std::size_t take = length < size_ - at_ ? length : size_ - at_;
    std::string text(reinterpret_cast<const char*>(data_ + at_), take);
    at_ += take;
    return text;
  }

  // Returns the unread bytes without moving the cursor.
  std::string Rest() { return std::string(reinterpret_cast<const char*>(data_ + at_), size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Aborts when any formatter output exceeds kMaxFormattedLength.
void Check(const std::string& result) {
  if (result.size() > Vexa::kMaxFormattedLength) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Vexa::FormatArgument;
  using Vexa::NamedValue;

  Reader reader(data, size);
  const int count = reader.Byte() % 5;
  std::vector<std::string> texts;  // FormatArgument borrows these
  // Reserving count places means push_back never reallocates, so the borrowed strings keep their
  // addresses.
  texts.reserve(count);
  std::vector<FormatArgument> args;
  std::vector<NamedValue> values;
  for (int k = 0; k < count; ++k) {
    // The type byte modulo 8 picks a kind; values 7 and up all pick a text.
    switch (reader.Byte() % 8) {
      case 0: {
        const auto v = reader.Scalar<std::int32_t>();
        args.emplace_back(v);
        values.emplace_back(v);
        break;
      }
      case 1: {
        const auto v = reader.Scalar<std::uint32_t>();
        args.emplace_back(v);
        values.emplace_back(v);
        break;
      }
      case 2: {
        const auto v = reader.Scalar<std::int64_t>();
        args.emplace_back(v);
        values.emplace_back(v);
        break;
      }
      case 3: {
        const auto v = reader.Scalar<std::uint64_t>();
        args.emplace_back(v);
        values.emplace_back(v);
        break;
      }
      case 4: {
        const char v = static_cast<char>(reader.Byte());
        args.emplace_back(v);
        // Values gets a bool from the character's low bit, while args gets the character itself.
        values.emplace_back((v & 1) != 0);
        break;
      }
      case 5: {
        const auto v = reader.Scalar<double>();
        args.emplace_back(v);
        values.emplace_back(v);
        break;
      }
      case 6:
        // Args gets a null C string, while values gets an empty text in its place.
        args.emplace_back(static_cast<const char*>(nullptr));
        values.emplace_back("");
        break;
      default:
        texts.push_back(reader.Text());
        args.emplace_back(texts.back());
        values.emplace_back(texts.back());
        break;
    }
  }
  const std::string format = reader.Rest();

  Check(Vexa::FormatMessageArgs(format, args));
  // Fixed arguments exercise the fuzzed template independently of the decoded ones.
  Check(Vexa::FormatMessage(format, 7, -1.5, "text"));

  Vexa::ParameterTable table;
  // FormatNamed turns the template into a positional one, which is formatted with the same values
  // as the raw template is.
  const std::string positional = Vexa::FormatNamed(format, values, table);
  Check(Vexa::FormatMessageValues(positional, values));
  Check(Vexa::FormatMessageValues(format, values));
  return 0;
}
