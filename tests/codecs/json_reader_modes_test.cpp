// FromJson reads shallow texts with RapidJSON's recursive reader and deep ones
// without recursion; this holds its reading against the recursive reader with
// default flags, whose results it must give exactly: the same events, and on
// failure the same error code and offset. Each text is also read wrapped in
// one level more than the recursive limit, which takes the other path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/codecs/internal/json_reading.h"
#include "json_recording_handler.h"
#include "codec_test_support.h"

namespace Vexa {
namespace {

using JsonTest::RecordingHandler;

struct Outcome {
  std::string events;
  unsigned code = 0;
  std::size_t offset = 0;

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "code " << outcome.code << " at " << outcome.offset << ", events " << outcome.events;
}

Outcome ReadRecursively(const std::string& text) {
  RecordingHandler handler;
  rapidjson::StringStream stream(text.c_str());
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler);
  return {handler.events, static_cast<unsigned>(result.Code()), result.Offset()};
}

Outcome ReadAsFromJsonDoes(const std::string& text) {
  RecordingHandler handler;
  const rapidjson::ParseResult result = JsonDetail::ParseJson(text.c_str(), handler);
  return {handler.events, static_cast<unsigned>(result.Code()), result.Offset()};
}

void ExpectSameOutcomeAsIs(const std::string& text) {
  const Outcome expected = ReadRecursively(text);
  const Outcome actual = ReadAsFromJsonDoes(text);
  if (!(actual == expected)) {
    ADD_FAILURE() << "text: " << text << "\n  recursive: " << testing::PrintToString(expected)
                  << "\n  ours:      " << testing::PrintToString(actual);
  }
}

// `text` as it is, and inside enough arrays that the reading starts over
// without recursion.
void ExpectSameOutcome(const std::string& text) {
  ExpectSameOutcomeAsIs(text);
  const std::size_t levels = JsonDetail::kRecursiveDepthLimit + 1;
  ExpectSameOutcomeAsIs(std::string(levels, '[') + text + std::string(levels, ']'));
}

// The deepest nesting of the text, strings aside; the recursive reader may only
// be given shallow texts.
std::size_t NestingDepth(const std::string& text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

TEST(JsonReaderModes, TestSuiteFiles) {
  std::size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VEXA_JSON_TEST_SUITE_DIR)) {
    const std::string text = CodecTest::ReadFile(entry.path());
    if (NestingDepth(text) > 500) {
      continue;
    }
    SCOPED_TRACE(entry.path().filename().string());
    ExpectSameOutcome(text);
    ++compared;
  }
  EXPECT_GT(compared, 300u);
}

TEST(JsonReaderModes, MalformedTexts) {
  const char* const texts[] = {
      "",
      " ",
      "]",
      "}",
      ",",
      ":",
      " ] ",
      "\t}",
      "[",
      "{",
      "[]]",
      "{}}",
      "[}",
      "{]",
      "[,",
      "[,1]",
      "[1,,2]",
      "[1,]",
      "[1 2]",
      "[1:2]",
      "[\"a\":1]",
      "{,}",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\":1,}",
      "{\"a\":1,,}",
      "{\"a\" \"b\"}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":1]",
      "[1}",
      "{:1}",
      "{1:1}",
      "{null:1}",
      "{[]:1}",
      "{{}:1}",
      "[[]",
      "[[]]]",
      "{\"a\":[}",
      "{\"a\":{]}",
      "[{\"a\"]",
      "[{\"a\":]",
      "nul",
      "nulll",
      "tru",
      "truex",
      "[true false]",
      "[-]",
      "[-a]",
      "[01]",
      "[1.]",
      "[1.e1]",
      "[1e]",
      "[1e+]",
      "[.1]",
      "[+1]",
      "[0x1]",
      "[1e309]",
      "[-1e309]",
      "[0e400]",
      "[1e-400]",
      "18446744073709551616",
      "-9223372036854775809",
      "[\"\\u\"]",
      "[\"\\u12\"]",
      "[\"\\uD800\"]",
      "[\"\\uD800\\u0041\"]",
      "[\"\\uDC00\"]",
      "[\"\\q\"]",
      "[\"a\x01\"]",
      "\"",
      "\"\\",
      "[\"a\"",
      "1 2",
      "{} {}",
      "[] x",
      "\"a\" \"b\"",
      "\xEF\xBB\xBF{}",
      "[\xFF]",
      "{\"\xFF\":\"\xFE\"}",
      "[NaN]",
      "[Infinity]",
      "[-Infinity]",
      "/**/1",
      "1//",
      "[1,\n2,\n]",
      "{\"a\":1,\"a\":2}",
      "  [ 1 , { \"k\" : [ ] } ]  ",
      "[[[[[[[[[[",
      "]]]]",
      "{\"\":{\"\":{\"\":",
      "[\"x\"]]",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ExpectSameOutcome(text);
  }
}

// Every text up to six characters long over a small alphabet, and random
// longer ones, catch the combinations no one thinks of.
TEST(JsonReaderModes, GeneratedTexts) {
  const std::string alphabet = "[]{},:\"1 a";
  std::vector<std::string> texts{""};
  for (std::size_t begin = 0, length = 1; length <= 6; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char c : alphabet) {
        texts.push_back(texts[i] + c);
      }
    }
    begin = end;
  }
  for (const std::string& text : texts) {
    ExpectSameOutcomeAsIs(text);
  }

  const char* const pieces[] = {"[",    "]", "{", "}",  ",",       ":",    "\"k\"", "\"",
                                "\\",   "1", "-", "0",  ".5",      "e",    "E-3",   "true",
                                "null", "f", " ", "\n", "\"\\u00", "D83D", "x",     "12345678901234567890"};
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::uint32_t count = next() % 16;
    for (std::uint32_t i = 0; i < count; ++i) {
      text += pieces[next() % std::size(pieces)];
    }
    ExpectSameOutcome(text);
  }
}

TEST(JsonReaderModes, MutatedDocuments) {
  const std::string documents[] = {
      R"({"a":[1,-2.5e3,true,null,{"b":"c\n"}],"d":{}})",
      R"([{"k":"v","n":[[],[{}]]},"\u00e9",0.1,-0])",
  };
  const std::string replacements = "[]{},:\"0-e. x";
  for (const std::string& document : documents) {
    for (std::size_t i = 0; i < document.size(); ++i) {
      ExpectSameOutcome(document.substr(0, i));
      ExpectSameOutcome(document.substr(0, i) + document.substr(i + 1));
      for (const char c : replacements) {
        std::string text = document;
        text[i] = c;
        ExpectSameOutcome(text);
      }
    }
  }
}

// Around the limit: the deepest text read recursively, the first one read
// again without recursion, and failures on either side of the switch.
TEST(JsonReaderModes, NestingAroundTheRecursiveLimit) {
  const std::size_t limit = JsonDetail::kRecursiveDepthLimit;
  for (std::size_t depth = limit - 1; depth <= limit + 2; ++depth) {
    for (const char* inner : {"", "1", "{\"a\":[true]}", "{\"a\"}", "[1,]", "x"}) {
      SCOPED_TRACE(depth);
      SCOPED_TRACE(inner);
      const std::string opened = std::string(depth, '[') + inner;
      ExpectSameOutcomeAsIs(opened);
      ExpectSameOutcomeAsIs(opened + std::string(depth, ']'));
      ExpectSameOutcomeAsIs(opened + std::string(depth, ']') + "]");
      ExpectSameOutcomeAsIs(opened + std::string(depth - 1, ']') + "}");
    }
  }
}

}  // namespace
}  // namespace Vexa
