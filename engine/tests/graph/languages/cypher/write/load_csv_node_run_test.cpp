#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "support/result_rows_json.hpp"
#include "support/temp_dir.hpp"
#include "support/shared_graphs.hpp"
#include "support/deferred_text.hpp"

// `LOAD CSV ... CREATE (:T {...})` writes each batch of records as a run of nodes. Each case runs the same
// statements with the run and with every record through the general CREATE; the counters and errors, the
// nodes (ids, titles, properties), the kinds recorded for the type and the ids drawn afterwards must agree.
namespace tessel::graph::languages::cypher::write {
namespace {

namespace fs = std::filesystem;
using tessel::testing::rows_json;

// Rows id,name,lines over `count` records: every 13th without a name, every 17th with an empty line count and
// every 29th with a fractional one (null and float values beside the integers); row `bad_at` carries "x" as
// its weight, which `10 / toInteger(r.w)` cannot divide by.
std::string node_run_rows(int count, int bad_at = -1, int first = 0) {
  std::string text = "id,name,lines,w\n";
  for (int i = first; i < first + count; ++i) {
    const std::string name = i % 13 == 0 ? "" : "n" + std::to_string(i);
    const std::string lines = i % 17 == 0 ? "" : i % 29 == 0 ? std::to_string(i) + ".5" : std::to_string(i);
    text += "f" + std::to_string(i) + "," + name + "," + lines + "," + (i == bad_at ? "0" : "1") + "\n";
  }
  return text;
}

// Records that put every field reading to the test: a quoted field holding the delimiter, a quote and a line
// break, a quoted empty field, short records (trailing fields missing), texts each conversion reads its own
// way (signs, spaces, fractions, exponents, hex, words in any case) and empty fields, over `count` records.
std::string odd_field_rows(int count) {
  static const char* const kNumbers[] = {"7", " 7", "-0", "7.9", "-7.9", "1e3", "0x1F", "x", "", "9223372036854775808"};
  static const char* const kWords[] = {"true", "TRUE", "False", "yes", "", "\"t,rue\"", "\"\"", "0"};
  std::string text = "id,name,n,flag,n\n";  // `n` twice: the last field wins
  for (int i = 0; i < count; ++i) {
    text += "k" + std::to_string(i) + ",";
    text += i % 11 == 0 ? "\"a, \"\"quoted\"\"\nname " + std::to_string(i) + "\"" : i % 7 == 0 ? "" : "m" + std::to_string(i);
    if (i % 19 == 3) {  // a record cut short after its name
      text += "\n";
      continue;
    }
    text += std::string(",") + kNumbers[i % 10] + "," + kWords[i % 8] + "," + kNumbers[(i / 10) % 10] + "\n";
  }
  return text;
}

// Rows id,name over `count` records whose line ends vary (LF, CR LF, a lone CR) with blank lines of each
// kind between some of them; every 23rd name is quoted and holds a line break of the record's own kind.
std::string line_end_rows(int count) {
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\n\r\n\r"};
  std::string text = "id,name\r\n";
  for (int i = 0; i < count; ++i) {
    const std::string end = kEnds[i % 6];
    text += "e" + std::to_string(i) + ",";
    text += i % 23 == 0 ? "\"two" + end + "lines\"" : "n" + std::to_string(i);
    text += end;
  }
  return text;
}

// Rows id,name over `count` records with `bad` put in place of record `at`'s name (0-based).
std::string rows_with(int count, int at, const std::string& bad) {
  std::string text = "id,name\n";
  for (int i = 0; i < count; ++i) text += "b" + std::to_string(i) + "," + (i == at ? bad : "n" + std::to_string(i)) + "\n";
  return text;
}

struct NodeRunCase {
  std::string name;
  std::vector<std::pair<std::string, tessel::testing::DeferredText>> files;
  std::vector<std::string> statements;
  std::optional<std::uint64_t> max_write_bytes = std::nullopt;
  // The ceiling on one record's bytes.
  std::size_t max_record_bytes = executor::LoadCsvSettings{}.limits.max_record_bytes;
};
void PrintTo(const NodeRunCase& c, std::ostream* os) { *os << c.name; }

struct NodeRunOutcome {
  std::vector<std::string> results;  // per statement: its counters, or its error
  std::string nodes;
  std::string kinds;
  std::string next_automatic_id;
  // Rows of each type's store, absent ones included: a rolled-back run leaves none of its rows behind.
  std::string store_rows;
};

NodeRunOutcome run_node_case(const NodeRunCase& c, bool node_runs) {
  tessel::testing::TempDir dir;
  for (const auto& [name, bytes] : c.files) std::ofstream(dir.path() / name, std::ios::binary) << bytes.text();
  statement::ExecuteOptions options;
  options.load_csv.access = executor::LoadCsvAccess::within(fs::canonical(dir.path()).string());
  options.load_csv.bulk_writes = node_runs;
  options.max_write_bytes = c.max_write_bytes;
  options.load_csv.limits.max_record_bytes = c.max_record_bytes;
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  NodeRunOutcome out;
  const std::string where = fs::canonical(dir.path()).string();
  for (const std::string& text : c.statements) {
    const auto result = execute_mut(graph, text, options);
    std::string said = result ? "nodes+" + std::to_string(result->counters.nodes_created) + " warnings " +
                                    std::to_string(result->warnings.size())
                              : "error: " + result.error().message();
    // The two runs read their files from directories of their own.
    for (std::size_t at = said.find(where); at != std::string::npos; at = said.find(where)) said.replace(at, where.size(), "DIR");
    out.results.push_back(std::move(said));
  }
  const auto nodes = statement::execute_read(
      graph, "MATCH (n) RETURN id(n), labels(n), n.id, n.title, properties(n) ORDER BY id(n)", {});
  out.nodes = nodes ? rows_json(*nodes) : "error: " + nodes.error().message();
  if (const auto* metadata = graph_node_type_metadata(graph))
    for (const auto& [type, kinds] : *metadata)
      for (const auto& [property, kind] : kinds) out.kinds += type + "." + property + "=" + kind + " ";
  for (const char* type : {"Function", "Auto", "Styled", "Doc"})
    if (const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(type)))
      out.store_rows += std::string(type) + "=" + std::to_string(store->total_rows()) + " ";
  const auto drawn = execute_mut(graph, "CREATE (n:Probe) RETURN n.id", {});
  out.next_automatic_id = drawn ? rows_json(*drawn) : "error: " + drawn.error().message();
  return out;
}

class LoadCsvNodeRunAgrees : public ::testing::TestWithParam<NodeRunCase> {};

TEST_P(LoadCsvNodeRunAgrees, WithTheGeneralCreate) {
  const NodeRunCase& c = GetParam();
  const NodeRunOutcome general = run_node_case(c, false);
  const NodeRunOutcome run = run_node_case(c, true);
  EXPECT_EQ(run.results, general.results);
  EXPECT_EQ(run.nodes, general.nodes);
  EXPECT_EQ(run.kinds, general.kinds);
  EXPECT_EQ(run.next_automatic_id, general.next_automatic_id);
  EXPECT_EQ(run.store_rows, general.store_rows);
}

const std::string kNodeRunLoad =
    "LOAD CSV WITH HEADERS FROM 'f.csv' AS r CREATE (:Function {id: r.id, name: r.name, lines: toInteger(r.lines), "
    "size: toFloat(r.lines)})";
// The plainest node ingest of file `file`.
std::string load_of(const std::string& file) {
  return "LOAD CSV WITH HEADERS FROM '" + file + "' AS r CREATE (:Function {id: r.id, name: r.name})";
}

const std::string kNodeRunLoadFailing =
    "LOAD CSV WITH HEADERS FROM 'g.csv' AS r CREATE (:Function {id: r.id, name: r.name, w: 10 / toInteger(r.w)})";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadCsvNodeRunAgrees,
    ::testing::Values(
        // Three batches of nodes with null names (derived titles), null and float values beside integers.
        NodeRunCase{"ThreeBatches",
                    {{"f.csv", [] { return node_run_rows(2600); }}},
                    {kNodeRunLoad, "MATCH (n:Function) RETURN count(n)"}},
        // A record of the third batch fails: nothing of the statement stays, not even its own batch's
        // first records, and the nodes of the statement before are kept whole with their columns.
        NodeRunCase{"AFailureInALaterBatchUndoesTheRuns",
                {{"f.csv", [] { return node_run_rows(700); }},
                 {"g.csv", [] { return node_run_rows(2500, 2300, 700); }}},
                {kNodeRunLoad, kNodeRunLoadFailing, kNodeRunLoadFailing.substr(0, kNodeRunLoadFailing.find(", w:")) + "})"}},
        // No id column: automatic ids, drawn while the nodes of the batch are written; a type whose first
        // node carries its id as title keeps that style for the nodes without a name.
        NodeRunCase{"AutomaticIdsAndTitleStyles",
                {{"a.csv", "name,k\n,1\nx,2\n,3\n"}, {"b.csv", "id,name\nt1,t1\nt2,\nt3,\n"}},
                {"CREATE (:Old {id: 7})",
                 "LOAD CSV WITH HEADERS FROM 'a.csv' AS r CREATE (:Auto {name: r.name, k: toInteger(r.k)})",
                 "LOAD CSV WITH HEADERS FROM 'b.csv' AS r CREATE (:Styled {id: r.id, name: r.name})",
                 "LOAD CSV WITH HEADERS FROM 'b.csv' AS r CREATE (:Styled {id: r.id + 'x', name: r.name})"}},
        // Ids repeated within and across batches warn alike; the type's id index is current after each.
        NodeRunCase{"RepeatedIds",
                {{"f.csv", [] { return node_run_rows(1200) + "f3,again,1,1\n"; }}},
                {kNodeRunLoad, "MATCH (n:Function {id: 'f3'}) RETURN count(n)", kNodeRunLoad}},
        // A uniqueness key on the type keeps it to the general CREATE, which refuses the repeated id alike.
        NodeRunCase{"AUniquenessKeyRefusesAlike",
                {{"f.csv", [] { return node_run_rows(1500) + "f1200,again,1,1\n"; }}},
                {"CREATE CONSTRAINT FOR (n:Function) REQUIRE n.id IS UNIQUE", kNodeRunLoad}},
        // Fields read from the records as they are and through each conversion (in any case), a column the
        // header lacks, quoted, empty and missing fields, over three batches.
        NodeRunCase{"FieldsAndConversionsOfRecords",
                {{"o.csv", [] { return odd_field_rows(2400); }}},
                {"LOAD CSV WITH HEADERS FROM 'o.csv' AS r CREATE (:Function {id: r.id, name: r.name, n: r.n, "
                 "i: toInteger(r.n), j: TOINT(r.n), f: toFloat(r.n), b: toBoolean(r.flag), s: toString(r.flag), "
                 "none: r.absent, nn: toInteger(r.absent)})"}},
        // The write ceiling reached in the third batch: the same refusal, and nothing of the statement stays.
        NodeRunCase{"ACeilingReachedInALaterBatch",
                {{"f.csv", [] { return node_run_rows(2600); }}},
                {"CREATE (:Function {id: 'first'})", kNodeRunLoad},
                1150000},
        // A required property on the type: the general CREATE refuses the first record without a name alike.
        NodeRunCase{"ARequiredPropertyRefusesAlike",
                {{"f.csv", [] { return node_run_rows(2600); }}},
                {"CREATE CONSTRAINT FOR (n:Function) REQUIRE n.name IS NOT NULL", kNodeRunLoad}},
        // A title column and a name column: the title wins, and both are kept as properties.
        NodeRunCase{"TitleAndName",
                {{"t.csv", "id,title,name\na,Alpha,first\nb,,second\nc,Gamma,\n"}},
                {"LOAD CSV WITH HEADERS FROM 't.csv' AS r CREATE (:Doc {name: r.name, id: r.id, title: r.title})"}},
        // Records with every line end and blank lines of each kind, quoted fields holding line breaks of
        // each kind, over three batches.
        NodeRunCase{"EveryLineEndAndBlankLines", {{"e.csv", [] { return line_end_rows(2300); }}}, {load_of("e.csv")}},
        // Ids repeated where batches meet warn as they do through the general CREATE.
        NodeRunCase{"RepeatedIdsWhereBatchesMeet",
                {{"f.csv", [] { return node_run_rows(1200) + "f3,again,1,1\nf999,again,1,1\n"; }}},
                {kNodeRunLoad, kNodeRunLoad}},
        // A malformed record of a later batch, and another past it: the first one is reported, by its row
        // and line, and nothing of the statement stays.
        NodeRunCase{"TheFirstMalformedRecordOfTheFileIsReported",
                {{"u.csv", [] { return rows_with(2500, 1700, "bad\xC3(") + "z,\"open\n"; }}},
                {load_of("u.csv")}},
        // A malformed record that opens a batch, the batch before it full.
        NodeRunCase{"AMalformedRecordOpeningABatch",
                    {{"u.csv", [] { return rows_with(2300, 2000, "\xFF"); }}},
                    {load_of("u.csv")}},
        // A quoted field never closed, opened in an early batch: it runs to the end of the file.
        NodeRunCase{"AQuoteNeverClosed", {{"q.csv", [] { return rows_with(1500, 900, "\"open"); }}}, {load_of("q.csv")}},
        // Past the bytes the header's read buffered: a record past the ceiling on a record's bytes, and one
        // within it whose field holds line breaks.
        NodeRunCase{"ARecordPastTheCeiling",
                {{"l.csv", [] { return rows_with(8000, 7500, std::string(300, 'x')); }},
                 {"m.csv", [] { return rows_with(8000, 7000, "\"" + std::string(150, '\n') + "\""); }}},
                {load_of("l.csv"), load_of("m.csv")}, std::nullopt, 200},
        // Nothing past the header, a header without a line end, a last record without one, a byte-order
        // mark: each read alike.
        NodeRunCase{"HeadersAndLastLines",
                {{"h1.csv", "id,name\n"}, {"h2.csv", "id,name"}, {"h3.csv", "\xEF\xBB\xBFid,name\r\na,b\r\nc,d"},
                 {"h4.csv", "id,name\n\n\n"}},
                {load_of("h1.csv"), load_of("h2.csv"), load_of("h3.csv"), load_of("h4.csv")}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
