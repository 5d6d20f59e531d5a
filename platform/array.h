// Array: a growable array of plain elements on the process heap. Growth follows
// capacity + capacity / 4 + 32 (or the new count when that is larger), so appends are amortised
// without doubling memory for large buffers.
#pragma once
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/heap.h"

template <typename T>
class Array {
  static_assert(std::is_trivially_copyable<T>::value, "Array holds plain elements only");

 public:
  Array() = default;
  explicit Array(size_t n) { Add(n); }
  ~Array() { HeapRelease(items_); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  Array(Array&& other) noexcept { Swap(other); }
  Array& operator=(Array&& other) noexcept {
    Swap(other);
    return *this;
  }

  // Appends n uninitialised elements.
  void Add(size_t n) {
    size_t needed = count_ + n;
    if (needed > capacity_) {
      size_t grown = capacity_ + capacity_ / 4 + 32;
      Reserve(grown > needed ? grown : needed);
    }
    count_ = needed;
  }
  void Push(const T& item) {
    Add(1);
    items_[count_ - 1] = item;
  }
  void Append(const T* src, size_t n) {
    size_t at = count_;
    Add(n);
    if (n) std::memcpy(items_ + at, src, n * sizeof(T));
  }
  // Sets the count to n, growing when needed (new elements are uninitialised).
  void Resize(size_t n) {
    if (n > count_) Add(n - count_);
    else count_ = n;
  }
  void Reset() {
    HeapRelease(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
  }
  void Clear() { count_ = 0; }

  T* Data() { return items_; }
  const T* Data() const { return items_; }
  size_t Count() const { return count_; }
  size_t Capacity() const { return capacity_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }

 private:
  void Reserve(size_t capacity) {
    items_ = static_cast<T*>(HeapReallocate(items_, capacity * sizeof(T)));
    capacity_ = capacity;
  }
  void Swap(Array& other) {
    T* i = items_; items_ = other.items_; other.items_ = i;
    size_t c = count_; count_ = other.count_; other.count_ = c;
    size_t k = capacity_; capacity_ = other.capacity_; other.capacity_ = k;
  }

  T* items_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};
