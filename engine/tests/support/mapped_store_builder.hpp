#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/storage/column_store/mapped_column_store.hpp"
#include "support/temp_dir.hpp"

namespace tessel::testing {

using graph::storage::column_store::MappedColumnStore;
using graph::storage::column_store::MappedStringColumn;
using graph::storage::column_store::Region;

// Lays out regions of a columns file in memory, then writes and maps it.
class ColumnsFileBuilder {
 public:
  Region bytes(const std::vector<std::uint8_t>& data) {
    const Region region{file_.size(), data.size()};
    file_.insert(file_.end(), data.begin(), data.end());
    return region;
  }
  template <class T>
  Region array(const std::vector<T>& values) {
    std::vector<std::uint8_t> raw(values.size() * sizeof(T));
    if (!raw.empty()) std::memcpy(raw.data(), values.data(), raw.size());
    return bytes(raw);
  }
  // A string column of END offsets; a null row is an empty optional.
  MappedStringColumn strings(const std::vector<std::optional<std::string>>& rows) {
    std::vector<std::uint8_t> text;
    std::vector<std::uint64_t> ends;
    std::vector<std::uint8_t> nulls;
    for (const auto& row : rows) {
      if (row) text.insert(text.end(), row->begin(), row->end());
      ends.push_back(text.size());
      nulls.push_back(row ? 0 : 1);
    }
    MappedStringColumn column;
    column.data = bytes(text);
    column.offsets = array(ends);
    column.nulls = bytes(nulls);
    return column;
  }

  // Writes the file into `dir` and hangs its read-only mapping under `store`.
  void finish(const TempDir& dir, MappedColumnStore& store) {
    const auto path = dir / ("columns_" + std::to_string(counter_++) + ".bin");
    write_file(path, file_);
    store.bytes = *graph::storage::mapped::mmap_file_readonly(path, file_.size());
  }

  std::size_t size() const { return file_.size(); }

 private:
  std::vector<std::uint8_t> file_;
  int counter_ = 0;
};

}  // namespace tessel::testing
