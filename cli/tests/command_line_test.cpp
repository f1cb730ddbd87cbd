/*
 * Runs command lines through `parse_vantrel_arguments` and checks what comes back, either a filled
 * `Cli` record or a `ParseStop` holding a kind, a text and an exit status. Two tables drive most
 * of it: accepted lines are compared as whole records, and refused lines are checked by kind and
 * by pieces of their printed text. The remaining tests call the number parsers directly, where a
 * result is a value or a message. The two levels share one expected message prefix for
 * out-of-range timeouts, so a change to that wording shows up in both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/value_parsers.hpp"
#include "command_line/vantrel_grammar.hpp"
#include "support/param_names.hpp"

namespace vantrel::cli {
namespace {

using command_line::ParseStop;

// Puts the program name in front, so the tables list only what follows it. The vector is a
// by-value copy that is gone when this returns, so a parsed record must own its texts and not
// point into the arguments.
std::expected<Cli, ParseStop> parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vantrel");
  return parse_vantrel_arguments(arguments);
}

// ---- Accepted command lines and the records they give ----

struct AcceptedCase {
  const char* name;
  std::vector<std::string> arguments;
  // Compared whole with `==`, so a field the command line never mentions must still hold the same
  // default as the record built here.
  Cli expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure, where
// it would otherwise dump the raw bytes of the struct.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

// Sets the source alone and leaves the other fields as `BuildArgs` initialises them, so a test
// fails if the parser fills in something different for an option that was not given.
BuildArgs build_of(const char* source) {
  BuildArgs args;
  args.source = source;
  return args;
}

// A query without `-g` is expected to carry `kDefaultArtifactPath`, so it is set here and cases
// that pass `-g` overwrite it.
QueryArgs query_of(const char* text) {
  QueryArgs args;
  args.query = text;
  args.graph = kDefaultArtifactPath;
  return args;
}

// The inner blocks give each `args` its own scope, so options set for one record cannot leak into
// the next.
std::vector<AcceptedCase> accepted_cases() {
  std::vector<AcceptedCase> cases;
  cases.push_back({"build_only_source_has_no_output", {"build", "src"}, Cli{build_of("src")}});
  {
    BuildArgs args = build_of("src");
    // One record serves both spellings: `--revs a b` and `--revs a --revs b` must give the same
    // list in the same order.
    args.revs = {"a", "b"};
    cases.push_back({"revs_takes_following_values", {"build", "src", "--revs", "a", "b"}, Cli{args}});
    cases.push_back({"revs_repeated_appends", {"build", "src", "--revs", "a", "--revs", "b"}, Cli{args}});
  }
  {
    BuildArgs args = build_of("src");
    args.output = "out.tsl";
    // The command line spells this `+12`; a leading plus is accepted and leaves no trace in the
    // value.
    args.max_loc_per_file = 12;
    args.no_tests = true;
    args.include_docs = true;
    args.verbose = true;
    args.embed_skills = true;
    args.format = OutputFormat::Json;
    args.rev = "HEAD~1";
    args.repo_root = "/repo";
    // Mixes the spellings on purpose: a value glued to a short option (`-oout.tsl`), one after
    // `=`, others as separate words, and the source last. `--revs` is absent because it is refused
    // together with `--rev`.
    cases.push_back({"build_every_option",
                     {"build", "-oout.tsl", "--max-loc-per-file", "+12", "--no-tests", "--include-docs", "--verbose",
                      "--embed-skills", "--format=json", "--rev", "HEAD~1", "--repo-root", "/repo", "src"},
                     Cli{args}});
  }
  {
    BuildArgs args = build_of("src");
    // Zero is a valid count here, unlike `--max-intermediate-bytes`, where the refused table
    // expects 0 to be a usage error.
    args.max_loc_per_file = 0;
    cases.push_back({"max_loc_zero", {"build", "src", "--max-loc-per-file=0"}, Cli{args}});
  }
  cases.push_back({"status_defaults", {"status"}, Cli{StatusArgs{kDefaultArtifactPath, OutputFormat::Human}}});
  cases.push_back({"status_short_output", {"status", "-o", "g.tsl", "--format", "json"},
                   Cli{StatusArgs{"g.tsl", OutputFormat::Json}}});
  cases.push_back({"query_defaults", {"query", "MATCH (n) RETURN n"}, Cli{query_of("MATCH (n) RETURN n")}});
  // The alias must give a record equal to that of `query`, so later code cannot tell from it which
  // word was typed.
  cases.push_back({"cypher_alias_gives_query", {"cypher", "MATCH (n) RETURN n"}, Cli{query_of("MATCH (n) RETURN n")}});
  // A dash alone is an ordinary positional text, not the start of an option.
  cases.push_back({"lone_dash_is_the_query", {"query", "-"}, Cli{query_of("-")}});
  cases.push_back({"dash_text_after_double_dash", {"query", "--", "-x"}, Cli{query_of("-x")}});
  {
    QueryArgs args = query_of("q");
    // The largest timeout allowed; the bound itself is included, while 1000000000.5 is refused
    // below.
    args.timeout = 1e9;
    args.graph = "g.tsl";
    args.format = QueryFormat::Csv;
    args.require_fresh = true;
    args.parallel = true;
    // The largest 64-bit unsigned value, 2^64 - 1. One more no longer fits and appears in the
    // refused table.
    args.max_intermediate_bytes = 18446744073709551615u;
    cases.push_back({"query_every_option",
                     {"query", "--timeout", "1000000000", "-g", "g.tsl", "--format", "csv", "--require-fresh",
                      "--parallel", "--max-intermediate-bytes", "18446744073709551615", "q"},
                     Cli{args}});
  }
  {
    // Parameters keep their command-line order and their raw texts; the dispatcher binds them.
    QueryArgs args = query_of("q");
    // `--param=a=x=y` is cut at its first `=` only, so the value is `a=x=y`. The query text
    // standing between the two parameters does not disturb their order.
    args.param = {"b=2", "a=x=y"};
    args.params = R"({"c": [1]})";
    args.allow_csv_import = "imports";
    cases.push_back({"query_parameters_and_import_directory",
                     {"query", "--param", "b=2", "--params", R"({"c": [1]})", "q", "--param=a=x=y",
                      "--allow-csv-import", "imports"},
                     Cli{args}});
  }
  {
    // 0 is a budget of its own (keep every record), apart from no budget given.
    QueryArgs args = query_of("q");
    args.record_budget = 0;
    cases.push_back({"query_record_budget_zero", {"query", "q", "--record-budget", "0"}, Cli{args}});
  }
  {
    QueryArgs args = query_of("q");
    // There is no lower limit other than being above zero, so a tiny value must arrive unrounded.
    args.timeout = 1e-300;
    cases.push_back({"tiny_timeout_accepted", {"query", "q", "--timeout=1e-300"}, Cli{args}});
  }
  cases.push_back({"install_without_host", {"skill", "install"}, Cli{SkillAction{SkillInstall{}}}});
  // A repeated host is neither refused nor merged. The two `true` values come from `--project` and
  // `--dry-run`; the uninstall case below gives neither and expects `false` for both.
  cases.push_back({"install_host_twice_kept",
                   {"skill", "install", "--host", "codex", "--host", "codex", "--project", "--dry-run"},
                   Cli{SkillAction{SkillInstall{SkillInstallArgs{{SkillHost::Codex, SkillHost::Codex}, true, true}}}}});
  cases.push_back({"uninstall_claude", {"skill", "uninstall", "--host=claude"},
                   Cli{SkillAction{SkillUninstall{SkillInstallArgs{{SkillHost::Claude}, false, false}}}}});
  return cases;
}

class AcceptedCommandLine : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLine, GivesRecordWithDefaults) {
  auto parsed = parse(GetParam().arguments);
  // Must be an ASSERT: the next line dereferences the result, which is undefined when it holds an
  // error.
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
  // A mismatch reports the case but not which field differs, since the comparison is reduced to a
  // bool.
  EXPECT_TRUE(*parsed == GetParam().expected);
}

// The case names become test names, which GoogleTest requires to be unique within a suite, so a
// new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(CommandLine, AcceptedCommandLine, ::testing::ValuesIn(accepted_cases()),
                         [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

// ---- Refused command lines ----

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  ParseStop::Kind kind;
  std::vector<std::string> fragments;  // each must appear in the printed text
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// Ends just before the number so that a test can append the value as the parser echoes it, which
// may differ from what was typed: `1e10` comes back as `10000000000`.
const std::string kBoundMessage = "timeout must be a positive, finite number of seconds (at most 1000000000), got ";

// Fragments are matched as substrings, so a closing newline matters: `got 0\n` does not match a
// message ending in `got 0.5\n`, whereas `got 0` would.
std::vector<RefusedCase> refused_cases() {
  using K = ParseStop::Kind;
  // `--revs` takes values greedily: in `build --revs a b src` it also swallows `src`, leaving no
  // source. A separate word starting with a dash counts as a value for `--timeout` only when it
  // looks like a number, so `-5` reaches the range check while `--parallel` leaves the timeout
  // without a value. `--output` has no such exception, so `-5` after `-o` is not taken.
  return {
      {"no_arguments_prints_help", {}, K::UsageError, {"Usage: vantrel <COMMAND>", "build", "skill"}},
      {"skill_alone_prints_its_help", {"skill"}, K::UsageError, {"Usage: vantrel skill <COMMAND>", "install"}},
      {"version", {"--version"}, K::Version, {"vantrel 0.2.31\n"}},
      {"short_version", {"-V"}, K::Version, {"vantrel 0.2.31\n"}},
      {"version_after_command", {"status", "--version"}, K::UsageError, {"'--version'"}},
      {"help", {"--help"}, K::Help, {"\u2014 build/status .tsl artifacts"}},
      {"help_command", {"help", "query"}, K::Help, {"Usage: vantrel query [OPTIONS] <QUERY>", "- csv:"}},
      {"short_help_lists_values_only", {"query", "-h"}, K::Help, {"[possible values: human, csv, json]"}},
      {"unknown_command", {"frobnicate"}, K::UsageError, {"'frobnicate'"}},
      {"abbreviated_command", {"stat"}, K::UsageError, {"'stat'"}},
      {"unknown_option", {"status", "--out", "x"}, K::UsageError, {"'--out'"}},
      {"missing_source", {"build"}, K::UsageError, {"<SOURCE>"}},
      {"missing_query", {"query"}, K::UsageError, {"<QUERY>"}},
      {"revs_swallow_source", {"build", "--revs", "a", "b", "src"}, K::UsageError, {"<SOURCE>"}},
      {"rev_with_revs", {"build", "src", "--rev", "a", "--revs", "b"}, K::UsageError, {"--rev <REV>", "--revs <REVS>"}},
      {"switch_twice", {"build", "src", "--verbose", "--verbose"}, K::UsageError, {"'--verbose'"}},
      {"single_option_twice", {"status", "-o", "a", "-o", "b"}, K::UsageError, {"--output <OUTPUT>"}},
      {"option_without_value", {"status", "--output"}, K::UsageError, {"--output <OUTPUT>"}},
      {"negative_timeout_separate", {"query", "q", "--timeout", "-5"}, K::UsageError,
       {"invalid value '-5' for '--timeout <TIMEOUT>'", kBoundMessage + "-5\n"}},
      {"negative_fraction_timeout_separate", {"query", "q", "--timeout", "-.5"}, K::UsageError,
       {"invalid value '-.5' for '--timeout <TIMEOUT>'", kBoundMessage + "-0.5\n"}},
      {"option_after_timeout_is_an_option", {"query", "q", "--timeout", "--parallel"}, K::UsageError,
       {"'--timeout <TIMEOUT>' needs a value"}},
      {"negative_number_is_no_value_elsewhere", {"status", "-o", "-5"}, K::UsageError,
       {"'--output <OUTPUT>' needs a value"}},
      {"negative_timeout_attached", {"query", "q", "--timeout=-5"}, K::UsageError, {kBoundMessage + "-5"}},
      {"zero_timeout", {"query", "q", "--timeout", "0"}, K::UsageError, {kBoundMessage + "0\n"}},
      {"zero_intermediate_ceiling", {"query", "q", "--max-intermediate-bytes", "0"}, K::UsageError,
       {"invalid value '0' for '--max-intermediate-bytes <BYTES>': the ceiling must be at least 1 byte\n"}},
      {"intermediate_ceiling_past_the_integers", {"query", "q", "--max-intermediate-bytes", "18446744073709551616"},
       K::UsageError, {"number too large to fit in target type\n"}},
      {"inf_timeout", {"query", "q", "--timeout", "inf"}, K::UsageError, {kBoundMessage + "inf\n"}},
      {"nan_timeout", {"query", "q", "--timeout", "NaN"}, K::UsageError, {kBoundMessage + "NaN\n"}},
      {"huge_timeout", {"query", "q", "--timeout", "1e10"}, K::UsageError, {kBoundMessage + "10000000000\n"}},
      {"half_over_bound", {"query", "q", "--timeout", "1000000000.5"}, K::UsageError, {kBoundMessage + "1000000000.5\n"}},
      {"word_timeout", {"query", "q", "--timeout", "abc"}, K::UsageError, {"'abc'", "TIMEOUT", "`abc` is not a number of seconds"}},
      {"blank_in_timeout", {"query", "q", "--timeout", "5 "}, K::UsageError, {"`5 ` is not a number of seconds"}},
      {"digit_separator", {"build", "src", "--max-loc-per-file", "1_000"}, K::UsageError, {"invalid digit found in string"}},
      {"empty_attached_count", {"build", "src", "--max-loc-per-file="}, K::UsageError, {"cannot parse integer from empty string"}},
      {"csv_is_query_only", {"status", "--format", "csv"}, K::UsageError, {"'csv'", "human, json"}},
      {"format_case_matters", {"query", "q", "--format", "JSON"}, K::UsageError, {"'JSON'"}},
      {"host_case_matters", {"skill", "install", "--host", "Codex"}, K::UsageError, {"'Codex'", "codex, claude"}},
      {"invalid_utf8_query", {"query", "\xff"}, K::UsageError, {"UTF-8"}},
      {"invalid_utf8_rev", {"build", "src", "--rev", "\xc3"}, K::UsageError, {"UTF-8"}},
  };
}

class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLine, StopsWithItsText) {
  auto parsed = parse(GetParam().arguments);
  ASSERT_FALSE(parsed.has_value());
  const ParseStop& stop = parsed.error();
  EXPECT_EQ(static_cast<int>(stop.kind), static_cast<int>(GetParam().kind)) << stop.text;
  // Help and version requested by option or by the `help` command exit with 0. Help printed
  // because a command is missing is still a usage error and exits with 2.
  EXPECT_EQ(stop.exit_status(), GetParam().kind == ParseStop::Kind::UsageError ? 2 : 0);
  for (const std::string& fragment : GetParam().fragments) EXPECT_NE(stop.text.find(fragment), std::string::npos) << stop.text;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RefusedCommandLine, ::testing::ValuesIn(refused_cases()),
                         [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

// Paths may hold arbitrary bytes, while a query text or `--rev` value that is not UTF-8 is refused
// in the table above.
TEST(CommandLine, PathArgumentsKeepBytesThatAreNotUtf8) {
  auto parsed = parse({"status", "-o", "graph\xff.tsl"});
  ASSERT_TRUE(parsed.has_value());
  // `native()` returns the stored bytes without conversion. `std::get` throws if the parser chose
  // another command, which also fails the test.
  EXPECT_EQ(std::get<StatusArgs>(parsed->command).output.native(), "graph\xff.tsl");
}

// ---- Value parsers ----

struct TimeoutCase {
  const char* text;
  // Empty means the text must be refused.
  std::optional<double> accepted;
};

void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << c.text; }

class TimeoutText : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutText, ReadsOrRefuses) {
  auto parsed = command_line::parse_timeout(GetParam().text);
  // Comparing the two `has_value` results first means that past this line both sides hold a number
  // or neither does.
  ASSERT_EQ(parsed.has_value(), GetParam().accepted.has_value()) << (parsed ? "" : parsed.error());
  if (parsed) {
    // Exact equality is intended: `4.9e-324`, the smallest positive double, must not become zero
    // on the way.
    EXPECT_EQ(*parsed, *GetParam().accepted);
  }
}

// A digit is needed on at least one side of the point, so `5.` and `.5` pass while `.` and `e5` do
// not. Hexadecimal and `nan(1)`, which `strtod` would take, are refused. `-0` is read as a number
// but is not above zero, and `1e400` overflows to infinity.
INSTANTIATE_TEST_SUITE_P(ValueParsers, TimeoutText,
                         ::testing::Values(TimeoutCase{"5", 5.0}, TimeoutCase{"+5", 5.0}, TimeoutCase{".5", 0.5},
                                           TimeoutCase{"5.", 5.0}, TimeoutCase{"2.5e1", 25.0},
                                           TimeoutCase{"4.9e-324", 4.9e-324}, TimeoutCase{"1e9", 1e9},
                                           TimeoutCase{"-0", std::nullopt}, TimeoutCase{"Infinity", std::nullopt},
                                           TimeoutCase{"-inf", std::nullopt}, TimeoutCase{"1e400", std::nullopt},
                                           TimeoutCase{"0x10", std::nullopt}, TimeoutCase{"1,5", std::nullopt},
                                           TimeoutCase{"e5", std::nullopt}, TimeoutCase{".", std::nullopt},
                                           TimeoutCase{"nan(1)", std::nullopt}, TimeoutCase{"", std::nullopt}),
                         [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.text); });

// A text that reads as a number but is out of range gets the bound message with that number; a
// text that is no number is quoted back instead.
TEST(ValueParsers, TimeoutMessagesNameTheNumberRead) {
  EXPECT_EQ(command_line::parse_timeout("-0").error(), kBoundMessage + "-0");
  EXPECT_EQ(command_line::parse_timeout("-2.5").error(), kBoundMessage + "-2.5");
  EXPECT_EQ(command_line::parse_timeout("-inf").error(), kBoundMessage + "-inf");
  // The echo is the value after reading, so an overflowing text is reported as `inf` rather than
  // as typed.
  EXPECT_EQ(command_line::parse_timeout("1e400").error(), kBoundMessage + "inf");
  EXPECT_EQ(command_line::parse_timeout("x").error(), "`x` is not a number of seconds");
}

// These messages also reach the user: the refused table expects the same texts in what the command
// line prints for counts and byte ceilings.
TEST(ValueParsers, UnsignedDecimalLimitsAndMessages) {
  EXPECT_EQ(command_line::parse_unsigned_decimal("18446744073709551615").value(), 18446744073709551615ULL);
  EXPECT_EQ(command_line::parse_unsigned_decimal("18446744073709551616").error(), "number too large to fit in target type");
  // A sign with no digits counts as a bad digit, and only a text with no characters at all gets
  // the empty-string message.
  EXPECT_EQ(command_line::parse_unsigned_decimal("+").error(), "invalid digit found in string");
  EXPECT_EQ(command_line::parse_unsigned_decimal("-1").error(), "invalid digit found in string");
  EXPECT_EQ(command_line::parse_unsigned_decimal("").error(), "cannot parse integer from empty string");
  EXPECT_EQ(command_line::parse_unsigned_decimal("007").value(), 7u);
}

TEST(ValueParsers, PlainDecimalHasNoExponent) {
  EXPECT_EQ(command_line::plain_decimal(1e10), "10000000000");
  EXPECT_EQ(command_line::plain_decimal(0.0), "0");
  // `-0.0 == 0.0` holds for doubles, so the sign has to survive by some means other than a
  // comparison with zero.
  EXPECT_EQ(command_line::plain_decimal(-0.0), "-0");
  EXPECT_EQ(command_line::plain_decimal(-2.5), "-2.5");
  EXPECT_EQ(command_line::plain_decimal(0.1), "0.1");
  EXPECT_EQ(command_line::plain_decimal(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace vantrel::cli
