/*
 * Detects rows of one load that repeat the same source, target and property values. Each row
 * passes through keep_row, which reduces the values to a two-part fingerprint, joins it with the
 * endpoints as a key and counts or looks up that key. The counters gathered on the way are read
 * once by identical_rows_diagnostic to word the warning, so it should run after the last row.
 */
#include "graph/mutation/duplicate_rows.hpp"

#include <algorithm>
#include <string>

#include "datatypes/value_hash.hpp"

namespace tessel::graph::mutation {
namespace {

// The seed is shifted and multiplied at each step, so the result depends on the order in which
// values are mixed in.
std::uint64_t mix(std::uint64_t seed, std::uint64_t value) noexcept {
  seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
  return seed * 0xFF51AFD7ED558CCDULL;
}

// Two independent 64-bit hashes of the values: equal lists give equal fingerprints, and a false match of
// two different lists needs both to collide. Mode distinct compares the values exactly before dropping.
std::pair<std::uint64_t, std::uint64_t> fingerprint(const EdgeProperties& values) {
  // Rows without properties share this fixed pair and are told apart by their endpoints alone.
  if (values.empty()) return {0, 0};
  std::uint64_t low = 0x243F6A8885A308D3ULL;
  std::uint64_t high = 0x13198A2E03707344ULL;
  for (const auto& [key, value] : values) {
    low = mix(mix(low, key.value), datatypes::value_hash_fx(value));
    high = mix(mix(high, key.value), datatypes::value_hash_sip(value));
  }
  return {low, high};
}

// Compares position by position, which suffices because the lists of one load follow the same
// column order.
bool same_values(const EdgeProperties& a, const EdgeProperties& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || !a[i].second.eq(b[i].second)) return false;
  }
  return true;
}

}  // namespace

bool DuplicateRowTracker::keep_row(std::uint64_t source, std::uint64_t target, const EdgeProperties& values) {
  if (mode_ == DuplicateRowMode::Off) return true;
  // Set ahead of the limit check, so a row past the limit still affects whether the message speaks
  // of properties or of pairs.
  if (!values.empty()) has_properties_ = true;
  // Once the map is full, repeats of keys it already holds go uncounted too, which keeps the
  // counts a statement about the first rows.
  if (mode_ == DuplicateRowMode::Warn && copies_.size() >= kKeyLimit) {
    truncated_ = true;
    return true;
  }
  ++rows_counted_;
  const auto [low, high] = fingerprint(values);
  const Key key{source, target, low, high};
  // The key only narrows the search here: rows whose fingerprints collide share a bucket, and a
  // row is dropped only when its values match one stored there.
  if (mode_ == DuplicateRowMode::Distinct && !values.empty()) {
    std::vector<EdgeProperties>& seen = exact_[key];
    if (std::any_of(seen.begin(), seen.end(), [&](const EdgeProperties& s) { return same_values(s, values); })) {
      return false;
    }
    seen.push_back(values);
    return true;
  }
  // Reached in mode warn, and in mode distinct for rows without properties, where equal endpoints
  // already prove the rows identical.
  std::uint32_t& copies = copies_[key];
  ++copies;
  largest_copies_ = std::max(largest_copies_, copies);
  return copies == 1 || mode_ == DuplicateRowMode::Warn;
}

std::optional<RecordedDiagnostic> identical_rows_diagnostic(const DuplicateRowTracker& tracker,
                                                            std::string_view connection_type) {
  if (tracker.mode() != DuplicateRowMode::Warn || tracker.largest_copies() < 2) return std::nullopt;
  // Three copies of one row plus one different row read as 4 relationships on 2 distinct
  // combinations, with up to 3 identical copies.
  std::string message = "relationship type '" + std::string(connection_type) + "': " +
                        std::to_string(tracker.rows_counted()) + " relationships were created on " +
                        std::to_string(tracker.distinct_keys()) + " distinct " +
                        (tracker.has_properties() ? "(source, target, properties) combinations" : "(source, target) pairs") +
                        (tracker.truncated() ? " among the first " + std::to_string(tracker.rows_counted()) + " rows"
                                             : std::string()) +
                        ", with up to " + std::to_string(tracker.largest_copies()) +
                        " identical copies of one; identical copies are kept by default. Pass distinct=True to "
                        "add_relationships (blueprint junction edge: `distinct: true`) to keep one relationship per "
                        "combination; replace_relationships has no such option, so drop the repeated rows from its "
                        "input.";
  return RecordedDiagnostic{DiagnosticGroup::DataQuality, "identical_rows", std::move(message)};
}

}  // namespace tessel::graph::mutation
