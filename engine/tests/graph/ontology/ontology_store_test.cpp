/*
 * Exercises the walk up the is_a chain of declared classes and the choice of deferred checks for a
 * relationship. Both run on declarations built by hand, with no graph data involved.
 */
#include <gtest/gtest.h>

#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::ontology {
namespace {

ClassDecl child_of(std::string parent) {
  ClassDecl decl;
  decl.is_a = std::move(parent);
  return decl;
}

TEST(OntologyStore, AncestorsFollowIsAAndStopOnCyclesAndUndeclaredParents) {
  std::map<std::string, ClassDecl, std::less<>> classes{
      {"Animal", {}}, {"Mammal", child_of("Animal")}, {"Dog", child_of("Mammal")}, {"Robot", child_of("Machine")}};
  // Nearest parent first, without the class itself.
  EXPECT_EQ(ontology_class_ancestors(classes, "Dog"), (std::vector<std::string>{"Mammal", "Animal"}));
  // "Machine" is listed although it is not declared; the walk ends there.
  EXPECT_EQ(ontology_class_ancestors(classes, "Robot"), (std::vector<std::string>{"Machine"}));
  EXPECT_TRUE(ontology_class_ancestors(classes, "Animal").empty());
  EXPECT_TRUE(ontology_class_ancestors(classes, "Unknown").empty());

  std::map<std::string, ClassDecl, std::less<>> cycle{{"A", child_of("B")}, {"B", child_of("A")}};
  // The walk repeats names before it stops, so callers can meet the starting class and duplicates
  // in the result.
  EXPECT_EQ(ontology_class_ancestors(cycle, "A"), (std::vector<std::string>{"B", "A", "B"}));

  OntologyStore store;
  store.classes = classes;
  EXPECT_TRUE(store.is_a("Dog", "Animal"));
  // Holds even though the ancestor list of "Dog" leaves out "Dog".
  EXPECT_TRUE(store.is_a("Dog", "Dog"));
  EXPECT_FALSE(store.is_a("Animal", "Dog"));
}

TEST(OntologyStore, DeferredChecksNeedTheirPrerequisitesAndASeverityAboveAdvisory) {
  RelationshipDecl decl;
  decl.required = true;
  decl.cardinality = CardinalityDecl{0, 3};
  decl.inverse_name = "CHILD_OF";
  // Warn rules out severity as the reason for the empty result below.
  decl.enforcement = Enforcement::Warn;
  // No domain: neither the required nor the minimum check; inverse not enforced: no inverse check.
  EXPECT_TRUE(relationship_decl_checks(decl).empty());

  decl.domain = "Person";
  decl.cardinality->min = 1;
  decl.inverse_enforced = true;
  // The inverse check now has its prerequisites, but the advisory override beats the declaration's
  // Warn and drops it. "required" has no override and keeps Warn.
  decl.enforcement_overrides["inverse"] = Enforcement::Advisory;
  decl.enforcement_overrides["cardinality"] = Enforcement::Error;
  const auto checks = relationship_decl_checks(decl);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].name, "required");
  EXPECT_EQ(checks[0].severity, Enforcement::Warn);
  EXPECT_EQ(checks[1].name, "cardinality");
  EXPECT_EQ(checks[1].severity, Enforcement::Error);
}

}  // namespace
}  // namespace tessel::graph::ontology
