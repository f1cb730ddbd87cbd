#pragma once

#include <expected>
#include <filesystem>

#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

// The two writes of the arrays a CSR build produces, with errors that name the file: a new array file
// created exclusively, and an append to one.
namespace tessel::graph::storage::disk {

template <class T>
std::expected<mapped::MmapOrVec<T>, mapped::IoError> create_array_file(const std::filesystem::path& path,
                                                                       std::uint64_t capacity) {
  auto created = mapped::MmapOrVec<T>::create_new_file(path, capacity);
  if (!created) return std::unexpected(mapped::io_error_with_context("creating", path, created.error()));
  return created;
}

template <class T>
std::expected<void, mapped::IoError> append_to_array(mapped::MmapOrVec<T>& array, const T& value) {
  auto pushed = array.push(value);
  if (!pushed) return std::unexpected(mapped::io_error_with_context("appending to", *array.backing_path(), pushed.error()));
  return {};
}

}  // namespace tessel::graph::storage::disk
