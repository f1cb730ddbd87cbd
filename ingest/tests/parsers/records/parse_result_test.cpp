/*
 * Checks how parse results merge and fold and how link records are ordered. The helper tagged puts
 * one record into each of thirteen lists, all carrying the same tag, so the tag tells after a
 * merge which input a record came from. Outcomes are compared with results built by hand, through
 * the equality of the records themselves.
 */
#include "parsers/records/parse_result.hpp"

#include <gtest/gtest.h>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest {
namespace {

// A record whose text field `member` holds `text`.
template <typename Record, typename Field>
Record with(Field Record::*member, Field value) {
  // The other members keep their defaults, which lets two records built from the same text compare
  // equal.
  Record record;
  record.*member = std::move(value);
  return record;
}

// A result with one record in every list, each tagged so that its origin can be told after a merge.
ParseResult tagged(const std::string& tag) {
  // A list added to ParseResult needs a line here and one in the merge test. Without them it is
  // empty on both sides, and a merge that skips it still passes.
  ParseResult result;
  result.files.push_back(with(&ParsedFile::path, tag));
  result.functions.push_back(with(&ParsedFunction::qualified_name, tag));
  result.classes.push_back(with(&ParsedClass::qualified_name, tag));
  result.enums.push_back(with(&ParsedEnum::qualified_name, tag));
  result.interfaces.push_back(with(&ParsedInterface::qualified_name, tag));
  result.type_relations.push_back(with(&TypeRelation::type_name, tag));
  result.fields.push_back(with(&ParsedField::file_path, tag));
  result.constants.push_back(with(&ParsedConstant::qualified_name, tag));
  result.elements.push_back(with(&ParsedElement::file_path, tag));
  result.selectors.push_back(with(&ParsedSelector::file_path, tag));
  result.transfers.push_back(with(&ParsedTransfer::caller, tag));
  result.references.push_back(with(&SymbolRef::function, tag));
  result.aliases.push_back(with(&SymbolAlias::source, tag));
  return result;
}

TEST(ParseResult, MergeAppendsEveryListInOrder) {
  ParseResult a = tagged("a");
  a.merge(tagged("b"));
  ParseResult expected = tagged("a");
  ParseResult b = tagged("b");
  // Built by hand list by list, so that a list forgotten by merge shows up.
  expected.files.push_back(b.files[0]);
  expected.functions.push_back(b.functions[0]);
  expected.classes.push_back(b.classes[0]);
  expected.enums.push_back(b.enums[0]);
  expected.interfaces.push_back(b.interfaces[0]);
  expected.type_relations.push_back(b.type_relations[0]);
  expected.fields.push_back(b.fields[0]);
  expected.constants.push_back(b.constants[0]);
  expected.elements.push_back(b.elements[0]);
  expected.selectors.push_back(b.selectors[0]);
  expected.transfers.push_back(b.transfers[0]);
  expected.references.push_back(b.references[0]);
  expected.aliases.push_back(b.aliases[0]);
  EXPECT_EQ(a, expected);
}

TEST(ParseResult, MergeWithEmptyKeepsRecordsAndDuplicates) {
  ParseResult into;
  into.merge(tagged("a"));
  EXPECT_EQ(into, tagged("a"));
  // Empty is neutral on both sides: the merge above had an empty target, this one has an empty
  // source.
  into.merge(ParseResult{});
  EXPECT_EQ(into, tagged("a"));
  into.merge(tagged("a"));
  EXPECT_EQ(into.files.size(), 2u);  // merging never deduplicates
}

TEST(ParseResult, FoldOfEmptyListIsEmpty) {
  EXPECT_EQ(fold_results({}), ParseResult{});
  // The tags go in as b, then a, so a fold that sorted its input would fail.
  std::vector<ParseResult> list;
  list.push_back(tagged("b"));
  list.push_back(tagged("a"));
  const ParseResult folded = fold_results(std::move(list));
  ASSERT_EQ(folded.files.size(), 2u);
  EXPECT_EQ(folded.files[0].path, "b");
  EXPECT_EQ(folded.aliases[1].source, "a");
}

TEST(ParseResult, LinkRecordsOrderFieldByFieldWithAbsentFirst) {
  ParsedTransfer without = with(&ParsedTransfer::caller, std::string("f"));
  ParsedTransfer targeted = without;
  // Only target differs now, so this alone decides the order.
  targeted.target = std::string(1, 'a');
  EXPECT_LT(without, targeted);
  SymbolRef early = with(&SymbolRef::function, std::string("f"));
  SymbolRef late = early;
  // Lines compare as numbers; as text, 10 would come before 2.
  early.line = 2;
  late.line = 10;
  EXPECT_LT(early, late);
  // Bytewise: a byte above 0x7f sorts after ASCII.
  EXPECT_LT(with(&SymbolAlias::source, std::string("z")), with(&SymbolAlias::source, std::string("\xc3\xa9")));
}

}  // namespace
}  // namespace vantrel::ingest
