#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <optional>

#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_slice.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"

// The statement's valid-time context turned into what its operators read: the instant of FOR VALID_TIME AS
// OF and the row filter built from the graph's declarations, installed once before the first clause runs.
namespace tessel::graph::languages::cypher::pattern {

// What a context resolves to: the instant, and the filter (none when nothing is filtered).
struct ValidTimeResolution {
  std::shared_ptr<const RowFilter> filter;
  std::optional<features::temporal::ValidInstant> instant;
};

inline constexpr std::string_view kValidTimeAxis = "VALID_TIME";
inline constexpr std::string_view kNoDeclarationText =
    "FOR VALID_TIME AS OF needs a validity declaration, and this graph has none; declare one with CALL "
    "db.temporal.declare(...)";
inline constexpr std::string_view kWriteUnderInstantText =
    "a statement under FOR VALID_TIME AS OF cannot write; run the write without the context";
inline constexpr std::string_view kRangeRetrievalText = "a valid-time range cannot filter retrieval";

// The context against the graph and the statement's parameters: its refusal, an unsupported axis, a graph
// without declarations or an instant that is no instant is the error; FOR VALID_TIME ALL filters nothing.
// The filter holds a guard per declared node label and a guard group per declared relationship type, so a
// node is seen only when valid under every declared label it carries, and a relationship only when valid
// under the declaration for its source's type, with both its ends.
Outcome<ValidTimeResolution> resolve_valid_time_filter(const executor::CypherExecutor& ex,
                                                       const StatementContext& context);

// The whole graph's validity at one instant: the filter over every declaration, with the key of the valid set
// it admits (the declarations its mask answers for with their counts, and whether any is tested row by row).
struct InstantValidity {
  std::vector<features::temporal::CoveredTarget> covered;
  bool per_row = false;
  features::temporal::ValidInstant instant;
  // None when nothing is hidden at the instant.
  std::shared_ptr<const RowFilter> filter;

  features::temporal::ValidSetKey key() const { return {covered, per_row, instant}; }
};

using FilterTargets = features::temporal::DeclaredTargets;

// The declarations a statement's guards name, under the configuration registered for each (the bounds it
// was planned with when the registry holds no such declaration any more), each relationship type's together.
FilterTargets registered_guard_targets(const features::temporal::ValidTimeRegistry& registry,
                                       const cypher::GuardTemplate& guards);

// The filter of the targets at the instant: the targets whose endpoint indexes answer there are read from the
// graph's cached mask, the rest are tested row by row (every target, on a disk-mode graph).
std::shared_ptr<const RowFilter> declared_row_filter(const dir_graph::DirGraph& graph,
                                                     const features::temporal::ValidInstant& instant,
                                                     const FilterTargets& targets);

// Whether the filter holds neither a guard nor a bitmap, so that it admits every row.
bool row_filter_hides_nothing(const RowFilter& filter);

// The filter over every declaration of the graph (its full guard) at `instant`, whatever a statement reaches;
// the full guard's refusal when a relationship type holds several unsourced declarations. On a disk-mode
// graph the answer is the mask of one scan, kept per instant; the cap on its bytes is checked first.
std::expected<InstantValidity, std::string> valid_time_mask_build(const dir_graph::DirGraph& graph,
                                                                  const features::temporal::ValidInstant& instant);

// The filter retrieval ranks under at the instant: every node declaration and, when a relationship type is
// ranked, that type's declarations; none when nothing needs filtering. On a disk-mode graph the whole graph's
// mask serves it (a contradicting declaration of another relationship type leaves it a mask of its own).
std::expected<std::shared_ptr<const RowFilter>, std::string> valid_time_retrieval_mask(
    const dir_graph::DirGraph& graph, const features::temporal::ValidInstant& instant,
    std::optional<std::string_view> relationship_type);

// Installs the statement's filter and instant in the executor's cells, each only when the cell is empty. A
// statement without a context installs nothing; an error installs nothing.
Status resolve_valid_time_context(const executor::CypherExecutor& ex, const std::optional<StatementContext>& context);

// The filter vector and text retrieval must respect: none without an installed filter; the installed filter on a
// graph held in memory; on a disk graph the retrieval filter at the statement's instant, whose mask answers
// for nodes and for relationships (a range is refused there).
Outcome<std::shared_ptr<const RowFilter>> retrieval_valid_time_mask(
    const executor::CypherExecutor& ex, std::optional<std::string_view> relationship_type = std::nullopt);

}  // namespace tessel::graph::languages::cypher::pattern
