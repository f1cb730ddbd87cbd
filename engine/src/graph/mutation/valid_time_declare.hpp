#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// Declaring valid time on a graph that already holds data: the declaration is checked against the registry,
// then every existing row of its target is audited under it before it is inserted. An inverted or unreadable
// row refuses it; empty rows, abutting rows and a to property no row carries are warnings.
namespace tessel::graph::mutation {

struct TemporalDeclareRequest {
  features::temporal::DeclarationTarget target;
  features::temporal::TemporalConfig config;  // its source type is the target's
  // Property names that count as existing even when no row carries them.
  std::vector<std::string> accepted_properties;
  // The target needs no check that the graph holds it: a merge re-declaring what the merged graph held.
  bool target_known = false;
};

struct TemporalDeclareResult {
  bool declared = false;  // false when an identical declaration was already held (nothing else is set then)
  std::uint64_t rows = 0;
  std::optional<std::uint64_t> abutting_rows;
  std::vector<std::string> warnings;  // abutting intervals, empty rows, open-ended rows: in that order
};

// The declaration with its audit, recorded in the change capture when it is made. The graph changes only
// when the result says `declared`; a refusal is the reason text.
std::expected<TemporalDeclareResult, std::string> temporal_declaration_declare(dir_graph::DirGraph& graph,
                                                                               const TemporalDeclareRequest& request);

// Removes the target's declaration, recorded in the change capture; false when it had none. The temporal
// caches drop what they derived from the declarations at once.
bool temporal_declaration_remove(dir_graph::DirGraph& graph, const features::temporal::DeclarationTarget& target);

// A declaration a merge copied into the receiving graph before its rows came, unaudited.
struct CopiedDeclaration {
  features::temporal::DeclarationTarget target;
  features::temporal::TemporalConfig config;
};

// Copies the other graph's declarations the receiving one lacks, in target order, without an audit; one the
// receiving graph declares differently stays as it is there, with "the temporal declaration of <target> was
// not copied: <refusal>" in `warnings`. Gives the copies made.
std::vector<CopiedDeclaration> copy_declarations_for_merge(dir_graph::DirGraph& graph,
                                                           const features::temporal::ValidTimeRegistry& other,
                                                           std::vector<std::string>& warnings);

// After the rows merged: each copy is taken out and declared anew with its audit over the merged rows (its
// bound names and its target count as known: the other graph held the declaration, rows or not); a refused
// one stays out, with the not-copied warning.
void redeclare_merged_declarations(dir_graph::DirGraph& graph, const std::vector<CopiedDeclaration>& copies,
                                   std::vector<std::string>& warnings);

// After a failed merge: every copy is taken out again.
void drop_merged_declarations(dir_graph::DirGraph& graph, const std::vector<CopiedDeclaration>& copies);

}  // namespace tessel::graph::mutation
