// The export table reader over the real plug-in library, a small ELF file
// made here with chosen symbols, and files cut short or damaged.
#include "vexa/host/export_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace Vexa::Host {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Put(std::string& bytes, std::size_t at, std::uint64_t value, unsigned width) {
  if (bytes.size() < at + width) bytes.resize(at + width);
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A little-endian ELF64 file holding only a section table with .dynsym and
// its string table: the symbols named, defined and global, then one
// undefined (an import) that must not count.
std::string SmallElf(const std::vector<std::string>& symbols) {
  std::string strings(1, '\0');
  std::vector<std::size_t> offsets;
  for (const std::string& name : symbols) {
    offsets.push_back(strings.size());
    strings += name + '\0';
  }
  const std::size_t import = strings.size();
  strings += std::string("load_imported") + '\0';

  std::string bytes = "\x7f" "ELF";
  bytes += '\x02';  // 64 bits
  bytes += '\x01';  // little-endian
  bytes.resize(64);
  const std::size_t stringsAt = 64;
  bytes += strings;
  const std::size_t symbolsAt = bytes.size();
  const std::size_t symbolCount = symbols.size() + 2;  // the null symbol first, the import last
  bytes.resize(symbolsAt + 24 * symbolCount);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const std::size_t at = symbolsAt + 24 * (i + 1);
    Put(bytes, at, offsets[i], 4);
    Put(bytes, at + 4, 0x12, 1);  // global function
    Put(bytes, at + 6, 7, 2);     // defined in some section
  }
  Put(bytes, symbolsAt + 24 * (symbols.size() + 1), import, 4);
  Put(bytes, symbolsAt + 24 * (symbols.size() + 1) + 4, 0x12, 1);

  const std::size_t sectionsAt = bytes.size();
  bytes.resize(sectionsAt + 3 * 64);
  const std::size_t dynsym = sectionsAt + 64;
  Put(bytes, dynsym + 4, 11, 4);
  Put(bytes, dynsym + 24, symbolsAt, 8);
  Put(bytes, dynsym + 32, 24 * symbolCount, 8);
  Put(bytes, dynsym + 40, 2, 4);
  Put(bytes, dynsym + 56, 24, 8);
  const std::size_t dynstr = sectionsAt + 128;
  Put(bytes, dynstr + 4, 3, 4);
  Put(bytes, dynstr + 24, stringsAt, 8);
  Put(bytes, dynstr + 32, strings.size(), 8);
  Put(bytes, 0x28, sectionsAt, 8);
  Put(bytes, 0x3A, 64, 2);
  Put(bytes, 0x3C, 3, 2);
  return bytes;
}

std::string WriteTemporary(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ExportTable, FindsThePluginLibrarysOneEntryPoint) {
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ReadExportedNames(ReadAll(VEXA_PLUGIN_LIBRARY), names, &error)) << error;
  EXPECT_EQ(EntryPointNames(names), std::vector<std::string>{"load_qel_account_verification"});
  std::string entry;
  ASSERT_TRUE(FindEntryPoint(VEXA_PLUGIN_LIBRARY, entry, &error)) << error;
  EXPECT_EQ(entry, "load_qel_account_verification");
}

TEST(ExportTable, NamesNoneOrSeveralEntryPoints) {
  struct Case {
    std::vector<std::string> symbols;
    const char* entry;  // the one found, or null
    const char* error;
  };
  const Case cases[] = {
      {{"helper", "load_x"}, "load_x", ""},
      {{"helper", "load_"}, nullptr, "tmk-be-case.so exports no load_* function"},
      {{}, nullptr, "tmk-be-case.so exports no load_* function"},
      {{"load_a", "other", "load_b"}, nullptr, "tmk-be-case.so exports several entry points: load_a, load_b"},
  };
  for (const Case& test : cases) {
    const std::string path = WriteTemporary("tmk-be-case.so", SmallElf(test.symbols));
    std::string entry;
    std::string error;
    EXPECT_EQ(FindEntryPoint(path, entry, &error), test.entry != nullptr) << error;
    EXPECT_EQ(entry, test.entry != nullptr ? test.entry : "");
    EXPECT_EQ(error, test.error);
    std::remove(path.c_str());
  }
}

TEST(ExportTable, RefusesWhatIsNoLibrary) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "neither an ELF nor a PE file"},
      {"#!/bin/sh\n", "neither an ELF nor a PE file"},
      {"\x7f" "ELF", "truncated: the ELF identification ends past the file"},
      {std::string("\x7f" "ELF\x03\x01", 6) + std::string(60, '\0'), "an ELF file of an unknown class"},
      {std::string("\x7f" "ELF\x02\x01", 6) + std::string(58, '\0'), "an ELF file without section headers"},
      {"MZ", "truncated: the PE header ends past the file"},
  };
  for (const auto& [bytes, message] : cases) {
    std::vector<std::string> names{"left over"};
    std::string error;
    EXPECT_FALSE(ReadExportedNames(bytes, names, &error));
    EXPECT_EQ(error, message);
    EXPECT_TRUE(names.empty());
  }
  std::string entry;
  std::string error;
  EXPECT_FALSE(FindEntryPoint(::testing::TempDir() + "no-such-library.so", entry, &error));
  EXPECT_EQ(error, "cannot read " + ::testing::TempDir() + "no-such-library.so");
}

// Every prefix of a small file, and the real library with bytes overwritten
// at random: an error or names, never a read outside the bytes (the
// sanitizer builds see to that).
TEST(ExportTable, SurvivesCutAndDamagedFiles) {
  const std::string small = SmallElf({"load_a", "b"});
  for (std::size_t length = 0; length < small.size(); ++length) {
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(ReadExportedNames(small.substr(0, length), names, &error)) << length;
    EXPECT_FALSE(error.empty());
  }
  const std::string library = ReadAll(VEXA_PLUGIN_LIBRARY);
  ASSERT_FALSE(library.empty());
  std::mt19937 random(7);
  for (int round = 0; round < 100; ++round) {
    std::string damaged = library;
    for (int i = 0; i < 8; ++i) {
      // Headers and tables sit near both ends: damage lands there most.
      const std::size_t span = std::min<std::size_t>(damaged.size(), 4096);
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, span - 1)(random);
      if (round % 2 == 1) at = damaged.size() - 1 - at;
      damaged[at] = static_cast<char>(random());
    }
    std::vector<std::string> names;
    std::string error;
    if (!ReadExportedNames(damaged, names, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace Vexa::Host
