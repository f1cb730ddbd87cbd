/*
 * Pairs functions with the HTTP routes their bodies call by comparing URL paths segment by
 * segment. One pass over the graph turns Route nodes into segment lists, and a second turns
 * Function nodes into line ranges grouped by file. Matching then reads those files under the
 * source root, picks client URLs out of each range and tests them against routes of the same
 * length. The resulting id pairs can be laid out as an edge table; the graph itself is only read.
 */
#include "builder/service_calls/service_calls.hpp"

#include <algorithm>
#include <map>

#include "builder/service_calls/client_calls.hpp"
#include "builder/service_calls/service_paths.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::service_calls {
namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;
using tessel::graph::storage::InternedKey;
using tessel::graph::storage::NodeProperties;
using tessel::graph::storage::PropertyRead;

// Built at compile time, so the node type test in the graph scan compares keys and not strings.
constexpr InternedKey kRouteType = InternedKey::from_name("Route");
constexpr InternedKey kFunctionType = InternedKey::from_name("Function");
constexpr InternedKey kPath = InternedKey::from_name("path");
constexpr InternedKey kFilePath = InternedKey::from_name("file_path");
constexpr InternedKey kLineNumber = InternedKey::from_name("line_number");
constexpr InternedKey kEndLine = InternedKey::from_name("end_line");

// Null stands both for a read without a value and for a value of another kind, so callers need one
// test. They keep the PropertyRead in a named local while they use the pointer taken from it.
const Value* of_kind(const PropertyRead& read, ValueKind kind) {
  const Value* value = read.get();
  return value != nullptr && value->is(kind) ? value : nullptr;
}

// A node of the right type whose id is not a string is skipped silently and never reaches `visit`.
template <typename Visit>
void for_each_node_of_type(const tessel::graph::dir_graph::DirGraph& graph, InternedKey type, Visit visit) {
  tessel::graph::dir_graph::for_each_live_node(graph, [&](auto, const NodeProperties& view) {
    if (view.record->node_type != type) return;
    const PropertyRead id = tessel::graph::storage::node_view_id(view);
    if (const Value* text = of_kind(id, ValueKind::String)) visit(text->as_string(), view);
  });
}

// The lines `first` through `last` (1-based, inclusive) of `text`, without their line feeds and a carriage
// return before one.
template <typename OnLine>
void for_each_line_in(std::string_view text, std::int64_t first, std::int64_t last, OnLine on_line) {
  // A negative first line yields nothing, while 0 is raised to 1 on the next line. For the text
  // "a\nb", the range 0 to 1 gives just "a".
  if (first < 0) return;
  first = std::max<std::int64_t>(first, 1);
  std::int64_t number = 1;
  std::size_t start = 0;
  // A `last` beyond the text stops at its end, and a final line feed does not produce an extra
  // empty line.
  while (start < text.size() && number <= last) {
    std::size_t end = text.find('\n', start);
    const bool has_feed = end != std::string_view::npos;
    if (!has_feed) end = text.size();
    if (number >= first) {
      std::string_view line = text.substr(start, end - start);
      // A carriage return at the very end of the text, with no line feed after it, stays part of
      // the line.
      if (has_feed && line.ends_with('\r')) line.remove_suffix(1);
      on_line(line);
    }
    // Without a line feed `end` is the text size, so `start` moves past it and the loop ends.
    start = end + 1;
    ++number;
  }
}

}  // namespace

std::vector<RouteSignature> collect_route_signatures(const tessel::graph::dir_graph::DirGraph& graph) {
  std::vector<RouteSignature> routes;
  for_each_node_of_type(graph, kRouteType, [&](const std::string& id, const NodeProperties& view) {
    const PropertyRead read = tessel::graph::storage::node_properties_read(view, kPath);
    const Value* path = of_kind(read, ValueKind::String);
    if (path == nullptr) return;
    const std::string& raw = path->as_string();
    // A route path that does not normalize is split as written, so "users/:id" without its leading
    // slash still gives "users" and "{}".
    routes.push_back({id, route_segments(normalize_service_path(raw).value_or(raw))});
  });
  return routes;
}

