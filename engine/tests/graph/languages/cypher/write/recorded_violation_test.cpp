/*
 * Parks a violation in a graph's last-violation slot, passes the text of a failure to
 * `take_recorded_violation` and checks what comes back. A structured error is expected only when
 * that text equals the parked message exactly; another text, or an empty slot, must give none. The
 * one test body runs over a table of cases and flattens the returned error to a short string, so
 * both kinds of violation compare alike. The slot must end up empty in every case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "graph/dir_graph/session_state.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/languages/cypher/write/recorded_violation.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

schema::LastViolation constraint_violation() {
  schema::ConstraintViolationRecord record;
  record.node_type = "P";
  record.properties = {"k"};
  record.detail = schema::MissingOnWrite{"k"};
  record.kind = schema::ConstraintKind::NotNull;
  // The text is made while the record is still whole, since the return moves the record away.
  const std::string message = schema::constraint_error_message(record);
  return schema::LastViolation{message, std::move(record)};
}

schema::LastViolation ontology_violation(std::string rule, ontology::EntityKind entity) {
  ontology::OntologyViolation violation;
  violation.rule = std::move(rule);
  violation.entity_type = "Person";
  violation.property = "age";
  violation.entity = entity;
  violation.message = "ontology violation (" + violation.rule + "): refused (enforcement: error)";
  // Braces evaluate their elements left to right, so the message is read before the violation is
  // moved.
  return schema::LastViolation{violation.message, std::move(violation)};
}

struct RecordedCase {
  std::string name;
  // Without a value nothing is parked, and the case then relies on `failing_message`.
  std::optional<schema::LastViolation> slot;
  // Empty: the failing message is the parked violation's own.
  std::string failing_message;
  // What the structured error shows: its kind and, for an ontology error, rule, entity and type; empty when
  // the failure stays a text.
  std::string structured;
};
void PrintTo(const RecordedCase& c, std::ostream* os) { *os << c.name; }

std::string structured_form(const error::EngineError& error) {
  if (error.get_if<error::variant::ConstraintViolation>() != nullptr) return "constraint";
  if (const auto* v = error.get_if<error::variant::OntologyViolation>())
    return "ontology " + std::string(v->rule) + " " + std::string(v->entity) + " " + v->entity_type + " " +
           v->property.value_or("-");
  // No case expects this word, so an error of an unforeseen kind fails the comparison and cannot
  // pass for "no error", which is the empty string.
  return "other";
}

class RecordedViolations : public ::testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedViolations, BecomeTheStructuredErrorOnlyForTheirOwnMessage) {
  const RecordedCase& c = GetParam();
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  dir_graph::restore_graph_last_violation(graph, c.slot);
  const std::string message =
      !c.failing_message.empty() ? c.failing_message : (c.slot ? c.slot->message : std::string());
  const std::optional<error::EngineError> error = take_recorded_violation(graph, message);
  EXPECT_EQ(error ? structured_form(*error) : std::string(), c.structured);
  if (error) {
    // A structured error must still read exactly like the text it replaces.
    EXPECT_EQ(error->message(), message);
  }
  EXPECT_FALSE(dir_graph::graph_last_violation_slot(graph).has_value()) << "the slot is emptied either way";
}

// The one-byte case parks "ontology violation (range): refused (enforcement: error)" and fails
// with the same text plus a trailing space, so it expects an empty form.
INSTANTIATE_TEST_SUITE_P(
    Slots, RecordedViolations,
    ::testing::Values(
        RecordedCase{"ConstraintViolation", constraint_violation(), "", "constraint"},
        RecordedCase{"OntologyViolationOnANode", ontology_violation("required_property", ontology::EntityKind::Node),
                     "", "ontology required_property node Person age"},
        RecordedCase{"OntologyViolationOnARelationship",
                     ontology_violation("domain", ontology::EntityKind::Relationship), "",
                     "ontology domain relationship Person age"},
        RecordedCase{"AnotherMessage", constraint_violation(), "Cannot SET node id", ""},
        RecordedCase{"AMessageThatDiffersInOneByte", ontology_violation("range", ontology::EntityKind::Node),
                     "ontology violation (range): refused (enforcement: error) ", ""},
        RecordedCase{"EmptySlot", std::nullopt, "anything", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
