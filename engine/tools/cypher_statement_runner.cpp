// Test-only: runs Cypher statements from standard input, in order, against one fresh in-memory graph with
// writes allowed, and prints one JSON line per statement:
//   {"columns": [...], "rows": [[...]], "counters": {...}}   (cells in the JSON form of `vantrel query`)
//   {"error": {"kind": "...", "class": "TypeError" or null, "message": "..."}}
// A write that runs out of memory is rolled back and answers its own error; any other statement that runs
// out of memory answers {"error": {"kind": "CypherExecution", "class": null, "message": "out of memory"}},
// the text the command line gives, and the run goes on.
// Statements are separated by lines holding only ";". A line ":params {json}" before a statement gives
// that statement its parameters. Blank statements are skipped. The exit status is 0 once every statement
// was handled, and 2 when the input itself is malformed (a :params line that is not a JSON object) or the
// arguments are not understood.
//
// usage: cypher_statement_runner [--max-write-bytes BYTES] [--save PATH] [--reader] [--allow-csv-import DIR]
//   --max-write-bytes: the ceiling on what one write statement adds to the graph (default 512 MiB).
//   --reader: while each statement runs, a reader holds the graph as it was before it, as a served answer
//           does, and the statement takes the graph for writing as the engine's write entry does: a write
//           then runs on a copy-on-write fork over the reader's storage.
//   --save: once every statement ran, the graph is saved to PATH as a .tsl file, so that the command line's
//           readers can be checked against graphs that statements made; a failed save exits with 1 and its
//           text on standard error.
//   --allow-csv-import: LOAD CSV may read the files beneath DIR (without it, LOAD CSV is refused, as for a
//           remote caller).
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "param/json_form.hpp"
#include "param/query_params.hpp"

namespace {

using namespace tessel::graph::languages::cypher;

struct Statement {
  std::string text;
  std::string params;  // JSON object text; empty for none
};

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::vector<Statement> read_statements(std::istream& in) {
  std::vector<Statement> out;
  Statement current;
  std::string line;
  const auto flush = [&] {
    if (!blank(current.text)) out.push_back(std::move(current));
    current = Statement{};
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == ";") {
      flush();
    } else if (line.rfind(":params", 0) == 0 && blank(current.text)) {
      current.params = line.substr(7);
    } else {
      current.text += line;
      current.text += '\n';
    }
  }
  flush();
  return out;
}

// The trees below are taken apart before they are destroyed (see json_tree_release.hpp): the library's
// destructor of a non-empty array or object allocates, and a refusal there would end the process.
nlohmann::json counters_json(const statement::MutationStats& s) {
  nlohmann::json c = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release(c);
  c["nodes_created"] = s.nodes_created;
  c["nodes_deleted"] = s.nodes_deleted;
  c["relationships_created"] = s.relationships_created;
  c["relationships_deleted"] = s.relationships_deleted;
  c["properties_set"] = s.properties_set;
  c["properties_removed"] = s.properties_removed;
  return c;
}

std::string compact(nlohmann::json value) {
  const vantrel::json_release::JsonTreeRelease release(value);
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json error_json(const tessel::error::EngineError& error) {
  nlohmann::json e = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release(e);
  e["error"]["kind"] = std::string(error.kind_name());
  const std::string_view error_class = tessel::error::cypher_error_class_name(error.cypher_class());
  e["error"]["class"] = error_class.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(error_class));
  e["error"]["message"] = error.message();
  return e;
}

struct Arguments {
  std::optional<std::uint64_t> max_write_bytes;
  std::optional<std::string> save_path;
  std::optional<std::string> csv_import_dir;
  bool reader = false;
};

// False when the arguments are not understood.
bool read_arguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--reader") {
      arguments.reader = true;
      continue;
    }
    if ((name != "--max-write-bytes" && name != "--save" && name != "--allow-csv-import") || i + 1 == argc)
      return false;
    const std::string_view text = argv[++i];
    if (name == "--save") {
      arguments.save_path = std::string(text);
      continue;
    }
    if (name == "--allow-csv-import") {
      arguments.csv_import_dir = std::string(text);
      continue;
    }
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    arguments.max_write_bytes = bytes;
  }
  return true;
}

