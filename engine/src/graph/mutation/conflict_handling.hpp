#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/connection_batch.hpp"

namespace tessel::graph::mutation {

// One mode serves node batches, connection batches and graph merges.
using dir_graph::ConflictHandling;

// Absent means "update". A given text must be one of the five names exactly (case-sensitive, untrimmed);
// anything else fails with "Unknown conflict handling mode: '{}'. Valid options: 'update' (default),
// 'replace', 'skip', 'preserve', 'sum'".
std::expected<ConflictHandling, std::string> parse_conflict_handling(std::optional<std::string_view> text);

// "replace", "skip", "update", "preserve" or "sum".
std::string_view conflict_handling_name(ConflictHandling mode) noexcept;

}  // namespace tessel::graph::mutation
