/*
 * Runs LOAD CSV statements against small graphs and compares answers, error texts and the graph
 * left behind with exact expectations. Most tests write their input into a temporary import
 * directory, grant the statement access to it through the execute options, run the statement on a
 * new empty graph and compare the rows as JSON text. The tables of cases cover parsing, failures,
 * confinement to the granted directory, the clauses that stop streaming, and batches read ahead of
 * the writer. Files longer than 1000 records exist to cross batch boundaries, so their sizes
 * matter as much as their contents. The disk cases leave the comparison to a shared helper that
 * runs the same statements on both kinds of graph.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/parallel/thread_start.hpp"
#include "param/json_form.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"
#include "support/shared_graphs.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::languages::cypher::statement {
namespace {

namespace fs = std::filesystem;
using datatypes::Value;

using tessel::testing::rows_json;

using Files = std::vector<std::pair<std::string, std::string>>;

// An import directory holding the named files, and the options of a caller that granted it.
class ImportDir {
 public:
  // The files are written before access is granted, so the directory is already filled when a
  // statement first sees it. The body may call path() because both members, including dir_
  // declared last, are constructed before it runs.
  explicit ImportDir(const Files& files) {
    for (const auto& [name, bytes] : files) write(name, bytes);
    options.load_csv.access = executor::LoadCsvAccess::within(path().string());
  }
  // Resolves links in the temporary directory's own path, since the error texts are compared whole
  // and name the resolved path. A plain temporary path that runs through a link would not match
  // them.
  fs::path path() const { return fs::canonical(dir_.path()); }
  // Binary mode keeps the bytes as given, which matters for line ends and for the deliberately
  // broken UTF-8. Writing a name again replaces the old file, and a test may add files after the
  // grant.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Public so that a test can lower limits or add parameters before running its statement. The
  // access set by the constructor stays in place unless a test overwrites it.
  ExecuteOptions options;

 private:
  tessel::testing::TempDir dir_;
};

// How the engine error of a failed statement shows its message.
std::string execution_failure(const std::string& text) { return "Cypher execution error: " + text; }

std::string numbered_rows(int count, const std::string& header = "id") {
  std::string text = header + "\n";
  for (int i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// One statement that must succeed. The file is always stored as in.csv, which is the name the
// statement has to use.
struct ReadCase {
  std::string name;
  std::string file;
  std::string statement;
  // Compared as exact JSON text, so spacing, key order and the difference between null and an
  // empty string all count.
  std::string rows;
  std::vector<std::string> columns;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be shown as the raw bytes of the struct instead of its
// name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvReads : public ::testing::TestWithParam<ReadCase> {};

// Sends read-only statements through execute_mut, the entry point that also accepts writes, so
// these cases cover reading on that path.
TEST_P(LoadCsvReads, BindEveryRecord) {
  const ReadCase& c = GetParam();
  ImportDir dir(Files{{"in.csv", c.file}});
  // The handle stays in a local because the reference below points into the graph it holds.
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result = write::execute_mut(graph, c.statement, dir.options);
  // Has to be a fatal check: the lines after it dereference the result, which holds no value when
  // the statement failed.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), c.rows);
  EXPECT_EQ(result->columns, c.columns);
}

// The first case starts with a byte order mark that must not become part of the first column name,
// or row.name would be null. An empty field reads as null, and a field beyond the header is
// dropped: "1,,3" under "a,b" gives a = "1" and b = null. When no record is read, the result has
// no columns either, although RETURN names one. In the last case the ids run from 0 to 2000, and
// the multiples of 999 are 0, 999 and 1998, so the answer takes rows from two batches of 1000.
INSTANTIATE_TEST_SUITE_P(
    Statements, LoadCsvReads,
    ::testing::Values(
        ReadCase{"WithHeaders", "\xEF\xBB\xBFname,age\nAnn,30\n\"Lee, Bo\",\n",
                 "LOAD CSV WITH HEADERS FROM 'in.csv' AS row RETURN row.name, row.age",
                 R"([["Ann","30"],["Lee, Bo",null]])", {"row.name", "row.age"}},
        ReadCase{"WithoutHeaders", "x,,\"y,z\"\n\"two\nlines\"\n",
                 "LOAD CSV FROM 'in.csv' AS r RETURN r", R"([[["x",null,"y,z"]],[["two\nlines"]]])", {"r"}},
        ReadCase{"MissingAndExtraFields", "a,b\n1,,3\n4\n",
                 "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r", R"([[{"a":"1","b":null}],[{"a":"4","b":null}]])",
                 {"r"}},
        ReadCase{"RepeatedHeaderLaterWins", "a,a\n1,2\n", "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r",
                 R"([[{"a":"2"}]])", {"r"}},
        // The map's keys in byte order whatever the header's order; a repeated name takes its last field, even
        // one the record leaves out.
        ReadCase{"HeaderOutOfOrderAndRepeated", "b,a,b,c\n1,2\n3,4,5,6\n",
                 "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r",
                 R"([[{"a":"2","b":null,"c":null}],[{"a":"4","b":"5","c":"6"}]])", {"r"}},
        ReadCase{"FieldTerminator", "a;b\nc,d\n", "LOAD CSV FROM 'in.csv' AS r FIELDTERMINATOR ';' RETURN size(r)",
                 R"([[2],[1]])", {"size(r)"}},
        ReadCase{"HeaderOnlyGivesNoColumns", "a,b\n", "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r", "[]", {}},
        ReadCase{"EmptyFileWithoutHeaders", "", "LOAD CSV FROM 'in.csv' AS r RETURN r", "[]", {}},
        ReadCase{"FilterAndUnwindStream", "1\n2\n3\n",
                 "LOAD CSV FROM 'in.csv' AS r WITH r[0] AS v WHERE v <> '2' UNWIND [v, v] AS w RETURN w",
                 R"([["1"],["1"],["3"],["3"]])", {"w"}},
        ReadCase{"AggregateRunsOverTheWholeFile", numbered_rows(2500),
                 "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN count(*), min(toInteger(r.id)), max(toInteger(r.id))",
                 R"([[2500,0,2499]])", {"count(*)", "min(toInteger(r.id))", "max(toInteger(r.id))"}},
        ReadCase{"RowsOfEveryBatchInOrder", numbered_rows(2001),
                 "LOAD CSV WITH HEADERS FROM 'in.csv' AS r WITH r WHERE toInteger(r.id) % 999 = 0 RETURN r.id",
                 R"([["0"],["999"],["1998"]])", {"r.id"}}),
    [](const auto& info) { return info.param.name; });

// One statement that must fail. The error is written without the "Cypher execution error: "
// prefix, which the test adds.
struct FailureCase {
  std::string name;
  std::string file;
  std::string statement;
  // "{path}" stands for the canonical path of in.csv.
  std::string error;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvFailures : public ::testing::TestWithParam<FailureCase> {};

// Compares the whole message, so a changed word, row number or line number fails the case.
TEST_P(LoadCsvFailures, EndTheStatement) {
  const FailureCase& c = GetParam();
  ImportDir dir(Files{{"in.csv", c.file}});
  // Both limits are lowered so that short inputs can pass them: 11 held records exceed 10, and a
  // line of 3000 commas is 3001 fields, well over 1000.
  dir.options.load_csv.blocked_row_limit = 10;
  dir.options.load_csv.limits.max_fields = 1000;
  // The options take only the address of the parameters, so the map must outlive the call; being
  // static, it is also built once for the whole table. One entry is null and one a number, the two
  // kinds of source value that $nothing and $number need.
  static const param::QueryParams params{{"nothing", Value::null()}, {"number", Value::int64(42)}};
  dir.options.params = &params;
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result = write::execute_mut(graph, c.statement, dir.options);
  ASSERT_FALSE(result.has_value()) << rows_json(*result);
  std::string expected = c.error;
  // Replaces the first placeholder only, which is enough because no message in the table names the
  // path twice. The 6 is the length of "{path}".
  if (const auto at = expected.find("{path}"); at != std::string::npos)
    expected.replace(at, 6, (dir.path() / "in.csv").string());
  EXPECT_EQ(result.error().message(), execution_failure(expected));
}

// Starts in the middle of a sentence because the number of the row limit comes directly before it,
// as in "has more than 10 rows.". It is a plain character pointer, so one side of a + must already
// be a std::string.
constexpr const char* kStreamAdvice =
    " rows. Restructure the query so the clauses after LOAD CSV act on one row at a time (CREATE / MERGE / SET / "
    "DELETE ingest streams at any file size), or aggregate the file outside the query.";

INSTANTIATE_TEST_SUITE_P(
    Statements, LoadCsvFailures,
    ::testing::Values(
        FailureCase{"InvalidUtf8", "a\nok\nb\xC3(\n", "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r",
                    "LOAD CSV failed reading {path} at row 2: field 1 of the record on line 3 is not valid UTF-8: "
                    "invalid utf-8 sequence of 1 bytes from index 1"},
        FailureCase{"InvalidUtf8InTheHeader", "\xFF\n", "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r",
                    "LOAD CSV header read failed on {path}: field 1 of the record on line 1 is not valid UTF-8: "
                    "invalid utf-8 sequence of 1 bytes from index 0"},
        FailureCase{"Truncated", "a\n\"b\n", "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r",
                    "LOAD CSV failed reading {path} at row 1: quoted field opened on line 2 is not closed before the "
                    "end of the file"},
        FailureCase{"TooManyColumns", std::string(3000, ','), "LOAD CSV FROM 'in.csv' AS r RETURN r",
                    "LOAD CSV failed reading {path} at row 1: record on line 1 has more than 1000 fields; raise "
                    "load_csv_max_fields to read it"},
        FailureCase{"EmptyFileWithHeaders", "", "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r",
                    "LOAD CSV WITH HEADERS was given an empty file: {path}"},
        FailureCase{"NullSource", "a\n", "LOAD CSV FROM $nothing AS r RETURN r",
                    "LOAD CSV FROM evaluated to null \u2014 check the parameter you passed"},
        FailureCase{"NumberSource", "a\n", "LOAD CSV FROM $number AS r RETURN r",
                    "LOAD CSV FROM expects a string path or file:// URL, got Int64"},
        FailureCase{"ListSource", "a\n", "LOAD CSV FROM ['in.csv'] AS r RETURN r",
                    "LOAD CSV FROM expects a string path or file:// URL, got List"},
        FailureCase{"BlockedPastTheLimit", numbered_rows(11, "x").substr(2), "LOAD CSV FROM 'in.csv' AS r RETURN count(*)",
                    "LOAD CSV cannot stream this query because RETURN aggregates over the whole result, so every row "
                    "must be held in memory at once \u2014 and {path} has more than 10" +
                        std::string(kStreamAdvice)},
        FailureCase{"BlockedWrite", numbered_rows(11, "x").substr(2),
                    "LOAD CSV FROM 'in.csv' AS r CREATE (:N {v: r[0]}) WITH count(*) AS c RETURN c",
                    "LOAD CSV cannot stream this query because WITH aggregates over the whole result, so every row "
                    "must be held in memory at once \u2014 and {path} has more than 10" +
                        std::string(kStreamAdvice)}),
    [](const auto& info) { return info.param.name; });

// The directory lies inside the granted one, so confinement lets the name through and the refusal
// has to come from the check of the file type.
TEST(LoadCsvOpen, ADirectoryIsNotRead) {
  ImportDir dir(Files{});
  fs::create_directory(dir.path() / "d");
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result = execute_read(graph, "LOAD CSV FROM 'd' AS r RETURN r", dir.options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            execution_failure("LOAD CSV cannot open " + (dir.path() / "d").string() + ": not a regular file"));
}

// What an import directory confines once it is granted, whatever changes inside or around it later.
// "{root}" stands for the directory that holds the granted "import", a sibling "other" and "outside.csv".
struct ConfinedCase {
  std::string name;
  // Runs between the grant and the statement. It may be null, which leaves the directory as it was
  // when granted.
  std::function<void(const fs::path& root)> after_grant;
  // Placed between single quotes in the statement once its placeholders are filled, so it must not
  // contain a single quote itself.
  std::string source;
  std::string rows;   // the answer, when the read is allowed
  std::string error;  // else the refusal
};
void PrintTo(const ConfinedCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvConfinedReads : public ::testing::TestWithParam<ConfinedCase> {};

// The three files hold different words, so the returned row tells which of them was opened:
// "other" in place of "inside" would mean that the read followed a name out of the granted
// directory.
TEST_P(LoadCsvConfinedReads, NeverLeaveTheGrantedDirectory) {
  const ConfinedCase& c = GetParam();
  tessel::testing::TempDir scratch;
  // Resolved first, because the refusals spell out resolved paths and are compared whole.
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "import");
  fs::create_directories(root / "other");
  std::ofstream(root / "import" / "in.csv") << "inside\n";
  std::ofstream(root / "other" / "in.csv") << "other\n";
  std::ofstream(root / "outside.csv") << "outside\n";
  ExecuteOptions options;
  options.load_csv.access = executor::LoadCsvAccess::within((root / "import").string());
  // Must come after the access is built. Run earlier, a case that swaps the directory would be
  // granting the replacement instead of changing what was granted.
  if (c.after_grant) c.after_grant(root);
  // Fills in every placeholder, not just the first, since the refusal of ParentStepsOut names the
  // root twice.
  const auto fill = [&](std::string text) {
    for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at))
      text.replace(at, 6, root.string());
    return text;
  };
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result = execute_read(graph, "LOAD CSV FROM '" + fill(c.source) + "' AS r RETURN r", options);
  // An empty error marks a read that must be allowed, so a case that expects a refusal always
  // needs its text.
  if (c.error.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(rows_json(*result), c.rows);
  } else {
    ASSERT_FALSE(result.has_value()) << rows_json(*result);
    EXPECT_EQ(result.error().message(), execution_failure(fill(c.error)));
  }
}

// The import directory moves aside and a link to another directory takes its name.
void replace_import_by_link(const fs::path& root) {
  // The granted directory lives on as "moved" and still holds the file that says "inside", while
  // the name "import" now leads to the file that says "other". A read that resolved the name again
  // would return "other"; the expected "inside" shows that the access stays with the directory and
  // not with its name.
  fs::rename(root / "import", root / "moved");
  fs::create_directory_symlink(root / "other", root / "import");
}

INSTANTIATE_TEST_SUITE_P(
    Statements, LoadCsvConfinedReads,
    ::testing::Values(
        ConfinedCase{"PlainFileInside", nullptr, "in.csv", R"([[["inside"]]])", ""},
        ConfinedCase{"LinkInsideToASystemFile",
                     [](const fs::path& root) { fs::create_symlink("/etc/passwd", root / "import" / "passwd.csv"); },
                     "passwd.csv", "",
                     "LOAD CSV is restricted to {root}/import on this server, and /etc/passwd resolves outside it. "
                     "Move the file into the import directory."},
        ConfinedCase{"ParentStepsOut", nullptr, "../outside.csv", "",
                     "LOAD CSV is restricted to {root}/import on this server, and {root}/outside.csv resolves outside "
                     "it. Move the file into the import directory."},
        ConfinedCase{"ReplacedByALinkAfterTheGrant", replace_import_by_link, "in.csv", R"([[["inside"]]])", ""},
        ConfinedCase{"ReplacedByALinkThenNamedAbsolutely", replace_import_by_link, "file://{root}/import/in.csv",
                     R"([[["inside"]]])", ""},
        // Opened without blocking, then refused: nobody ever writes to this pipe.
        ConfinedCase{"Fifo", [](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "import" / "pipe.csv").c_str(), 0600), 0); },
                     "pipe.csv", "", "LOAD CSV cannot open {root}/import/pipe.csv: not a regular file"}),
    [](const auto& info) { return info.param.name; });

// Runs one and the same statement twice, with the absolute path of an existing file, so the access
// setting is the only thing that differs. Default options refuse it. The options inside dir are
// left unused on purpose, as they already carry a grant.
TEST(LoadCsvAccessRule, NoFileIsReadableUnlessTheCallerGrantsAccess) {
  ImportDir dir(Files{{"in.csv", "a\n"}});
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const std::string statement = "LOAD CSV FROM '" + (dir.path() / "in.csv").string() + "' AS r RETURN r";
  const auto refused = execute_read(graph, statement, ExecuteOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), execution_failure(std::string(executor::kLoadCsvDisabledText)));
  ExecuteOptions open;
  open.load_csv.access = executor::LoadCsvAccess::unrestricted();
  const auto read = execute_read(graph, statement, open);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(rows_json(*read), R"([[["a"]]])");
}

// Every clause that needs the whole input blocks streaming; with a ceiling of 0 held rows, a one-record file
// shows which statements hold their rows and why.
struct BlockerCase {
  std::string name;
  // The clauses that follow "LOAD CSV FROM 'in.csv' AS r ", where r is a list because the file is
  // read without headers.
  std::string rest;
  // The words between "because" and ", so every row" in the message. Empty for a statement that
  // streams and must therefore succeed.
  std::string reason;
};
void PrintTo(const BlockerCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvBlockers : public ::testing::TestWithParam<BlockerCase> {};

TEST_P(LoadCsvBlockers, NameTheFirstBlockingClause) {
  const BlockerCase& c = GetParam();
  ImportDir dir(Files{{"in.csv", std::string("1\n")}});
  // With a limit of 0 a single held record is already too many, whereas a streaming statement
  // holds none against the limit and passes.
  dir.options.load_csv.blocked_row_limit = 0;
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result = write::execute_mut(graph, "LOAD CSV FROM 'in.csv' AS r " + c.rest, dir.options);
  // A streaming case is judged by success alone; its rows and writes are not looked at.
  if (c.reason.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            execution_failure("LOAD CSV cannot stream this query because " + c.reason +
                              ", so every row must be held in memory at once \u2014 and " +
                              (dir.path() / "in.csv").string() + " has more than 0" + kStreamAdvice));
}

// A statement with several blockers reports one reason. RETURN DISTINCT count(r) is reported for
// its DISTINCT and not for the aggregate, and FirstReasonWins names the ORDER BY that comes before
// the count(*). The last three cases show that CREATE, SET, MERGE and a MATCH after a write do not
// block.
INSTANTIATE_TEST_SUITE_P(
    Statements, LoadCsvBlockers,
    ::testing::Values(
        BlockerCase{"ReturnDistinct", "RETURN DISTINCT count(r)", "RETURN DISTINCT dedupes across the whole result"},
        BlockerCase{"ReturnAggregate", "RETURN collect(r)", "RETURN aggregates over the whole result"},
        BlockerCase{"WithDistinct", "WITH DISTINCT r RETURN r", "WITH DISTINCT dedupes across the whole result"},
        BlockerCase{"OrderBy", "RETURN r ORDER BY r[0]", "ORDER BY sorts the whole result"},
        BlockerCase{"Skip", "RETURN r SKIP 1", "SKIP counts across the whole result"},
        BlockerCase{"Limit", "RETURN r LIMIT 1", "LIMIT counts across the whole result"},
        BlockerCase{"Union", "RETURN r UNION RETURN [1] AS r", "UNION combines whole result sets"},
        BlockerCase{"Subquery", "CALL { RETURN 1 AS one } RETURN r", "a CALL { } subquery crosses the LOAD CSV batch boundary"},
        BlockerCase{"FirstReasonWins", "WITH r ORDER BY r[0] RETURN count(*)", "ORDER BY sorts the whole result"},
        BlockerCase{"PlainReturnStreams", "RETURN r[0] AS v", ""},
        BlockerCase{"WritesStream", "CREATE (n:N {v: r[0]}) SET n.w = 1 WITH n MATCH (m:N) RETURN m.v", ""},
        BlockerCase{"MergeStreams", "MERGE (n:N {v: r[0]})", ""}),
    [](const auto& info) { return info.param.name; });

// The counters must be sums over the batches: 1000 + 1000 + 500 records give 2500 nodes, where
// reporting the last batch alone would give 500.
TEST(LoadCsvBatches, WriteCountersAddUpOverEveryBatch) {
  ImportDir dir(Files{{"in.csv", numbered_rows(2500)}});
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto created =
      write::execute_mut(graph, "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: r.id, k: 1})", dir.options);
  ASSERT_TRUE(created.has_value()) << created.error().message();
  EXPECT_EQ(created->counters.nodes_created, 2500u);
  // A statement without RETURN yields no rows, however many records it wrote.
  EXPECT_EQ(created->rows.size(), 0u);
  // A MERGE sees what earlier batches of the same statement created.
  dir.write("again.csv", numbered_rows(3000));
  const auto merged =
      write::execute_mut(graph, "LOAD CSV WITH HEADERS FROM 'again.csv' AS r MERGE (:N {id: r.id})", dir.options);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  // The second file holds the ids 0 to 2999, of which 0 to 2499 already exist, so only 500 are
  // new. The query below then finds as many distinct ids as nodes, which rules out duplicates.
  EXPECT_EQ(merged->counters.nodes_created, 500u);
  const auto count = execute_read(graph, "MATCH (n:N) RETURN count(n), count(DISTINCT n.id)", dir.options);
  ASSERT_TRUE(count.has_value()) << count.error().message();
  EXPECT_EQ(rows_json(*count), "[[3000,3000]]");
}

// Loads nodes first and edges in a second statement, since the MATCH for an edge can only find
// ends that already exist.
TEST(LoadCsvBatches, EdgesFindTheirEndsById) {
  ImportDir dir(Files{{"nodes.csv", "id,name\nf1,main\nf2,parse\nf3,emit\n"},
                 {"edges.csv", "src,dst\nf1,f2\nf1,f3\nf2,f3\nf9,f1\n"}});
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  ASSERT_TRUE(write::execute_mut(graph, "LOAD CSV WITH HEADERS FROM 'nodes.csv' AS r CREATE (:Function {id: r.id, name: r.name})",
                                 dir.options)
                  .has_value());
  const auto edges = write::execute_mut(
      graph,
      "LOAD CSV WITH HEADERS FROM 'edges.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) "
      "CREATE (a)-[:CALLS]->(b)",
      dir.options);
  ASSERT_TRUE(edges.has_value()) << edges.error().message();
  // Four records give three edges: no node has the id f9, so the MATCH yields no row for that
  // record and nothing is created, without an error.
  EXPECT_EQ(edges->counters.relationships_created, 3u);
  const auto calls = execute_read(
      graph, "MATCH (a)-[:CALLS]->(b) RETURN a.name, b.name ORDER BY a.name, b.name", dir.options);
  ASSERT_TRUE(calls.has_value()) << calls.error().message();
  EXPECT_EQ(rows_json(*calls), R"([["main","emit"],["main","parse"],["parse","emit"]])");
}

// The bad record is row 2401, in the third batch, so 2000 nodes have gone through CREATE in
// earlier batches when the failure is met. The count of 0 at the end shows that those are taken
// back too.
TEST(LoadCsvBatches, AFailureInALaterBatchUndoesTheWholeStatement) {
  std::string file = numbered_rows(2400);
  file += "\xFF\n";
  ImportDir dir(Files{{"in.csv", file}});
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result =
      write::execute_mut(graph, "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: r.id})", dir.options);
  ASSERT_FALSE(result.has_value());
  // Looks for the row number only; the full wording of this failure is compared in other cases.
  EXPECT_NE(result.error().message().find("at row 2401: "), std::string::npos) << result.error().message();
  const auto count = execute_read(graph, "MATCH (n) RETURN count(n)", dir.options);
  ASSERT_TRUE(count.has_value()) << count.error().message();
  EXPECT_EQ(rows_json(*count), "[[0]]");
}

// The next batch is read beside the one being written, on a helper thread when one starts and in turn
// when none does; either way the batches are written in file order and a statement's first failure in file
// order is the one it reports, with nothing of it kept.
struct ReadAheadCase {
  std::string name;
  std::string file;
  std::string statement;
  // Empty for a statement that succeeds.
  std::string error;
  // The JSON answer of the listing query: the number of nodes left, and whether their ids are
  // exactly 0 up to that number less one.
  std::string listing;
};
void PrintTo(const ReadAheadCase& c, std::ostream* os) { *os << c.name; }

// The second part of the parameter is true when a helper thread may start, so each case runs once
// in either mode.
class LoadCsvReadAhead : public ::testing::TestWithParam<std::tuple<ReadAheadCase, bool>> {};

TEST_P(LoadCsvReadAhead, KeepsTheFileOrder) {
  const auto& [c, helper_may_start] = GetParam();
  ImportDir dir(Files{{"in.csv", c.file}});
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  // Held in an optional so that it exists in one mode only. It has to be in place before the
  // statement runs, and it is dropped right after, so the listing query is not affected.
  std::optional<parallel::ThreadStartRefusal> refusal;
  if (!helper_may_start) refusal.emplace();
  const auto result = write::execute_mut(graph, c.statement, dir.options);
  refusal.reset();
  if (c.error.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
  } else {
    ASSERT_FALSE(result.has_value());
    std::string expected = c.error;
    if (const auto at = expected.find("{path}"); at != std::string::npos)
      expected.replace(at, 6, (dir.path() / "in.csv").string());
    EXPECT_EQ(result.error().message(), execution_failure(expected));
  }
  // Sorts the ids and compares them with a full range, so a missing, repeated or leftover id turns
  // the answer false. For an empty graph both sides are empty lists, since range(0, -1) has no
  // elements, and a statement that was undone therefore lists as [[0,true]].
  const auto listing = execute_read(
      graph, "MATCH (n:N) WITH n ORDER BY id(n) WITH collect(id(n)) AS ids RETURN size(ids), ids = range(0, size(ids) - 1)",
      dir.options);
  ASSERT_TRUE(listing.has_value()) << listing.error().message();
  EXPECT_EQ(rows_json(*listing), c.listing);
}

// The failing writes divide by the id less a constant: 1 / (id - 1500) has a zero divisor at id
// 1500, which is row 1501, ahead of the unreadable row 2401. The division must be the error
// reported, even if the reader met its own failure sooner. With 5400 good records the same holds
// for rows 4501 and 5401.
INSTANTIATE_TEST_SUITE_P(
    Batches, LoadCsvReadAhead,
    ::testing::Combine(
        ::testing::Values(
            ReadAheadCase{"EveryBatchInFileOrder", numbered_rows(2500),
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id)})", "",
                          "[[2500,true]]"},
            ReadAheadCase{"ExactlyFullBatches", numbered_rows(2000),
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id)})", "",
                          "[[2000,true]]"},
            // Row 1501 fails while the third batch, whose last record is not UTF-8, is read beside it.
            ReadAheadCase{"AWriteFailureBeforeTheNextBatchsReadFailure", numbered_rows(2400) + "\xFF\n",
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id), v: 1 / (toInteger(r.id) - 1500)})",
                          "Integer division by zero", "[[0,true]]"},
            ReadAheadCase{"AReadFailureRightAfterAFullBatch", numbered_rows(1000) + "\xFF\n",
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id)})",
                          "LOAD CSV failed reading " + std::string("{path}") + " at row 1001: field 1 of the record on "
                          "line 1002 is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0",
                          "[[0,true]]"},
            // A graph in memory hands several batches over at a time: the same order across hand-overs.
            ReadAheadCase{"BatchesOfSeveralHandOvers", numbered_rows(9500),
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id)})", "",
                          "[[9500,true]]"},
            // Row 4501 fails in a batch read before the record that fails to read, in the same hand-over.
            ReadAheadCase{"AWriteFailureBeforeAReadFailureOfTheSameHandOver", numbered_rows(5400) + "\xFF\n",
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id), v: 1 / (toInteger(r.id) - 4500)})",
                          "Integer division by zero", "[[0,true]]"},
            ReadAheadCase{"AReadFailureAfterSeveralHandOvers", numbered_rows(5400) + "\xFF\n",
                          "LOAD CSV WITH HEADERS FROM 'in.csv' AS r CREATE (:N {id: toInteger(r.id)})",
                          "LOAD CSV failed reading " + std::string("{path}") + " at row 5401: field 1 of the record on "
                          "line 5402 is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0",
                          "[[0,true]]"}),
        ::testing::Bool()),
    [](const auto& info) {
      // GoogleTest needs a distinct name for each instance, and a case name alone would appear
      // twice.
      return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_OnAHelper" : "_WithNoThread");
    });

// Each batch of 1000 rows fits the budget of 1500, but two together do not. The reported 2000
// shows that the check counts the rows gathered so far and not those of a single batch.
TEST(LoadCsvBatches, TheAccumulatedResultIsHeldToTheRowBudget) {
  ImportDir dir(Files{{"in.csv", numbered_rows(2000)}});
  dir.options.max_work_units = 1500;
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_handle;
  const auto result = execute_read(graph, "LOAD CSV WITH HEADERS FROM 'in.csv' AS r RETURN r.id", dir.options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            execution_failure("Query produced 2000 rows while executing LOAD CSV accumulated result, exceeding the "
                              "max_work_units budget of 1500. Add a LIMIT clause or raise max_work_units."));
}

// A disk root loads what the graph in memory loads, batch by batch: the same answers and the same graph after
// every statement, and after the root is saved and opened again. The files span more than one batch, and the
// last statement fails in a later batch, so the disk graph must undo the batches it already wrote.
struct DiskLoadCase {
  std::string name;
  // Run in order on the same graph, so later statements build on what earlier ones left.
  std::vector<std::string> statements;
};
void PrintTo(const DiskLoadCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvOnDisk : public ::testing::TestWithParam<DiskLoadCase> {};

// Edge targets run over 2400 ids while only 2300 nodes are listed, so some edges point at ids that
// nodes.csv does not hold: record 329 gives 329 * 7 + 3 = 2306, hence f2306. A MATCH skips such a
// record, while a MERGE creates the missing node. Names repeat every 97 nodes, but ids do not.
TEST_P(LoadCsvOnDisk, WritesAsTheGraphInMemory) {
  std::string nodes = "id,name\n";
  std::string edges = "src,dst\n";
  for (int i = 0; i < 2300; ++i) {
    nodes += "f" + std::to_string(i) + ",n" + std::to_string(i % 97) + "\n";
    edges += "f" + std::to_string(i) + ",f" + std::to_string((i * 7 + 3) % 2400) + "\n";
  }
  ImportDir dir(Files{{"nodes.csv", nodes}, {"edges.csv", edges}, {"bad.csv", numbered_rows(2400) + "\xFF\n"}});
  // The temporary handle lives until the end of the full expression, so the graph it holds stays
  // valid for the whole call.
  tessel::testing::expect_disk_writes_as_in_memory(*tessel::testing::new_empty_graph(), GetParam().statements,
                                                   dir.options);
}

// The common first step of three cases. MergeAndSet goes without it, so its MERGE has to create
// the nodes itself.
const std::string kCreateFunctions =
    "LOAD CSV WITH HEADERS FROM 'nodes.csv' AS r CREATE (:Function {id: r.id, name: r.name})";

// The final count of MergeAndSet covers the nodes known only from edges.csv, which the SET never
// reaches. The last case fails twice in a third batch: first at the unreadable record of bad.csv,
// then at f2100, where substring drops the "f" and the divisor becomes 2100 - 2100. Its closing
// query counts both the nodes and the values of v, so remains of either statement would show up as
// a difference.
INSTANTIATE_TEST_SUITE_P(
    Statements, LoadCsvOnDisk,
    ::testing::Values(
        DiskLoadCase{"CreateThenLabelledEdges",
                     {kCreateFunctions,
                      "LOAD CSV WITH HEADERS FROM 'edges.csv' AS r MATCH (a:Function {id: r.src}), "
                      "(b:Function {id: r.dst}) CREATE (a)-[:CALLS {src: r.src}]->(b)",
                      "MATCH (a)-[c:CALLS]->(b) RETURN a.id, b.id, c.src ORDER BY a.id, b.id LIMIT 5"}},
        DiskLoadCase{"CreateThenUnlabelledEdges",
                     {kCreateFunctions,
                      "LOAD CSV WITH HEADERS FROM 'edges.csv' AS r MATCH (a {id: r.src}), (b {id: r.dst}) "
                      "CREATE (a)-[:CALLS]->(b)",
                      "MATCH (:Function)-[c:CALLS]->() RETURN count(c)"}},
        DiskLoadCase{"MergeAndSet",
                     {"LOAD CSV WITH HEADERS FROM 'edges.csv' AS r MERGE (a:Function {id: r.src}) "
                      "MERGE (b:Function {id: r.dst}) MERGE (a)-[:CALLS]->(b)",
                      "LOAD CSV WITH HEADERS FROM 'nodes.csv' AS r MATCH (f:Function {id: r.id}) "
                      "SET f.name = r.name, f.seen = true",
                      "MATCH (f:Function) WHERE f.seen IS NULL RETURN count(f)"}},
        DiskLoadCase{"AFailureInALaterBatchIsUndone",
                     {kCreateFunctions, "LOAD CSV WITH HEADERS FROM 'bad.csv' AS r CREATE (:N {id: r.id})",
                      "LOAD CSV WITH HEADERS FROM 'nodes.csv' AS r MATCH (f:Function {id: r.id}) "
                      "SET f.v = 1 / (toInteger(substring(r.id, 1)) - 2100)",
                      "MATCH (n) RETURN count(n), count(n.v)"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
