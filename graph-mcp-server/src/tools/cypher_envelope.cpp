/*
 * Turns an engine query result into a JSON envelope of facts about it, kept beside the
 * presentation text and the rows. build_cypher_envelope converts only the first two rows to JSON,
 * works out how much the text shows, and adds limits, diagnostics and a navigation directory of
 * JSON pointers into the envelope. The rows are moved out last, since the steps before still read
 * the result. The object's own "rows" stays empty until whole_object fills it in a copy.
 */
#include "tools/cypher_envelope.hpp"

#include <string_view>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "param/json_form.hpp"
#include "tools/cypher_text.hpp"
#include "tools/retrieval_facts.hpp"
#include "tools/temporal_facts.hpp"
#include "tools/value_rows.hpp"

namespace tessel::mcp::tools {

namespace {

// One cap for the whole directory, not for each cell or row, because all of them append to the
// same array.
constexpr std::size_t kMaxValueTargets = 16;
// A cell starts at depth 0 and a container at depth 5 is still opened, so what lies at depth 6 is
// offered whole.
constexpr int kMaxTargetDepth = 5;
constexpr std::size_t kListedColumns = 24;
constexpr std::size_t kListedColumnChars = 128;
// Also sets how many rows count as the head of an inline CSV.
constexpr std::uint64_t kTextRowPreview = 15;
constexpr std::uint64_t kCsvTextRows = 200;

// The trees here are built member by member, never from nested initializer lists: a list holds copies of its
// values, and a copy destroyed while a refused allocation unwinds would allocate in its destructor (as a tree
// left whole would), which ends the process. Each tree is taken apart leaves first on such an unwind. A tree
// goes under its name only once the member is made (`slot = tree`, never `object["name"] = tree` in one
// expression, which makes the tree first and leaves it in a temporary should the member's allocation fail).

// A target's pointer, offset and bounded response, into `target`.
void fill_target(nlohmann::json& target, std::string pointer, std::uint64_t offset) {
  target["json_pointer"] = std::move(pointer);
  target["offset"] = offset;
  nlohmann::json& response = target["response"];
  response["max_bytes"] = 4096;
  response["mode"] = "bounded";
}

// JSON pointers keep "/" as separator and "~" as escape sign, so the key "a/b~c" becomes
// "a~1b~0c". Going through the key once keeps the "~" of a new "~1" from being escaped again.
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
    // Only bytes that start a UTF-8 character are counted, and the cut falls just before the first
    // one too many: "añb" cut to 2 characters keeps the 3 bytes of "añ". A text that is short
    // enough is returned whole.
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
  // Declared right after the tree and before any member is added: it is destroyed before the tree,
  // so on an unwind it still finds the tree in place.
  const vantrel::json_release::JsonTreeUnwindRelease release_diagnostics(diagnostics);
  nlohmann::json& retrieval = diagnostics["retrieval"];
  retrieval = retrieval_facts_to_json(result.retrieval);
  diagnostics["elapsed_ms"] = facts.elapsed_ms;
  // An absent value is written as null, so the key is present in every answer.
  diagnostics["timeout_ms"] = facts.timeout_ms ? nlohmann::json(*facts.timeout_ms) : nlohmann::json();
  nlohmann::json& warnings = diagnostics["warnings"];
  warnings = result.warnings;
  // Limit and total come from the same optional and are null together. A null total_rows therefore
  // means that no engine limit was reported, not that there were no rows.
  diagnostics["row_limit"] = result.row_limit ? nlohmann::json(result.row_limit->limit) : nlohmann::json();
  diagnostics["total_rows"] = result.row_limit ? nlohmann::json(result.row_limit->total) : nlohmann::json();
  // Unlike the members above, this one is left out altogether when there is nothing to report.
  if (result.temporal) {
    nlohmann::json& temporal = diagnostics["temporal"];
    temporal = temporal_facts_to_json(*result.temporal);
  }
  return diagnostics;
}

// Walks a value depth first and adds a target for each scalar it reaches, null included. For
// {"a":[1,{"b":2}]} at "/rows/0/0" the targets are "/rows/0/0/a/0" and "/rows/0/0/a/1/b".
// Containers that are opened get no target of their own, so an empty one adds nothing.
void collect_value_targets(const nlohmann::json& value, const std::string& pointer, int depth,
                           nlohmann::json& targets) {
  if (targets.size() >= kMaxValueTargets) return;
  const bool descend = depth <= kMaxTargetDepth;
  if (value.is_array() && descend) {
    // The cap is tested again before each element, so a long array is left as soon as the
    // directory is full.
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
  // Containers get this far only below the depth limit. A filled one becomes a single target for
  // its whole content; an empty one is skipped, as it is higher up.
  if ((value.is_array() || value.is_object()) && value.empty()) return;
  fill_target(targets.emplace_back(), pointer, 0);
}

nlohmann::json build_navigation_directory(const std::vector<std::string>& columns, const nlohmann::json& rows,
                                          std::uint64_t row_count, std::uint64_t text_rows) {
  nlohmann::json navigation = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_navigation(navigation);
  nlohmann::json& available = navigation["available"];
  available["column_count"] = columns.size();
  // The references taken here outlive later insertions because nlohmann::json keeps object members
  // in a std::map, whose elements do not move. Array elements can move, so the references from
  // emplace_back further down are each used before the next one is added.
  nlohmann::json& listed = available["columns"] = nlohmann::json::array();
  for (std::size_t i = 0; i < columns.size() && i < kListedColumns; ++i) {
    listed.push_back(cut_to_chars(columns[i], kListedColumnChars));
  }
  available["row_count"] = row_count;
  // These pointers repeat the member names that build_cypher_envelope gives the object. Renaming a
  // member there without changing it here would leave a pointer that leads nowhere.
  const std::pair<const char*, const char*> sections[] = {
      {"/columns", "ordered column names"},
      {"/rows", "positional rows in original order"},
      {"/diagnostics", "engine diagnostics and warnings"},
      {"/coverage", "query and executor limit facts"},
      {"/identity", "active graph and response steering"},
      {"/operation", "read/write and output format"},
      {"/representation", "text presentation completeness"},
  };
  nlohmann::json& section_list = available["sections"];
  for (const auto& [pointer, description] : sections) {
    nlohmann::json& section = section_list.emplace_back();
    section["description"] = description;
    section["json_pointer"] = pointer;
  }
  navigation["composition"] =
      "Copy one target's json_pointer, offset and response into the framework's advertised selected_value "
      "arguments. Keep its session-specific name and result_id unchanged.";
  nlohmann::json& observed = navigation["observed_value_targets"] = nlohmann::json::array();
  // The first row is walked before the second, so a wide or deeply nested first row can use up all
  // 16 targets and leave none for the second.
  for (std::size_t row = 0; row < 2 && row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      collect_value_targets(rows[row][column], "/rows/" + std::to_string(row) + "/" + std::to_string(column), 0,
                            observed);
    }
  }
  nlohmann::json& omissions = navigation["omissions"];
  // With 30 columns, 24 are listed and 6 reported here. The comparison comes first because the
  // unsigned difference would wrap for fewer than 24.
  omissions["column_names"] = columns.size() > kListedColumns ? columns.size() - kListedColumns : 0;
  omissions["complete_column_names_at"] = "/columns";
  navigation["schema_version"] = 1;
  // The offset of the first target skips the rows the text already shows: with 40 rows and 15 in
  // the text, reading goes on at 15. It is 0 when the CSV went to a file, as the text then shows
  // no rows.
  const std::tuple<const char*, const char*, std::uint64_t> targets[] = {
      {"continue rows after the text presentation", "/rows", text_rows},
      {"inspect ordered column names", "/columns", 0},
      {"inspect warnings and execution facts", "/diagnostics", 0},
      {"inspect query and executor limits", "/coverage", 0},
  };
  nlohmann::json& target_list = navigation["targets"];
  for (const auto& [purpose, pointer, offset] : targets) {
    // The new element is null and becomes an object with the first member that fill_target
    // assigns.
    nlohmann::json& target = target_list.emplace_back();
    fill_target(target, pointer, offset);
    target["purpose"] = purpose;
  }
  return navigation;
}

// Works on a copy, so the stored object keeps its empty "rows" and the call can be repeated.
// Without rows the empty array stands.
nlohmann::json CypherEnvelope::whole_object() const {
  nlohmann::json whole = object;
  if (rows) whole["rows"] = ferrule::core::deferred_rows_json(*rows);
  return whole;
}

// The result and the text are taken by value so that the rows and the text can be moved into the
// envelope rather than copied.
CypherEnvelope build_cypher_envelope(graph::engine::QueryResult result,
                                     const std::vector<std::int64_t>& literal_limits, std::string text,
                                     const std::string& footer, const ExecutionFacts& facts) {
  // The navigation directory reads the first two rows; the rest stay as the engine gave them.
  nlohmann::json head_rows = nlohmann::json::array();
  const vantrel::json_release::JsonTreeRelease release_head_rows(head_rows);
  for (std::size_t row = 0; row < 2 && row < result.rows.size(); ++row) {
    nlohmann::json& cells = head_rows.emplace_back(nlohmann::json::array());
    for (const auto& cell : result.rows[row]) cells.push_back(param::value_to_tagged_json(cell));
  }
  // Read now because the row vector is moved away at the end, after which its size would say
  // nothing.
  const std::uint64_t executed = result.rows.size();
  const std::vector<std::int64_t>& limits = literal_limits;
  const bool matches = std::any_of(limits.begin(), limits.end(), [executed](std::int64_t limit) {
    // The sign is tested before the cast, which would turn -1 into the largest unsigned value. One
    // match is enough: limits 5 and 100 with 100 rows match. A match says only that the numbers
    // are equal, not that rows were cut off.
    return limit >= 0 && static_cast<std::uint64_t>(limit) == executed;
  });
  const char* limit_status = limits.empty() ? "no_literal_limit"
                             : matches      ? "executed_rows_match_a_literal_limit"
                                            : "executed_rows_do_not_match_a_literal_limit";
  const bool csv = result.output_format == graph::engine::QueryOutputFormat::Csv;
  // These starting values stand for a CSV whose text is the export note: it has no rows in it, so
  // none count as shown and the text is not complete.
  std::uint64_t text_rows = 0;
  bool text_complete = false;
  if (!csv) {
    text_rows = std::min(executed, kTextRowPreview);
    text_complete = executed <= kTextRowPreview;
  } else if (!text.starts_with("FORMAT CSV:")) {
    text_rows = std::min(executed, kCsvTextRows);
    // The row count alone does not settle this, as the inline text can carry a truncation line
    // with fewer rows too: 50 rows with that line give text_rows 50 and an incomplete text.
    text_complete = executed <= kCsvTextRows && text.find("FORMAT CSV truncated:") == std::string::npos;
  }
  nlohmann::json object = nlohmann::json::object();
  const vantrel::json_release::JsonTreeRelease release_object(object);
  nlohmann::json& columns = object["columns"];
  // Copied rather than moved, because the navigation directory reads the column names from the
  // result further down.
  columns = result.columns;
  nlohmann::json& coverage = object["coverage"];
  coverage["database_population"] = "unknown";
  coverage["engine_row_limit"] = result.row_limit ? nlohmann::json(result.row_limit->limit) : nlohmann::json();
  coverage["executed_rows"] = executed;
  coverage["literal_limit_status"] = limit_status;
  nlohmann::json& literal_limits_listed = coverage["query_literal_limits"];
  literal_limits_listed = limits;
  coverage["rows_before_engine_limit"] = result.row_limit ? nlohmann::json(result.row_limit->total) : nlohmann::json();
  nlohmann::json& diagnostics = object["diagnostics"];
  // Has to run before the rows are moved, as it takes the whole result by reference.
  diagnostics = query_diagnostics_to_json(result, facts);
  nlohmann::json& identity = object["identity"];
  identity["footer"] = footer;
  identity["rebuild_warning"] = nullptr;
  identity["steering"] = nlohmann::json::array();
  object["kind"] = "cypher_result";
  nlohmann::json& navigation = object["navigation"];
  navigation = build_navigation_directory(result.columns, head_rows, executed, text_rows);
  nlohmann::json& operation = object["operation"];
  operation["mutation"] = result.writes;
  operation["output_format"] = csv ? "csv" : "rows";
  nlohmann::json& representation = object["representation"];
  representation["text_complete"] = text_complete;
  representation["text_kind"] = csv ? "csv" : "row_preview";
  representation["text_row_limit"] = csv ? kCsvTextRows : kTextRowPreview;
  representation["text_rows"] = text_rows;
  // A placeholder that gives the object its full set of members; the real rows travel separately
  // in the ValueRows.
  object["rows"] = nlohmann::json::array();
  object["schema_version"] = 1;
  // An inline CSV is the rows themselves (a fetch URL is not): its head is its header and as many rows as the
  // row table shows.
  std::optional<std::uint64_t> csv_head;
  if (csv && !text.starts_with("FORMAT CSV:")) {
    // One line for the header is added to the 15 rows. The view points into the text, so the count
    // must be finished before the text is moved into the envelope.
    const std::string_view head(text.data(), csv_head_bytes(text, 1 + kTextRowPreview));
    // Counts characters rather than bytes by leaving out UTF-8 continuation bytes, so "é" adds 1
    // and not 2.
    csv_head = static_cast<std::uint64_t>(std::count_if(head.begin(), head.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }
  // The last use of the result. The head count stays empty for row output and for an exported CSV.
  auto rows = std::make_shared<const ValueRows>(std::move(result.rows), csv_head);
  // Moving leaves the local object null, so the release guard declared beside it finds no members
  // when the function returns.
  return CypherEnvelope{std::move(object), std::move(text), std::move(rows)};
}

// Parsed rather than built from nested initializer lists: a refused allocation part way through then takes
// apart only what was built, leaves first (the lists' copies would be destroyed by the library's allocating
// destructor while unwinding).
constexpr std::string_view kCypherEnvelopeSchema = R"json({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "Complete native evidence retained behind the MCP text presentation.\n\nRows stay positional so duplicate column names and query order survive. The navigation directory names only schema paths and observed\ncounts; it does not infer semantic groups from column names or values.",
  "properties": {
    "columns": {
      "items": {
        "type": "string"
      },
      "type": "array"
    },
    "coverage": {
      "properties": {
        "database_population": {
          "type": "string"
        },
        "engine_row_limit": {
          "minimum": 0,
          "type": [
            "integer",
            "null"
          ]
        },
        "executed_rows": {
          "minimum": 0,
          "type": "integer"
        },
        "literal_limit_status": {
          "type": "string"
        },
        "query_literal_limits": {
          "items": {
            "type": "integer"
          },
          "type": "array"
        },
        "rows_before_engine_limit": {
          "minimum": 0,
          "type": [
            "integer",
            "null"
          ]
        }
      },
      "type": "object"
    },
    "diagnostics": {},
    "identity": {
      "properties": {
        "footer": {
          "type": "string"
        },
        "rebuild_warning": {
          "type": [
            "string",
            "null"
          ]
        },
        "steering": {
          "items": {
            "type": "string"
          },
          "type": "array"
        }
      },
      "type": "object"
    },
    "kind": {
      "type": "string"
    },
    "navigation": {},
    "operation": {
      "properties": {
        "mutation": {
          "type": "boolean"
        },
        "output_format": {
          "type": "string"
        }
      },
      "type": "object"
    },
    "representation": {
      "properties": {
        "text_complete": {
          "type": "boolean"
        },
        "text_kind": {
          "type": "string"
        },
        "text_row_limit": {
          "minimum": 0,
          "type": [
            "integer",
            "null"
          ]
        },
        "text_rows": {
          "minimum": 0,
          "type": "integer"
        }
      },
      "type": "object"
    },
    "rows": {
      "items": {
        "type": "array"
      },
      "type": "array"
    },
    "schema_version": {
      "maximum": 255,
      "minimum": 0,
      "type": "integer"
    }
  },
  "required": [
    "schema_version",
    "kind",
    "columns",
    "rows",
    "diagnostics",
    "coverage",
    "identity",
    "operation",
    "representation",
    "navigation"
  ],
  "title": "CypherResultEnvelope",
  "type": "object"
})json";

// Parses the text again on each call, so a caller owns its tree. The schema is kept by hand: a
// member added to or renamed in build_cypher_envelope has to be changed in its properties and its
// required list as well.
nlohmann::json cypher_envelope_schema() { return vantrel::json_release::parse_json_tree(kCypherEnvelopeSchema); }

}  // namespace tessel::mcp::tools
