/*
 * Defines how a Box copies, moves and destroys its record, and instantiates that code for the
 * three record types, so other sources can link against it.
 */
#include <memory>
#include <utility>

#include "datatypes/box.hpp"
#include "datatypes/value.hpp"

namespace tessel::datatypes {

template <typename T>
Box<T>::Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}

template <typename T>
Box<T>& Box<T>::operator=(const Box& other) {
  // The new copy is complete before the old record is freed; other must hold a record.
  if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
  return *this;
}

template <typename T>
Box<T>& Box<T>::operator=(Box&& other) noexcept {
  ptr_ = std::move(other.ptr_);
  return *this;
}

template <typename T>
Box<T>::~Box() = default;

// The records a value holds through a box.
template class Box<NodeValue>;
template class Box<RelValue>;
template class Box<PathValue>;

}  // namespace tessel::datatypes
