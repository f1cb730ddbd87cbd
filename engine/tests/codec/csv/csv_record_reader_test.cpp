#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/csv/csv_record_reader.hpp"
#include "support/python_cases.hpp"
#include "support/temp_dir.hpp"

namespace tessel::codec::csv {
namespace {

using Records = std::vector<std::vector<std::string>>;

struct ReadOutcome {
  Records records;
  std::string error;
};

void write_text(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ReadOutcome read_all(const std::filesystem::path& path, char delimiter = ',', CsvLimits limits = {}) {
  ReadOutcome out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.error = "test could not open " + path.string();
    return out;
  }
  CsvRecordReader reader(fd, static_cast<std::uint8_t>(delimiter), limits);
  for (;;) {
    auto read = reader.next();
    if (!read) {
      out.error = read.error();
      // A failed reader stays failed.
      auto again = reader.next();
      if (again || again.error() != out.error) out.error += " [but a second read did not repeat the failure]";
      return out;
    }
    if (!*read) return out;
    std::vector<std::string>& fields = out.records.emplace_back();
    for (std::size_t i = 0; i < reader.field_count(); ++i) fields.emplace_back(reader.field(i));
  }
}

struct DialectCase {
  std::string name;
  std::string bytes;
  char delimiter;
  Records expected;
  // Sets the other members when the test runs, for the inputs the size of the reader's buffer: every start
  // of the test binary (one per ctest entry) builds this table, and copying those inputs into it was a good
  // part of a start's work.
  std::function<void(DialectCase&)> fill = nullptr;
};
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

class CsvDialect : public ::testing::TestWithParam<DialectCase> {};

TEST_P(CsvDialect, ReadsRecords) {
  DialectCase c = GetParam();
  if (c.fill) c.fill(c);
  tessel::testing::TempDir dir;
  write_text(dir / "in.csv", c.bytes);
  const ReadOutcome got = read_all(dir / "in.csv", c.delimiter);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.records, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvDialect,
    ::testing::Values(
        DialectCase{"Plain", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
        DialectCase{"NoFinalLineEnd", "a,b", ',', {{"a", "b"}}},
        DialectCase{"EveryLineEnd", "a\rb\r\nc\nd", ',', {{"a"}, {"b"}, {"c"}, {"d"}}},
        DialectCase{"BlankLinesHoldNoRecord", "\n\na\r\n\r\n\nb\n\n", ',', {{"a"}, {"b"}}},
        DialectCase{"EmptyFields", ",,\nx,,", ',', {{"", "", ""}, {"x", "", ""}}},
        DialectCase{"QuotedSeparatorAndLineBreaks", "\"y,z\",\"l1\nl2\r\nl3\"\n", ',', {{"y,z", "l1\nl2\r\nl3"}}},
        DialectCase{"DoubledQuote", "\"say \"\"hi\"\"\",\"\"\"\"\n", ',', {{"say \"hi\"", "\""}}},
        DialectCase{"QuoteInsideUnquotedIsLiteral", "a\"b,c\n", ',', {{"a\"b", "c"}}},
        DialectCase{"TextAfterClosingQuoteIsKept", "\"ab\"cd,e\n", ',', {{"abcd", "e"}}},
        DialectCase{"SpacesAreKept", " a , \"b\" \n", ',', {{" a ", " \"b\" "}}},
        DialectCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBFid,name\n1,x\n", ',', {{"id", "name"}, {"1", "x"}}},
        DialectCase{"ByteOrderMarkOnlyAtTheStart", "a\n\xEF\xBB\xBF" "b\n", ',', {{"a"}, {"\xEF\xBB\xBF" "b"}}},
        DialectCase{"Semicolon", "a;b\na,b\n", ';', {{"a", "b"}, {"a,b"}}},
        DialectCase{"Tab", "a\tb\n", '\t', {{"a", "b"}}},
        DialectCase{"RaggedRows", "a\nb,c,d\n\"\"\n", ',', {{"a"}, {"b", "c", "d"}, {""}}},
        DialectCase{"MultiByteText", "\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\n", ',', {{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}}),
    [](const auto& info) { return info.param.name; });

// Inputs whose stops fall where a scan that takes several bytes at once goes wrong: at every place in a
// word, next to bytes above ASCII, on the edge of the reader's 64 KiB buffer, inside fields longer than it.
// Each is built from the records it must read back.
DialectCase written_as(std::string name, const Records& records, char delimiter, std::string_view line_end,
                       bool final_line_end = true, std::string prefix = "") {
  DialectCase c{std::move(name), std::move(prefix), delimiter, records};
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (std::size_t f = 0; f < records[r].size(); ++f) {
      if (f > 0) c.bytes += delimiter;
      c.bytes += records[r][f];
    }
    if (r + 1 < records.size() || final_line_end) c.bytes += line_end;
  }
  return c;
}

// Fields of every length from 0 to 19 (one record per length, the field repeated three times).
Records every_length(std::string_view fill) {
  Records records;
  for (std::size_t length = 0; length < 20; ++length) {
    std::string field;
    while (field.size() < length) field += fill;
    field.resize(length);
    records.push_back({field, field + "z", field});
  }
  return records;
}

// A case named `name` whose input and records `write` makes when the test runs.
DialectCase written_when_run(std::string name, std::function<DialectCase()> write) {
  return DialectCase{std::move(name), "", ',', {}, [write = std::move(write)](DialectCase& c) {
                       DialectCase written = write();
                       c.bytes = std::move(written.bytes);
                       c.delimiter = written.delimiter;
                       c.expected = std::move(written.expected);
                     }};
}

constexpr std::size_t kBuffer = std::size_t{1} << 16;

// A record whose first field ends `before` bytes short of the buffer's end.
Records stop_near_buffer_edge(std::size_t before) {
  return {{std::string(kBuffer - before, 'p'), "q", "r"}, {"s"}};
}

std::vector<DialectCase> field_run_cases() {
  std::vector<DialectCase> cases;
  for (const std::string_view line_end : {"\n", "\r\n", "\r"}) {
    const std::string end_name = line_end == "\n" ? "Lf" : line_end == "\r\n" ? "CrLf" : "Cr";
    cases.push_back(written_as("EveryLength" + end_name, every_length("abcdefgh"), ',', line_end));
    cases.push_back(written_as("EveryLengthSemicolon" + end_name, every_length("a,b,"), ';', line_end, false));
  }
  // Two-byte characters put bytes above 0x7F beside each stop, at every place in a word.
  Records accented;
  for (std::size_t pad = 0; pad < 9; ++pad) accented.push_back({std::string(pad, 'a') + "\xC3\xA9", "\xE2\x82\xAC"});
  cases.push_back(written_as("HighBytesBesideStops", accented, ',', "\r\n"));
  cases.push_back(written_as("TabAfterEveryLength", every_length("x y"), '\t', "\n"));
  for (const std::size_t before : {0, 1, 2, 7, 8, 9}) {
    cases.push_back(written_when_run("StopAtBufferEnd_minus" + std::to_string(before), [before] {
      return written_as("", stop_near_buffer_edge(before), ',', "\n");
    }));
    // The record's line end is split over two fills when CR ends one and LF starts the next.
    cases.push_back(written_when_run("CrLfAtBufferEnd_minus" + std::to_string(before), [before] {
      return written_as("", {{std::string(kBuffer - 1 - before, 'c')}, {"d"}}, ',', "\r\n");
    }));
  }
  // The leading mark is skipped and not counted in the buffer's first fill.
  cases.push_back(written_when_run("ByteOrderMarkThenStopAtBufferEnd", [] {
    return written_as("", stop_near_buffer_edge(3), ',', "\n", true, "\xEF\xBB\xBF");
  }));
  cases.push_back(written_when_run("FieldLongerThanTheBuffer", [] {
    const std::string long_field(3 * kBuffer + 5, 'L');
    return written_as("", {{"a", long_field, ""}, {long_field}}, ',', "\n", false);
  }));
  // A quoted field over the buffer's edge: doubled quotes and line breaks on both sides of it.
  // The first quote of a doubled pair is the buffer's last byte.
  cases.push_back(written_when_run("QuotedFieldOverTheBufferEdge", [] {
    const std::string quoted_text = std::string(kBuffer - 4, 'q');
    return DialectCase{"",
                       "a,\"" + quoted_text + "\"\"\r\n\"\"x\n\"\"\",\n\"\",,b",
                       ',',
                       {{"a", quoted_text + "\"\r\n\"x\n\"", ""}, {"", "", "b"}}};
  }));
  cases.push_back(DialectCase{"EmptyQuotedAndUnquotedFields", "\"\",,\"\"\n,\"\",\r\n", ',', {{"", "", ""}, {"", "", ""}}});
  cases.push_back(DialectCase{"TextAfterClosingQuoteOverSeveralWords", "\"q\"abcdefghijklmnop,\"\"\"\"rest\r\n", ',',
                              {{"qabcdefghijklmnop", "\"rest"}}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FieldRuns, CsvDialect, ::testing::ValuesIn(field_run_cases()),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::string bytes;
  CsvLimits limits;
  std::string error;
  // Records read before the failure.
  std::size_t records_before = 0;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

CsvLimits limits(std::size_t record_bytes, std::size_t fields) {
  CsvLimits l;
  l.max_record_bytes = record_bytes;
  l.max_fields = fields;
  return l;
}

class CsvFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CsvFailures, EndTheInputWithTheirText) {
  const FailureCase& c = GetParam();
  tessel::testing::TempDir dir;
  write_text(dir / "in.csv", c.bytes);
  const ReadOutcome got = read_all(dir / "in.csv", ',', c.limits);
  EXPECT_EQ(got.error, c.error);
  EXPECT_EQ(got.records.size(), c.records_before);
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvFailures,
    ::testing::Values(
        FailureCase{"Truncated", "a,b\n\"c,d\ne", {},
                    "quoted field opened on line 2 is not closed before the end of the file", 1},
        FailureCase{"InvalidUtf8", "ok\nx,\xFF" "y\n", {},
                    "field 2 of the record on line 2 is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0",
                    1},
        // Halves of one character split by a delimiter are two invalid fields, not one valid character.
        FailureCase{"SplitCharacter", "\xC3,\xA9\n", {},
                    "field 1 of the record on line 1 is not valid UTF-8: incomplete utf-8 byte sequence from index 0",
                    0},
        FailureCase{"RecordTooLong", "ab\n" + std::string(40, 'x') + "\n", limits(32, 10),
                    "record on line 2 is longer than 32 bytes; raise max_record_bytes to read it", 1},
        FailureCase{"QuotedRecordTooLong", "\"" + std::string(40, 'x') + "\"", limits(32, 10),
                    "record on line 1 is longer than 32 bytes; raise max_record_bytes to read it", 0},
        FailureCase{"TooManyFields", "a,b,c\n,,,,\n", limits(1024, 4),
                    "record on line 2 has more than 4 fields; raise max_fields to read it", 1}),
    [](const auto& info) { return info.param.name; });

// Hostile files at full size: each ends with the ceiling's error after reading a bounded amount, whatever
// the file holds next.
TEST(CsvHostileFiles, EndWithAnErrorAtTheDefaultCeilings) {
  tessel::testing::TempDir dir;
  {
    std::ofstream out(dir / "field.csv", std::ios::binary);
    const std::string chunk(1 << 20, 'x');
    out << '"';
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\"\n";
  }
  EXPECT_EQ(read_all(dir / "field.csv").error,
            "record on line 1 is longer than 33554432 bytes; raise max_record_bytes to read it");
  {
    std::ofstream out(dir / "columns.csv", std::ios::binary);
    for (int i = 0; i < 1'000'000; ++i) out << "c,";
    out << "c\n";
  }
  EXPECT_EQ(read_all(dir / "columns.csv").error, "record on line 1 has more than 100000 fields; raise max_fields to read it");
  {
    std::mt19937 random(50);
    std::string noise(1 << 20, '\0');
    for (char& b : noise) b = static_cast<char>(random() & 0xFF);
    write_text(dir / "binary.csv", noise);
  }
  const ReadOutcome binary = read_all(dir / "binary.csv");
  EXPECT_NE(binary.error.find("is not valid UTF-8"), std::string::npos) << binary.error;
}

TEST(CsvSpecialFiles, AFifoWithoutWriterReadsAsEmpty) {
  // The reader never opens files itself; this checks that a non-blocking descriptor with nothing to read
  // ends the input instead of waiting.
  tessel::testing::TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CsvRecordReader reader(fd, ',', CsvLimits{});
  auto read = reader.next();
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_FALSE(*read);
}

// Random files over the characters that matter, read here and by Python's csv module (the default dialect,
// which this reader follows apart from blank lines, which hold no record here, and an unclosed quote at the
// end, which is an error here and only in Python's strict mode).
constexpr std::string_view kOracle = R"PY(
import csv, json, os, sys
out = []
for name in sorted(os.listdir(sys.argv[1]), key=int):
    path = os.path.join(sys.argv[1], name)
    with open(path, newline='', encoding='utf-8') as f:
        records = [r for r in csv.reader(f) if r]
    with open(path, newline='', encoding='utf-8') as f:
        try:
            list(csv.reader(f, strict=True))
            strict_error = False
        except csv.Error:
            strict_error = True
    out.append({"records": records, "strict_error": strict_error})
print(json.dumps(out))
)PY";

TEST(CsvFuzz, AgreesWithPythonsCsvModule) {
  tessel::testing::TempDir dir;
  const std::vector<std::string> alphabet{"a", "b", ",", ",", "\"", "\"", "\n", "\r", "\r\n", " ", "\xC3\xA9", ";"};
  std::mt19937 random(20261216);
  constexpr int kFiles = 400;
  for (int f = 0; f < kFiles; ++f) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    write_text(dir / std::to_string(f), text);
  }
  write_text(dir.path().parent_path() / (dir.path().filename().string() + "_oracle.py"), std::string(kOracle));
  const std::string script = (dir.path().parent_path() / (dir.path().filename().string() + "_oracle.py")).string();
  const std::string command = std::string(testing::kPython) + " " + script + " " + dir.path().string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  std::filesystem::remove(script);
  const nlohmann::json oracle = nlohmann::json::parse(output);
  ASSERT_EQ(oracle.size(), static_cast<std::size_t>(kFiles));
  for (int f = 0; f < kFiles; ++f) {
    const ReadOutcome got = read_all(dir / std::to_string(f));
    const nlohmann::json& expected = oracle[static_cast<std::size_t>(f)];
    const std::string shown = std::to_string(f);
    if (!got.error.empty()) {
      EXPECT_NE(got.error.find("is not closed"), std::string::npos) << shown << ": " << got.error;
      EXPECT_TRUE(expected["strict_error"].get<bool>()) << shown << ": " << got.error;
      continue;
    }
    EXPECT_EQ(got.records, expected["records"].get<Records>()) << "file " << shown;
  }
}

}  // namespace
}  // namespace tessel::codec::csv
