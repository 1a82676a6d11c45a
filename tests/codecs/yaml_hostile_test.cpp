// Hostile YAML: exponential aliases, costly alias paths, a million levels of
// nesting on a 1 MiB stack, invalid UTF-8 and huge scalars.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vexa/codecs/json.h"
#include "tests/support/small_stack.h"
#include "yaml_test_support.h"

namespace Vexa {
namespace {

using CodecTest::Repeat;

// Levels of collections down to the innermost value, walked without recursion.
std::size_t CollectionDepth(const BindingProperty& root) {
  std::size_t depth = 0;
  const BindingProperty* value = &root;
  while (value->Kind() == BindingPropertyKind::Collection) {
    ++depth;
    value = &value->ElementAt(0);
  }
  return depth;
}

// Ten aliases of the previous level per level: 10^levels strings.
std::string Laughs(int levels) {
  std::string text = "l0: &l0 lol\n";
  for (int level = 1; level <= levels; ++level) {
    const std::string previous = "*l" + std::to_string(level - 1);
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) {
      text += (i > 0 ? ", " : "") + previous;
    }
    text += "]\n";
  }
  return text;
}

TEST(YamlHostile, BillionLaughsStopsAtTheAliasBudget) {
  const std::string text = Laughs(9);
  const auto start = std::chrono::steady_clock::now();
  const BindingResult result = FromYaml(text);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(result.Failed());
  const std::uint64_t budget = kYamlAliasBudgetFloor + kYamlAliasBudgetPerByte * text.size();
  // Levels 1 to 4 copy about 46,000 units; the first alias of level 5 (41,113
  // more) goes past the budget.
  EXPECT_EQ(result.ErrorMessage(), "Aliases expand the document beyond " + std::to_string(budget) +
                                       " copied values and bytes. Alias \"l4\". At line: 6 col: " + "10");
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

// A few levels of laughs copy well within the budget and decode in full.
TEST(YamlHostile, ModestAliasUseDecodes) {
  const BindingResult result = FromYaml(Laughs(3));
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  EXPECT_EQ(result.Value().FindField("l3").Size(), 10u);
  EXPECT_EQ(result.Value().FindField("l3").ElementAt(9).ElementAt(9).ElementAt(9).GetString(), "lol");
}

// Aliases of a long text cost its bytes: many of them are refused, though each
// copy is a single value.
TEST(YamlHostile, AliasesOfALongTextCountItsBytes) {
  const std::string text = "a: &x " + std::string(100000, 'x') + "\nb: [" + Repeat("*x, ", 30) + "*x]\n";
  const BindingResult result = FromYaml(text);
  ASSERT_TRUE(result.Failed());
  EXPECT_EQ(result.ErrorMessage().rfind("Aliases expand the document beyond ", 0), 0u) << result.ErrorMessage();

  const BindingResult few = FromYaml("a: &x " + std::string(100000, 'x') + "\nb: [*x, *x, *x]\n");
  ASSERT_TRUE(few.Succeeded()) << few.ErrorMessage();
  EXPECT_EQ(few.Value().FindField("b").ElementAt(2).Size(), 100000u);
}

// Every alias walks the path to its anchor; a deep anchor aliased over and
// over is charged for each walk, so the call ends soon instead of taking
// depth times aliases steps.
TEST(YamlHostile, DeepAnchorAliasedOftenIsCharged) {
  constexpr std::size_t kDepth = kYamlMaxDepth - 1;
  const std::string text =
      "[" + Repeat("[", kDepth - 1) + "&x 1" + Repeat("]", kDepth - 1) + Repeat(", *x", 300000) + "]";
  const BindingResult result = FromYaml(text);
  ASSERT_TRUE(result.Failed());
  EXPECT_EQ(result.ErrorMessage().rfind("Aliases expand the document beyond ", 0), 0u) << result.ErrorMessage();
}

// Anchored paths share their beginnings: thirty thousand anchors at the
// deepest level allowed record one step each, not a thousand.
TEST(YamlHostile, ManyAnchorsDeepDown) {
  constexpr std::size_t kAnchors = 30000;
  std::string text = Repeat("[", kYamlMaxDepth);
  for (std::size_t i = 0; i < kAnchors; ++i) {
    text += "&a" + std::to_string(i) + " 1, ";
  }
  text += "*a" + std::to_string(kAnchors - 1) + Repeat("]", kYamlMaxDepth);
  const BindingResult result = FromYaml(text);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  const BindingProperty* innermost = &result.Value();
  for (std::size_t level = 1; level < kYamlMaxDepth; ++level) {
    innermost = &innermost->ElementAt(0);
  }
  EXPECT_EQ(innermost->Size(), kAnchors + 1);
  EXPECT_EQ(innermost->ElementAt(kAnchors).GetUnsigned(), 1u);
}

TEST(YamlHostile, NestingUpToTheLimitDecodes) {
  const BindingResult sequences = FromYaml(Repeat("[", kYamlMaxDepth) + "7" + Repeat("]", kYamlMaxDepth));
  ASSERT_TRUE(sequences.Succeeded()) << sequences.ErrorMessage();
  EXPECT_EQ(CollectionDepth(sequences.Value()), kYamlMaxDepth);

  const BindingResult blocks = FromYaml("a:\n" + Repeat("  - ", kYamlMaxDepth - 1) + "7\n");
  ASSERT_TRUE(blocks.Succeeded()) << blocks.ErrorMessage();
  EXPECT_EQ(CollectionDepth(blocks.Value().FindField("a")), kYamlMaxDepth - 1);
}

// A million levels of each kind are refused at the first level past the limit,
// soon, and without using up a host thread's stack.
TEST(YamlHostile, AMillionLevelsAreRefusedOnAOneMegabyteStack) {
  constexpr std::size_t kDepth = 1000000;
  struct Shape {
    const char* name;
    std::string open;
    std::string close;
    std::size_t columnOfRefusal;
  };
  const Shape shapes[] = {
      {"flow sequences", "[", "]", kYamlMaxDepth + 1},
      {"flow mappings", "{a: ", "}", 4 * kYamlMaxDepth + 1},
      {"block sequences", "- ", "", 2 * kYamlMaxDepth + 1},
      {"mixed", "[{a: ", "}]", 5 * (kYamlMaxDepth / 2) + 1},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string text = Repeat(shape.open, kDepth) + "7" + Repeat(shape.close, kDepth);
    ASSERT_TRUE(TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [&] {
      const auto start = std::chrono::steady_clock::now();
      const BindingResult result = FromYaml(text);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
      EXPECT_EQ(result.ErrorMessage(), "YAML nested deeper than 1000 levels is not supported. At line: 1 col: " +
                                           std::to_string(shape.columnOfRefusal));
    }));
  }
}

// The limit bounds libyaml's cost per token: wide content at the deepest level
// allowed reads in well under a second per megabyte on a desktop (the bound
// here leaves room for sanitizers and emulation).
TEST(YamlHostile, WideContentAtTheDeepestLevel) {
  const std::string text = Repeat("[", kYamlMaxDepth) + "0" + Repeat(",1", 100000) + Repeat("]", kYamlMaxDepth);
  const auto start = std::chrono::steady_clock::now();
  const BindingResult result = FromYaml(text);
  ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A document that fails deep down is released without recursion too.
TEST(YamlHostile, DeepDocumentWithAnErrorAtTheBottom) {
  ASSERT_TRUE(TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    const BindingResult unbalanced = FromYaml(Repeat("[", kYamlMaxDepth) + "7" + Repeat("]", kYamlMaxDepth - 1));
    ASSERT_TRUE(unbalanced.Failed());
    EXPECT_EQ(unbalanced.ErrorMessage().rfind("YAML parser error: ", 0), 0u);
    const BindingResult undefined = FromYaml(Repeat("[", kYamlMaxDepth) + "*nowhere" + Repeat("]", kYamlMaxDepth));
    EXPECT_EQ(undefined.ErrorMessage(), "Undefined alias encountered: \"nowhere\". At line: 1 col: 1001");
  }));
}

