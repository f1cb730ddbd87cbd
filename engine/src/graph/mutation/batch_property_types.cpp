/*
 * Turns the column kinds of a node batch into dtype names and folds them into the type's metadata,
 * with a warning where a name conflicts with the recorded one. The names gather in a map keyed by
 * column, are compared with what the type already holds, and go to a single merge. Until that
 * merge the recorded map is read through a pointer and iterators, so nothing before it may modify
 * the metadata.
 */
#include "graph/mutation/batch_property_types.hpp"

#include <array>

#include "datatypes/property_kinds.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"

namespace tessel::graph::mutation {
namespace {

// Folds A to Z alone, whatever the locale: "INT64" equals "Int64", while other bytes must match
// exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view frame_kind_dtype_name(datatypes::FrameColumnKind kind) noexcept {
  // Indexed by the enumerator's numeric value, so the entries must keep the enum's order: value 1
  // gives "Int64", and 13 or more gives "Unknown".
  static constexpr std::array<std::string_view, 13> kNames{"UniqueId", "Int64",    "Float64",   "String", "Boolean",
                                                           "DateTime", "Timestamp", "List",     "Map",    "Duration",
                                                           "LocalTime", "Time",     "ZonedDateTime"};
  const auto code = static_cast<std::size_t>(kind);
  return code < kNames.size() ? kNames[code] : std::string_view("Unknown");
}

// The order of the tests matters: "Unknown" arriving over "Int64" has to leave before the last
// line, which would make it "mixed". "Int64" then "Float64" does reach that line.
std::optional<std::string> reconcile_type_names(std::string_view existing, std::string_view incoming) {
  if (incoming == "Null" || incoming == "Unknown") return std::nullopt;
  if (equal_ignoring_ascii_case(existing, incoming)) return std::nullopt;
  if (existing == "mixed") return std::nullopt;
  if (existing == "Unknown" || existing == "Null") return std::string(incoming);
  return std::string("mixed");
}

void record_batch_property_types(dir_graph::DirGraph& graph, std::string_view node_type,
                                 const datatypes::DataFrame& frame, std::string_view id_field,
                                 std::string_view title_field, bool title_explicit, std::vector<std::string>& warnings) {
  const auto recorded_entry = graph_node_type_metadata(graph)->find(node_type);
  const std::map<std::string, std::string, std::less<>>* recorded =
      recorded_entry == graph_node_type_metadata(graph)->end() ? nullptr : &recorded_entry->second;

  std::map<std::string, std::string, std::less<>> incoming;
  for (const datatypes::DataFrameColumn& column : frame.columns()) {
    std::string dtype(frame_kind_dtype_name(column.kind));
    if (!frame.column_has_values(column.name)) {
      // A later batch can then bring another kind for this property without a mismatch warning,
      // because reconcile_type_names does not settle on "mixed" over "Unknown".
      if (dtype == "String") dtype = "Unknown";
      // An empty column says nothing about the property; what the type records stays.
      if (recorded != nullptr && !recorded->empty() && recorded->contains(column.name)) {
        // Drops what an earlier column of the same name put in, so the last of repeated names
        // decides, as with insert_or_assign below.
        incoming.erase(column.name);
        continue;
      }
    }
    incoming.insert_or_assign(column.name, std::move(dtype));
  }

  if (recorded != nullptr) {
    for (auto& [column, dtype] : incoming) {
      const auto held = recorded->find(column);
      if (held == recorded->end()) continue;
      const std::string& existing = held->second;
      const std::string stored = datatypes::column_kind_widen(existing, dtype) ? std::string("mixed") : dtype;
      const std::string tail = stored != existing
                                   ? "were written, and the property's recorded type is now '" + stored + "'"
                                   : "were stored in the '" + existing + "' column, which stays the recorded type";
      // The settled name just decides whether to warn; the merge receives `stored`.
      if (const auto settled = reconcile_type_names(existing, dtype); settled && *settled == "mixed") {
        warnings.push_back("Type mismatch for property '" + column + "': existing schema has '" + existing +
                           "', but data has '" + dtype + "'. The values " + tail);
      }
      dtype = stored;
    }
  }
  dir_graph::merge_node_type_metadata(graph, node_type, std::move(incoming));
  graph_record_identity_aliases(graph, node_type, id_field, title_field, title_explicit);
}

}  // namespace tessel::graph::mutation