// The statement's JSON line. A refused allocation unwinds out of it: the write road has already rolled
// its statement back and answered an error; a read's refusal reaches the caller, which reports it.
std::string statement_line(tessel::graph::dir_graph::DirGraph& graph, const Statement& s,
                           const tessel::param::QueryParams& params, const Arguments& arguments) {
  statement::ExecuteOptions options;
  options.params = &params;
  options.max_write_bytes = arguments.max_write_bytes;
  if (arguments.csv_import_dir) options.load_csv.access = executor::LoadCsvAccess::within(*arguments.csv_import_dir);
  const auto result = write::execute_mut(graph, s.text, options);
  if (!result) return compact(error_json(result.error()));
  nlohmann::json rows = nlohmann::json::array();
  const vantrel::json_release::JsonTreeRelease release_rows(rows);
  for (const auto& row : result->rows) {
    nlohmann::json cells = nlohmann::json::array();
    const vantrel::json_release::JsonTreeRelease release_cells(cells);
    for (const auto& cell : row) {
      // Named and released: a push refused memory leaves the cell's tree to be destroyed here.
      nlohmann::json value = tessel::param::value_to_tagged_json(cell);
      const vantrel::json_release::JsonTreeRelease release_value(value);
      cells.push_back(std::move(value));
    }
    rows.push_back(std::move(cells));
  }
  // Written by hand so that the keys keep the documented order.
  return "{\"columns\": " + compact(nlohmann::json(result->columns)) + ", \"rows\": " + compact(std::move(rows)) +
         ", \"counters\": " + compact(counters_json(result->counters)) + "}";
}

// What the command line answers for a statement that ran out of memory, as an error line. Printed from a
// literal: after a refused allocation there may be no room to build a string.
constexpr std::string_view kOutOfMemoryLine =
    "{\"error\": {\"kind\": \"CypherExecution\", \"class\": null, \"message\": \"out of memory\"}}\n";

int run(int argc, char** argv) {
  Arguments arguments;
  if (!read_arguments(argc, argv, arguments)) {
    std::cerr << "usage: cypher_statement_runner [--max-write-bytes BYTES] [--save PATH] [--reader] "
                 "[--allow-csv-import DIR]\n";
    return 2;
  }
  const std::vector<Statement> statements = read_statements(std::cin);
  // The stream swallows a refused allocation of a line it reads and only marks itself bad: running what was
  // read before it would answer for part of the input as though it were all.
  if (std::cin.bad()) {
    std::cerr << "cypher_statement_runner: the statements could not be read\n";
    return 1;
  }
  tessel::graph::dir_graph::SharedGraph graph = tessel::graph::engine::new_empty_graph();
  for (const Statement& s : statements) {
    tessel::param::QueryParams params;
    if (!blank(s.params)) {
      nlohmann::json parsed = nlohmann::json::parse(s.params, nullptr, false);
      const vantrel::json_release::JsonTreeRelease release(parsed);
      if (parsed.is_discarded() || !parsed.is_object()) {
        std::cerr << "cypher_statement_runner: a :params line must hold a JSON object\n";
        return 2;
      }
      auto decoded = tessel::param::params_from_json_object(parsed);
      if (!decoded) {
        std::cerr << "cypher_statement_runner: the :params object cannot be used as parameters\n";
        return 2;
      }
      params = std::move(*decoded);
    }
    bool out_of_memory = false;
    try {
      const tessel::graph::dir_graph::SharedGraph reader = arguments.reader ? graph : nullptr;
      tessel::graph::dir_graph::DirGraph& writer = arguments.reader ? tessel::graph::dir_graph::graph_mut(graph) : *graph;
      // Flushed line by line, so that a reader of the pipe sees each statement end when it ends.
      std::cout << statement_line(writer, s, params, arguments) << '\n' << std::flush;
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (const std::length_error&) {
      out_of_memory = true;
    }
    if (out_of_memory) std::cout << kOutOfMemoryLine;
  }
  if (arguments.save_path) {
    if (const auto saved = tessel::graph::io::save_graph_to_path(graph, *arguments.save_path); !saved) {
      std::cerr << "cypher_statement_runner: " << saved.error().message << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace

// Memory refused outside a statement (reading the input, making the graph, saving it) ends the run with an
// error instead of the process.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::fputs("cypher_statement_runner: out of memory\n", stderr);
  return 1;
}
