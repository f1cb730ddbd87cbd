/*
 * Tests how mentions, reference sites, control transfers and aliases found in parsed code are
 * folded into graph edges. Small builders make the parsed records, the resolver under test runs on
 * them, and a formatter turns each edge into one line of text. Comparing whole lists of lines
 * checks content, number and order at once. The numeric codes for access, transfer kind and alias
 * kind are passed raw, so the expected rows are what ties each code to its meaning.
 */
#include <gtest/gtest.h>

#include "builder/assembly_edges/aliases.hpp"
#include "builder/assembly_edges/constant_references.hpp"
#include "builder/assembly_edges/transfers.hpp"
#include "resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::assembly_edges {
namespace {

using Strings = std::vector<std::string>;
using test_fixture::fn;

// The qualified name identifies the constant in the expected rows, while the short name is what a
// mention in a function is matched against.
ParsedConstant constant(std::string qualified_name, std::string name) {
  ParsedConstant c;
  c.name = std::move(name);
  c.qualified_name = std::move(qualified_name);
  return c;
}

ParsedFunction mentioning(std::string qualified_name, std::vector<NameRef> refs) {
  ParsedFunction f = fn(std::move(qualified_name), "m.agc");
  f.constant_refs = std::move(refs);
  return f;
}

// The access codes, as the expected rows show them, are 0 read, 1 write, 2 read_write, 3 address
// and 4 unknown.
SymbolRef site(std::string function, std::string constant, std::uint32_t line, std::string opcode,
               std::uint8_t access) {
  return SymbolRef{std::move(function), std::move(constant), line, std::move(opcode), access};
}

// An absent value prints as "-" and an empty string as nothing, so the two stay apart in a row.
// That is why the row for an empty opcode has two spaces in a sequence.
std::string text(const std::optional<std::string>& value) { return value.value_or("-"); }
std::string text(const std::optional<bool>& value) { return value ? (*value ? "T" : "F") : "-"; }
std::string text(const std::optional<std::uint64_t>& value) { return value ? std::to_string(*value) : "-"; }

// function constant line | lines count opcodes accesses read write address
std::string row(const ReferenceEdge& e) {
  // The part before the bar is set by both resolvers; the part after it is filled by
  // aggregate_reference_sites and stays "-" in rows from resolve_constant_references.
  return e.function + " " + e.constant + " " + std::to_string(e.line) + " | " + text(e.reference_lines) + " " +
         text(e.reference_count) + " " + text(e.opcodes) + " " + text(e.accesses) + " " + text(e.has_read) + " " +
         text(e.has_write) + " " + text(e.has_address);
}

TEST(ConstantReferences, EveryConstantOfTheNameOncePerFunctionAtTheFirstMention) {
  const std::vector<ParsedConstant> constants = {constant("a.MAX", "MAX"), constant("b.MAX", "MAX"),
                                                 constant("a.MIN", "MIN")};
  const std::vector<ParsedFunction> functions = {
      mentioning("m.f", {{"MAX", 3}, {"NOPE", 4}, {"MAX", 9}, {"MIN", 10}}), mentioning("m.g", {}),
      mentioning("m.h", {{"MIN", 2}})};
  Strings rows;
  for (const ReferenceEdge& e : resolve_constant_references(functions, constants)) rows.push_back(row(e));
  // a.MIN comes after b.MAX, so the rows of a function are not sorted by constant name.
  EXPECT_EQ(rows, (Strings{"m.f a.MAX 3 | - - - - - - -", "m.f b.MAX 3 | - - - - - - -",
                           "m.f a.MIN 10 | - - - - - - -", "m.h a.MIN 2 | - - - - - - -"}));
}

TEST(ConstantReferences, NoConstantsGiveNoRows) {
  EXPECT_TRUE(resolve_constant_references(std::vector{mentioning("m.f", {{"MAX", 3}})}, {}).empty());
}

// One table row: the sites passed in and the formatted edges expected, in order.
struct SiteCase {
  std::string name;
  std::vector<SymbolRef> sites;
  Strings expected;
};
void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.name; }
class ReferenceSites : public ::testing::TestWithParam<SiteCase> {};

