/*
 * Checks that drop_test_entities strips a parse result, in place, of what came from test files.
 * One test expects a result without test files to come back equal; the other mixes production and
 * test records across the tables and checks what is left. Records go by their file path, while
 * links and relations go by the names that survive, so the data pairs names from both sides.
 */
#include "builder/drop_test_entities.hpp"

#include <gtest/gtest.h>

namespace vantrel::ingest {
namespace {

ParsedFile file(std::string path, bool is_test) {
  ParsedFile record;
  record.path = std::move(path);
  record.is_test = is_test;
  return record;
}

// Record has to be spelled out at the call, since no argument names it; it needs a qualified_name
// and a file_path. The path is what ties a record to a ParsedFile and so to its is_test flag.
template <typename Record>
Record named(std::string name, std::string path) {
  Record record;
  record.qualified_name = std::move(name);
  record.file_path = std::move(path);
  return record;
}

TEST(DropTestEntities, WithoutTestFilesNothingChanges) {
  ParseResult result;
  result.files = {file("a.py", false)};
  result.functions = {named<ParsedFunction>("a.f", "a.py")};
  result.transfers.resize(1);  // dangling links stay when there is nothing to remove
  const ParseResult before = result;
  drop_test_entities(result);
  EXPECT_EQ(result, before);
}

TEST(DropTestEntities, RemovesTestRecordsLinksAndRelations) {
  ParseResult result;
  result.files = {file("src/a.rs", false), file("tests/t.rs", true), file("src/b.rs", false)};
  result.functions = {named<ParsedFunction>("a::f", "src/a.rs"), named<ParsedFunction>("t::g", "tests/t.rs"),
                      named<ParsedFunction>("b::h", "src/b.rs")};
  // Both has one record in a test file and one in src/b.rs: a record goes but the name stays,
  // which the relation on Both below depends on.
  result.classes = {named<ParsedClass>("Kept", "src/a.rs"), named<ParsedClass>("OnlyTest", "tests/t.rs"),
                    named<ParsedClass>("Both", "tests/t.rs"), named<ParsedClass>("Both", "src/b.rs")};
  result.constants = {named<ParsedConstant>("C", "src/a.rs"), named<ParsedConstant>("TC", "tests/t.rs")};
  result.fields.resize(2);
  result.fields[0].file_path = "tests/t.rs";
  result.fields[1].file_path = "src/a.rs";

  auto relation = [](std::string type, std::vector<ParsedFunction> methods) {
    TypeRelation r;
    r.type_name = std::move(type);
    r.kind = "inherent";
    r.methods = std::move(methods);
    return r;
  };
  // Kept loses just its method from tests/t.rs. Both stays because a production class still
  // carries the name, and External stays because no parsed class had it.
  result.type_relations = {
      relation("Kept", {named<ParsedFunction>("Kept::m", "src/a.rs"), named<ParsedFunction>("Kept::t", "tests/t.rs")}),
      relation("OnlyTest", {}), relation("Both", {}), relation("External", {})};

  auto transfer = [](std::string caller, std::optional<std::string> target) {
    ParsedTransfer t;
    t.caller = std::move(caller);
    t.target = std::move(target);
    return t;
  };
  // A transfer without a target is not one whose target was removed, so the first stays. The
  // second goes for its target t::g, the third for its caller t::g.
  result.transfers = {transfer("a::f", std::nullopt), transfer("a::f", "t::g"), transfer("t::g", "a::f"),
                      transfer("b::h", "a::f")};
  auto reference = [](std::string function, std::string constant) {
    SymbolRef r;
    r.function = std::move(function);
    r.constant = std::move(constant);
    return r;
  };
  result.references = {reference("a::f", "C"), reference("a::f", "TC"), reference("t::g", "C")};
  auto alias = [](std::string source, std::string target, std::uint8_t kind) {
    SymbolAlias a;
    a.source = std::move(source);
    a.target = std::move(target);
    a.kind = kind;
    return a;
  };
  // The kind picks the table the target is looked up in: 1 for functions, 0 for constants. So C to
  // a::f stays with kind 1 but goes with kind 0, as no constant is named a::f; TC to a::f goes for
  // its source.
  result.aliases = {alias("C", "a::f", 1), alias("C", "t::g", 1), alias("C", "TC", 0), alias("C", "C", 0),
                    alias("TC", "a::f", 1), alias("C", "a::f", 0)};

  drop_test_entities(result);

  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.files[1].path, "src/b.rs");
  ASSERT_EQ(result.functions.size(), 2u);
  EXPECT_EQ(result.functions[1].qualified_name, "b::h");
  ASSERT_EQ(result.classes.size(), 2u);
  EXPECT_EQ(result.classes[1].file_path, "src/b.rs");
  ASSERT_EQ(result.constants.size(), 1u);
  ASSERT_EQ(result.fields.size(), 1u);
  EXPECT_EQ(result.fields[0].file_path, "src/a.rs");

  ASSERT_EQ(result.type_relations.size(), 3u);  // OnlyTest's relation is gone
  EXPECT_EQ(result.type_relations[0].type_name, "Kept");
  ASSERT_EQ(result.type_relations[0].methods.size(), 1u);
  EXPECT_EQ(result.type_relations[0].methods[0].qualified_name, "Kept::m");
  EXPECT_EQ(result.type_relations[1].type_name, "Both");
  EXPECT_EQ(result.type_relations[2].type_name, "External");

  ASSERT_EQ(result.transfers.size(), 2u);
  EXPECT_FALSE(result.transfers[0].target.has_value());
  EXPECT_EQ(result.transfers[1].caller, "b::h");
  ASSERT_EQ(result.references.size(), 1u);
  EXPECT_EQ(result.references[0].constant, "C");
  ASSERT_EQ(result.aliases.size(), 2u);
  EXPECT_EQ(result.aliases[0].target, "a::f");
  EXPECT_EQ(result.aliases[1].target, "C");
}

}  // namespace
}  // namespace vantrel::ingest
