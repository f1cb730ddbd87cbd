#pragma once

#include <memory>
#include <utility>

namespace tessel::graph::languages::cypher {

// An owning pointer with value semantics for the recursive records of a parsed statement: copying copies the
// pointee and equality compares the pointees, so whole trees copy and compare as values. Never empty except
// after being moved from.
template <typename T>
class Owned {
 public:
  Owned(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: built implicitly from a value
  Owned(const Owned& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;
  ~Owned() = default;

  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  T* operator->() { return ptr_.get(); }

  friend bool operator==(const Owned& a, const Owned& b) { return *a.ptr_ == *b.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace tessel::graph::languages::cypher