TEST_P(ReferenceSites, FoldIntoOneRowPerFunctionAndConstant) {
  // Names missing here or among the constants, such as "X", stand for symbols that were not
  // parsed.
  const std::vector<ParsedFunction> functions = {fn("R1", "m.agc"), fn("R2", "m.agc")};
  const std::vector<ParsedConstant> constants = {constant("K1", "K1"), constant("K2", "K2")};
  Strings rows;
  for (const ReferenceEdge& e : aggregate_reference_sites(GetParam().sites, functions, constants)) rows.push_back(row(e));
  EXPECT_EQ(rows, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceSites,
    ::testing::Values(
        SiteCase{"lines distinct ascending and counted",
                 {site("R1", "K1", 40, "CA", 0), site("R1", "K1", 12, "TS", 1), site("R1", "K1", 40, "CA", 0)},
                 {"R1 K1 12 | 12,40 2 CA,TS read,write T T F"}},
        SiteCase{"address only", {site("R1", "K1", 5, "CAF", 3)}, {"R1 K1 5 | 5 1 CAF address F F T"}},
        SiteCase{"unknown sets no flag", {site("R1", "K1", 5, "", 4)}, {"R1 K1 5 | 5 1  unknown F F F"}},
        SiteCase{"read write implies read and write", {site("R1", "K1", 7, "INCR", 2)},
                 {"R1 K1 7 | 7 1 INCR read,read_write,write T T F"}},
        SiteCase{"opcodes distinct in byte order with the empty one",
                 {site("R1", "K1", 1, "TS", 0), site("R1", "K1", 2, "CA", 0), site("R1", "K1", 3, "", 0),
                  site("R1", "K1", 4, "TS", 0)},
                 {"R1 K1 1 | 1,2,3,4 4 ,CA,TS read T F F"}},
        SiteCase{"every access kind in fixed name order",
                 {site("R1", "K1", 1, "A", 1), site("R1", "K1", 1, "A", 4), site("R1", "K1", 1, "A", 3),
                  site("R1", "K1", 1, "A", 2)},
                 {"R1 K1 1 | 1 1 A address,read,read_write,unknown,write T T T"}},
        SiteCase{"unparsed function or constant dropped",
                 {site("X", "K1", 1, "CA", 0), site("R1", "X", 1, "CA", 0), site("R2", "K2", 8, "TS", 1)},
                 {"R2 K2 8 | 8 1 TS write F T F"}},
        SiteCase{"rows sorted by function then constant",
                 {site("R2", "K1", 1, "A", 0), site("R1", "K2", 1, "A", 0), site("R1", "K1", 1, "A", 0)},
                 {"R1 K1 1 | 1 1 A read T F F", "R1 K2 1 | 1 1 A read T F F", "R2 K1 1 | 1 1 A read T F F"}}),
    tessel::test_support::CaseName{});

// A site needs both its function and its constant to be parsed, so an empty function list alone is
// enough to give no rows.
TEST(ReferenceSitesEmpty, NoFunctionsOrNoSitesGiveNoRows) {
  const std::vector<ParsedConstant> constants = {constant("K1", "K1")};
  EXPECT_TRUE(aggregate_reference_sites(std::vector{site("R1", "K1", 1, "CA", 0)}, {}, constants).empty());
  EXPECT_TRUE(aggregate_reference_sites({}, std::vector{fn("R1", "m.agc")}, constants).empty());
}

// The kind codes, as the tests below use them, are 0 call, 1 jump, 2 branch, 3 indirect call and 4
// indirect jump. No target means that none was found; the raw text is left empty by default.
ParsedTransfer transfer(std::string caller, std::optional<std::string> target, std::uint8_t kind, std::uint32_t line,
                        std::string raw = {}) {
  ParsedTransfer t;
  t.caller = std::move(caller);
  t.target = std::move(target);
  t.kind = kind;
  t.line = line;
  t.raw_target = std::move(raw);
  return t;
}

// Used for jump and branch rows; call rows have their own edge type and are compared as whole
// structs.
std::string transfer_row(const TransferEdge& e) {
  return e.caller + " " + e.target + " " + e.transfer_lines + " " + std::to_string(e.transfer_count) + " " +
         text(e.raw_targets) + " " + text(e.offsets) + " " + text(e.via) + " " + text(e.address_lines);
}

TEST(Transfers, CallsFoldIntoCallRowsWithoutResolutionFields) {
  const std::vector<ParsedFunction> functions = {fn("R1", "m.agc"), fn("R2", "m.agc")};
  const std::vector<ParsedTransfer> transfers = {transfer("R1", "R2", 0, 30, "R2"), transfer("R1", "R2", 0, 12, "R2"),
                                                 transfer("R1", "R2", 0, 30, "R2")};
  const TransferResult r = aggregate_transfers(transfers, functions);
  ASSERT_EQ(r.calls.size(), 1u);
  // Fields not set here keep their defaults, so the comparison also proves that the resolver
  // leaves them alone.
  call_edges::CallEdge expected;
  expected.caller = "R1";
  expected.callee = "R2";
  expected.call_lines = "12,30";
  expected.call_count = 2;
  expected.raw_targets = "R2";
  EXPECT_EQ(r.calls[0], expected);
  // By position, the counters these tests exercise are the first for call sites, the third for
  // unresolved sites, the fifth for resolved sites and the sixth for rows.
  EXPECT_EQ(r.stats, (call_edges::CallStats{3, 0, 0, 0, 3, 1, 0}));
}

TEST(Transfers, OptionalListsAreDistinctSortedAndAbsentWhenEmpty) {
  const std::vector<ParsedFunction> functions = {fn("R1", "m.agc"), fn("R2", "m.agc")};
  // The transfer with the higher line and offset goes in first, so the expected order can come
  // only from sorting.
  ParsedTransfer a = transfer("R1", "R2", 1, 9, "R2+1");
  a.offset = "+1";
  a.via = "BANKCALL";
  a.address_line = 70;
  ParsedTransfer b = transfer("R1", "R2", 1, 4, "R2");
  b.offset = "+0";
  b.via = "BANKCALL";
  b.address_line = 60;
  // Carries no raw text, offset, route or address line, so its four optional columns must be
  // absent and not empty.
  const ParsedTransfer c = transfer("R2", "R1", 1, 5);
  const TransferResult r = aggregate_transfers(std::vector{a, b, c}, functions);
  Strings rows;
  for (const TransferEdge& e : r.jumps) rows.push_back(transfer_row(e));
  EXPECT_EQ(rows, (Strings{"R1 R2 4,9 2 R2,R2+1 +0,+1 BANKCALL 60,70", "R2 R1 5 1 - - - -"}));
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(r.branches.empty());
  // Jumps leave the call counters at zero.
  EXPECT_EQ(r.stats, call_edges::CallStats{});
}

struct TransferCase {
  std::string name;
  std::vector<ParsedTransfer> transfers;
  // Expected number of rows in each of the three result lists.
  std::size_t calls, jumps, branches;
  call_edges::CallStats stats;
};
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }
class TransferKinds : public ::testing::TestWithParam<TransferCase> {};

