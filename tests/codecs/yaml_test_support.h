// Helpers shared by the YAML tests.
#pragma once

#include <string>

#include "vexa/codecs/yaml.h"
#include "codec_test_support.h"

namespace Vexa::YamlTest {

// What FromYaml makes of `text`: the value with its kinds spelled out (see
// CodecTest::Describe: u1, s-1, f1.5, ~ for Empty), or "error: " and the
// failure message.
inline std::string Decode(const std::string& text) {
  const BindingResult result = FromYaml(text);
  if (result.Failed()) {
    return "error: " + result.ErrorMessage();
  }
  return CodecTest::Describe(result.Value());
}

struct Case {
  const char* yaml;
  const char* expected;
};

}  // namespace Vexa::YamlTest
