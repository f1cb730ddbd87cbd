#include "tools/cypher_envelope.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "param/json_form.hpp"
#include "tools/retrieval_facts.hpp"
#include "tools/temporal_facts.hpp"
#include "tools/value_rows.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr std::size_t kMaxValueTargets = 16;
constexpr int kMaxTargetDepth = 5;
constexpr std::size_t kListedColumns = 24;
constexpr std::size_t kListedColumnChars = 128;
constexpr std::uint64_t kTextRowPreview = 15;
constexpr std::uint64_t kCsvTextRows = 200;

nlohmann::json bounded_response() { return {{"max_bytes", 4096}, {"mode", "bounded"}}; }

std::string escape_pointer_segment(const std::string& key) {
  std::string out;
  for (const char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// The first 128 characters (code points, not bytes) of a column name.
std::string cut_to_chars(const std::string& text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == chars) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace

nlohmann::json query_diagnostics_to_json(const graph::engine::QueryResult& result, const ExecutionFacts& facts) {
  nlohmann::json diagnostics = nlohmann::json::object();
  diagnostics["retrieval"] = retrieval_facts_to_json(result.retrieval);
  diagnostics["elapsed_ms"] = facts.elapsed_ms;
  diagnostics["timeout_ms"] = facts.timeout_ms ? nlohmann::json(*facts.timeout_ms) : nlohmann::json();
  diagnostics["warnings"] = result.warnings;
  diagnostics["row_limit"] = result.row_limit ? nlohmann::json(result.row_limit->limit) : nlohmann::json();
  diagnostics["total_rows"] = result.row_limit ? nlohmann::json(result.row_limit->total) : nlohmann::json();
  if (result.temporal) diagnostics["temporal"] = temporal_facts_to_json(*result.temporal);
  return diagnostics;
}

void collect_value_targets(const nlohmann::json& value, const std::string& pointer, int depth,
                           nlohmann::json& targets) {
  if (targets.size() >= kMaxValueTargets) return;
  const bool descend = depth <= kMaxTargetDepth;
  if (value.is_array() && descend) {
    for (std::size_t i = 0; i < value.size() && targets.size() < kMaxValueTargets; ++i) {
      collect_value_targets(value[i], pointer + "/" + std::to_string(i), depth + 1, targets);
    }
    return;
  }
  if (value.is_object() && descend) {
    for (const auto& [key, member] : value.items()) {
      if (targets.size() >= kMaxValueTargets) return;
      collect_value_targets(member, pointer + "/" + escape_pointer_segment(key), depth + 1, targets);
    }
    return;
  }
  if ((value.is_array() || value.is_object()) && value.empty()) return;
  targets.push_back({{"json_pointer", pointer}, {"offset", 0}, {"response", bounded_response()}});
}

nlohmann::json build_navigation_directory(const std::vector<std::string>& columns, const nlohmann::json& rows,
                                          std::uint64_t row_count, std::uint64_t text_rows) {
  nlohmann::json listed = nlohmann::json::array();
  for (std::size_t i = 0; i < columns.size() && i < kListedColumns; ++i) {
    listed.push_back(cut_to_chars(columns[i], kListedColumnChars));
  }
  const std::pair<const char*, const char*> sections[] = {
      {"/columns", "ordered column names"},
      {"/rows", "positional rows in original order"},
      {"/diagnostics", "engine diagnostics and warnings"},
      {"/coverage", "query and executor limit facts"},
      {"/identity", "active graph and response steering"},
      {"/operation", "read/write and output format"},
      {"/representation", "text presentation completeness"},
  };
  nlohmann::json section_list = nlohmann::json::array();
  for (const auto& [pointer, description] : sections) {
    section_list.push_back({{"description", description}, {"json_pointer", pointer}});
  }
  const std::tuple<const char*, const char*, std::uint64_t> targets[] = {
      {"continue rows after the text presentation", "/rows", text_rows},
      {"inspect ordered column names", "/columns", 0},
      {"inspect warnings and execution facts", "/diagnostics", 0},
      {"inspect query and executor limits", "/coverage", 0},
  };
  nlohmann::json target_list = nlohmann::json::array();
  for (const auto& [purpose, pointer, offset] : targets) {
    target_list.push_back(
        {{"json_pointer", pointer}, {"offset", offset}, {"purpose", purpose}, {"response", bounded_response()}});
  }
  nlohmann::json observed = nlohmann::json::array();
  for (std::size_t row = 0; row < 2 && row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      collect_value_targets(rows[row][column], "/rows/" + std::to_string(row) + "/" + std::to_string(column), 0,
                            observed);
    }
  }
  const std::size_t omitted = columns.size() > kListedColumns ? columns.size() - kListedColumns : 0;
  // The lists go in moved: an initializer list copies what it is given by name.
  return {
      {"available",
       {{"column_count", columns.size()},
        {"columns", std::move(listed)},
        {"row_count", row_count},
        {"sections", std::move(section_list)}}},
      {"composition",
       "Copy one target's json_pointer, offset and response into the framework's advertised selected_value "
       "arguments. Keep its session-specific name and result_id unchanged."},
      {"observed_value_targets", std::move(observed)},
      {"omissions", {{"column_names", omitted}, {"complete_column_names_at", "/columns"}}},
      {"schema_version", 1},
      {"targets", std::move(target_list)},
  };
}

nlohmann::json CypherEnvelope::whole_object() const {
  nlohmann::json whole = object;
  if (rows) whole["rows"] = ferrule::core::deferred_rows_json(*rows);
  return whole;
}

CypherEnvelope build_cypher_envelope(graph::engine::QueryResult result,
                                     const std::vector<std::int64_t>& literal_limits, std::string text,
                                     const std::string& footer, const ExecutionFacts& facts) {
  // The navigation directory reads the first two rows; the rest stay as the engine gave them.
  nlohmann::json head_rows = nlohmann::json::array();
  for (std::size_t row = 0; row < 2 && row < result.rows.size(); ++row) {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& cell : result.rows[row]) cells.push_back(param::value_to_tagged_json(cell));
    head_rows.push_back(std::move(cells));
  }
  const std::uint64_t executed = result.rows.size();
  const std::vector<std::int64_t>& limits = literal_limits;
  const bool matches = std::any_of(limits.begin(), limits.end(), [executed](std::int64_t limit) {
    return limit >= 0 && static_cast<std::uint64_t>(limit) == executed;
  });
  const char* limit_status = limits.empty() ? "no_literal_limit"
                             : matches      ? "executed_rows_match_a_literal_limit"
                                            : "executed_rows_do_not_match_a_literal_limit";
  const bool csv = result.output_format == graph::engine::QueryOutputFormat::Csv;
  std::uint64_t text_rows = 0;
  bool text_complete = false;
  if (!csv) {
    text_rows = std::min(executed, kTextRowPreview);
    text_complete = executed <= kTextRowPreview;
  } else if (!text.starts_with("FORMAT CSV:")) {
    text_rows = std::min(executed, kCsvTextRows);
    text_complete = executed <= kCsvTextRows && text.find("FORMAT CSV truncated:") == std::string::npos;
  }
  nlohmann::json navigation = build_navigation_directory(result.columns, head_rows, executed, text_rows);
  nlohmann::json object = {
      {"columns", result.columns},
      {"coverage",
       {{"database_population", "unknown"},
        {"engine_row_limit", result.row_limit ? nlohmann::json(result.row_limit->limit) : nlohmann::json()},
        {"executed_rows", executed},
        {"literal_limit_status", limit_status},
        {"query_literal_limits", limits},
        {"rows_before_engine_limit", result.row_limit ? nlohmann::json(result.row_limit->total) : nlohmann::json()}}},
      {"diagnostics", query_diagnostics_to_json(result, facts)},
      {"identity", {{"footer", footer}, {"rebuild_warning", nullptr}, {"steering", nlohmann::json::array()}}},
      {"kind", "cypher_result"},
      {"navigation", std::move(navigation)},
      {"operation", {{"mutation", result.writes}, {"output_format", csv ? "csv" : "rows"}}},
      {"representation",
       {{"text_complete", text_complete},
        {"text_kind", csv ? "csv" : "row_preview"},
        {"text_row_limit", csv ? kCsvTextRows : kTextRowPreview},
        {"text_rows", text_rows}}},
      {"rows", nlohmann::json::array()},
      {"schema_version", 1},
  };
  return CypherEnvelope{std::move(object), std::move(text), std::make_shared<const ValueRows>(std::move(result.rows))};
}