// Row counts and counters are checked apart because a site can be counted without giving a row.
TEST_P(TransferKinds, RowsAndCountersFollowTheKindAndTheTarget) {
  const std::vector<ParsedFunction> functions = {fn("R1", "m.agc"), fn("R2", "m.agc")};
  const TransferResult r = aggregate_transfers(GetParam().transfers, functions);
  EXPECT_EQ(r.calls.size(), GetParam().calls);
  EXPECT_EQ(r.jumps.size(), GetParam().jumps);
  EXPECT_EQ(r.branches.size(), GetParam().branches);
  EXPECT_EQ(r.stats, GetParam().stats);
}

// A call to itself counts as resolved but gives no row, whereas a branch to itself does give one.
// An indirect call is counted as unresolved even though its target R2 is parsed, and an indirect
// jump changes nothing. The same pair under three kinds gives one row in each list, with only the
// call entering the counters.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TransferKinds,
    ::testing::Values(
        TransferCase{"call to an unparsed target", {transfer("R1", "X", 0, 1)}, 0, 0, 0, {1, 0, 1, 0, 0, 0, 0}},
        TransferCase{"call without a target", {transfer("R1", std::nullopt, 0, 1)}, 0, 0, 0, {1, 0, 1, 0, 0, 0, 0}},
        TransferCase{"call to itself resolves without a row", {transfer("R1", "R1", 0, 1)}, 0, 0, 0,
                     {1, 0, 0, 0, 1, 0, 0}},
        TransferCase{"branch to itself is a row", {transfer("R1", "R1", 2, 1)}, 0, 0, 1, {}},
        TransferCase{"jump to an unparsed target", {transfer("R1", "X", 1, 1)}, 0, 0, 0, {}},
        TransferCase{"indirect jump has no effect", {transfer("R1", "R2", 4, 1)}, 0, 0, 0, {}},
        TransferCase{"indirect call is an unresolved site", {transfer("R1", "R2", 3, 1)}, 0, 0, 0,
                     {1, 0, 1, 0, 0, 0, 0}},
        TransferCase{"one pair per kind",
                     {transfer("R1", "R2", 0, 1), transfer("R1", "R2", 1, 2), transfer("R1", "R2", 2, 3)}, 1, 1, 1,
                     {1, 0, 0, 0, 1, 1, 0}}),
    tessel::test_support::CaseName{});

// Two transfers go in and one is counted, since the second is a jump.
TEST(Transfers, WithoutFunctionsEveryCallIsUnresolved) {
  const TransferResult r = aggregate_transfers(std::vector{transfer("R1", "R2", 0, 1), transfer("R1", "R2", 1, 1)}, {});
  EXPECT_TRUE(r.calls.empty() && r.jumps.empty() && r.branches.empty());
  EXPECT_EQ(r.stats, (call_edges::CallStats{1, 0, 1, 0, 0, 0, 0}));
}

