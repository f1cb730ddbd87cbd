/*
 * Checks how a parse result is reduced to records with distinct names before anything is built
 * from them. Repeated records collapse to their last occurrence, while different functions that
 * share a name get a digest appended, and the methods listed in type relations are renamed to
 * match. Link records are sorted and lose exact duplicates instead. The tests fill a `ParseResult`
 * by hand, call `dedup_parse_result`, which works in place, and compare names, order and the
 * surviving record's other values.
 */
#include "builder/dedup_parse_result.hpp"

#include <gtest/gtest.h>

namespace vantrel::ingest {
namespace {

// Leaves the file path unset, so records made here with equal names and signatures differ in place
// by line alone.
ParsedFunction function(std::string name, std::string signature, std::uint32_t line = 0) {
  ParsedFunction record;
  record.qualified_name = std::move(name);
  record.signature = std::move(signature);
  record.line_number = line;
  return record;
}

std::vector<std::string> names(const std::vector<ParsedFunction>& functions) {
  std::vector<std::string> out;
  for (const ParsedFunction& f : functions) out.push_back(f.qualified_name);
  return out;
}

// Expected names elsewhere in these tests are built with `sha256_hex` itself, so fixed digests are
// needed here to tie it to real SHA-256.
TEST(Sha256Hex, MatchesKnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Dedup, LastOccurrenceStaysAtItsOwnPlace) {
  ParseResult result;
  for (const char* path : {"a", "b", "a", "c"}) {
    ParsedFile file;
    file.path = path;
    // Stores the input index, so the surviving `a` can be told apart: `loc` 2 means the later copy
    // stayed, and it stands after `b`, where that copy was.
    file.loc = static_cast<std::uint32_t>(result.files.size());
    result.files.push_back(file);
  }
  result.functions = {function("m.f", "()", 3), function("m.g", "()", 2), function("m.f", "()", 3)};
  dedup_parse_result(result);
  ASSERT_EQ(result.files.size(), 3u);
  EXPECT_EQ(result.files[0].path, "b");
  EXPECT_EQ(result.files[1].path, "a");
  EXPECT_EQ(result.files[1].loc, 2u);
  EXPECT_EQ(result.files[2].path, "c");
  EXPECT_EQ(names(result.functions), (std::vector<std::string>{"m.g", "m.f"}));
  EXPECT_EQ(result.functions[1].line_number, 3u);
}

// The first `m(a)` goes as a repeat, leaving two signatures of `m`, so both get a digest of their
// signature. `n` has one signature and keeps its plain name.
TEST(Dedup, OverloadsGetDigestNamesEverywhere) {
  ParseResult result;
  result.functions = {function("m", "(a)"), function("m", "(a, b)"), function("m", "(a)"), function("n", "(x)"),
                      function("e", ""), function("e", "(y)")};
  TypeRelation relation;
  relation.type_name = "T";
  // Methods follow the functions: `m(a, b)` takes the renamed function's name, while `m(z)`
  // matches no function's signature and stays `m`.
  relation.methods = {function("m", "(a, b)"), function("n", "(x)"), function("m", "(z)")};
  result.type_relations.push_back(relation);
  dedup_parse_result(result);
  EXPECT_EQ(names(result.functions),
            (std::vector<std::string>{"m#" + sha256_hex("(a, b)"), "m#" + sha256_hex("(a)"), "n",
                                      "e#" + sha256_hex(""), "e#" + sha256_hex("(y)")}));
  EXPECT_EQ(names(result.type_relations[0].methods),
            (std::vector<std::string>{"m#" + sha256_hex("(a, b)"), "n", "m"}));
  // One character for `m`, one for `#` and 64 hex digits.
  EXPECT_EQ(result.functions[0].qualified_name.size(), 1 + 1 + 64u);
}

// The class and the enum are both called `X` and both stay, because names are compared within one
// kind of record. Fields and selectors are not reduced at all: two equal entries remain two.
TEST(Dedup, ClassesEnumsInterfacesAndConstantsEachOnTheirOwn) {
  ParseResult result;
  result.classes.resize(2);
  result.classes[0].qualified_name = result.classes[1].qualified_name = "X";
  result.classes[1].kind = "second";
  result.enums.resize(1);
  result.enums[0].qualified_name = "X";
  result.fields.resize(2);
  result.fields[0].name = result.fields[1].name = "same";
  result.selectors.resize(2);
  dedup_parse_result(result);
  ASSERT_EQ(result.classes.size(), 1u);
  EXPECT_EQ(result.classes[0].kind, "second");
  EXPECT_EQ(result.enums.size(), 1u);
  EXPECT_EQ(result.fields.size(), 2u);
  EXPECT_EQ(result.selectors.size(), 2u);
}

TEST(Dedup, LinkRecordsAreSortedAndExactDuplicatesRemoved) {
  ParseResult result;
  SymbolRef reference;
  reference.function = "f";
  reference.constant = "C";
  for (std::uint32_t line : {9u, 3u, 9u}) {
    reference.line = line;
    result.references.push_back(reference);
  }
  ParsedTransfer transfer;
  transfer.caller = "f";
  result.transfers = {transfer, transfer};
  // Set after the copies are made, so the two transfers differ in the target alone and neither may
  // be dropped; sorting then swaps them.
  result.transfers[0].target = "g";
  result.aliases.resize(1);
  dedup_parse_result(result);
  ASSERT_EQ(result.references.size(), 2u);
  EXPECT_EQ(result.references[0].line, 3u);
  EXPECT_EQ(result.references[1].line, 9u);
  ASSERT_EQ(result.transfers.size(), 2u);
  EXPECT_FALSE(result.transfers[0].target.has_value());  // absent sorts first
  EXPECT_EQ(result.aliases.size(), 1u);
}

}  // namespace
}  // namespace vantrel::ingest

