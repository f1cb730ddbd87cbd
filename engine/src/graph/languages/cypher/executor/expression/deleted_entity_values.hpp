#pragma once

#include <cstdint>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

// A node or relationship value taken while its entity lived keeps the entity's labels or type and its slot.
// Once the statement deletes the entity, the slot goes to the next one it creates, and such a value would
// pass for that newcomer: a node value of the same type would let SET and REMOVE write the newcomer, DELETE
// delete it and refreshing show it, and either value would equal the newcomer's, so that DISTINCT, grouping
// and set operations took the two for one. So a step that deletes turns every value of a deleted entity that
// its rows still carry (in a column, a list, a map or a path) into a deleted entity's form: a node value
// keeps its slot and labels but loses its properties (bound_node_value.hpp), so that writes through it are
// refused with the type it had; a relationship value becomes the reference a binding of it reads as
// (relationship_access.hpp). It does so before anything else can run and take a freed slot.
//
// Node and path bindings need no rewrite: they are stamped and checked where they are read.
namespace tessel::graph::languages::cypher::executor::expression {

// What the statement had deleted at one point. Node values taken then name a deleted node when their slot
// was freed since; a relationship value tells by its own stamp.
struct DeletionMark {
  std::uint32_t node_deletions = 0;
  std::uint64_t relationship_retirements = 0;
  bool operator==(const DeletionMark&) const = default;
};

DeletionMark deletion_mark(const IdentityTracker& tracker);

// Rewrites the values of entities deleted since `taken` inside `value`; a value holding none is left untouched.
void forget_deleted_entities(const IdentityTracker& tracker, const DeletionMark& taken, datatypes::Value& value);

// The same for every projected value of a row, and of each row.
void forget_deleted_entities(const IdentityTracker& tracker, const DeletionMark& taken, ResultRow& row);
void forget_deleted_entities(const IdentityTracker& tracker, const DeletionMark& taken, std::vector<ResultRow>& rows);

}  // namespace tessel::graph::languages::cypher::executor::expression
