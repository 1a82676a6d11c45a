// FromYaml: values, scalar resolution, tags, anchors and aliases, and every
// failure message with its position.
#include <gtest/gtest.h>

#include <string>

#include "yaml_test_support.h"

namespace Vexa {
namespace {

using YamlTest::Case;
using YamlTest::Decode;

void ExpectAll(std::initializer_list<Case> cases) {
  for (const Case& row : cases) {
    SCOPED_TRACE(row.yaml);
    EXPECT_EQ(Decode(row.yaml), row.expected);
  }
}

TEST(YamlReader, DocumentShapes) {
  ExpectAll({
      {"", "~"},
      {"# only a comment\n", "~"},
      {"---\n", "~"},
      {"--- 42\n...\n", "u42"},
      {"hello", "\"hello\""},
      {"- 1\n- two\n- [3, {four: 4}]\n", "[u1,\"two\",[u3,{\"four\":u4}]]"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"a:\n  b:\n    - 1\n    - {c: d}\n  e: []\n", "{\"a\":{\"b\":[u1,{\"c\":\"d\"}],\"e\":[]}}"},
      // Fields always come out in ascending byte order of their names.
      {"b: 1\nB: 2\na: 3\n", "{\"B\":u2,\"a\":u3,\"b\":u1}"},
      {"- - - 1\n  - 2\n", "[[[u1],u2]]"},
      {"[a, [b, [c]], {d: [e]}]", "[\"a\",[\"b\",[\"c\"]],{\"d\":[\"e\"]}]"},
      // Keys are text, never resolved.
      {"1: a\ntrue: b\n~: c\n", "{\"1\":\"a\",\"true\":\"b\",\"~\":\"c\"}"},
      {"!!str k: v", "{\"k\":\"v\"}"},
      {"\"a\\0b\": 1", "{\"a\\u0000b\":u1}"},
      // An empty key names the field "" instead of shifting keys and values.
      {"'': 1\nb: 2\n", "{\"\":u1,\"b\":u2}"},
      {"? \n: 1\nb: 2\n", "{\"\":u1,\"b\":u2}"},
      {"{a, b: 1}", "{\"a\":~,\"b\":u1}"},
  });
}

TEST(YamlReader, RepeatedKeysFillTheSameField) {
  ExpectAll({
      {"a: 1\na: 2\n", "{\"a\":u2}"},
      {"a: {b: 1}\na: {c: 2}\n", "{\"a\":{\"b\":u1,\"c\":u2}}"},
      {"a: [1]\na: [2, 3]\n", "{\"a\":[u1,u2,u3]}"},
      // A later scalar or sequence replaces an earlier mapping.
      {"a: {b: 1}\na: 5\n", "{\"a\":u5}"},
      {"a: {b: 1}\na: [1]\n", "{\"a\":[u1]}"},
      {"a: [1]\na: {b: 1}\n", "{\"a\":{\"b\":u1}}"},
      {"a: {b: 1}\na: {b: {c: 2}}\n", "{\"a\":{\"b\":{\"c\":u2}}}"},
  });
}

TEST(YamlReader, PlainScalarRules) {
  ExpectAll({
      // Null words and the empty text.
      {"a: ~", "{\"a\":~}"},
      {"a:", "{\"a\":~}"},
      {"a: null", "{\"a\":~}"},
      {"a: Null", "{\"a\":~}"},
      {"a: NULL", "{\"a\":~}"},
      {"a: nULL", "{\"a\":\"nULL\"}"},
      // Numbers: whatever strtod reads whole, integers through a double.
      {"a: 1", "{\"a\":u1}"},
      {"a: -1", "{\"a\":s-1}"},
      {"a: +5", "{\"a\":u5}"},
      {"a: 1.5", "{\"a\":f1.5}"},
      {"a: 1e3", "{\"a\":u1000}"},
      {"a: 2.0", "{\"a\":u2}"},
      {"a: .5", "{\"a\":f0.5}"},
      {"a: -.5", "{\"a\":f-0.5}"},
      {"a: 0x1F", "{\"a\":u31}"},
      {"a: 0x1p3", "{\"a\":u8}"},
      {"a: 017", "{\"a\":u17}"},
      {"a: -0", "{\"a\":u0}"},
      {"a: -0.0", "{\"a\":u0}"},
      {"a: 12345678901234567890", "{\"a\":u12345678901234567168}"},
      {"a: 9223372036854775807", "{\"a\":u9223372036854775808}"},
      {"a: -9223372036854775808", "{\"a\":s-9223372036854775808}"},
      {"a: nan", "{\"a\":fnan}"},
      {"a: NaN", "{\"a\":fnan}"},
      // Plus infinity stays text; whole numbers beyond 64 bits and minus
      // infinity keep the double.
      {"a: inf", "{\"a\":\"inf\"}"},
      {"a: Infinity", "{\"a\":\"Infinity\"}"},
      {"a: 1e400", "{\"a\":\"1e400\"}"},
      {"a: -inf", "{\"a\":f-inf}"},
      {"a: 1e30", "{\"a\":f1e+30}"},
      {"a: -1e30", "{\"a\":f-1e+30}"},
      {"a: 18446744073709551616", "{\"a\":f1.8446744073709552e+19}"},
      {"a: -9223372036854777856", "{\"a\":f-9.2233720368547779e+18}"},
      {"a: 123456789012345", "{\"a\":u123456789012345}"},
      {"a: -123456789012345", "{\"a\":s-123456789012345}"},
      {"a: 1234567890123456", "{\"a\":u1234567890123456}"},
      {"a: 9007199254740993", "{\"a\":u9007199254740992}"},
      {"a: 5.", "{\"a\":u5}"},
      {"a: 1E+2", "{\"a\":u100}"},
      {"a: 0.1", "{\"a\":f0.10000000000000001}"},
      {"a: 4.9e-324", "{\"a\":f4.9406564584124654e-324}"},
      {"a: 1e-400", "{\"a\":u0}"},
      {"a: -1e-400", "{\"a\":u0}"},
      {"a: 1e", "{\"a\":\"1e\"}"},
      {"a: -x", "{\"a\":\"-x\"}"},
      {"a: -.", "{\"a\":\"-.\"}"},
      // Not read whole.
      {"a: 1_000", "{\"a\":\"1_000\"}"},
      {"a: 0o17", "{\"a\":\"0o17\"}"},
      {"a: 1.2.3", "{\"a\":\"1.2.3\"}"},
      {"a: 12:30", "{\"a\":\"12:30\"}"},
      {"a: 1 2", "{\"a\":\"1 2\"}"},
      // The true and false words, exactly.
      {"a: true", "{\"a\":true}"},
      {"a: True", "{\"a\":true}"},
      {"a: TRUE", "{\"a\":true}"},
      {"a: y", "{\"a\":true}"},
      {"a: Y", "{\"a\":true}"},
      {"a: yes", "{\"a\":true}"},
      {"a: Yes", "{\"a\":true}"},
      {"a: YES", "{\"a\":true}"},
      {"a: on", "{\"a\":true}"},
      {"a: On", "{\"a\":true}"},
      {"a: ON", "{\"a\":true}"},
      {"a: false", "{\"a\":false}"},
      {"a: False", "{\"a\":false}"},
      {"a: FALSE", "{\"a\":false}"},
      {"a: n", "{\"a\":false}"},
      {"a: N", "{\"a\":false}"},
      {"a: no", "{\"a\":false}"},
      {"a: No", "{\"a\":false}"},
      {"a: NO", "{\"a\":false}"},
      {"a: off", "{\"a\":false}"},
      {"a: Off", "{\"a\":false}"},
      {"a: OFF", "{\"a\":false}"},
      {"a: tRUE", "{\"a\":\"tRUE\"}"},
      {"a: yES", "{\"a\":\"yES\"}"},
      {"a: oN", "{\"a\":\"oN\"}"},
      // Everything else is text.
      {"a: hello world", "{\"a\":\"hello world\"}"},
      // Literal and folded scalars follow the same rules as plain ones.
      {"a: |\n  42\n", "{\"a\":\"42\\n\"}"},
      {"a: |-\n  42\n", "{\"a\":u42}"},
      {"a: >-\n  yes\n", "{\"a\":true}"},
      {"a: >\n  one\n  two\n", "{\"a\":\"one two\\n\"}"},
      // Quoted scalars are always text.
      {"a: '1'", "{\"a\":\"1\"}"},
      {"a: \"1\"", "{\"a\":\"1\"}"},
      {"a: 'yes'", "{\"a\":\"yes\"}"},
      {"a: ''", "{\"a\":\"\"}"},
      {"a: \"~\"", "{\"a\":\"~\"}"},
      {"a: \"x\\0y\"", "{\"a\":\"x\\u0000y\"}"},
  });
}

TEST(YamlReader, Tags) {
  ExpectAll({
      {"a: !!str 12", "{\"a\":\"12\"}"},
      {"a: !!str", "{\"a\":\"\"}"},
      {"a: !!str yes", "{\"a\":\"yes\"}"},
      {"a: !!int 0x10", "{\"a\":u16}"},
      {"a: !!int 010", "{\"a\":u8}"},
      {"a: !!int -5", "{\"a\":s-5}"},
      {"a: !!int '7'", "{\"a\":u7}"},
      {"a: !!int", "{\"a\":u0}"},
      {"a: !!int 18446744073709551615", "{\"a\":u18446744073709551615}"},
      {"a: !!int -9223372036854775808", "{\"a\":s-9223372036854775808}"},
      {"a: !!int abc", "error: Value abc for 'yaml' of type uint64_t is in an incorrect format"},
      {"a: !!int 1.5", "error: Value 1.5 for 'yaml' of type uint64_t is in an incorrect format"},
      {"a: !!int -1x", "error: Value -1x for 'yaml' of type int64_t is in an incorrect format"},
      {"a: !!int 18446744073709551616",
       "error: Value 18446744073709551616 for 'yaml' of type uint64_t is out of range"},
      {"a: !!int -9223372036854775809", "error: Value -9223372036854775809 for 'yaml' of type int64_t is out of range"},
      {"a: !!float 1", "{\"a\":f1}"},
      {"a: !!float -2.5e3", "{\"a\":f-2500}"},
      {"a: !!float nan", "{\"a\":fnan}"},
      {"a: !!float 1e999", "error: Value 1e999 for 'yaml' of type double is out of range"},
      {"a: !!float x", "error: Value x for 'yaml' of type double is in an incorrect format"},
      {"a: !!bool yes", "{\"a\":true}"},
      {"a: !!bool 'off'", "{\"a\":false}"},
      // The word is compared up to a NUL.
      {"a: !!bool \"yes\\0x\"", "{\"a\":true}"},
      // Neither word: the field stays as it was.
      {"a: !!bool maybe", "{\"a\":~}"},
      {"a: 1\na: !!bool maybe", "{\"a\":u1}"},
      {"a: !!null x", "error: Unsupported YAML tag 'tag:yaml.org,2002:null'."},
      {"a: !!timestamp 2001-12-14", "error: Unsupported YAML tag 'tag:yaml.org,2002:timestamp'."},
      {"a: !custom x", "error: Unsupported YAML tag '!custom'."},
      {"%TAG !e! tag:example.com,2000:\n---\na: !e!x 1", "error: Unsupported YAML tag 'tag:example.com,2000:x'."},
      // Tags on mappings and sequences are not looked at.
      {"a: !!map {b: 1}", "{\"a\":{\"b\":u1}}"},
      {"a: !thing [1]", "{\"a\":[u1]}"},
  });
}

// A NUL inside a tagged number is a character left over (the message quotes
// the text up to it).
TEST(YamlReader, TaggedNumberWithNulIsIncorrectFormat) {
  EXPECT_EQ(Decode("a: !!int \"1\\0\""), "error: Value 1 for 'yaml' of type uint64_t is in an incorrect format");
}

TEST(YamlReader, AnchorsAndAliases) {
  ExpectAll({
      {"a: &x [1, 2]\nb: *x\n", "{\"a\":[u1,u2],\"b\":[u1,u2]}"},
      {"a: &x 5\nb: *x\n", "{\"a\":u5,\"b\":u5}"},
      {"a: &x {c: [1, {d: e}]}\nb: *x\n", "{\"a\":{\"c\":[u1,{\"d\":\"e\"}]},\"b\":{\"c\":[u1,{\"d\":\"e\"}]}}"},
      {"- &x a\n- [*x, *x]\n- {k: *x}\n", "[\"a\",[\"a\",\"a\"],{\"k\":\"a\"}]"},
      {"a: [&x 1, &y [2]]\nb: [*y, *x]\n", "{\"a\":[u1,[u2]],\"b\":[[u2],u1]}"},
      {"&r [1, 2]", "[u1,u2]"},
      {"&r 5", "u5"},
      // Anchored scalars among their siblings: each later place is its own.
      {"a: {b: &x 1, c: {d: &y 2}, e: [&z 3, 4]}\nf: [*x, *y, *z]\n",
       "{\"a\":{\"b\":u1,\"c\":{\"d\":u2},\"e\":[u3,u4]},\"f\":[u1,u2,u3]}"},
      // An alias copies what is at the anchor's place when the alias is read.
      {"a: &x 1\na: 2\nb: *x\n", "{\"a\":u2,\"b\":u2}"},
      {"a: &x [1]\na: [2]\nb: *x\n", "{\"a\":[u1,u2],\"b\":[u1,u2]}"},
      // ...which may be a node being read again; what is read so far is copied.
      {"a: {b: &x [1]}\na: {b: [*x]}\n", "{\"a\":{\"b\":[u1,[u1,~]]}}"},
      // An anchored key stands for its text.
      {"x: {&k a: 1}\ny: *k\n", "{\"x\":{\"a\":u1},\"y\":\"a\"}"},
      {"&k a: 1\nb: *k\n", "{\"a\":u1,\"b\":\"a\"}"},
      // An alias as a key: the key text of its anchor, or the string it names.
      {"x: {&k a: 1}\ny: {*k : 2}\n", "{\"x\":{\"a\":u1},\"y\":{\"a\":u2}}"},
      {"s: &v name\nm: {*v : 1}\n", "{\"m\":{\"name\":u1},\"s\":\"name\"}"},
      // The mapping's own anchor survives an anchored key inside it.
      {"a: &m {&k b: 1, c: *k}\n", "{\"a\":{\"b\":u1,\"c\":\"b\"}}"},
  });
}

TEST(YamlReader, FailureMessages) {
  ExpectAll({
      {"a: &x [*x]", "error: Cannot deserialize cyclic aliases. Alias \"x\". At line: 1 col: 8"},
      {"a: &x\n  b: [1, *x]", "error: Cannot deserialize cyclic aliases. Alias \"x\". At line: 2 col: 10"},
      {"a: &m {&k b: 1, c: *m}", "error: Cannot deserialize cyclic aliases. Alias \"m\". At line: 1 col: 20"},
      {"b: *y", "error: Undefined alias encountered: \"y\". At line: 1 col: 4"},
      {"*y", "error: Undefined alias encountered: \"y\". At line: 1 col: 1"},
      {"- *later\n- &later 1", "error: Undefined alias encountered: \"later\". At line: 1 col: 3"},
      {"a: &x 1\nb: &x 2", "error: Duplicate occurrence of anchor \"x\". At line: 2 col: 4"},
      {"a: &x 1\n&x b: 2", "error: Duplicate occurrence of anchor \"x\". At line: 2 col: 1"},
      {"- &x [1]\n- &x {}", "error: Duplicate occurrence of anchor \"x\". At line: 2 col: 3"},
      {"[1]: a", "error: Unexpected start of sequence. At line: 1 col: 1"},
      {"x:\n  ? [1]\n  : a", "error: Unexpected start of sequence. At line: 2 col: 5"},
      {"{a: 1}: b", "error: Unexpected start of mapping. At line: 1 col: 1"},
      {"!!int 1: a", "error: Invalid mapping key. Only string scalar keys are allowed. At line: 1 col: 1"},
      {"a:\n  !!bool yes: 1", "error: Invalid mapping key. Only string scalar keys are allowed. At line: 2 col: 3"},
      {"n: &v 5\nm: {*v : 1}", "error: Invalid mapping key. Only string scalar keys are allowed. At line: 2 col: 5"},
      {"a: 1\n---\nb: 2", "error: Multi-document YAML is not supported."},
      {"--- {}\n--- {}", "error: Multi-document YAML is not supported."},
      // A second document after an empty first one is refused the same way.
      {"---\n---\na: 1", "error: Multi-document YAML is not supported."},
      {"[1, 2", "error: YAML parser error: did not find expected ',' or ']'. At line: 1 col: 0"},
      {"a: [1, 2]]", "error: YAML parser error: did not find expected key. At line: 0 col: 9"},
      {"a: b\n c: d", "error: YAML parser error: mapping values are not allowed in this context. At line: 1 col: 2"},
      {"a: \"open", "error: YAML parser error: found unexpected end of stream. At line: 0 col: 8"},
      {"a: *", "error: YAML parser error: did not find expected alphabetic or numeric character. At line: 0 col: 4"},
  });
}

// The first failure ends the call: a later problem of either kind is not
// reported.
TEST(YamlReader, FirstFailureWins) {
  EXPECT_EQ(Decode("a: !!int x\nb: *nowhere\n[1, 2"),
            "error: Value x for 'yaml' of type uint64_t is in an incorrect format");
  const BindingResult result = FromYaml("a: *nowhere\n[");
  ASSERT_TRUE(result.Failed());
  EXPECT_EQ(result.Value().Size(), 1u);
  EXPECT_EQ(result.ErrorMessage(), "Undefined alias encountered: \"nowhere\". At line: 1 col: 4");
}

}  // namespace
}  // namespace Vexa
