/*
 * Parses user-supplied selector maps and matches change events against the result. Parsing either
 * yields a list of selectors or refuses the input with a message that names the offending key or
 * value, and the refusal cases compare that message in full. Matching combines constraints in two
 * ways: everything within one map must hold, while one matching map out of the list is enough. The
 * match cases build small node and relationship events by hand, with before and after images that
 * differ in chosen details.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/cdc/cdc_selector.hpp"

namespace tessel::graph::cdc {
namespace {

using datatypes::PropMap;
using datatypes::Value;

Value map(PropMap::Entries entries) { return Value::map(PropMap::from_entries(std::move(entries))); }
Value strings(std::vector<std::string> items) {
  Value::List list;
  for (std::string& item : items) list.push_back(Value::string(std::move(item)));
  return Value::list(std::move(list));
}
// Wraps the entries in a list holding a single map, the shape the parser expects for one selector.
Value one(PropMap::Entries entries) { return Value::list({map(std::move(entries))}); }

struct ParseRefusal {
  std::string name;
  Value selectors;
  // Compared word for word, so a change to the parser's wording, to its list of accepted keys or
  // to how it prints a value has to be repeated here.
  std::string message;
};
void PrintTo(const ParseRefusal& c, std::ostream* os) { *os << c.name; }

class CdcSelectorRefusals : public ::testing::TestWithParam<ParseRefusal> {};

TEST_P(CdcSelectorRefusals, NameTheFirstWrongEntry) {
  const auto parsed = cdc_parse_selectors(GetParam().selectors);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), GetParam().message);
}

// Constraints that could never narrow anything are refused instead of ignored, such as an empty
// map or an empty label list. In LabelNotAString the first label is fine and the message names the
// second. In EmptyElementType the first map is valid, so the parser has to go on to the second,
// where an empty string counts as a wrong value and not as an absent key.
INSTANTIATE_TEST_SUITE_P(
    Selectors, CdcSelectorRefusals,
    ::testing::Values(
        ParseRefusal{"NotAList", Value::int64(1),
                     "db.cdc.query: 'selectors' must be a list of maps, got Int64(1). Each map is one filter and an "
                     "event matches if *any* of them matches it, so [{operation: 'delete'}, {nodeType: 'Person'}] "
                     "reads every delete plus every change to a Person."},
        ParseRefusal{"EntryNotAMap", Value::list({Value::string("x")}),
                     "db.cdc.query: every entry in 'selectors' must be a map of constraints, got String(\"x\")."},
        ParseRefusal{"EmptyMap", one({}),
                     "db.cdc.query: an empty selector map constrains nothing, so it would match every change while "
                     "looking like a filter \u2014 which is what a selector built from an empty set of conditions "
                     "produces. Omit 'selectors' entirely to read everything."},
        ParseRefusal{"NullId", one({{"nodeId", Value::null()}}),
                     "db.cdc.query: selector key 'nodeId' must be a single id value, got Null."},
        ParseRefusal{"EmptyLabels", one({{"labels", Value::list({})}}),
                     "db.cdc.query: selector key 'labels' was given an empty list, which constrains nothing. Drop "
                     "the key instead."},
        ParseRefusal{"LabelNotAString", one({{"labels", Value::list({Value::string("A"), Value::int64(2)})}}),
                     "db.cdc.query: selector key 'labels' must be a string, got Int64(2)."},
        ParseRefusal{"ChangesToNotAList", one({{"changesTo", Value::string("score")}}),
                     "db.cdc.query: selector key 'changesTo' must be a list of strings, got String(\"score\")."},
        ParseRefusal{"TypeNotAString", one({{"nodeType", Value::int64(3)}}),
                     "db.cdc.query: selector key 'nodeType' must be a string, got Int64(3)."},
        ParseRefusal{"UnknownKey", one({{"kind", Value::string("node")}}),
                     "db.cdc.query: unknown selector key 'kind'. Accepted: elementType, operation, nodeType, "
                     "relationshipType, srcType, tgtType, nodeId, srcId, tgtId, labels, changesTo."},
        ParseRefusal{"ShortOperation", one({{"operation", Value::string("c")}}),
                     "db.cdc.query: 'operation' must be 'create', 'update' or 'delete', got 'c'. These are the "
                     "values the operation column reports \u2014 Tessel does not use Neo4j's single-letter "
                     "'c'/'u'/'d' spelling on either side."},
        ParseRefusal{"EmptyElementType", Value::list({map({{"nodeType", Value::string("A")}}),
                                                      map({{"elementType", Value::string("")}})}),
                     "db.cdc.query: 'elementType' must be 'node' or 'relationship', got ''. These are the values "
                     "the elementType column reports."}),
    [](const auto& info) { return info.param.name; });

// Turns a list of name and value pairs into the property container that the images hold.
CdcProperties props(std::vector<std::pair<std::string, Value>> entries) { return CdcProperties(entries.begin(), entries.end()); }

// Either image may be missing: the creates below pass no before image, and the delete passes
// neither, so its match has to rest on the operation.
CdcEntry node_event(CdcOperation operation, std::string type, Value id, std::optional<CdcNodeImage> before,
                    std::optional<CdcNodeImage> after) {
  return CdcEntry{CdcEvent{CdcNodeChange{std::move(type), std::move(before), std::move(after), std::move(id)}, operation},
                  1};
}

CdcEntry rel_event(CdcOperation operation) {
  // Describes a KNOWS relationship from Person 1 to Person 2 with no before image. The ids and
  // types of both ends belong to the change itself, so selectors on srcId or tgtType can be
  // answered without looking at properties.
  return CdcEntry{CdcEvent{CdcRelationshipChange{"KNOWS", "Person", "Person", std::nullopt,
                                                 CdcRelationshipImage{props({{"since", Value::int64(1)}})},
                                                 Value::int64(1), Value::int64(2)},
                           operation},
                  2};
}

struct MatchCase {
  std::string name;
  Value selectors;
  CdcEntry entry;
  bool admitted;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class CdcSelectorMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CdcSelectorMatching, AdmitsAnEntryThatAnySelectorMatches) {
  const auto selectors = cdc_parse_selectors(GetParam().selectors);
  // Selectors that fail to parse end the test here, so a mistake in a case shows the parser's
  // message and is not taken for a mismatch.
  ASSERT_TRUE(selectors.has_value()) << selectors.error();
  bool admitted = false;
  // The result starts as false and one match is enough to turn it true, which is the "any of them"
  // rule for a list of maps.
  for (const CdcSelector& selector : *selectors) admitted = admitted || cdc_selector_matches(selector, GetParam().entry);
  EXPECT_EQ(admitted, GetParam().admitted);
}

// The common starting point for the update cases: label A, score 1 and name x. The two images
// after it each differ from this one in a way that a changesTo or labels selector must judge.
const CdcNodeImage kPersonBefore{{"A"}, props({{"score", Value::int64(1)}, {"name", Value::string("x")}}),
                                 Value::string("x")};
// Labels and name differ from the first image while score stays 1, so an update to this image
// changes something, but not the score.
const CdcNodeImage kPersonScoreKept{{"B", "C", "A"}, props({{"score", Value::int64(1)}, {"name", Value::string("y")}}),
                                    Value::string("y")};
// Equal to the first image except that score is absent, which makes the removal the one
// difference.
const CdcNodeImage kPersonScoreGone{{"A"}, props({{"name", Value::string("x")}}), Value::string("x")};

// Two maps with one constraint each, so either is enough: a delete of any type passes, and so does
// any change to a Person.
const Value kDeleteOrPerson =
    Value::list({map({{"operation", Value::string("delete")}}), map({{"nodeType", Value::string("Person")}})});

// Two constraints in one map must both hold, and nodeType cannot hold for a relationship, so that
// selector admits nothing even though elementType fits. Labels A and B occur together just in the
// after image, listed as B, C, A, so order and extra labels do not matter. Ids compare by type as
// well as value: integer 5 matches neither 5.0 nor "5". For changesTo, score going from 1 to 1 is
// no change although the name went from x to y, while losing score is one.
INSTANTIATE_TEST_SUITE_P(
    Selectors, CdcSelectorMatching,
    ::testing::Values(
        MatchCase{"DeleteOfAnotherType", kDeleteOrPerson,
                  node_event(CdcOperation::Delete, "Item", Value::int64(1), std::nullopt, std::nullopt), true},
        MatchCase{"CreateOfAPerson", kDeleteOrPerson,
                  node_event(CdcOperation::Create, "Person", Value::int64(1), std::nullopt, kPersonBefore), true},
        MatchCase{"CreateOfAnotherType", kDeleteOrPerson,
                  node_event(CdcOperation::Create, "Item", Value::int64(1), std::nullopt, kPersonBefore), false},
        MatchCase{"RelationshipSelectorWithANodeConstraint",
                  one({{"elementType", Value::string("relationship")}, {"nodeType", Value::string("Person")}}),
                  rel_event(CdcOperation::Create), false},
        MatchCase{"RelationshipByItsEnds", one({{"srcId", Value::int64(1)}, {"tgtType", Value::string("Person")}}),
                  rel_event(CdcOperation::Create), true},
        MatchCase{"LabelsInAnyOrderAmongOthers", one({{"labels", strings({"A", "B"})}}),
                  node_event(CdcOperation::Update, "Person", Value::int64(1), kPersonBefore, kPersonScoreKept), true},
        MatchCase{"LabelsNeverMatchARelationship", one({{"labels", strings({"A"})}}), rel_event(CdcOperation::Create),
                  false},
        MatchCase{"IntegerIdIsNotAFloat", one({{"nodeId", Value::int64(5)}}),
                  node_event(CdcOperation::Create, "Person", Value::float64(5.0), std::nullopt, kPersonBefore), false},
        MatchCase{"IntegerIdIsNotAString", one({{"nodeId", Value::int64(5)}}),
                  node_event(CdcOperation::Create, "Person", Value::string("5"), std::nullopt, kPersonBefore), false},
        MatchCase{"ChangesToIgnoresOtherProperties", one({{"changesTo", strings({"score"})}}),
                  node_event(CdcOperation::Update, "Person", Value::int64(1), kPersonBefore, kPersonScoreKept), false},
        MatchCase{"ChangesToSeesARemoval", one({{"changesTo", strings({"score"})}}),
                  node_event(CdcOperation::Update, "Person", Value::int64(1), kPersonBefore, kPersonScoreGone), true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::cdc
