#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/cdc/cdc_log.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// Read-time filters over the change-data-capture log: a selector is a conjunction of constraints, and an entry
// passes a list of selectors when any one of them matches it.
namespace tessel::graph::cdc {

enum class CdcElementKind : std::uint8_t { Any = 0, Node = 1, Relationship = 2 };

// Every constraint is optional; an absent one (or an empty list) matches everything.
struct CdcSelector {
  CdcElementKind element = CdcElementKind::Any;
  std::optional<CdcOperation> operation;
  std::optional<std::string> node_type;
  std::optional<std::string> relationship_type;
  std::optional<std::string> src_type;
  std::optional<std::string> tgt_type;
  // Never Null, a list or a map.
  std::optional<datatypes::Value> node_id;
  std::optional<datatypes::Value> src_id;
  std::optional<datatypes::Value> tgt_id;
  std::vector<std::string> labels;
  std::vector<std::string> changes_to;
};

// The `selectors` argument of the change query: a list of maps. The first refused entry ends the parse with
// its message.
std::expected<std::vector<CdcSelector>, std::string> cdc_parse_selectors(const datatypes::Value& value);
std::expected<CdcSelector, std::string> cdc_parse_selector_map(const datatypes::Value& value);

bool cdc_selector_matches(const CdcSelector& selector, const CdcEntry& entry);

// True when `names` is empty or one of the names was added, removed or changed between the two sides (an
// absent side counts as empty).
bool cdc_changes_to_matches(const std::vector<std::string>& names, const CdcProperties* before,
                            const CdcProperties* after);

// Copies of the entries numbered above `from` that pass any selector (all when there are none), oldest first,
// at most `limit`; none while capture is off.
std::optional<std::vector<CdcEntry>> cdc_read_events(const dir_graph::DirGraph& graph, std::uint64_t from,
                                                     std::optional<std::uint64_t> limit,
                                                     const std::vector<CdcSelector>& selectors);

}  // namespace tessel::graph::cdc