nlohmann::json cypher_envelope_schema() {
  const nlohmann::json nullable_count = {{"type", nlohmann::json::array({"integer", "null"})}, {"minimum", 0}};
  return {
      {"$schema", "https://json-schema.org/draft/2020-12/schema"},
      {"title", "CypherResultEnvelope"},
      {"description",
       "Complete native evidence retained behind the MCP text presentation.\n\nRows stay positional so duplicate "
       "column names and query order survive. The navigation directory names only schema paths and observed\n"
       "counts; it does not infer semantic groups from column names or values."},
      {"type", "object"},
      {"properties",
       {{"schema_version", {{"type", "integer"}, {"minimum", 0}, {"maximum", 255}}},
        {"kind", {{"type", "string"}}},
        {"columns", {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"rows", {{"type", "array"}, {"items", {{"type", "array"}}}}},
        {"diagnostics", nlohmann::json::object()},
        {"coverage",
         {{"type", "object"},
          {"properties",
           {{"executed_rows", {{"type", "integer"}, {"minimum", 0}}},
            {"engine_row_limit", nullable_count},
            {"rows_before_engine_limit", nullable_count},
            {"query_literal_limits", {{"type", "array"}, {"items", {{"type", "integer"}}}}},
            {"literal_limit_status", {{"type", "string"}}},
            {"database_population", {{"type", "string"}}}}}}},
        {"identity",
         {{"type", "object"},
          {"properties",
           {{"footer", {{"type", "string"}}},
            {"rebuild_warning", {{"type", nlohmann::json::array({"string", "null"})}}},
            {"steering", {{"type", "array"}, {"items", {{"type", "string"}}}}}}}}},
        {"operation",
         {{"type", "object"},
          {"properties", {{"mutation", {{"type", "boolean"}}}, {"output_format", {{"type", "string"}}}}}}},
        {"representation",
         {{"type", "object"},
          {"properties",
           {{"text_complete", {{"type", "boolean"}}},
            {"text_kind", {{"type", "string"}}},
            {"text_rows", {{"type", "integer"}, {"minimum", 0}}},
            {"text_row_limit", nullable_count}}}}},
        {"navigation", nlohmann::json::object()}}},
      {"required",
       {"schema_version", "kind", "columns", "rows", "diagnostics", "coverage", "identity", "operation",
        "representation", "navigation"}},
  };
}

}  // namespace tessel::mcp::tools
