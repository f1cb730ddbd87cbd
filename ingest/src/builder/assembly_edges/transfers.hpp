#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/call_edges/call_resolution.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::assembly_edges {

// A JUMPS_TO or BRANCHES_TO row: every transfer of one kind from a routine to another, folded. The optional
// texts are absent when no folded transfer carried a value.
struct TransferEdge {
  std::string caller;
  std::string target;
  std::string transfer_lines;  // distinct lines, ascending, joined with ","
  std::uint64_t transfer_count = 0;
  std::optional<std::string> raw_targets;
  std::optional<std::string> offsets;
  std::optional<std::string> via;
  std::optional<std::string> address_lines;

  friend bool operator==(const TransferEdge&, const TransferEdge&) = default;
};

// Assembly calls as CALLS rows (shaped like call resolution's, without resolution, candidates or import
// flag), jumps and branches as their own rows, each list sorted by caller then target, and the call counters
// to add to call resolution's.
struct TransferResult {
  std::vector<call_edges::CallEdge> calls;
  std::vector<TransferEdge> jumps;
  std::vector<TransferEdge> branches;
  call_edges::CallStats stats;
};

// Folds the control-transfer records whose target is a parsed function; indirect transfers never make a row
// (an indirect call is counted as an unresolved site), and a routine calling itself is resolved but gets no
// CALLS row, while a jump or branch to itself does.
TransferResult aggregate_transfers(std::span<const ParsedTransfer> transfers, std::span<const ParsedFunction> functions);

}  // namespace vantrel::ingest::assembly_edges
