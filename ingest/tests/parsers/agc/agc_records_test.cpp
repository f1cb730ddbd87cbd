/*
 * Runs short AGC assembly sources through the operand, line and file parsers and compares the
 * records with literal expectations. The file-level tests go through parse_agc, which supplies a
 * path and the root /w, and that path decides the prefix of the qualified names. Three
 * table-driven suites cover operands, control transfers and symbol references; the last two wrap
 * instruction text in a routine R and flatten the records into strings, with codes printed as
 * integers. The merge tests parse several files first and then hand all the results to
 * merge_results, where names are linked across files.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parsers/agc/agc_lines.hpp"
#include "parsers/agc/agc_parser.hpp"
#include "parsers/shared/record_lookup.hpp"

namespace vantrel::ingest::agc {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;

// With the default path the program is the directory P, so names read P.FOO. A path directly under
// /w has no such directory, and names then take the file's stem instead.
ParseResult parse_agc(std::string_view source, const char* path = "/w/P/MAIN.agc") {
  return AgcParser().parse_text(path, "/w", source);
}

struct OperandCase {
  std::string name;
  std::string text;
  // Absent for a plain number, signed or not.
  std::optional<std::string> symbol;
  // Text that keeps its sign, not a number. A lone sign counts too: FOO+ gives "+".
  std::optional<std::string> offset;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Failures then show the case name instead of raw bytes.
void PrintTo(const OperandCase& c, std::ostream* os) { *os << c.name; }

class AgcOperandTest : public ::testing::TestWithParam<OperandCase> {};

TEST_P(AgcOperandTest, SymbolAndOffset) {
  const AgcOperand operand = parse_agc_operand(GetParam().text);
  EXPECT_EQ(operand.symbol, GetParam().symbol);
  EXPECT_EQ(operand.offset, GetParam().offset);
}

// The rows fix where an operand splits. A sign before a digit or at the very end starts the offset
// (FOO+1, FOO+), while one before a letter stays in the name (A-B). The generator makes row names
// part of test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Operands, AgcOperandTest,
    ::testing::Values(OperandCase{"offset_joined", "FOO+1", "FOO", "+1"},
                      OperandCase{"offset_apart", "FOO -2", "FOO", "-2"},
                      OperandCase{"trailing_comma", "FOO,", "FOO", std::nullopt},
                      OperandCase{"signed_number", "+3", std::nullopt, "+3"},
                      OperandCase{"number", "3", std::nullopt, std::nullopt},
                      OperandCase{"minus_inside_name", "A-B", "A-B", std::nullopt},
                      OperandCase{"sign_at_end", "FOO+", "FOO", "+"},
                      OperandCase{"commas_only", ",,", std::nullopt, std::nullopt},
                      OperandCase{"empty", "   ", std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Position decides, not spelling: START looks like a label, but after a tab it is the opcode. The
// operand keeps its inner blanks and comma and loses the trailing comment, and a line with nothing
// but a comment gives no record at all.
TEST(AgcLines, LabelOnlyInFirstColumn) {
  const std::optional<AgcLine> labelled = tokenise_agc_line(4, "FOO   CA   BAR, +1   # note");
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->label, "FOO");
  EXPECT_EQ(labelled->opcode, "CA");
  EXPECT_EQ(labelled->operand, "BAR, +1");
  const std::optional<AgcLine> indented = tokenise_agc_line(5, "\tSTART  CA BAR");
  ASSERT_TRUE(indented);
  EXPECT_EQ(indented->label, std::nullopt);
  EXPECT_EQ(indented->opcode, "START");
  EXPECT_EQ(tokenise_agc_line(6, "   # only a comment"), std::nullopt);
  EXPECT_EQ(normalise_agc_token("tcf,,"), "TCF");
}

// The expectations below use the line numbers noted beside the source strings, so an inserted line
// shifts all the later ones.
TEST(AgcFile, RoutinesConstantsIncludesAndExtents) {
  const ParseResult result = parse_agc(
      "# header\n"                 // 1
      "$ORBIT.agc  # include\n"    // 2
      "        CA   EARLY\n"        // 3 before any routine: nothing
      "K1      DEC  -5  # const\n"  // 4
      "X       =    Y\n"            // 5
      "FOO     CA   BAR\n"          // 6 opens FOO and is its first instruction
      "        BANK 12\n"           // 7
      "B2      BANK 14\n"           // 8 labelled directive: nothing
      "MASKX   2DEC* 1.0\n"         // 9 not a data opcode: opens MASKX
      "LONE\n"                      // 10 label alone: nothing
      "        TS   BAR\r\n");      // 11
  // ASSERT rather than EXPECT, because files[0] is read next and an empty vector would make that
  // undefined behaviour.
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.path, "P/MAIN.agc");
  EXPECT_EQ(file.module, "P/MAIN");
  EXPECT_EQ(file.language, "agc");
  EXPECT_EQ(file.loc, 11u);
  // The include is resolved against the directory of the including file and loses its extension:
  // $ORBIT.agc in P/MAIN.agc becomes P/ORBIT.
  EXPECT_EQ(file.imports, std::vector<std::string>{"P/ORBIT"});

  ASSERT_EQ(qualified_names(result.functions), (std::vector<std::string>{"P.FOO", "P.MASKX"}));
  EXPECT_EQ(result.functions[0].signature, "FOO (agc)");
  EXPECT_EQ(result.functions[0].line_number, 6u);
  EXPECT_EQ(result.functions[0].end_line, 8u);
  EXPECT_EQ(result.functions[1].end_line, 11u);
  EXPECT_EQ(result.functions[0].extra.at("symbol_kind"), nlohmann::json(std::string("agc_label")));

  // The kind comes from the defining opcode, and the preview is the operand without its comment.
  const ParsedConstant& k1 = only_named(result.constants, "P.K1");
  EXPECT_EQ(k1.kind, "agc_dec");
  EXPECT_EQ(k1.value_preview, "-5");
  const ParsedConstant& x = only_named(result.constants, "P.X");
  EXPECT_EQ(x.kind, "agc_equals_alias");
  EXPECT_EQ(x.value_preview, "Y");

  // Line 3 lies before the first routine; lines 6, 9 and 11 are instructions of routines (a decimal operand
  // such as 1.0 is not a plain number, so it reads as a symbol).
  std::vector<std::string> references;
  for (const SymbolRef& r : result.references) {
    references.push_back(r.function + " " + r.constant + " " + std::to_string(r.line) + " " + std::to_string(r.access));
  }
  EXPECT_EQ(references, (std::vector<std::string>{"P.FOO P.BAR 6 0", "P.MASKX P.1.0 9 4", "P.MASKX P.BAR 11 1"}));
}

TEST(AgcFile, ProgramOfAFileDirectlyUnderTheRoot) {
  const ParseResult result = parse_agc("START  TC  NEXT\n", "/w/MAIN.agc");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].module, "MAIN");
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"MAIN.START"});
  ASSERT_EQ(result.transfers.size(), 1u);
  // Targets take the same prefix as routine names, otherwise the two could not be matched.
  EXPECT_EQ(result.transfers[0].target, "MAIN.NEXT");
}

// The byte 0xff never occurs in UTF-8. One such byte in an operand costs the whole file its
// routines, yet the file record stays and carries the reason.
TEST(AgcFile, NotUtf8KeepsOnlyTheFile) {
  const ParseResult result = parse_agc("FOO  CA  \xff\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].skip_reason, "not_utf8");
  EXPECT_TRUE(result.functions.empty());
}

// One routine R holding the instruction lines; the summary of every transfer it records:
// kind target|- raw_target offset|- via|- address_line|- line.
struct TransferCase {
  std::string name;
  std::string body;
  std::vector<std::string> transfers;
};
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

// A dash stands for an absent value, and the brackets keep an empty raw target visible: TC without
// an operand reads "0 - [] - - - 2".
std::string summary(const ParsedTransfer& t) {
  return std::to_string(t.kind) + " " + t.target.value_or("-") + " [" + t.raw_target + "] " + t.offset.value_or("-") +
         " " + t.via.value_or("-") + " " + (t.address_line ? std::to_string(*t.address_line) : "-") + " " +
         std::to_string(t.line);
}

class AgcTransferTest : public ::testing::TestWithParam<TransferCase> {};

TEST_P(AgcTransferTest, Transfers) {
  // R needs an instruction on its own line, since a label alone opens no routine. CA is no
  // transfer, so all rows come from the body.
  const ParseResult result = parse_agc("R       CA   GAIN\n" + GetParam().body);
  std::vector<std::string> rows;
  for (const ParsedTransfer& t : result.transfers) {
    EXPECT_EQ(t.caller, "P.R");
    rows.push_back(summary(t));
  }
  EXPECT_EQ(rows, GetParam().transfers);
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, AgcTransferTest,
    ::testing::Values(
        TransferCase{"call", "        TC   FOO\n", {"0 P.FOO [FOO] - - - 2"}},
        TransferCase{"jump_with_offset", "        TCF  FOO+2\n", {"1 P.FOO [FOO+2] +2 - - 2"}},
        TransferCase{"branches", "        BZF  NEAR\n        BZMF NEAR\n",
                     {"2 P.NEAR [NEAR] - - - 2", "2 P.NEAR [NEAR] - - - 3"}},
        TransferCase{"return_through_q", "        TC   Q\n", {"4 - [Q] - - - 2"}},
        TransferCase{"call_through_a", "        TC   A\n", {"3 - [A] - - - 2"}},
        TransferCase{"branch_through_l", "        BZF  l\n", {"4 - [l] - - - 2"}},
        TransferCase{"no_operand", "        TC\n", {"0 - [] - - - 2"}},
        TransferCase{"bankcall_after_comment", "        TC   BANKCALL\n# why\n        CADR DOWNLINK\n",
                     {"0 P.DOWNLINK [DOWNLINK] - BANKCALL 4 2"}},
        TransferCase{"bankcall_without_address", "        TC   BANKCALL\n        TC   OTHER\n",
                     {"0 - [BANKCALL] - BANKCALL - 2", "0 P.OTHER [OTHER] - - - 3"}},
        TransferCase{"postjump", "        TC   POSTJUMP\n        CADR NEXT+1\n",
                     {"1 P.NEXT [NEXT+1] +1 POSTJUMP 3 2"}},
        TransferCase{"bankjump", "        TC   BANKJUMP\n", {"4 - [A] - BANKJUMP - 2"}},
        TransferCase{"swcall", "        TCF  swcall\n", {"3 - [A] - SWCALL - 2"}},
        TransferCase{"interpretive_call_next_line", "        VLOAD CALL\n\n        SUBRTN\n",
                     {"0 P.SUBRTN [SUBRTN] - - 4 2"}},
        TransferCase{"interpretive_goto_same_line", "        DLOAD GOTO NEXT\n", {"1 P.NEXT [NEXT] - - - 2"}},
        TransferCase{"interpretive_call_at_end", "        VLOAD CALL\n", {}},
        TransferCase{"numeric_target", "        TC   4\n", {"0 - [4] - - - 2"}}),
    [](const auto& info) { return info.param.name; });

struct ReferenceCase {
  std::string name;
  std::string instruction;
  std::optional<std::string> reference;  // "constant opcode access"
};
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class AgcReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(AgcReferenceTest, References) {
  const ParseResult result = parse_agc("R       NOOP\n        " + GetParam().instruction + "\n");
  std::optional<std::string> row;
  ASSERT_LE(result.references.size(), 1u);
  if (!result.references.empty()) {
    const SymbolRef& r = result.references[0];
    EXPECT_EQ(r.function, "P.R");
    EXPECT_EQ(r.line, 2u);
    row = r.constant + " " + r.opcode + " " + std::to_string(r.access);
  }
  EXPECT_EQ(row, GetParam().reference);
}

// The access codes are 0 read, 1 write, 2 both, 3 address taken and 4 unknown. Numbers give no
// reference, even with a sign before or after them.
INSTANTIATE_TEST_SUITE_P(Instructions, AgcReferenceTest,
                         ::testing::Values(ReferenceCase{"read", "CA   GAIN", "P.GAIN CA 0"},
                                           ReferenceCase{"write", "ts   GAIN", "P.GAIN TS 1"},
                                           ReferenceCase{"read_write", "INCR COUNTER", "P.COUNTER INCR 2"},
                                           ReferenceCase{"address", "FCADR WORKER", "P.WORKER FCADR 3"},
                                           ReferenceCase{"unknown", "EXTEND  SOMETHING", "P.SOMETHING EXTEND 4"},
                                           ReferenceCase{"offset_removed", "CA   TABLE+3,", "P.TABLE CA 0"},
                                           ReferenceCase{"number", "CA   5", std::nullopt},
                                           ReferenceCase{"negative_number", "CA   -3", std::nullopt},
                                           ReferenceCase{"number_with_sign_at_end", "CA   5+", std::nullopt},
                                           ReferenceCase{"no_operand", "EXTEND", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// Both files lie in P, so the names in B.agc reach the routines of A.agc. A call by TC earns the
// hint; a jump by TCF or a branch by BZF does not. TC K names a constant, so there is no routine
// to mark.
TEST(AgcMerge, CalledRoutinesAreMarked) {
  std::vector<ParseResult> files;
  files.push_back(parse_agc("START   CA   K\nJUMPED  CA   K\nBRANCHD CA   K\n", "/w/P/A.agc"));
  files.push_back(parse_agc("MAIN    TC   START\n        TCF  JUMPED\n        BZF  BRANCHD\n        TC   K\n"
                            "K       DEC  1\n",
                            "/w/P/B.agc"));
  const ParseResult merged = AgcParser().merge_results(std::move(files));
  const auto role = [&](std::string_view name) -> std::optional<nlohmann::json> {
    const ParsedFunction& f = only_named(merged.functions, name);
    // A missing key has to be tested first, because at() would throw on it.
    if (!f.extra.contains("role_hint")) return std::nullopt;
    return f.extra.at("role_hint");
  };
  EXPECT_EQ(role("P.START"), nlohmann::json(std::string("routine")));
  EXPECT_EQ(role("P.JUMPED"), std::nullopt);
  EXPECT_EQ(role("P.BRANCHD"), std::nullopt);
  EXPECT_EQ(role("P.MAIN"), std::nullopt);
  EXPECT_EQ(merged.files.size(), 2u);
}

// In a row, the first number tells an equals alias (0) from an address (1), the second whether the
// target is a constant (0) or a routine (1). ADDR links to WORKER although its text keeps +1. A
// number, an unresolved name, a DEC operand and Q/LIMIT give no row.
TEST(AgcMerge, AliasAndAddressLinks) {
  std::vector<ParseResult> files;
  files.push_back(parse_agc("LIMIT   DEC  7\nWORKER  CA   LIMIT\nTWICE   CA   LIMIT\n", "/w/P/A.agc"));
  files.push_back(parse_agc("K       =    LIMIT\nADDR    CADR WORKER+1\nNUM     =    5\nLOST    =    NOWHERE\n"
                            "DEC1    DEC  LIMIT\nE       EQUALS TWICE\nTWICE   OCT  3\nOTHER   GENADR Q/LIMIT\n",
                            "/w/P/B.agc"));
  const ParseResult merged = AgcParser().merge_results(std::move(files));
  std::vector<std::string> rows;
  for (const SymbolAlias& a : merged.aliases) {
    rows.push_back(a.source + " " + a.target + " " + std::to_string(a.kind) + " " + std::to_string(a.points_to) +
                   " " + std::to_string(a.line) + " [" + a.text + "]");
  }
  // A constant of the name wins over a routine of the same name (TWICE).
  EXPECT_EQ(rows, (std::vector<std::string>{"P.K P.LIMIT 0 0 1 [LIMIT]", "P.ADDR P.WORKER 1 1 2 [WORKER+1]",
                                            "P.E P.TWICE 0 0 6 [TWICE]"}));
}

TEST(AgcMerge, NoFilesGiveAnEmptyResult) {
  EXPECT_EQ(AgcParser().merge_results({}), ParseResult{});
}

}  // namespace
}  // namespace vantrel::ingest::agc
