/*
 * Checks the CSV export path from file name to answer text. A name is built from a time and the
 * CSV's bytes, the writer creates the directory and refuses a name already in use, and the
 * answer's body either points to the written file or falls back to inline CSV. Tests that touch
 * the disk share a fixture that gives each of them its own scratch directory and removes it
 * afterwards. No server runs here: the handle just supplies a directory and a port for the text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "captured_log.hpp"
#include "scratch_tree.hpp"
#include "server/support/logging.hpp"
#include "tools/csv_export.hpp"
#include "tools/cypher_text.hpp"

namespace tessel::mcp::tools {
namespace {

using tessel::mcp::testing::make_scratch_dir;
using tessel::mcp::testing::write_file;

// Reads in binary so line feeds inside quoted fields compare byte for byte. A file that cannot be
// opened reads as an empty string, so a comparison with non-empty content still fails.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

// A CSV of a header and `rows` data rows, one of them quoted around a comma and a line feed.
std::string csv_of(int rows) {
  std::string csv = "i,text\n";
  // Row 1 spans two text lines, so the text has one line feed more than its rows: csv_of(2) is a
  // header, then 1 with the quoted field broken over two lines, then 2,x. A row counter that
  // counted line feeds would report one row too many.
  for (int i = 1; i <= rows; ++i) csv += std::to_string(i) + (i == 1 ? ",\"a,\nb\"\n" : ",x\n");
  return csv;
}

// ---- file names ----------------------------------------------------------------------------------------------

struct NameCase {
  const char* name;
  const char* csv;
  std::uint64_t now_ns;
  const char* expected;
};
// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class CsvExportNameTest : public ::testing::TestWithParam<NameCase> {};

// The fingerprints are SipHash-1-3 with zero keys over the bytes and one 0xFF byte, as the skill bodies use.
TEST_P(CsvExportNameTest, NamesTheFileByTimeAndFingerprint) {
  EXPECT_EQ(csv_export_file_name(GetParam().csv, GetParam().now_ns), GetParam().expected);
}

// The time appears as lower-case hex without padding, so 0 gives one digit and the largest 64-bit
// value gives sixteen. The fingerprint depends on the text alone: the two empty texts share one,
// and so do the two "a" texts, although their times differ.
INSTANTIATE_TEST_SUITE_P(
    Values, CsvExportNameTest,
    ::testing::Values(NameCase{"EmptyText", "", 0x1a2b, "tessel-1a2b-30406ea523c53def.csv"},
                      NameCase{"OneByte", "a", 0x1a2b, "tessel-1a2b-719b50b9a4f0e9f3.csv"},
                      NameCase{"EpochItself", "", 0, "tessel-0-30406ea523c53def.csv"},
                      NameCase{"LargestTime", "a", 0xffffffffffffffffULL, "tessel-ffffffffffffffff-719b50b9a4f0e9f3.csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- writing ---------------------------------------------------------------------------------------------------

class CsvExportWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = make_scratch_dir("csv-export"); }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root_;
};

TEST_F(CsvExportWriteTest, CreatesMissingParentsAndWritesTheBytes) {
  // None of the three levels exists yet, so the writer has to create the whole chain and not just
  // the last directory.
  const auto dir = root_ / "a" / "b" / "c";
  const std::string csv = csv_of(3);
  auto written = write_csv_export(dir, "tessel-1-2.csv", csv);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, dir / "tessel-1-2.csv");
  EXPECT_EQ(read_file(*written), csv);
}

// A regular file stands where a parent directory is needed, so creating inner beneath it fails
// with ENOTDIR. The message names the full directory that was asked for, not the parent that
// blocks it.
TEST_F(CsvExportWriteTest, DirectoryThatIsAFileIsNamed) {
  write_file(root_ / "blocked", "x");
  const auto dir = root_ / "blocked" / "inner";
  auto written = write_csv_export(dir, "tessel-1-2.csv", "a\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "csv_http_server: failed to create directory " + dir.string() +
                                 ": Not a directory (os error 20)");
}

struct EntryCase {
  // A plain function pointer is enough because the lambdas in the case list capture nothing.
  const char* name;
  // Places an entry at `path`; `target` is a file outside the export directory a link may point to.
  void (*place)(const std::filesystem::path& path, const std::filesystem::path& target);
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

// The parameter interface is mixed in because TestWithParam would bring a second Test base beside
// the one from the write fixture.
class CsvExportEntryTest : public CsvExportWriteTest, public ::testing::WithParamInterface<EntryCase> {};

// Nothing already standing at the name is written through or replaced: a link's target, a FIFO (whose open would
// wait for a reader) and an earlier file all stay as they were.
TEST_P(CsvExportEntryTest, RefusesAnEntryAlreadyAtTheName) {
  const auto dir = root_ / "out";
  const auto target = root_ / "outside.txt";
  write_file(target, "outside");
  // The directory must exist before the entry can be placed in it, which also means the refusal
  // below comes from the file step and not from creating the directory.
  std::filesystem::create_directories(dir);
  const auto path = dir / "tessel-1-2.csv";
  GetParam().place(path, target);
  auto written = write_csv_export(dir, "tessel-1-2.csv", "a\n1\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "csv_http_server: failed to write " + path.string() + ": File exists (os error 17)");
  // For the link case this shows that the write did not pass through the link to the file outside.
  EXPECT_EQ(read_file(target), "outside");
  // symlink_status looks at the entry itself. A plain exists(path) would follow the dangling link
  // and report nothing there, even though the link was left in place.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CsvExportEntryTest,
    ::testing::Values(
        EntryCase{"SymbolicLink",
                  [](const std::filesystem::path& path, const std::filesystem::path& target) {
                    std::filesystem::create_symlink(target, path);
                  }},
        EntryCase{"DanglingLink",
                  [](const std::filesystem::path& path, const std::filesystem::path& target) {
                    // The target is never created, so a check that follows links would take the
                    // name for free, and a plain create through the link would make a new file
                    // outside the directory.
                    std::filesystem::create_symlink(target.string() + ".missing", path);
                  }},
        EntryCase{"Fifo", [](const std::filesystem::path& path,
                             const std::filesystem::path&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        EntryCase{"EarlierFile",
                  [](const std::filesystem::path& path, const std::filesystem::path&) { write_file(path, "kept"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the answer's body -----------------------------------------------------------------------------------------

using tessel::mcp::testing::CapturedLog;
using tessel::mcp::testing::captured_log;

constexpr std::string_view kCsvTarget = "tessel_mcp_server::csv_http";

TEST_F(CsvExportWriteTest, WrittenExportAnswersTheNoteWithTheFetchUrl) {
  // 250 rows exceed the 200 that the inline form shows, so the whole CSV is available through the
  // file alone.
  const std::string csv = csv_of(250);
  const http::CsvHttpServerHandle handle{root_ / "exports", std::nullopt, 40123};
  const std::string body = exported_csv_body(csv, 250, handle);
  const std::string lead = "FORMAT CSV: 250 row(s) written to ";
  ASSERT_TRUE(body.starts_with(lead)) << body;
  // The file name depends on the time of the call, so the path is cut out of the answer: it runs
  // from the end of the lead to the first line feed.
  const std::filesystem::path path = body.substr(lead.size(), body.find('\n') - lead.size());
  EXPECT_EQ(path.parent_path(), root_ / "exports");
  const std::string name = path.filename().string();
  EXPECT_EQ(body, lead + path.string() + "\nFetch with: curl http://127.0.0.1:40123/" + name);
  EXPECT_TRUE(name.starts_with("tessel-")) << name;
  // A name made with time 0 starts with "tessel-0-", which is nine characters, so substr(9) leaves
  // the fingerprint and ".csv". This checks the content part of the name without knowing the time.
  EXPECT_TRUE(name.ends_with("-" + csv_export_file_name(csv, 0).substr(9))) << name;
  EXPECT_EQ(read_file(root_ / "exports" / name), csv);
}

TEST_F(CsvExportWriteTest, FailedWriteLogsAndFallsBackToTheInlineCsv) {
  CapturedLog& log = captured_log();
  // The result is dropped; the count of exactly one line further down relies on earlier lines for
  // this target being gone.
  log.take(kCsvTarget);
  // This time the export directory itself is a regular file, so the write fails before any CSV
  // file is opened.
  write_file(root_ / "blocked", "x");
  const std::string csv = csv_of(250);
  const http::CsvHttpServerHandle handle{root_ / "blocked", std::nullopt, 40123};
  EXPECT_EQ(exported_csv_body(csv, 250, handle), inline_csv_text(csv));
  // The message counts 250 rows although the data spans 251 text lines, so the line feed quoted in
  // row 1 is not taken for a row end.
  EXPECT_TRUE(inline_csv_text(csv).find("FORMAT CSV truncated: showing the first 200 of 250 row(s)") !=
              std::string::npos);
  const auto lines = log.take(kCsvTarget);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("csv_http write_csv failed; falling back to inline")) << lines[0];
  EXPECT_NE(lines[0].find("csv_http_server: failed to create directory " + (root_ / "blocked").string()),
            std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace tessel::mcp::tools
