/*
 * Pins the exact JSON text that an ontology store serializes to. Small builder functions each fill
 * one store, and a table pairs each builder with the compact document expected from it. Since
 * whole strings are compared, the order of members and keys and the omission of defaults are fixed
 * along with the values. A separate test covers a text that cannot be written, where serialize
 * gives no value.
 */
#include <gtest/gtest.h>

#include <functional>

#include "graph/ontology/ontology_store.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::ontology {
namespace {

// Every member set away from its default, so each is written, in its place and in its value form.
OntologyStore every_member() {
  OntologyStore store;
  // The version is written even at its default: a plain store gives 1 and empty_store() gives 0.
  store.version = 3;
  store.closed_labels = true;
  store.enforcement = Enforcement::Warn;
  ClassDecl dog;
  dog.is_a = "Animal";
  dog.abstract = true;
  dog.description = "a dog";
  dog.required_properties = {"name", "age", "name"};  // list order and duplicates are kept
  // Map keys come out sorted, so the expected text has "age" before "name", unlike the list above.
  dog.property_types = {{"name", "str"}, {"age", "int"}};
  dog.enforcement = Enforcement::Error;
  dog.enforcement_overrides = {{"property_types", Enforcement::Warn}};
  dog.by = "kind";
  // Sorting is by byte, which puts "Animal" and "Dog" before the lower-case "ant". Classes without
  // members are still written, as {}, because the name alone is a declaration.
  store.classes = {{"Dog", dog}, {"Animal", {}}, {"ant", {}}};
  RelationshipDecl owns;
  owns.domain = "Person";
  owns.range = "Thing";
  owns.required_properties = {"since"};
  owns.property_types = {{"since", "date"}};
  owns.inverse_name = "OWNED_BY";
  owns.inverse_enforced = true;
  // A minimum of 0 is a set bound and is written as "min":0; only an unset bound is left out.
  owns.cardinality = CardinalityDecl{0, 3};
  owns.required = true;
  owns.transitive = true;
  owns.ancestry = true;
  owns.symmetric = true;
  owns.enforcement = Enforcement::Warn;
  // An advisory override is written, unlike an advisory set as the declaration's own enforcement:
  // it can lower one check below the Warn above.
  owns.enforcement_overrides = {{"domain", Enforcement::Advisory}, {"cardinality", Enforcement::Error}};
  owns.exempt = {{"required_properties", {"Robot", "Cat"}}};
  owns.description = "ownership";
  store.relationships = {{"OWNS", owns}};
  return store;
}

// Members at their defaults are left out, down to empty objects; an explicit advisory is a default too.
OntologyStore only_defaults() {
  OntologyStore store;
  ClassDecl advisory;
  advisory.enforcement = Enforcement::Advisory;
  store.classes = {{"Thing", advisory}};
  RelationshipDecl unbounded;
  // A cardinality that is present but has no bounds is written as "cardinality":{}, while HAS,
  // which has none, gets no such member.
  unbounded.cardinality = CardinalityDecl{};
  store.relationships = {{"HAS", {}}, {"LINKS", unbounded}};
  return store;
}

OntologyStore escaped_texts() {
  OntologyStore store;
  ClassDecl decl;
  decl.description = "say \"hi\"\\\n\t\x01 caf\xc3\xa9 \x7f";
  store.classes = {{"Caf\xc3\xa9", decl}};
  return store;
}

OntologyStore one_bound() {
  OntologyStore store;
  RelationshipDecl decl;
  // The largest unsigned 64-bit value shows that bounds keep all their digits; passing through a
  // double would round it.
  decl.cardinality = CardinalityDecl{std::nullopt, 18446744073709551615ull};
  store.relationships = {{"R", decl}};
  return store;
}

struct DocumentCase {
  const char* name;
  // Called inside the test, so a store is built only when its case runs. The type takes plain
  // functions, a static member function and a lambda alike.
  std::function<OntologyStore()> store;
  std::string json;
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class OntologyDocumentJson : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(OntologyDocumentJson, WritesTheCompactForm) {
  const auto text = GetParam().store().serialize();
  // Must stop the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, OntologyDocumentJson,
    ::testing::Values(
        DocumentCase{"EveryMember", every_member,
                     R"({"version":3,"closed_labels":true,"enforcement":"warn","classes":{"Animal":{},"Dog":{)"
                     R"("is_a":"Animal","abstract":true,"description":"a dog","required_properties":["name","age",)"
                     R"("name"],"property_types":{"age":"int","name":"str"},"enforcement":"error",)"
                     R"("enforcement_overrides":{"property_types":"warn"},"by":"kind"},"ant":{}},"relationships":{)"
                     R"("OWNS":{"domain":"Person","range":"Thing","required_properties":["since"],)"
                     R"("property_types":{"since":"date"},"inverse_name":"OWNED_BY","inverse_enforced":true,)"
                     R"("cardinality":{"min":0,"max":3},"required":true,"transitive":true,"ancestry":true,)"
                     R"("symmetric":true,"enforcement":"warn","enforcement_overrides":{"cardinality":"error",)"
                     R"("domain":"advisory"},"exempt":{"required_properties":["Robot","Cat"]},)"
                     R"("description":"ownership"}}})"},
        DocumentCase{"OnlyDefaults", only_defaults,
                     R"({"version":1,"classes":{"Thing":{}},"relationships":{"HAS":{},"LINKS":{"cardinality":{}}}})"},
        DocumentCase{"EmptyStore", OntologyStore::empty_store, R"({"version":0})"},
        DocumentCase{"DeclaresNothing", [] { return OntologyStore{}; }, R"({"version":1})"},
        DocumentCase{"OneBound", one_bound,
                     R"({"version":1,"relationships":{"R":{"cardinality":{"max":18446744073709551615}}}})"},
        DocumentCase{"Escaping", escaped_texts,
                     "{\"version\":1,\"classes\":{\"Caf\xc3\xa9\":{\"description\":"
                     "\"say \\\"hi\\\"\\\\\\n\\t\\u0001 caf\xc3\xa9 \x7f\"}}}"}),
    test_support::CaseName{});

TEST(OntologyDocumentJson, TextThatIsNotUtf8IsRefused) {
  OntologyStore store;
  // The byte 0xff occurs nowhere in valid UTF-8. It sits in a class name, so the check has to
  // cover object keys as well as values.
  store.classes = {{"bad\xff", {}}};
  EXPECT_FALSE(store.serialize().has_value());
}

}  // namespace
}  // namespace tessel::graph::ontology
