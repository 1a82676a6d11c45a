// FromMsgpack: every type byte family, map keys, repeated keys, short reads
// with their positions, the position after the value, request bodies and the
// sniffing rule.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "vexa/codecs/msgpack.h"
#include "codec_test_support.h"

namespace Vexa {
namespace {

using CodecTest::Bytes;
using CodecTest::Describe;

// One row of a decoding table. The hex text is turned into bytes by Bytes, and rows written with
// two members keep the default position.
struct Case {
  const char* hex;
  // The described value on success, else the failure message.
  std::string expected;
  // The position after decoding; -1: the input's length.
  int position = -1;
};

void ExpectDecodes(const Case& c) {
  SCOPED_TRACE(c.hex);
  const std::string bytes = Bytes(c.hex);
  // A sentinel no input here is long enough to reach, so the position check fails if FromMsgpack
  // leaves the out-parameter unwritten on either success or failure.
  std::size_t position = 12345;
  const BindingResult result = FromMsgpack(bytes, &position);
  // Success and failure are folded into one string, so a row expecting an error that instead
  // decodes shows the described value against the message.
  EXPECT_EQ(result.Succeeded() ? Describe(result.Value()) : result.ErrorMessage(), c.expected);
  // A negative position stands for the input's length. For example, "92 01 a1 78" expects 4, while
  // "cd 01" with position 1 expects the reader to stay just after the type byte, not past the
  // partial integer.
  EXPECT_EQ(position, c.position < 0 ? bytes.size() : static_cast<std::size_t>(c.position));
}

// Rows use EXPECT, not ASSERT, and are traced by their hex, so one bad row is reported without
// hiding the rows after it.
void ExpectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    ExpectDecodes(c);
  }
}

// The format family decides the prefix, not the value. A positive fixint "00" describes as s0
// while "cc 00" describes as u0. A 32-bit float is widened, so the float nearest 0.1 prints with
// its full double digits.
TEST(MsgpackReader, Scalars) {
  ExpectAll({
      {"00", "s0"},
      {"01", "s1"},
      {"7f", "s127"},
      {"e0", "s-32"},
      {"ff", "s-1"},
      {"c0", "~"},
      {"c2", "false"},
      {"c3", "true"},
      {"cc 00", "u0"},
      {"cc ff", "u255"},
      {"cd ff ff", "u65535"},
      {"cd 01 02", "u258"},
      {"ce ff ff ff ff", "u4294967295"},
      {"ce 01 02 03 04", "u16909060"},
      {"cf ff ff ff ff ff ff ff ff", "u18446744073709551615"},
      {"cf 01 02 03 04 05 06 07 08", "u72623859790382856"},
      {"d0 7f", "s127"},
      {"d0 80", "s-128"},
      {"d0 ff", "s-1"},
      {"d1 80 00", "s-32768"},
      {"d1 01 02", "s258"},
      {"d2 80 00 00 00", "s-2147483648"},
      {"d2 ff ff ff fe", "s-2"},
      {"d3 80 00 00 00 00 00 00 00", "s-9223372036854775808"},
      {"d3 7f ff ff ff ff ff ff ff", "s9223372036854775807"},
      {"ca 3f c0 00 00", "f1.5"},
      {"ca bf 80 00 00", "f-1"},
      {"ca 3d cc cc cd", "f0.10000000149011612"},
      {"ca 7f 80 00 00", "finf"},
      {"cb 3f f8 00 00 00 00 00 00", "f1.5"},
      {"cb 3f b9 99 99 99 99 99 9a", "f0.10000000000000001"},
      {"cb 80 00 00 00 00 00 00 00", "f-0"},
  });
}

