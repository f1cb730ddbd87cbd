#include <algorithm>
#include <utility>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/column_store/typed_column.hpp"

// Deferred columns: cells left in their saved form until a reader first needs them.
namespace tessel::graph::storage::column_store {

namespace {

// Moves `from` into `into`'s alternative without touching its index, which `kind()` reads without waiting
// for the decode. False when the two hold different alternatives.
template <std::size_t I = 0>
bool assign_into_alternative(ColumnCells& into, ColumnCells& from) {
  if constexpr (I < std::variant_size_v<ColumnCells>) {
    if (into.index() != I) return assign_into_alternative<I + 1>(into, from);
    if (from.index() != I) return false;
    std::get<I>(into) = std::move(std::get<I>(from));
    return true;
  } else {
    return false;
  }
}

// `rows` null cells of `kind`.
ColumnCells deferred_null_cells(ColumnKind kind, std::uint64_t rows) {
  TypedColumn column(kind);
  for (std::uint64_t row = 0; row < rows; ++row) column.push_null();
  return std::move(column.cells());
}

}  // namespace

TypedColumn TypedColumn::deferred(ColumnKind kind, std::uint64_t rows, std::uint64_t saved_bytes,
                                  std::function<std::expected<ColumnCells, mapped::IoError>()> decode) {
  TypedColumn column(kind);
  column.deferred_ = std::make_unique<DeferredCells<ColumnCells>>();
  column.deferred_->decode = std::move(decode);
  column.deferred_->rows = rows;
  column.deferred_->saved_bytes = saved_bytes;
  column.pending_.store(true, std::memory_order_relaxed);
  return column;
}

TypedColumn& TypedColumn::operator=(const TypedColumn& other) {
  if (this != &other) *this = TypedColumn(other);
  return *this;
}

TypedColumn::TypedColumn(TypedColumn&& other) noexcept
    : cells_(std::move(other.cells_)),
      deferred_(std::move(other.deferred_)),
      pending_(other.pending_.load(std::memory_order_acquire)) {
  other.pending_.store(false, std::memory_order_relaxed);
}

TypedColumn& TypedColumn::operator=(TypedColumn&& other) noexcept {
  if (this != &other) {
    cells_ = std::move(other.cells_);
    deferred_ = std::move(other.deferred_);
    pending_.store(other.pending_.load(std::memory_order_acquire), std::memory_order_release);
    other.pending_.store(false, std::memory_order_relaxed);
  }
  return *this;
}

void TypedColumn::decode_deferred() const {
  DeferredCells<ColumnCells>& deferred = *deferred_;
  std::call_once(deferred.once, [&] {
    std::expected<ColumnCells, mapped::IoError> decoded = deferred.decode();
    // The saved bytes are not needed any more, whatever the outcome (`saved_bytes` stays: size estimates
    // read it without waiting for the decode, and only while it is pending).
    deferred.decode = nullptr;
    if (decoded && !assign_into_alternative(cells_, *decoded)) {
      decoded = std::unexpected(mapped::io_error(mapped::IoErrorKind::Other,
                                                 "internal error: a deferred column decoded into another kind"));
    }
    if (!decoded) {
      deferred.fault = std::move(decoded.error());
      ColumnCells nulls = deferred_null_cells(kind(), deferred.rows);
      assign_into_alternative(cells_, nulls);
    }
    pending_.store(false, std::memory_order_release);
  });
}

void decode_deferred_side_by_side(std::span<const TypedColumn* const> columns) {
  // With the saved bytes each holds, read once: another reader may decode one meanwhile.
  std::vector<std::pair<std::uint64_t, const TypedColumn*>> pending;
  for (const TypedColumn* column : columns) {
    if (column == nullptr || !column->is_deferred()) continue;
    const bool listed = std::any_of(pending.begin(), pending.end(), [&](const auto& p) { return p.second == column; });
    if (!listed) pending.emplace_back(column->byte_size(), column);  // the saved bytes while deferred
  }
  if (pending.empty()) return;
  // A decode holds its saved record and the cells it makes at once, so decodes side by side hold more than the
  // same decodes one after another. They run in waves, largest first, each of at most twice the saved bytes of
  // the largest column, so that the peak stays near that of decoding them one at a time.
  std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::uint64_t wave_bytes = 2 * pending.front().first;
  std::vector<std::vector<const TypedColumn*>> waves;
  std::vector<std::uint64_t> wave_sums;
  for (const auto& [bytes, column] : pending) {
    std::size_t wave = 0;
    while (wave < waves.size() && wave_sums[wave] + bytes > wave_bytes) ++wave;
    if (wave == waves.size()) {
      waves.emplace_back();
      wave_sums.push_back(0);
    }
    waves[wave].push_back(column);
    wave_sums[wave] += bytes;
  }
  // The first read of each decodes it under its once flag: a reader that comes to one of these columns meanwhile
  // waits for that decode instead of starting its own.
  for (const std::vector<const TypedColumn*>& wave : waves) {
    const unsigned threads = std::min<unsigned>(static_cast<unsigned>(wave.size()), parallel::available_parallelism());
    parallel::for_each_index_parallel(wave.size(), threads, [&](std::size_t i) { (void)wave[i]->cells(); });
  }
}

}  // namespace tessel::graph::storage::column_store
