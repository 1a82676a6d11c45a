// A last-in first-out stack that keeps its first N items inline and spills to
// the heap beyond them. The value walks use it instead of recursion, so a
// shallow tree costs no allocation and a deep one costs heap, not thread stack.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "vexa/util/checked_size.h"

namespace Vexa::PropertyDetail {

template <typename T, std::size_t N>
class SmallStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallStack() noexcept = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;
  ~SmallStack() {
    if (items_ != inline_) {
      ::operator delete(items_);
    }
  }

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  T& back() noexcept { return items_[size_ - 1]; }
  void pop_back() noexcept { --size_; }
  T Pop() noexcept { return items_[--size_]; }

  void push_back(const T& item) {
    if (size_ == capacity_) [[unlikely]] {
      Grow();
    }
    items_[size_++] = item;
  }

 private:
  void Grow() {
    const std::size_t capacity = capacity_ * 2;
    auto* items = static_cast<T*>(::operator new(ArrayBytes<T>(capacity)));
    std::memcpy(static_cast<void*>(items), static_cast<const void*>(items_), ArrayBytes<T>(size_));
    if (items_ != inline_) {
      ::operator delete(items_);
    }
    items_ = items;
    capacity_ = capacity;
  }

  T inline_[N];
  T* items_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace Vexa::PropertyDetail
