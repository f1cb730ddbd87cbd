#pragma once

#include <memory>
#include <utility>

namespace tessel::datatypes {

// An owning pointer with value semantics: copying a Box copies the object it holds. It lets a fixed-size
// value hold a large record without making every value as large as that record. A Box is never empty
// except after being moved from.
//
// Copying, assigning and dropping a box are defined once for each boxed record (value_boxes.cpp): they copy
// or destroy the whole record, code that every unit copying or dropping a value compiled again, and they
// allocate or free anyway. Making and moving a box stay inline.
template <typename T>
class Box {
 public:
  explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other);
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other);
  Box& operator=(Box&& other) noexcept;
  ~Box();

  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  T* operator->() { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace tessel::datatypes