SpansByFile collect_function_spans(const tessel::graph::dir_graph::DirGraph& graph) {
  SpansByFile spans;
  for_each_node_of_type(graph, kFunctionType, [&](const std::string& id, const NodeProperties& view) {
    const PropertyRead file_read = tessel::graph::storage::node_properties_read(view, kFilePath);
    const PropertyRead line_read = tessel::graph::storage::node_properties_read(view, kLineNumber);
    const Value* file = of_kind(file_read, ValueKind::String);
    const Value* first = of_kind(line_read, ValueKind::Int64);
    if (file == nullptr || first == nullptr) return;
    const PropertyRead end_read = tessel::graph::storage::node_properties_read(view, kEndLine);
    const Value* last = of_kind(end_read, ValueKind::Int64);
    // Without an integer end line the span covers one line: a line number of 12 alone gives 12 to
    // 12.
    spans[file->as_string()].push_back({id, first->as_int64(), (last != nullptr ? last : first)->as_int64()});
  });
  return spans;
}

std::vector<ServiceCallPair> match_service_calls(const std::vector<RouteSignature>& routes, const SpansByFile& spans,
                                                 const std::filesystem::path& source_root) {
  std::vector<ServiceCallPair> pairs;
  // No pair can come out when either side is empty, so return before any file is read.
  if (routes.empty() || spans.empty()) return pairs;
  // Routes by segment count, in collection order, so a call is compared only with routes of its length.
  std::map<std::size_t, std::vector<const RouteSignature*>> by_length;
  // The map holds pointers into `routes`, which stays unchanged for the whole call.
  for (const RouteSignature& route : routes) by_length[route.segments.size()].push_back(&route);

  for (const auto& [file_path, file_spans] : spans) {
    const std::optional<std::string> text = read_source_file(source_root / file_path);
    // Skipping a file drops all its spans, but the remaining files are still searched.
    if (!text || !is_valid_utf8(*text)) continue;
    for (const FunctionSpan& span : file_spans) {
      // Spans are searched independently, so a call on a line that two overlapping spans share is
      // credited to both functions.
      for_each_line_in(*text, span.first_line, span.last_line, [&](std::string_view line) {
        if (is_comment_line(line)) return;
        for_each_client_url(line, [&](std::string_view url) {
          const auto path = normalize_service_path(url);
          // Unlike a route, a called URL that does not normalize is dropped, so a relative
          // "users/5" matches nothing.
          if (!path) return;
          const std::vector<std::string_view> segments = call_segments(*path);
          const auto candidates = by_length.find(segments.size());
          if (candidates == by_length.end()) return;
          for (const RouteSignature* route : candidates->second) {
            // There is no preference for the more literal route: a call to "/users/me" pairs with
            // both "/users/me" and "/users/:id".
            if (route_fits(route->segments, segments)) pairs.emplace_back(span.id, route->id);
          }
        });
      });
    }
  }
  // Sorting makes the result independent of the file map's iteration order and brings repeats
  // together, which std::unique needs because it removes only adjacent equals.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

std::vector<ServiceCallPair> find_service_calls(const tessel::graph::dir_graph::DirGraph& graph,
                                                const std::filesystem::path& source_root) {
  const std::vector<RouteSignature> routes = collect_route_signatures(graph);
  // Without routes the scan for function spans is skipped too.
  if (routes.empty()) return {};
  return match_service_calls(routes, collect_function_spans(graph), source_root);
}

std::expected<tessel::datatypes::DataFrame, std::string> service_call_frame(const std::vector<ServiceCallPair>& pairs) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(pairs.size());
  for (const auto& [function, route] : pairs) {
    // The cells must follow the order of the column names below: function as source, route as
    // target, then the fixed confidence.
    rows.push_back({Value::string(function), Value::string(route), Value::string("inferred")});
  }
  return tessel::datatypes::DataFrame::from_rows({"source_id", "target_id", "confidence"}, std::move(rows));
}

std::string service_call_summary(std::size_t count) {
  return "[cross-lang] " + std::to_string(count) + " CALLS_SERVICE edge(s)";
}

}  // namespace vantrel::ingest::service_calls
