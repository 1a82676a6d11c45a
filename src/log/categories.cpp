// The category table and level texts.
#include <cstring>
#include <mutex>

#include "vexa/log/internal/logger_lock.h"
#include "vexa/log/log.h"

namespace Vexa {
namespace {

constexpr std::size_t kRows = 64;
constexpr char kFreeRow[] = "???";

struct CategoryTable {
  char codes[kRows][4];

  CategoryTable() {
    static constexpr const char* kFirstRows[] = {"DBG", "GEN", "XTR", "PRF", "MEM", "DSK", "NET", "TST"};
    for (std::size_t row = 0; row < kRows; ++row)
      std::memcpy(codes[row], row < std::size(kFirstRows) ? kFirstRows[row] : kFreeRow, 4);
  }
};

// Built on first use and never destroyed, like the lock that guards it.
CategoryTable& Table() {
  static CategoryTable* table = new CategoryTable;
  return *table;
}

// The table's own lock. Lines are formatted (#G) under a target's lock, so
// this one is taken last and never held while taking another.
Platform::CriticalSection& TableLock() noexcept {
  static Platform::CriticalSection* lock = new Platform::CriticalSection;
  return *lock;
}

// The code as stored in a row: its first three characters.
void RowText(const char* code, char (&row)[4]) {
  std::size_t i = 0;
  for (; i < 3 && code[i] != '\0'; ++i) row[i] = code[i];
  row[i] = '\0';
}

}  // namespace

std::uint64_t RegisterCategory(const char* code) {
  if (code == nullptr || code[0] == '\0') return 0;
  char wanted[4];
  RowText(code, wanted);
  // "???" marks free rows; it cannot name a category of its own.
  if (std::strcmp(wanted, kFreeRow) == 0) return 0;

  std::lock_guard<Platform::CriticalSection> guard(TableLock());
  CategoryTable& table = Table();
  std::size_t nextFree = 0;
  for (std::size_t row = 0; row < kRows; ++row) {
    if (std::strcmp(table.codes[row], wanted) == 0) return 1ull << row;
    if (std::strcmp(table.codes[row], kFreeRow) != 0) nextFree = row + 1;
  }
  // All 64 rows used: there is no mask to give.
  if (nextFree >= kRows) return 0;
  std::memcpy(table.codes[nextFree], wanted, sizeof wanted);
  return 1ull << nextFree;
}

namespace Internal {

void CategoryNamesInto(std::uint64_t mask, char (&out)[kCategoryNamesSize]) noexcept {
  std::lock_guard<Platform::CriticalSection> guard(TableLock());
  const CategoryTable& table = Table();
  std::size_t length = 0;
  for (std::size_t row = 0; row < kRows; ++row) {
    if ((mask & (1ull << row)) == 0) continue;
    if (length != 0) out[length++] = ';';
    for (const char* c = table.codes[row]; *c != '\0'; ++c) out[length++] = *c;
  }
  out[length] = '\0';
}

}  // namespace Internal

std::string CategoryNames(std::uint64_t mask) {
  char names[Internal::kCategoryNamesSize];
  Internal::CategoryNamesInto(mask, names);
  return names;
}

const char* LevelText(std::int32_t level) {
  switch (level) {
    case kLogOkay:
      return "  OKAY";
    case kLogWarn:
      return "  WARN";
    case kLogError:
      return " ERROR";
    case kLogAlways:
      return "ALWAYS";
    default:
      return "   ???";
  }
}

}  // namespace Vexa
