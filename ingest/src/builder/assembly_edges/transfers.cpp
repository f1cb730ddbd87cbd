#include "builder/assembly_edges/transfers.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "builder/assembly_edges/record_names.hpp"
#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/joined_values.hpp"

namespace vantrel::ingest::assembly_edges {
namespace {

enum TransferKind : std::uint8_t { kCall = 0, kJump = 1, kBranch = 2, kIndirectCall = 3, kIndirectJump = 4 };

struct TransferAggregate {
  std::vector<std::uint32_t> lines;
  std::vector<std::string_view> raw_targets;
  std::vector<std::string_view> offsets;
  std::vector<std::string_view> via;
  std::vector<std::uint32_t> address_lines;

  void add(const ParsedTransfer& t) {
    lines.push_back(t.line);
    if (!t.raw_target.empty()) raw_targets.push_back(t.raw_target);
    if (t.offset) offsets.push_back(*t.offset);
    if (t.via) via.push_back(*t.via);
    if (t.address_line) address_lines.push_back(*t.address_line);
  }
};

using Key = std::pair<std::string_view, std::string_view>;
using AggregateMap = hashing::FlatHashMap<Key, TransferAggregate, call_edges::ViewPairHash>;

std::optional<std::string> joined_texts(std::vector<std::string_view>& texts) {
  if (texts.empty()) return std::nullopt;
  return call_edges::join_distinct_texts(texts);
}

std::optional<std::string> joined_lines(std::vector<std::uint32_t>& lines) {
  if (lines.empty()) return std::nullopt;
  return call_edges::join_distinct_lines(lines);
}

// One row per folded pair, sorted by the pair's texts (each pair is one key, so no two keys tie). The two row shapes name their fields differently, so
// `Target`, `Lines` and `Count` pick the target, line-list and count members of `Row`.
template <typename Row, auto Target, auto Lines, auto Count>
std::vector<Row> folded_rows(AggregateMap& map) {
  // The pairs are sorted before the rows exist, so the sort moves two views and a pointer per row, not rows.
  std::vector<std::pair<Key, TransferAggregate*>> order;
  order.reserve(map.size());
  for (auto& [key, aggregate] : map) order.emplace_back(key, &aggregate);
  std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Row> rows;
  rows.reserve(order.size());
  for (auto& [key, pointer] : order) {
    TransferAggregate& a = *pointer;
    Row row;
    row.caller = key.first;
    row.*Target = key.second;
    row.*Lines = call_edges::join_distinct_lines(a.lines);
    row.*Count = a.lines.size();
    row.raw_targets = joined_texts(a.raw_targets);
    row.offsets = joined_texts(a.offsets);
    row.via = joined_texts(a.via);
    row.address_lines = joined_lines(a.address_lines);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TransferEdge> transfer_rows(AggregateMap& map) {
  return folded_rows<TransferEdge, &TransferEdge::target, &TransferEdge::transfer_lines, &TransferEdge::transfer_count>(
      map);
}

std::vector<call_edges::CallEdge> call_rows(AggregateMap& map) {
  using call_edges::CallEdge;
  return folded_rows<CallEdge, &CallEdge::callee, &CallEdge::call_lines, &CallEdge::call_count>(map);
}

}  // namespace

TransferResult aggregate_transfers(std::span<const ParsedTransfer> transfers, std::span<const ParsedFunction> functions) {
  TransferResult result;
  // Most trees hold no assembly: the names of every function are not indexed for no transfer at all.
  if (transfers.empty()) return result;
  const auto known = qualified_names(functions);

  call_edges::CallStats& stats = result.stats;
  AggregateMap calls;
  AggregateMap jumps;
  AggregateMap branches;
  for (const ParsedTransfer& t : transfers) {
    const bool target_known = t.target && known.contains(*t.target);
    switch (t.kind) {
      case kCall:
        ++stats.sites;
        if (!target_known) {
          ++stats.unresolved;
          break;
        }
        ++stats.resolved;
        if (t.caller != *t.target) calls[Key{t.caller, *t.target}].add(t);
        break;
      case kJump:
        if (target_known) jumps[Key{t.caller, *t.target}].add(t);
        break;
      case kBranch:
        if (target_known) branches[Key{t.caller, *t.target}].add(t);
        break;
      case kIndirectCall:
        ++stats.sites;
        ++stats.unresolved;
        break;
      case kIndirectJump:
      default:
        break;
    }
  }
  result.calls = call_rows(calls);
  result.jumps = transfer_rows(jumps);
  result.branches = transfer_rows(branches);
  stats.edges = result.calls.size();
  return result;
}

}  // namespace vantrel::ingest::assembly_edges
