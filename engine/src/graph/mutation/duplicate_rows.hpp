#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/mutation/node_batch_report.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::mutation {

// The property values of one edge row: (key, value) pairs in column order, Null cells left out.
using EdgeProperties = std::vector<storage::EdgeRecord::Property>;

enum class DuplicateRowMode : std::uint8_t { Warn = 0, Distinct = 1, Off = 2 };

// Counts the rows of one load that would become identical parallel edges: same source, same target, same
// property values. In mode distinct it also drops every repeat; in mode warn it only counts them, and stops
// counting (keeping the rows) once it holds `kKeyLimit` keys so that a huge load costs bounded memory.
class DuplicateRowTracker {
 public:
  static constexpr std::uint64_t kKeyLimit = 4'000'000;

  explicit DuplicateRowTracker(DuplicateRowMode mode = DuplicateRowMode::Warn) : mode_(mode) {}

  // Whether the row goes on to the writer. `source` and `target` name the endpoint nodes (any numbering
  // that gives each node of the load one value).
  bool keep_row(std::uint64_t source, std::uint64_t target, const EdgeProperties& values);

  DuplicateRowMode mode() const noexcept { return mode_; }
  std::uint64_t rows_counted() const noexcept { return rows_counted_; }
  std::uint32_t largest_copies() const noexcept { return largest_copies_; }
  std::uint64_t distinct_keys() const noexcept { return copies_.size(); }
  bool has_properties() const noexcept { return has_properties_; }
  bool truncated() const noexcept { return truncated_; }

 private:
  struct Key {
    std::uint64_t source = 0;
    std::uint64_t target = 0;
    std::uint64_t fingerprint_low = 0;
    std::uint64_t fingerprint_high = 0;
    friend bool operator==(const Key&, const Key&) = default;
    template <typename H>
    friend H AbslHashValue(H h, const Key& k) {
      return H::combine(std::move(h), k.source, k.target, k.fingerprint_low, k.fingerprint_high);
    }
  };

  hashing::FlatHashMap<Key, std::uint32_t> copies_;
  hashing::FlatHashMap<Key, std::vector<EdgeProperties>> exact_;
  std::uint64_t rows_counted_ = 0;
  std::uint32_t largest_copies_ = 0;
  DuplicateRowMode mode_ = DuplicateRowMode::Warn;
  bool has_properties_ = false;
  bool truncated_ = false;
};

// The "identical_rows" diagnostic (group data_quality) when the tracker, in mode warn, saw a row repeated.
std::optional<RecordedDiagnostic> identical_rows_diagnostic(const DuplicateRowTracker& tracker,
                                                            std::string_view connection_type);

}  // namespace tessel::graph::mutation
