// Texts that share one 32-bit FNV-1a hash, made the way anyone could make
// them, and texts of the same shape whose hashes differ.
//
// FNV-1a has no finalisation: two pieces of one length that lead from one
// hash state to one state can stand for each other anywhere after that state
// without changing the final hash. A search over a few hundred thousand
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

namespace Vexa::Testing {

inline constexpr std::size_t kPieceLength = 4;

inline std::uint32_t FnvStep(std::uint32_t state, std::string_view bytes) {
  for (const char c : bytes) {
    state ^= static_cast<unsigned char>(c);
    state *= 16777619u;
  }
  return state;
}

// The candidate piece `index`: its digits in base 62, as letters and digits.
inline void WritePiece(std::uint64_t index, char* piece) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; i < kPieceLength; ++i) {
    piece[i] = kDigits[index % 62];
    index /= 62;
  }
}

inline std::string Piece(std::uint64_t index) {
  std::string piece(kPieceLength, '0');
  WritePiece(index, piece.data());
  return piece;
}

// Two distinct pieces that lead from `state` to one state.
inline std::pair<std::string, std::string> CollidingPieces(std::uint32_t state) {
  constexpr std::uint64_t kBatch = 1u << 18;
  std::vector<std::uint64_t> found(kBatch);
  for (std::uint64_t first = 0;; first += kBatch) {
    char piece[kPieceLength];
    for (std::uint64_t i = 0; i < kBatch; ++i) {
      WritePiece(first + i, piece);
      found[i] = (static_cast<std::uint64_t>(FnvStep(state, {piece, kPieceLength})) << 32) | i;
    }
    std::sort(found.begin(), found.end());
    for (std::size_t i = 1; i < kBatch; ++i) {
      if ((found[i] >> 32) == (found[i - 1] >> 32)) {
        return {Piece(first + (found[i - 1] & 0xffffffffu)), Piece(first + (found[i] & 0xffffffffu))};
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

// 2^bits distinct texts of bits * kPieceLength characters sharing one FNV-1a
// hash.
inline std::vector<std::string> CollidingTexts(std::size_t bits) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::uint32_t state = 0x811c9dc5u;
  for (std::size_t i = 0; i < bits; ++i) {
    pairs.push_back(CollidingPieces(state));
    state = FnvStep(state, pairs.back().first);
  }
  return Combine(pairs);
}

// 2^bits distinct texts of the same length and alphabet whose hashes spread
// as ordinary texts' do.
inline std::vector<std::string> OrdinaryTexts(std::size_t bits) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < bits; ++i) {
    pairs.emplace_back(Piece(7919 * (2 * i + 1)), Piece(7919 * (2 * i + 2)));
  }
  return Combine(pairs);
}

}  // namespace Vexa::Testing