// Strings come from fixstr and str8/16/32, all with the same description. Bin values describe as
// "bin:" followed by their bytes in hex.
TEST(MsgpackReader, StringsAndBlobs) {
  ExpectAll({
      {"a0", "\"\""},
      {"a1 78", "\"x\""},
      {"a3 61 00 62", "\"a\\u0000b\""},
      {"bf 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73 74 75 76 77 78 79 7a 30 31 32 33 34",
       "\"abcdefghijklmnopqrstuvwxyz01234\""},
      // Raw bytes: no UTF-8 check.
      {"a2 ff fe", "\"\xff\xfe\""},
      {"d9 00", "\"\""},
      {"d9 02 68 69", "\"hi\""},
      {"da 00 02 68 69", "\"hi\""},
      {"db 00 00 00 02 68 69", "\"hi\""},
      {"c4 00", "bin:"},
      {"c4 03 00 41 ff", "bin:0041ff"},
      {"c5 00 02 61 62", "bin:6162"},
      {"c6 00 00 00 01 7a", "bin:7a"},
  });
}

// Map descriptions list keys in byte order, whatever order they arrived in. "b" before "a" in the
// input still prints "a" first, and "B" sorts before "b".
TEST(MsgpackReader, ArraysAndMaps) {
  ExpectAll({
      {"90", "[]"},
      {"80", "{}"},
      {"92 01 a1 78", "[s1,\"x\"]"},
      {"93 c0 01 c0", "[~,s1,~]"},
      {"9f 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e", "[s0,s1,s2,s3,s4,s5,s6,s7,s8,s9,s10,s11,s12,s13,s14]"},
      {"dc 00 00", "[]"},
      {"dc 00 02 c2 c3", "[false,true]"},
      {"dd 00 00 00 01 90", "[[]]"},
      {"81 a1 61 c0", "{\"a\":~}"},
      {"82 a1 62 01 a1 61 02", "{\"a\":s2,\"b\":s1}"},
      {"82 a1 62 01 a1 42 02", "{\"B\":s2,\"b\":s1}"},
      {"81 a0 01", "{\"\":s1}"},
      {"de 00 00", "{}"},
      {"de 00 01 a1 61 91 80", "{\"a\":[{}]}"},
      {"df 00 00 00 01 a1 61 cc 07", "{\"a\":u7}"},
      {"92 81 a1 6b 92 01 81 a1 6a c3 a1 7a", "[{\"k\":[s1,{\"j\":true}]},\"z\"]"},
      // Empty containers among siblings, in arrays and in maps.
      {"94 90 80 dc 00 00 01", "[[],{},[],s1]"},
      {"83 a1 61 80 a1 62 90 a1 63 01", "{\"a\":{},\"b\":[],\"c\":s1}"},
      // Keys are raw bytes too; a NUL in a key is kept.
      {"81 a3 61 00 62 01", "{\"a\\u0000b\":s1}"},
  });
}

