// vexa-convert: shows what the plug-in makes of a payload.
//
//   vexa-convert [--from json|msgpack|yaml] [--pretty] [FILE]
//
// Reads one document from FILE, or from standard input when FILE is absent or
// "-", decodes it and writes the value as JSON followed by a line feed. A
// decoder failure prints the decoder's message on standard error and exits 1;
// a usage error exits 2.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "vexa/codecs/json.h"
#include "decoders.h"

#ifdef _WIN32
// Payloads are bytes: the C runtime must not translate line ends on Windows.
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using Vexa::Convert::Decoder;

constexpr int kDecodeFailed = 1;
constexpr int kUsageError = 2;

struct Options {
  const Decoder* decoder = nullptr;
  bool pretty = false;
  std::string file;  // empty: standard input
};

void SetBinaryMode() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

int Usage(const std::string& problem) {
  std::string formats;
  for (const Decoder& decoder : Vexa::Convert::Decoders()) {
    formats += (formats.empty() ? "" : "|") + std::string(decoder.name);
  }
  std::fprintf(stderr, "vexa-convert: %s\nusage: vexa-convert [--from %s] [--pretty] [FILE]\n", problem.c_str(),
               formats.c_str());
  return kUsageError;
}

// Fills `options`; returns 0, or the exit code of a usage error.
int ParseArguments(int argc, char** argv, Options& options) {
  std::string_view from = Vexa::Convert::Decoders().front().name;
  bool haveFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--pretty") {
      options.pretty = true;
    } else if (argument == "--from") {
      if (++i == argc) {
        return Usage("--from needs a format");
      }
      from = argv[i];
    } else if (argument.starts_with("--from=")) {
      from = argument.substr(7);
    } else if (argument.size() > 1 && argument[0] == '-') {
      return Usage("unknown option " + std::string(argument));
    } else if (haveFile) {
      return Usage("only one input file");
    } else {
      haveFile = true;
      options.file = argument == "-" ? std::string() : std::string(argument);
    }
  }
  options.decoder = Vexa::Convert::FindDecoder(from);
  if (options.decoder == nullptr) {
    return Usage("unknown format " + std::string(from));
  }
  if (options.decoder->decode == nullptr) {
    return Usage("the " + std::string(from) + " decoder is not built");
  }
  return 0;
}

// Every byte of the stream; false on a read error.
bool ReadAll(std::FILE* stream, std::string& bytes) {
  char block[65536];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof block, stream)) > 0) {
    bytes.append(block, count);
  }
  return std::ferror(stream) == 0;
}

// The message on one line, so that each failure is one line of standard error.
std::string OneLine(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return message;
}

int Run(const Options& options) {
  std::string bytes;
  if (options.file.empty()) {
    if (!ReadAll(stdin, bytes)) {
      std::fprintf(stderr, "vexa-convert: cannot read standard input\n");
      return kDecodeFailed;
    }
  } else {
    std::FILE* file = std::fopen(options.file.c_str(), "rb");
    if (file == nullptr) {
      return Usage("cannot open " + options.file);
    }
    const bool read = ReadAll(file, bytes);
    std::fclose(file);
    if (!read) {
      std::fprintf(stderr, "vexa-convert: cannot read %s\n", options.file.c_str());
      return kDecodeFailed;
    }
  }

  const Vexa::BindingResult result = options.decoder->decode(bytes);
  if (result.Failed()) {
    std::fprintf(stderr, "%s\n", OneLine(result.ErrorMessage()).c_str());
    return kDecodeFailed;
  }
  std::string json = Vexa::ToJson(result.Value(), nullptr, options.pretty ? "\n" : nullptr);
  json += '\n';
  if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vexa-convert: cannot write standard output\n");
    return kDecodeFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetBinaryMode();
  Options options;
  if (const int problem = ParseArguments(argc, argv, options); problem != 0) {
    return problem;
  }
  try {
    return Run(options);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vexa-convert: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vexa-convert: %s\n", error.what());
  }
  return kDecodeFailed;
}
