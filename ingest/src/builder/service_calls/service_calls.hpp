#pragma once

// Links the HTTP client calls written in function bodies to the routes they reach, over the finished graph:
// the Route and Function nodes are read from the graph, the function bodies from the source files.

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::service_calls {

struct RouteSignature {
  std::string id;
  std::vector<std::string> segments;  // parameters as the placeholder "{}"
};

struct FunctionSpan {
  std::string id;
  std::int64_t first_line = 0;
  std::int64_t last_line = 0;
};

// A CALLS_SERVICE edge: (function id, route id).
using ServiceCallPair = std::pair<std::string, std::string>;

// File path to the spans of the functions it holds, in node order.
using SpansByFile = hashing::FlatHashMap<std::string, std::vector<FunctionSpan>>;

// Every Route node with a text id and a text "path", in storage order.
std::vector<RouteSignature> collect_route_signatures(const tessel::graph::dir_graph::DirGraph& graph);

// Every Function node with a text id, a text "file_path" and an integer "line_number" ("end_line", when an
// integer, is its last line, else the first line is also the last).
SpansByFile collect_function_spans(const tessel::graph::dir_graph::DirGraph& graph);

// Searches each function's lines of its file (joined onto `source_root`, read once per file; an unreadable
// or non-UTF-8 file is passed over) for client calls and pairs each function with every route whose path
// the called path fits. Sorted by function id then route id, without repeats.
std::vector<ServiceCallPair> match_service_calls(const std::vector<RouteSignature>& routes, const SpansByFile& spans,
                                                 const std::filesystem::path& source_root);

// The pairs of the graph: routes and functions collected, then matched; empty when either is missing.
std::vector<ServiceCallPair> find_service_calls(const tessel::graph::dir_graph::DirGraph& graph,
                                                const std::filesystem::path& source_root);

// The CALLS_SERVICE edge table: "source_id", "target_id" and "confidence" ("inferred"), one row per pair.
std::expected<tessel::datatypes::DataFrame, std::string> service_call_frame(const std::vector<ServiceCallPair>& pairs);

// The verbose summary line: "[cross-lang] <count> CALLS_SERVICE edge(s)".
std::string service_call_summary(std::size_t count);

}  // namespace vantrel::ingest::service_calls