// Any str family is accepted as a key. Every other type fails with a position one past the key's
// type byte. For example, in "82 a1 61 01 02 03" the byte 02 sits at index 4, so the message and
// the out position both say 5.
TEST(MsgpackReader, MapKeysMustBeStrings) {
  ExpectAll({
      {"81 d9 01 61 01", "{\"a\":s1}"},
      {"81 da 00 01 61 01", "{\"a\":s1}"},
      {"81 db 00 00 00 01 61 01", "{\"a\":s1}"},
      {"81 01 02", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"81 c0 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"81 c3 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"81 cc 01 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"81 c4 01 61 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"81 91 01 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"81 80 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      // Key mode is checked before the type is: no unsupported-type message.
      {"81 c1 01", "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {"82 a1 61 01 02 03", "Invalid MessagePack data at position 5. Map keys must be strings.", 5},
      {"91 81 a1 61 81 ff", "Invalid MessagePack data at position 6. Map keys must be strings.", 6},
  });
  // The failure leaves no trace of the partly built value.
  const BindingResult result = FromMsgpack(Bytes("82 a1 61 01 02"));
  // A failed result's value describes as an object holding only the error message. The field "a"
  // read before the bad key is gone.
  ASSERT_TRUE(result.Failed());
  EXPECT_EQ(Describe(result.Value()),
            "{\"error\":\"Invalid MessagePack data at position 5. Map keys must be strings.\"}");
}

// The never-used byte and the ext and fixext families fail at position 1, one past the type byte,
// even when a payload follows. Inside a container, the position is one past the offending byte.
TEST(MsgpackReader, UnsupportedTypeBytes) {
  for (const char* hex : {"c1", "c7", "c8", "c9", "d4", "d5", "d6", "d7", "d8"}) {
    ExpectDecodes({hex, "Invalid MessagePack data at position 1.", 1});
  }
  ExpectAll({
      {"c7 01 05 00", "Invalid MessagePack data at position 1.", 1},
      {"d4 01 02", "Invalid MessagePack data at position 1.", 1},
      {"92 01 c1", "Invalid MessagePack data at position 3."},
      {"81 a1 61 d8", "Invalid MessagePack data at position 4."},
  });
}

// The message names the width being read. Floats count as integers of their width, and length
// headers count as integers of the header's width. The out position stays where the missing field
// began: "cd 01" reports position 1, not 2. In "d9 05 61" the string's contents start at 2.
TEST(MsgpackReader, ShortReadsNameTheMissingBytes) {
  ExpectAll({
      {"cc", "Invalid MessagePack data. 8-bit integer value at position 1 is truncated."},
      {"d0", "Invalid MessagePack data. 8-bit integer value at position 1 is truncated."},
      {"cd", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated."},
      {"cd 01", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {"d1 01", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {"ce 01 02 03", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {"d2", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated."},
      {"ca 3f c0 00", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {"cf 01 02 03 04 05 06 07", "Invalid MessagePack data. 64-bit integer value at position 1 is truncated.", 1},
      {"d3 01", "Invalid MessagePack data. 64-bit integer value at position 1 is truncated.", 1},
      {"cb", "Invalid MessagePack data. 64-bit integer value at position 1 is truncated."},
      // Lengths.
      {"d9", "Invalid MessagePack data. 8-bit integer value at position 1 is truncated."},
      {"da 00", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {"db 00 00 00", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {"c4", "Invalid MessagePack data. 8-bit integer value at position 1 is truncated."},
      {"c5 00", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {"c6 00 00", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {"dc 00", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {"dd", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated."},
      {"de 00", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {"df 00 00 00", "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      // Contents.
      {"a3 61", "Invalid MessagePack data. String of size 3 at position 1 is truncated.", 1},
      {"bf", "Invalid MessagePack data. String of size 31 at position 1 is truncated."},
      {"d9 05 61", "Invalid MessagePack data. String of size 5 at position 2 is truncated.", 2},
      {"da 01 00 61", "Invalid MessagePack data. String of size 256 at position 3 is truncated.", 3},
      {"db 00 01 00 00", "Invalid MessagePack data. String of size 65536 at position 5 is truncated."},
      {"c4 02 00", "Invalid MessagePack data. Raw bytes of size 2 at position 2 are truncated.", 2},
      {"c5 00 01", "Invalid MessagePack data. Raw bytes of size 1 at position 3 are truncated."},
      {"c6 00 00 00 03 01 02", "Invalid MessagePack data. Raw bytes of size 3 at position 5 are truncated.", 5},
      // Inside containers and keys.
      {"92 01 cd 00", "Invalid MessagePack data. 16-bit integer value at position 3 is truncated.", 3},
      {"81 a2 61", "Invalid MessagePack data. String of size 2 at position 2 is truncated.", 2},
      {"81 d9", "Invalid MessagePack data. 8-bit integer value at position 2 is truncated."},
      {"81 db 00 00 00 09 61", "Invalid MessagePack data. String of size 9 at position 6 is truncated.", 6},
      {"81 a1 61 c4 09", "Invalid MessagePack data. Raw bytes of size 9 at position 5 are truncated."},
  });
}

// A container whose input ends early still succeeds with the elements read so far, and the
// position lands at the input's end. Announced counts never have to be present.
TEST(MsgpackReader, ContainersCutShortKeepWhatWasRead) {
  ExpectAll({
      {"93 01", "[s1]"},
      {"92", "[]"},
      {"dc 00 05", "[]"},
      {"82 a1 61 01", "{\"a\":s1}"},
      // A key without its value adds no field.
      {"81 a1 61", "{}"},
      {"92 91 01", "[[s1]]"},
      {"91 81 a1 61 92 c3", "[{\"a\":[true]}]"},
      // Announced far more than the input holds.
      {"dd ff ff ff ff", "[]"},
      {"dd ff ff ff ff 01 02", "[s1,s2]"},
      {"df ff ff ff ff", "{}"},
      {"df ff ff ff ff a1 61 01", "{\"a\":s1}"},
      {"dc ff ff dc ff ff dc ff ff 01", "[[[s1]]]"},
  });
}

// Unlike container counts, a string or bin length larger than the remaining bytes fails at once.
// "dd ff ff ff ff" decodes to [], but "db ff ff ff ff" reports the whole announced size as
// truncated at position 5.
TEST(MsgpackReader, HugeAnnouncedLengthsFailFast) {
  ExpectAll({
      {"db ff ff ff ff", "Invalid MessagePack data. String of size 4294967295 at position 5 is truncated."},
      {"c6 ff ff ff ff", "Invalid MessagePack data. Raw bytes of size 4294967295 at position 5 are truncated."},
      {"81 db ff ff ff ff 61", "Invalid MessagePack data. String of size 4294967295 at position 6 is truncated.", 6},
  });
}

// Only the first complete value is read, and the position points just past it. Empty input yields
// nil at position 0. Trailing bytes, even invalid ones such as c1, are left unread.
TEST(MsgpackReader, PositionAfterTheValue) {
  ExpectAll({
      {"", "~", 0},
      {"01 02", "s1", 1},
      {"c0 01", "~", 1},
      {"91 01 02", "[s1]", 2},
      {"80 01", "{}", 1},
      {"81 a1 61 01 ff ff", "{\"a\":s1}", 4},
      {"a1 78 a1 79", "\"x\"", 2},
      // What follows a complete value is not looked at.
      {"90 c1", "[]", 1},
      {"92 01 90 c1", "[s1,[]]", 3},
      {"81 a1 61 80 c1", "{\"a\":{}}", 4},
  });
}

// Trace of "82 a1 61 92 01 02 a1 61 91 03": the first "a" becomes [1,2]. The second "a" is a
// one-element array that overwrites index 0 with 3, leaving [3,2].
TEST(MsgpackReader, RepeatedKeysFillTheSameField) {
  ExpectAll({
      {"82 a1 61 01 a1 61 02", "{\"a\":s2}"},
      // nil leaves the earlier value.
      {"82 a1 61 01 a1 61 c0", "{\"a\":s1}"},
      // A later array overwrites by index; elements beyond its count remain.
      {"82 a1 61 92 01 02 a1 61 91 03", "{\"a\":[s3,s2]}"},
      {"82 a1 61 91 92 01 02 a1 61 91 91 03", "{\"a\":[[s3,s2]]}"},
      // A later map merges.
      {"82 a1 61 82 a1 78 01 a1 79 02 a1 61 82 a1 79 03 a1 7a 04", "{\"a\":{\"x\":s1,\"y\":s3,\"z\":s4}}"},
      // Kinds change.
      {"82 a1 61 92 01 02 a1 61 05", "{\"a\":s5}"},
      {"82 a1 61 05 a1 61 91 06", "{\"a\":[s6]}"},
      {"82 a1 61 81 a1 62 01 a1 61 91 06", "{\"a\":[s6]}"},
      // The value after a repeated key whose earlier value is a container
      // is read as that key's value, and decoding goes on after it.
      {"83 a1 61 91 01 a1 61 91 02 a1 62 03", "{\"a\":[s2],\"b\":s3}"},
      {"83 a1 61 80 a1 61 01 a1 62 02", "{\"a\":s1,\"b\":s2}"},
      {"83 a1 61 90 a1 61 90 a1 62 02", "{\"a\":[],\"b\":s2}"},
      {"82 a1 61 81 a1 62 01 a1 61 80", "{\"a\":{\"b\":s1}}"},
  });
}

// The document mixes every family the decoder handles, so cutting it at each length covers every
// header and content boundary.
TEST(MsgpackReader, EveryPrefixOfADocumentIsHandled) {
  // Each proper prefix either decodes (a container cut short) or fails with
  // a truncation message; the position never passes the end.
  const std::string document = Bytes(
      "84 a1 61 93 01 cd 01 02 ce 00 01 00 00 a1 62 82 a2 78 79 cb 3f f8 00 00 00 00 00 00 a1 7a c4 02 00 ff"
      "a1 63 dc 00 03 d9 03 61 62 63 c3 c0 a1 64 ca 3f c0 00 00");
  // The whole document must decode first. Otherwise a failure inside a prefix could come from bad
  // data rather than truncation.
  ASSERT_TRUE(FromMsgpack(document).Succeeded());
  // Lengths stop below the full size, so every input here is a proper prefix. Length 0 is the
  // empty input, which decodes as nil.
  for (std::size_t length = 0; length < document.size(); ++length) {
    SCOPED_TRACE(length);
    std::size_t position = 0;
    // The view passes exactly `length` bytes, so any read past the cut would surface as a position
    // above `length`.
    const BindingResult result = FromMsgpack(std::string_view(document).substr(0, length), &position);
    EXPECT_LE(position, length);
    if (result.Failed()) {
      // The full document holds no invalid bytes, so the only failure a cut can cause is a
      // truncation message.
      EXPECT_NE(result.ErrorMessage().find("truncated."), std::string::npos) << result.ErrorMessage();
    } else {
      // A successful prefix is a container cut short, which consumes all the bytes it was given.
      EXPECT_EQ(position, length);
    }
  }
}

// FromMsgpackBody wants exactly one value. Empty input yields nil, and any byte after the value
// fails, even a valid nil.
TEST(MsgpackReader, BodiesMustHoldOneValueExactly) {
  const Case cases[] = {
      {"", "~"},
      {"01", "s1"},
      {"93 01", "[s1]"},
      {"01 02", "Extra MessgePack data found in body"},
      {"81 a1 61 01 c0", "Extra MessgePack data found in body"},
      // A decoding failure keeps its own message.
      {"cd 01", "Invalid MessagePack data. 16-bit integer value at position 1 is truncated."},
      {"c1 01", "Invalid MessagePack data at position 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // The body variant takes no position, so only the description or the message is compared.
    const BindingResult result = FromMsgpackBody(Bytes(c.hex));
    EXPECT_EQ(result.Succeeded() ? Describe(result.Value()) : result.ErrorMessage(), c.expected);
  }
}

// In these rows, a first byte from the fixmap, fixarray or 16- and 32-bit array and map families
// sniffs as MessagePack. Scalars, strings, nil and JSON's brackets do not, and only the first byte
// is looked at, since "90 01" still passes.
TEST(MsgpackReader, Sniffing) {
  struct Sniff {
    const char* hex;
    bool msgpack;
  };
  const Sniff cases[] = {
      {"", false},      {"80", true},  {"8f", true},  {"90 01", true}, {"9f", true},     {"dc", true},
      {"dd", true},     {"de", true},  {"df", true},  {"7f", false},   {"a0", false},    {"db", false},
      {"e0", false},    {"c0", false}, {"ff", false}, {"00", false},   {"7b 7d", false},  // "{}": JSON
      {"5b 5d", false},                                                                   // "[]"
  };
  for (const Sniff& c : cases) {
    SCOPED_TRACE(c.hex);
    // Each row goes through the same Bytes conversion as the decoding tables, so "" checks the
    // empty input.
    EXPECT_EQ(LooksLikeMsgpack(Bytes(c.hex)), c.msgpack);
  }
}

}  // namespace
}  // namespace Vexa
