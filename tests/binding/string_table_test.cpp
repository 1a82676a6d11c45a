#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/value/internal/keyed_hash.h"
#include "vexa/binding/value/small_block_pool.h"
#include "vexa/binding/value/string_table.h"
#include "vexa/binding/value/text_hash.h"
#include "tests/support/colliding_texts.h"

namespace Vexa {
namespace {

// Texts that all share one table hash (made with this process's key): the
// first kLongRun stay in their bucket, the rest are filed by the stronger
// keyed hash. Every one must still be found, counted and released as any
// other text, in whatever order they go.
TEST(StringTable, TextsOfOneHashAreKeptFoundAndReleased) {
  const std::vector<std::string> texts = Testing::TableCollidingTexts(6);
  const std::size_t interned = 48;
  const std::uint32_t hash = TextHash(texts[0]);
  SmallBlockPools pools;
  StringTable table(pools);
  std::vector<StringEntry*> entries;
  for (std::size_t i = 0; i < interned; ++i) {
    ASSERT_EQ(TextHash(texts[i]), hash);
    entries.push_back(table.Intern(texts[i]));
    EXPECT_EQ(entries.back()->text, texts[i]);
    EXPECT_EQ(entries.back()->hash, hash);  // the stored hash stays the table's
  }
  EXPECT_EQ(table.Size(), interned);
  EXPECT_EQ(table.CrowdedCount(), interned - StringTable::kLongRun);

  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    if (i < interned) {
      EXPECT_EQ(table.Find(texts[i]), entries[i]);
      EXPECT_EQ(table.Intern(texts[i]), entries[i]);
      EXPECT_EQ(entries[i]->refCount, 2u);
    } else {
      EXPECT_EQ(table.Find(texts[i]), nullptr);
    }
  }

  // The entries in the bucket go first: those filed by their keyed hash are
  // still found, and a new text of the hash takes a freed place in the bucket.
  for (std::size_t i = 0; i < StringTable::kLongRun; ++i) {
    table.Release(entries[i]);
    table.Release(entries[i]);
  }
  EXPECT_EQ(table.Size(), interned - StringTable::kLongRun);
  for (std::size_t i = StringTable::kLongRun; i < interned; ++i) {
    EXPECT_EQ(table.Find(texts[i]), entries[i]);
  }
  StringEntry* late = table.Intern(texts[interned]);
  EXPECT_EQ(table.CrowdedCount(), interned - StringTable::kLongRun);
  EXPECT_EQ(table.Find(texts[interned]), late);

  for (std::size_t i = interned - 1; i >= StringTable::kLongRun; --i) {
    table.Release(entries[i]);
    EXPECT_EQ(table.Find(texts[i]), entries[i]);
    table.Release(entries[i]);
    EXPECT_EQ(table.Find(texts[i]), nullptr);
  }
  EXPECT_EQ(table.CrowdedCount(), 0u);
  EXPECT_EQ(table.Size(), 1u);
  // `late` and a crowd filed anew go with the table (the sanitizer build
  // reports any text left behind).
  for (std::size_t i = 0; i < texts.size(); ++i) {
    static_cast<void>(table.Intern(texts[i]));
  }
  EXPECT_EQ(table.Size(), texts.size());
  EXPECT_EQ(table.CrowdedCount(), texts.size() - StringTable::kLongRun);
}

// Texts released in any order leave every other text findable: a slot freed
// in the middle of a probe run must not cut the run short for later texts.
TEST(StringTable, ReleasingInAnyOrderKeepsTheOthersFindable) {
  SmallBlockPools pools;
  StringTable table(pools);
  std::vector<std::string> texts;
  std::vector<StringEntry*> entries;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back("text " + std::to_string(i * 7919 % 3001));
    entries.push_back(table.Intern(texts.back()));
  }
  std::vector<std::size_t> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  std::vector<bool> released(texts.size(), false);
  for (std::size_t n = 0; n < order.size() / 2; ++n) {
    table.Release(entries[order[n]]);
    released[order[n]] = true;
    if (n % 250 == 0) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(table.Find(texts[i]), released[i] ? nullptr : entries[i]) << n << " " << texts[i];
      }
    }
  }
  EXPECT_EQ(table.Size(), texts.size() - order.size() / 2);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    StringEntry* entry = table.Intern(texts[i]);
    if (!released[i]) {
      EXPECT_EQ(entry, entries[i]);
      EXPECT_EQ(entry->refCount, 2u);
    } else {
      EXPECT_EQ(entry->refCount, 1u);
    }
    EXPECT_EQ(table.Find(texts[i]), entry);
  }
  EXPECT_EQ(table.Size(), texts.size());
}