TEST(YamlHostile, InvalidUtf8IsAParserError) {
  const YamlTest::Case cases[] = {
      {"a: \xff", "error: YAML parser error: invalid leading UTF-8 octet. At line: 0 col: 0"},
      {"a: \xc3", "error: YAML parser error: incomplete UTF-8 octet sequence. At line: 0 col: 0"},
      {"a: \xc3(", "error: YAML parser error: invalid trailing UTF-8 octet. At line: 0 col: 0"},
      {"a: \xc0\xaf", "error: YAML parser error: invalid length of a UTF-8 sequence. At line: 0 col: 0"},
      {"a: \xed\xa0\x80", "error: YAML parser error: invalid Unicode character. At line: 0 col: 0"},
      {"a: \xf4\x90\x80\x80", "error: YAML parser error: invalid Unicode character. At line: 0 col: 0"},
      {"a: b\x01", "error: YAML parser error: control characters are not allowed. At line: 0 col: 0"},
      {"a: \xc3\xa9t\xc3\xa9", "{\"a\":\"\xc3\xa9t\xc3\xa9\"}"},
  };
  for (const YamlTest::Case& row : cases) {
    SCOPED_TRACE(row.yaml);
    EXPECT_EQ(YamlTest::Decode(row.yaml), row.expected);
  }
  // A NUL byte in the text is refused as a control character, not taken as
  // its end.
  EXPECT_EQ(YamlTest::Decode(std::string("a: b\0c", 6)),
            "error: YAML parser error: control characters are not allowed. At line: 0 col: 0");
}

TEST(YamlHostile, HugeScalarsKeepTheirLength) {
  constexpr std::size_t kSize = 8 * 1024 * 1024;
  const std::string big(kSize, 'q');
  const BindingResult plain = FromYaml("a: " + big + "\n");
  ASSERT_TRUE(plain.Succeeded()) << plain.ErrorMessage();
  EXPECT_EQ(plain.Value().FindField("a").GetString().size(), kSize);

  const BindingResult quoted = FromYaml("'" + big + "'");
  ASSERT_TRUE(quoted.Succeeded()) << quoted.ErrorMessage();
  EXPECT_EQ(quoted.Value().GetString().size(), kSize);

  const BindingResult key = FromYaml(big + ": 1");
  // libyaml allows a simple key of at most 1024 characters.
  ASSERT_TRUE(key.Failed());
  EXPECT_EQ(key.ErrorMessage().rfind("YAML parser error: ", 0), 0u);

  const BindingResult digits = FromYaml("a: " + std::string(100000, '9'));
  ASSERT_TRUE(digits.Succeeded()) << digits.ErrorMessage();
  EXPECT_EQ(digits.Value().FindField("a").GetString().size(), 100000u);
}

}  // namespace
}  // namespace Vexa
