#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/value/text_hash.h"
#include "vexa/codecs/json.h"
#include "vexa/codecs/msgpack.h"
#include "tests/support/colliding_texts.h"

namespace Vexa {
namespace {

// 65,536 keys: bodies whose keys all share one hash, and bodies whose keys
// are as long but ordinary.
constexpr std::size_t kKeyBits = 16;

std::string JsonObject(const std::vector<std::string>& keys) {
  std::string body = "{";
  for (const std::string& key : keys) {
    body += body.size() == 1 ? "\"" : ",\"";
    body += key;
    body += "\":0";
  }
  return body + "}";
}

std::string MsgpackMap(const std::vector<std::string>& keys) {
  std::string body;
  body.push_back(static_cast<char>(0xdf));  // map with a 32-bit count
  for (int shift = 24; shift >= 0; shift -= 8) {
    body.push_back(static_cast<char>((keys.size() >> shift) & 0xff));
  }
  for (const std::string& key : keys) {
    body.push_back(static_cast<char>(0xd9));  // text with an 8-bit length
    body.push_back(static_cast<char>(key.size()));
    body += key;
    body.push_back(0);
  }
  return body;
}

struct Decoder {
  const char* name;
  std::function<std::string(const std::vector<std::string>&)> encode;
  std::function<BindingResult(const std::string&)> decode;
};

// The fastest of a few runs: the machine's other work only slows a run down.
double BestSeconds(const Decoder& decoder, const std::string& body, const std::vector<std::string>& keys) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const BindingResult result = decoder.decode(body);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.Value().Size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); i += 4099) {
      EXPECT_FALSE(result.Value().FindField(keys[i]).IsEmpty()) << keys[i];
    }
  }
  return best;
}

// Keys chosen to share one hash cost about what ordinary keys cost; the
// bound is loose, as timing on a busy machine must be, yet far below the
// thousands of times a walk over one long chain per key would take. Keys of
// one FNV-1a hash are what any sender can make; keys of one table hash are
// what only one who knew the process's key could, and the table's second
// set bounds them.
TEST(CollidingKeys, DecodeInTimeCloseToOrdinaryKeys) {
  const struct {
    const char* name;
    std::vector<std::string> colliding;
    std::uint32_t (*hash)(std::string_view);
  } kinds[] = {
      {"fnv-1a", Testing::CollidingTexts(kKeyBits),
       [](std::string_view key) { return Testing::FnvStep(Testing::kFnvStart, key); }},
      {"table", Testing::TableCollidingTexts(kKeyBits), [](std::string_view key) { return TextHash(key); }},
  };
  const std::vector<Decoder> decoders = {
      {"json", JsonObject, [](const std::string& body) { return FromJson(body); }},
      {"msgpack", MsgpackMap, [](const std::string& body) { return FromMsgpack(body); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<std::string>& colliding = kind.colliding;
    const std::vector<std::string> ordinary = Testing::OrdinaryTexts(kKeyBits, colliding.front().size());
    ASSERT_EQ(colliding.size(), std::size_t{1} << kKeyBits);
    ASSERT_EQ(colliding.front().size(), ordinary.front().size());
    for (const std::string& key : colliding) {
      ASSERT_EQ(kind.hash(key), kind.hash(colliding.front()));
    }
    for (const Decoder& decoder : decoders) {
      SCOPED_TRACE(decoder.name);
      const double ordinarySeconds = BestSeconds(decoder, decoder.encode(ordinary), ordinary);
      const double collidingSeconds = BestSeconds(decoder, decoder.encode(colliding), colliding);
      EXPECT_LE(collidingSeconds, 10 * ordinarySeconds)
          << "ordinary " << ordinarySeconds << " s, colliding " << collidingSeconds << " s";
    }
  }
}

}  // namespace
}  // namespace Vexa
