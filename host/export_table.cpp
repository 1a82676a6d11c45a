/*
 * Finds the names a shared library exports by parsing its ELF or PE headers from the raw bytes.
 * Every read goes through the Bytes accessors, and any read that would pass the end fails the
 * whole walk. ReadExportedNames chooses the parser by the file's magic bytes. ReadElf takes the
 * first dynamic symbol section and keeps the defined global or weak symbols that are not hidden or
 * internal. ReadPe follows the PE header to the export data directory and maps each relative
 * address to a file offset through the section table. FindEntryPoint reads a whole file, keeps the
 * names that begin with kEntryPointPrefix, and succeeds only when exactly one remains.
 */
#include "vexa/host/export_table.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace Vexa::Host {
namespace {

// The file's bytes, read only through bounds-checked accessors: a read past
// the end fails the whole walk instead of reading elsewhere.
class Bytes {
 public:
  Bytes(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  bool Has(std::uint64_t offset, std::uint64_t length) const {
    // Written as a subtraction so that huge values taken from the file cannot wrap `offset +
    // length`. Checking `offset` first keeps `size - offset` from underflowing. For example, with
    // size 100, offset 96 and length 8, 8 > 4 fails.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  // An unsigned number of `width` bytes at offset; false past the end.
  bool Number(std::uint64_t offset, unsigned width, std::uint64_t& out) const {
    if (!Has(offset, width)) return false;
    out = 0;
    for (unsigned i = 0; i < width; ++i) {
      // Big-endian reads the bytes first to last and little-endian reads them last to first, so
      // the shift always meets the most significant byte first. For example, little-endian bytes
      // 34 12 with width 2 give 0x1234.
      const auto byte = static_cast<unsigned char>(bytes_[offset + (bigEndian_ ? i : width - 1 - i)]);
      out = (out << 8) | byte;
    }
    return true;
  }

  // The NUL-terminated text at offset, which must end before `limit`.
  bool Text(std::uint64_t offset, std::uint64_t limit, std::string& out) const {
    // `limit` confines the text to its table: a terminator at or beyond `limit` fails, even if one
    // exists further on in the file.
    if (limit > bytes_.size() || offset >= limit) return false;
    const std::size_t end = bytes_.find('\0', offset);
    if (end == std::string_view::npos || end >= limit) return false;
    out.assign(bytes_.substr(offset, end - offset));
    return true;
  }

  std::size_t size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
  bool bigEndian_;
};

// Returns false, so every failure path can be written as `return Fail(...)`.
bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

// --- ELF ---------------------------------------------------------------------------

constexpr std::uint64_t kDynamicSymbols = 11;  // SHT_DYNSYM
constexpr unsigned kGlobal = 1;                 // STB_GLOBAL
constexpr unsigned kWeak = 2;                   // STB_WEAK
constexpr unsigned kHidden = 2;                 // STV_HIDDEN
constexpr unsigned kInternal = 1;               // STV_INTERNAL

bool ReadElf(std::string_view data, std::vector<std::string>& names, std::string* error) {
  if (data.size() < 16) return Fail(error, "truncated: the ELF identification ends past the file");
  // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit), and byte 5 is the data encoding (1 for
  // little-endian, 2 for big-endian).
  const bool wide = data[4] == 2;
  if (data[4] != 1 && !wide) return Fail(error, "an ELF file of an unknown class");
  if (data[5] != 1 && data[5] != 2) return Fail(error, "an ELF file of an unknown byte order");
  const Bytes file(data, data[5] == 2);
  const unsigned word = wide ? 8 : 4;

  std::uint64_t tableAt = 0, entrySize = 0, count = 0;
  // Reads e_shoff, e_shentsize and e_shnum, whose offsets differ between the 32-bit and 64-bit
  // headers.
  if (!file.Number(wide ? 0x28 : 0x20, word, tableAt) || !file.Number(wide ? 0x3A : 0x2E, 2, entrySize) ||
      !file.Number(wide ? 0x3C : 0x30, 2, count))
    return Fail(error, "truncated: the ELF header ends past the file");
  if (count == 0) return Fail(error, "an ELF file without section headers");
  // Both factors are 16-bit, so the product cannot overflow. The minimums are the standard section
  // header sizes, so every field `section` reads lies inside its entry.
  if (entrySize < (wide ? 64u : 40u) || !file.Has(tableAt, entrySize * count))
    return Fail(error, "truncated: the section headers end past the file");

  // A section header's fields: type, offset, size, link, entry size.
  struct Section {
    std::uint64_t type = 0, offset = 0, size = 0, link = 0, entrySize = 0;
  };
  const auto section = [&](std::uint64_t index, Section& out) {
    const std::uint64_t at = tableAt + index * entrySize;
    // These are sh_type, sh_offset, sh_size, sh_link and sh_entsize at their 64-bit and 32-bit
    // offsets.
    return file.Number(at + 4, 4, out.type) && file.Number(at + (wide ? 24 : 16), word, out.offset) &&
           file.Number(at + (wide ? 32 : 20), word, out.size) && file.Number(at + (wide ? 40 : 24), 4, out.link) &&
           file.Number(at + (wide ? 56 : 36), word, out.entrySize);
  };

  for (std::uint64_t index = 0; index < count; ++index) {
    Section symbols;
    if (!section(index, symbols)) return Fail(error, "truncated: a section header ends past the file");
    // Only the first dynamic symbol section is read; the walk returns once it is done.
    if (symbols.type != kDynamicSymbols) continue;
    Section strings;
    // sh_link of a symbol section is the index of its string table.
    if (symbols.link >= count || !section(symbols.link, strings))
      return Fail(error, "the dynamic symbols name no string table");
    // The minimums are the sizes of Elf64_Sym and Elf32_Sym.
    if (symbols.entrySize < (wide ? 24u : 16u) || !file.Has(symbols.offset, symbols.size) ||
        !file.Has(strings.offset, strings.size))
      return Fail(error, "truncated: the dynamic symbols end past the file");
    // A trailing partial entry is skipped. The first entry, the null symbol, has section index 0
    // and is skipped below.
    for (std::uint64_t at = symbols.offset; at + symbols.entrySize <= symbols.offset + symbols.size;
         at += symbols.entrySize) {
      std::uint64_t name = 0, info = 0, other = 0, sectionIndex = 0;
      // These are st_name at 0, then st_info, st_other and st_shndx, which sit at 4, 5 and 6 in
      // the 64-bit layout and at 12, 13 and 14 in the 32-bit one.
      if (!file.Number(at, 4, name) || !file.Number(at + (wide ? 4 : 12), 1, info) ||
          !file.Number(at + (wide ? 5 : 13), 1, other) || !file.Number(at + (wide ? 6 : 14), 2, sectionIndex))
        return Fail(error, "truncated: a dynamic symbol ends past the file");
      // The binding is the high nibble of st_info; the visibility is the low two bits of st_other.
      const unsigned binding = static_cast<unsigned>(info >> 4);
      const unsigned visibility = static_cast<unsigned>(other & 3);
      // Undefined symbols are the library's imports, not its exports.
      if (sectionIndex == 0 || (binding != kGlobal && binding != kWeak) || visibility == kHidden ||
          visibility == kInternal)
        continue;
      std::string text;
      // st_name is an offset into the string table, not into the file.
      if (!file.Text(strings.offset + name, strings.offset + strings.size, text))
        return Fail(error, "a dynamic symbol's name lies outside its string table");
      if (!text.empty()) names.push_back(std::move(text));
    }
    return true;
  }
  return Fail(error, "an ELF file without dynamic symbols");
}

// --- PE ----------------------------------------------------------------------------

bool ReadPe(std::string_view data, std::vector<std::string>& names, std::string* error) {
  // PE headers are always little-endian.
  const Bytes file(data, false);
  std::uint64_t headerAt = 0, signature = 0;
  // e_lfanew, at 0x3C, gives the offset of the four-byte PE signature.
  if (!file.Number(0x3C, 4, headerAt) || !file.Number(headerAt, 4, signature))
    return Fail(error, "truncated: the PE header ends past the file");
  if (signature != 0x00004550) return Fail(error, "an MZ file without a PE header");
  std::uint64_t sectionCount = 0, optionalSize = 0, magic = 0;
  // The optional header follows the 4-byte signature and the 20-byte COFF header, which holds
  // NumberOfSections at +6 and SizeOfOptionalHeader at +20.
  const std::uint64_t optionalAt = headerAt + 24;
  if (!file.Number(headerAt + 6, 2, sectionCount) || !file.Number(headerAt + 20, 2, optionalSize) ||
      !file.Number(optionalAt, 2, magic))
    return Fail(error, "truncated: the PE header ends past the file");
  // PE32 and PE32+; the data directories start later in the wider PE32+ header.
  if (magic != 0x10B && magic != 0x20B) return Fail(error, "a PE file of an unknown kind");
  const std::uint64_t directoriesAt = optionalAt + (magic == 0x20B ? 112 : 96);
  std::uint64_t directoryCount = 0, exportsRva = 0, exportsSize = 0;
  // NumberOfRvaAndSizes is the field just before the first data directory.
  if (!file.Number(directoriesAt - 4, 4, directoryCount))
    return Fail(error, "truncated: the PE optional header ends past the file");
  // A file whose optional header cannot hold the export entry succeeds with no names. For example,
  // a PE32 optionalSize of 96 gives 104 > 96.
  if (directoryCount == 0 || directoriesAt + 8 > optionalAt + optionalSize) return true;  // exports nothing
  if (!file.Number(directoriesAt, 4, exportsRva) || !file.Number(directoriesAt + 4, 4, exportsSize))
    return Fail(error, "truncated: the PE data directories end past the file");
  if (exportsRva == 0) return true;

  const std::uint64_t sectionsAt = optionalAt + optionalSize;
  // Each section header is 40 bytes, and the count is 16-bit, so the product fits.
  if (!file.Has(sectionsAt, sectionCount * 40)) return Fail(error, "truncated: the PE section table ends past the file");
  // A relative address as an offset in the file, and how many bytes of its
  // section follow it there.
  const auto offsetOf = [&](std::uint64_t rva, std::uint64_t& offset, std::uint64_t& left) {
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
      const std::uint64_t at = sectionsAt + i * 40;
      std::uint64_t address = 0, rawSize = 0, rawAt = 0;
      // These are VirtualAddress, SizeOfRawData and PointerToRawData. A section covers an address
      // only within its raw size, so addresses past the raw data are not found. For example,
      // address 0x2000, raw size 0x400, raw offset 0x600 and rva 0x2010 give offset 0x610 with
      // 0x3F0 bytes left.
      if (!file.Number(at + 12, 4, address) || !file.Number(at + 16, 4, rawSize) || !file.Number(at + 20, 4, rawAt))
        return false;
      if (rva < address || rva - address >= rawSize) continue;
      offset = rawAt + (rva - address);
      if (!file.Has(rawAt, rawSize)) return false;
      left = rawSize - (rva - address);
      return true;
    }
    return false;
  };

  std::uint64_t directoryAt = 0, left = 0, nameCount = 0, namesRva = 0;
  // The export directory is 40 bytes; NumberOfNames is at +24 and AddressOfNames at +32.
  if (!offsetOf(exportsRva, directoryAt, left) || left < 40 || !file.Number(directoryAt + 24, 4, nameCount) ||
      !file.Number(directoryAt + 32, 4, namesRva))
    return Fail(error, "the PE export directory lies outside the file");
  if (nameCount == 0) return true;
  std::uint64_t namesAt = 0;
  // Dividing instead of multiplying avoids overflow; each name entry is a 4-byte relative address.
  if (!offsetOf(namesRva, namesAt, left) || left / 4 < nameCount)
    return Fail(error, "the PE export names lie outside the file");
  for (std::uint64_t i = 0; i < nameCount; ++i) {
    std::uint64_t nameRva = 0, nameAt = 0, nameLeft = 0;
    std::string text;
    if (!file.Number(namesAt + i * 4, 4, nameRva) || !offsetOf(nameRva, nameAt, nameLeft) ||
        !file.Text(nameAt, nameAt + nameLeft, text))
      return Fail(error, "a PE export's name lies outside the file");
    names.push_back(std::move(text));
  }
  return true;
}

std::string FileName(const std::string& path) {
  // Both separators are accepted, whichever system the path came from.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReadExportedNames(std::string_view bytes, std::vector<std::string>& names, std::string* error) {
  names.clear();
  bool read = false;
  // The literal is split so the hex escape stops after 7f instead of taking the hex digit E with
  // it.
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "\x7f" "ELF") {
    read = ReadElf(bytes, names, error);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "MZ") {
    read = ReadPe(bytes, names, error);
  } else {
    read = Fail(error, "neither an ELF nor a PE file");
  }
  // A failed walk leaves no partial list behind.
  if (!read) names.clear();
  return read;
}

std::vector<std::string> EntryPointNames(const std::vector<std::string>& names) {
  std::vector<std::string> entries;
  for (const std::string& name : names)
    if (name.size() > kEntryPointPrefix.size() && name.compare(0, kEntryPointPrefix.size(), kEntryPointPrefix) == 0)
      entries.push_back(name);
  return entries;
}

bool FindEntryPoint(const std::string& path, std::string& entry, std::string* error) {
  // Read whole in one call: a library with its debug information runs to
  // tens of megabytes, too many to take a character at a time.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::string bytes;
  // Opened at the end, so tellg gives the size; -1 stands for a file that would not open.
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (size >= 0 && static_cast<std::uint64_t>(size) <= bytes.max_size()) {
    bytes.resize(static_cast<std::size_t>(size));
    file.seekg(0);
    file.read(bytes.data(), size);
  }
  if (!file) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  std::vector<std::string> names;
  std::string problem;
  if (!ReadExportedNames(bytes, names, &problem)) {
    if (error != nullptr) *error = path + ": " + problem;
    return false;
  }
  const std::vector<std::string> entries = EntryPointNames(names);
  // Exactly one is required; none and several each produce their own message below.
  if (entries.size() == 1) {
    entry = entries.front();
    return true;
  }
  if (error != nullptr) {
    if (entries.empty()) {
      *error = FileName(path) + " exports no " + std::string(kEntryPointPrefix) + "* function";
    } else {
      *error = FileName(path) + " exports several entry points: ";
      for (std::size_t i = 0; i < entries.size(); ++i) *error += (i == 0 ? "" : ", ") + entries[i];
    }
  }
  return false;
}

}  // namespace Vexa::Host