// The transfers go in with caller C first and target C before B, so both sort keys have to work to
// give AB, AC, CA.
TEST(Transfers, RowsSortedByCallerThenTarget) {
  const std::vector<ParsedFunction> functions = {fn("A", "m.agc"), fn("B", "m.agc"), fn("C", "m.agc")};
  const TransferResult r = aggregate_transfers(
      std::vector{transfer("C", "A", 2, 1), transfer("A", "C", 2, 1), transfer("A", "B", 2, 1)}, functions);
  Strings pairs;
  for (const TransferEdge& e : r.branches) pairs.push_back(e.caller + e.target);
  EXPECT_EQ(pairs, (Strings{"AB", "AC", "CA"}));
}

// Going by the expected rows, `kind` picks the target's label, 0 for Constant and 1 for Function,
// and `points_to` picks the edge, 0 for ALIAS_OF and 1 for POINTS_TO. The two are independent,
// which gives four possible groups.
SymbolAlias alias(std::string source, std::string target, std::uint8_t kind, std::uint8_t points_to,
                  std::uint32_t line, std::string text) {
  return SymbolAlias{std::move(source), std::move(target), kind, points_to, line, std::move(text)};
}

// Flattens the groups but repeats the edge type and label on each line, so the order of the groups
// and that of the rows inside them are both compared. A group without rows would add no line.
Strings group_lines(const std::vector<AliasGroup>& groups) {
  Strings out;
  for (const AliasGroup& g : groups) {
    for (const SymbolAlias& a : g.rows) {
      out.push_back(std::string(g.edge_type) + " " + std::string(g.target_label) + " " + a.source + " " + a.target +
                    " " + std::to_string(a.line) + " " + a.text);
    }
  }
  return out;
}

struct AliasCase {
  std::string name;
  std::vector<SymbolAlias> aliases;
  // False leaves the function list empty, so an alias to a routine has nothing to link to.
  bool with_functions;
  Strings expected;
};
void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }
class Aliases : public ::testing::TestWithParam<AliasCase> {};

TEST_P(Aliases, KeepLinksBetweenParsedSymbolsInFourOrderedGroups) {
  const std::vector<ParsedConstant> constants = {constant("K1", "K1"), constant("K2", "K2")};
  std::vector<ParsedFunction> functions;
  if (GetParam().with_functions) functions = {fn("R1", "m.agc")};
  EXPECT_EQ(group_lines(resolve_alias_edges(GetParam().aliases, functions, constants)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Aliases,
    ::testing::Values(
        AliasCase{"equation between constants", {alias("K1", "K2", 0, 0, 3, "K2")}, true,
                  {"ALIAS_OF Constant K1 K2 3 K2"}},
        AliasCase{"same alias twice is one row", {alias("K1", "K2", 0, 0, 3, "K2"), alias("K1", "K2", 0, 0, 3, "K2")},
                  true, {"ALIAS_OF Constant K1 K2 3 K2"}},
        AliasCase{"same alias on two lines is two rows",
                  {alias("K1", "K2", 0, 0, 9, "K2"), alias("K1", "K2", 0, 0, 3, "K2")}, true,
                  {"ALIAS_OF Constant K1 K2 3 K2", "ALIAS_OF Constant K1 K2 9 K2"}},
        AliasCase{"address of a routine", {alias("K1", "R1", 1, 1, 4, "R1")}, true, {"POINTS_TO Function K1 R1 4 R1"}},
        AliasCase{"address of a routine without any functions", {alias("K1", "R1", 1, 1, 4, "R1")}, false, {}},
        AliasCase{"source not a parsed constant", {alias("X", "K2", 0, 0, 1, "K2")}, true, {}},
        AliasCase{"constant link to a function name only", {alias("K1", "R1", 0, 0, 1, "R1")}, true, {}},
        AliasCase{"alias of a constant to itself", {alias("K1", "K1", 0, 0, 1, "K1")}, true,
                  {"ALIAS_OF Constant K1 K1 1 K1"}},
        AliasCase{"groups in key order",
                  {alias("K1", "R1", 1, 1, 1, "R1"), alias("K2", "K1", 0, 1, 1, "K1"), alias("K1", "R1", 1, 0, 1, "R1"),
                   alias("K2", "K1", 0, 0, 1, "K1")},
                  true,
                  {"ALIAS_OF Constant K2 K1 1 K1", "ALIAS_OF Function K1 R1 1 R1", "POINTS_TO Constant K2 K1 1 K1",
                   "POINTS_TO Function K1 R1 1 R1"}}),
    tessel::test_support::CaseName{});

// Each source must be a parsed constant, so without constants even an alias to a known routine
// gives no group.
TEST(AliasesEmpty, NoConstantsGiveNoGroups) {
  EXPECT_TRUE(resolve_alias_edges(std::vector{alias("K1", "R1", 1, 1, 1, "R1")}, std::vector{fn("R1", "m.agc")}, {})
                  .empty());
}

}  // namespace
}  // namespace vantrel::ingest::assembly_edges
