// Texts that share one 32-bit FNV-1a hash, made the way anyone could make
// them; texts that share one string-table hash, made the way only one who
// knew the process's key could; and texts of the same shape whose hashes
// differ.
//
// Both hashes carry a 32-bit state from piece to piece: two pieces of one
// length that lead from one state to one state can stand for each other
// anywhere after that state without changing the final hash (which depends
// on the state and the length alone). A search over a few hundred thousand
// candidate pieces finds such a pair (a birthday search over 32 bits); `bits`
// pairs, each found from the state the previous one reaches, give 2^bits
// texts of one hash.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/binding/value/text_hash.h"

namespace Vexa::Testing {

// FNV-1a takes a byte at a time, the table's hash a word of 8.
inline constexpr std::size_t kPieceLength = 4;
inline constexpr std::size_t kTablePieceLength = 8;

inline std::uint32_t FnvStep(std::uint32_t state, std::string_view bytes) {
  for (const char c : bytes) {
    state ^= static_cast<unsigned char>(c);
    state *= 16777619u;
  }
  return state;
}

// The string table's hash state after whole 8-byte words.
inline std::uint32_t TableStep(std::uint32_t state, std::string_view bytes) {
  const TextHashKey& key = ProcessTextHashKey();
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    state = TextHashDetail::Step(key, state, StringDetail::LoadWord<std::uint32_t>(bytes.data() + i),
                                 StringDetail::LoadWord<std::uint32_t>(bytes.data() + i + 4));
  }
  return state;
}

// The candidate piece `index`: its digits in base 62, as letters and digits.
inline void WritePiece(std::uint64_t index, char* piece, std::size_t length = kPieceLength) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; i < length; ++i) {
    piece[i] = kDigits[index % 62];
    index /= 62;
  }
}

inline std::string Piece(std::uint64_t index, std::size_t length = kPieceLength) {
  std::string piece(length, '0');
  WritePiece(index, piece.data(), length);
  return piece;
}

using StepFunction = std::uint32_t (*)(std::uint32_t state, std::string_view bytes);

// Two distinct pieces of `length` that lead from `state` to one state.
inline std::pair<std::string, std::string> CollidingPieces(std::uint32_t state, StepFunction step = FnvStep,
                                                           std::size_t length = kPieceLength) {
  constexpr std::uint64_t kBatch = 1u << 18;
  std::vector<std::uint64_t> found(kBatch);
  std::string piece(length, '0');
  for (std::uint64_t first = 0;; first += kBatch) {
    for (std::uint64_t i = 0; i < kBatch; ++i) {
      WritePiece(first + i, piece.data(), length);
      found[i] = (static_cast<std::uint64_t>(step(state, piece)) << 32) | i;
    }
    std::sort(found.begin(), found.end());
    for (std::size_t i = 1; i < kBatch; ++i) {
      if ((found[i] >> 32) == (found[i - 1] >> 32)) {
        return {Piece(first + (found[i - 1] & 0xffffffffu), length),
                Piece(first + (found[i] & 0xffffffffu), length)};
      }
    }
  }
}

// Every text made of one piece of each pair, in order.
inline std::vector<std::string> Combine(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> texts(1);
  for (const auto& [a, b] : pairs) {
    std::vector<std::string> longer;
    longer.reserve(texts.size() * 2);
    for (const std::string& text : texts) {
      longer.push_back(text + a);
      longer.push_back(text + b);
    }
    texts = std::move(longer);
  }
  return texts;
}

inline std::vector<std::string> ChainedCollisions(std::size_t bits, std::uint32_t state, StepFunction step,
                                                  std::size_t length) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < bits; ++i) {
    pairs.push_back(CollidingPieces(state, step, length));
    state = step(state, pairs.back().first);
  }
  return Combine(pairs);
}

inline constexpr std::uint32_t kFnvStart = 0x811c9dc5u;

// 2^bits distinct texts of bits * kPieceLength characters sharing one FNV-1a
// hash.
inline std::vector<std::string> CollidingTexts(std::size_t bits) {
  return ChainedCollisions(bits, kFnvStart, FnvStep, kPieceLength);
}

// 2^bits distinct texts of bits * kTablePieceLength characters sharing one
// string-table hash in this process.
inline std::vector<std::string> TableCollidingTexts(std::size_t bits) {
  return ChainedCollisions(bits, ProcessTextHashKey().start, TableStep, kTablePieceLength);
}

// 2^bits distinct texts of the same length and alphabet whose hashes spread
// as ordinary texts' do.
// Pieces of kPieceLength unless `length`, the texts' length, is given.
inline std::vector<std::string> OrdinaryTexts(std::size_t bits, std::size_t length = 0) {
  const std::size_t pieceLength = length == 0 ? kPieceLength : length / bits;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < bits; ++i) {
    pairs.emplace_back(Piece(7919 * (2 * i + 1), pieceLength), Piece(7919 * (2 * i + 2), pieceLength));
  }
  return Combine(pairs);
}

}  // namespace Vexa::Testing
