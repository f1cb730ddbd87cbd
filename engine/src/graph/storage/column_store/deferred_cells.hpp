#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>

#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::column_store {

// The cells of a column that were left in their saved form by the open, with what turns them into cells
// (see `TypedColumn::deferred`). `decode` runs once, under `once`, by whichever reader needs the cells
// first, and is then dropped with the saved bytes it holds. A decode that fails leaves its error in `fault`:
// the column then reads as all null, and `TypedColumn::check_intact` gives the error, so that no statement
// answers from it.
template <class Cells>
struct DeferredCells {
  std::once_flag once;
  std::function<std::expected<Cells, mapped::IoError>()> decode;
  std::optional<mapped::IoError> fault;
  // The row count the cells have once decoded (a failed decode included).
  std::uint64_t rows = 0;
  // The saved bytes held until the decode.
  std::uint64_t saved_bytes = 0;
};

}  // namespace tessel::graph::storage::column_store