namespace vantrel::ingest {
namespace {

ParsedFunction placed(std::string name, std::string signature, std::string file, std::uint32_t line) {
  ParsedFunction record = function(std::move(name), std::move(signature), line);
  record.file_path = std::move(file);
  return record;
}

// Definitions that share a qualified name and a signature are different definitions when they stand in
// different places; each keeps its own node, named by its place.
TEST(Dedup, EveryDefinitionOfOneNameAndSignatureStays) {
  ParseResult result;
  result.functions = {placed("pkg/init", "func init()", "a.go", 3), placed("pkg/init", "func init()", "b.go", 9),
                      placed("T::fmt", "fn fmt(&self)", "t.rs", 10), placed("T::fmt", "fn fmt(&self)", "t.rs", 20),
                      placed("T::fmt", "fn fmt(&self, x)", "t.rs", 30), placed("pkg/init", "func init()", "a.go", 3)};
  TypeRelation display;
  display.type_name = "T";
  display.methods = {placed("T::fmt", "fn fmt(&self)", "t.rs", 20)};
  result.type_relations.push_back(display);
  dedup_parse_result(result);
  // Name and signature alone cannot separate these definitions, so their digest covers signature,
  // file and line joined by newlines. `fmt(&self, x)` is the sole holder of its signature and
  // keeps the digest of the signature alone.
  const auto at = [](const char* signature, const char* file, int line) {
    return sha256_hex(std::string(signature) + "\n" + file + "\n" + std::to_string(line));
  };
  EXPECT_EQ(names(result.functions),
            (std::vector<std::string>{"pkg/init#" + at("func init()", "b.go", 9), "T::fmt#" + at("fn fmt(&self)", "t.rs", 10),
                                      "T::fmt#" + at("fn fmt(&self)", "t.rs", 20), "T::fmt#" + sha256_hex("fn fmt(&self, x)"),
                                      "pkg/init#" + at("func init()", "a.go", 3)}));
  EXPECT_EQ(names(result.type_relations[0].methods),
            (std::vector<std::string>{"T::fmt#" + at("fn fmt(&self)", "t.rs", 20)}));
}

}  // namespace
}  // namespace vantrel::ingest

namespace vantrel::ingest {
namespace {

// A name written in the source with a digest's shape can meet a digest name made here; the last of the two
// stays, as for any other repeated name.
TEST(Dedup, DigestNameMetInTheSourceKeepsTheLastCarrier) {
  ParseResult result;
  const std::string digest_of_a = "m#" + sha256_hex("(a)");
  // Renaming `m(a)` yields exactly the third record's name, so the clash does not exist until
  // after the renaming and names must be compared again then.
  result.functions = {function("m", "(a)", 1), function("m", "(b)", 2), function(digest_of_a, "()", 3),
                      function("n", "()", 4)};
  dedup_parse_result(result);
  EXPECT_EQ(names(result.functions), (std::vector<std::string>{"m#" + sha256_hex("(b)"), digest_of_a, "n"}));
  // The signature shows which carrier stayed: `()` belongs to the record from the source, `(a)` to
  // the renamed one.
  EXPECT_EQ(result.functions[1].signature, "()");
}

// Dropping a second reading must not shift which records are renamed or which stay.
TEST(Dedup, SecondReadingsDroppedAroundRenamedOverloads) {
  ParseResult result;
  // The records at indexes 0 and 3 are dropped, so the overloads at 1 and 4 move to 0 and 2. A
  // rename applied by a stale index would land on `a` or `b`.
  result.functions = {placed("a", "()", "x.py", 1), placed("m", "(a)", "x.py", 2), placed("a", "()", "x.py", 1),
                      placed("b", "()", "x.py", 3), placed("m", "(b)", "x.py", 4), placed("b", "()", "x.py", 3),
                      placed("c", "()", "x.py", 5)};
  dedup_parse_result(result);
  EXPECT_EQ(names(result.functions), (std::vector<std::string>{"m#" + sha256_hex("(a)"), "a", "m#" + sha256_hex("(b)"),
                                                               "b", "c"}));
}

}  // namespace
}  // namespace vantrel::ingest
