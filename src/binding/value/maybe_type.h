// MaybeType<Failure, T>: a T or a Failure in the same storage, with a flag that
// says which; the holder asks before reading.
//
//   MaybeType<Failure, int> Parse(std::string_view text);
//   auto parsed = Parse("12");
//   if (parsed.HasFailure()) return parsed.GetFailure();
//   Use(parsed.Value());
//
// MaybeType<Failure, void> holds nothing on success.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "vexa/binding/value/failure.h"

namespace Vexa {

// isFailure_ records which union member is alive. Every constructor builds exactly that member,
// and Destroy reads the flag to tear down the same one.
template <typename E, typename T>
class [[nodiscard]] MaybeType {
 public:
  using ValueType = T;
  using FailureType = E;

  // Only available when T can be default-constructed; the result holds a default T, not a failure.
  MaybeType() requires std::is_default_constructible_v<T> : isFailure_(0) { std::construct_at(&storage_.value); }
  MaybeType(const T& value) : isFailure_(0) { std::construct_at(&storage_.value, value); }
  MaybeType(T&& value) : isFailure_(0) { std::construct_at(&storage_.value, std::move(value)); }
  MaybeType(const E& failure) : isFailure_(1) { std::construct_at(&storage_.failure, failure); }
  MaybeType(E&& failure) : isFailure_(1) { std::construct_at(&storage_.failure, std::move(failure)); }

  MaybeType(const MaybeType& other) : isFailure_(other.isFailure_) {
    if (isFailure_) {
      std::construct_at(&storage_.failure, other.storage_.failure);
    } else {
      std::construct_at(&storage_.value, other.storage_.value);
    }
  }
  MaybeType(MaybeType&& other) : isFailure_(other.isFailure_) {
    if (isFailure_) {
      std::construct_at(&storage_.failure, std::move(other.storage_.failure));
    } else {
      std::construct_at(&storage_.value, std::move(other.storage_.value));
    }
  }
  // The copy is made before anything is destroyed, so if copying throws, this object keeps its old
  // contents.
  MaybeType& operator=(const MaybeType& other) {
    if (this != &other) {
      MaybeType copy(other);
      Destroy();
      Adopt(std::move(copy));
    }
    return *this;
  }
  // Destroys the current member, then move-constructs from `other`. `other` keeps its flag and a
  // moved-from member, which its own destructor later destroys.
  MaybeType& operator=(MaybeType&& other) {
    if (this != &other) {
      Destroy();
      Adopt(std::move(other));
    }
    return *this;
  }
  ~MaybeType() { Destroy(); }

  bool HasFailure() const noexcept { return isFailure_ != 0; }
  bool HasValue() const noexcept { return isFailure_ == 0; }

  // Only when HasValue().
  T& Value() & noexcept { return storage_.value; }
  const T& Value() const& noexcept { return storage_.value; }
  T&& Value() && noexcept { return std::move(storage_.value); }

  // Only when HasFailure().
  E& GetFailure() & noexcept { return storage_.failure; }
  const E& GetFailure() const& noexcept { return storage_.failure; }
  E&& GetFailure() && noexcept { return std::move(storage_.failure); }

 private:
  void Destroy() noexcept {
    if (isFailure_) {
      std::destroy_at(&storage_.failure);
    } else {
      std::destroy_at(&storage_.value);
    }
  }
  // Expects storage that holds no live member, either freshly built or just emptied by Destroy.
  // The flag is set first so it matches the member constructed next.
  void Adopt(MaybeType&& other) {
    isFailure_ = other.isFailure_;
    if (isFailure_) {
      std::construct_at(&storage_.failure, std::move(other.storage_.failure));
    } else {
      std::construct_at(&storage_.value, std::move(other.storage_.value));
    }
  }

  // The empty constructor and destructor keep the union from building or destroying either member
  // on its own; MaybeType does both through construct_at and destroy_at.
  union Storage {
    Storage() {}
    ~Storage() {}
    T value;
    E failure;
  } storage_;
  // 0 means value holds T, 1 means failure holds E. There is no default initialiser, so each
  // constructor sets it.
  std::uint8_t isFailure_;
};

template <typename E>
class [[nodiscard]] MaybeType<E, void> {
 public:
  using ValueType = void;
  using FailureType = E;

  // Success.
  MaybeType() = default;
  // The default constructor leaves isFailure_ at 0 and failure_ default-constructed, which counts
  // as success.
  MaybeType(const E& failure) : failure_(failure), isFailure_(1) {}
  MaybeType(E&& failure) : failure_(std::move(failure)), isFailure_(1) {}

  bool HasFailure() const noexcept { return isFailure_ != 0; }
  bool HasValue() const noexcept { return isFailure_ == 0; }

  E& GetFailure() & noexcept { return failure_; }
  const E& GetFailure() const& noexcept { return failure_; }
  E&& GetFailure() && noexcept { return std::move(failure_); }

 private:
  // Kept even on success: an empty Failure costs no allocation.
  E failure_{};
  std::uint8_t isFailure_ = 0;
};

}  // namespace Vexa