// Every byte and the length count: texts one byte apart, or one zero byte
// longer, get different hashes (a fixed key, so that a failure repeats).
TEST(TextHash, EveryByteAndTheLengthCount) {
  const TextHashKey key{0x9e3779b9u, 0x85ebca6bu, 0xc2b2ae35u, 0x27d4eb2fu};
  for (std::size_t length = 1; length <= 40; ++length) {
    const std::string text(length, 'k');
    const std::uint32_t hash = TextHash(key, text);
    EXPECT_NE(TextHash(key, text + std::string(1, '\0')), hash) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char other : {'\0', 'j', '\xff'}) {
        std::string changed = text;
        changed[at] = other;
        EXPECT_NE(TextHash(key, changed), hash) << length << " at " << at;
      }
    }
  }
  EXPECT_EQ(TextHash("same"), TextHash(std::string("same")));
}

// Prefixes read as big-endian words, whatever the text's length and bytes,
// so that they order names as their unsigned bytes do.
// Texts of one hash and one length differ only in their bytes, which are
// compared in words: every length from 1 to 35, the differences at every
// piece of the text, and equal texts always found again.
TEST(StringTable, TextsOfOneHashAndLengthAreToldApartByEveryByte) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::uint32_t state = ProcessTextHashKey().start;
  for (std::size_t i = 0; i < 8; ++i) {
    pairs.push_back(Testing::CollidingPieces(state, Testing::TableStep, Testing::kTablePieceLength));
    state = Testing::TableStep(state, pairs.back().first);
  }
  for (std::size_t bits = 0; bits <= pairs.size(); ++bits) {
    const std::vector<std::string> stems =
        Testing::Combine({pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(bits)});
    for (const std::string suffix : {"", "a", "bc", "def"}) {
      if (bits == 0 && suffix.empty()) {
        continue;
      }
      SCOPED_TRACE(std::to_string(bits) + " pieces + \"" + suffix + "\"");
      SmallBlockPools pools;
      StringTable table(pools);
      std::vector<StringEntry*> entries;
      for (const std::string& stem : stems) {
        entries.push_back(table.Intern(stem + suffix));
      }
      EXPECT_EQ(table.Size(), stems.size());
      for (std::size_t i = 0; i < stems.size(); ++i) {
        EXPECT_EQ(table.Find(stems[i] + suffix), entries[i]);
        EXPECT_EQ(entries[i]->text, stems[i] + suffix);
      }
    }
  }
}

TEST(NamePrefix, IsTheFirstEightBytesBigEndianZeroPadded) {
  const struct {
    std::string_view text;
    std::uint64_t prefix;
  } cases[] = {
      {"", 0},
      {"a", 0x6100000000000000ull},
      {std::string_view("a\0b", 3), 0x6100620000000000ull},
      {"abcd", 0x6162636400000000ull},
      {"\x01\x02\x03\x04\x05", 0x0102030405000000ull},
      {"abcdef", 0x6162636465660000ull},
      {"abcdefg", 0x6162636465666700ull},
      {"abcdefgh", 0x6162636465666768ull},
      {"abcdefghij", 0x6162636465666768ull},
      {"\xff\x80", 0xff80000000000000ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamePrefix(c.text), c.prefix) << c.text;
  }
  static_assert(NamePrefix("ab") == 0x6162000000000000ull);
  // Unsigned order: a byte of 0x80 and above sorts after every ASCII byte.
  EXPECT_LT(NamePrefix("z"), NamePrefix("\xc3\xa9"));
}

// The keyed hash is the published construction: with two and four rounds it
// gives the reference outputs for the key 00..0f.
TEST(KeyedHash, MatchesTheReferenceOutputs) {
  const Internal::HashKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string bytes;
  EXPECT_EQ((Internal::KeyedHash<2, 4>(key, bytes)), 0x726fdb47dd0e0e31ull);
  for (int i = 0; i < 15; ++i) {
    bytes.push_back(static_cast<char>(i));
  }
  EXPECT_EQ((Internal::KeyedHash<2, 4>(key, bytes)), 0xa129ca6149be45e5ull);
  // The process's own key is drawn once.
  EXPECT_EQ(&Internal::ProcessHashKey(), &Internal::ProcessHashKey());
}

}  // namespace
}  // namespace Vexa
