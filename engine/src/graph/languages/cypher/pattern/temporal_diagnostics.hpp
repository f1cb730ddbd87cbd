#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The record a statement run under a valid-time context reports with its result, so that a caller sees
// which context applied, where it came from, what it hid and whether the rows were filtered at all.
namespace tessel::graph::languages::cypher::pattern {

struct TemporalDiagnostics {
  std::string axis;    // upper case
  std::string source;  // "explicit", "all", "default" or "skipped:<reason>"
  std::string instant; // "all", or the instant as a date or a date-time
  std::vector<std::string> targets;
  // Target display text to the rows it hides, in text order; empty when nothing was counted.
  std::vector<std::pair<std::string, std::uint64_t>> hidden;
  // Absent for a context without an instant.
  std::optional<std::uint64_t> endpoint_invalid;
  std::string route;  // "guarded" or "plain"
  bool slice = false;
  std::uint64_t session_version = 0;

  friend bool operator==(const TemporalDiagnostics&, const TemporalDiagnostics&) = default;
};

inline constexpr std::string_view kGuardedRoute = "guarded";
inline constexpr std::string_view kPlainRoute = "plain";

}  // namespace tessel::graph::languages::cypher::pattern
