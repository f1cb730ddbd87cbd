#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/guard_records.hpp"

// The test the planner makes of the WHERE conditions on one relationship variable, for the relationship element
// to answer while its hop expands (rel_predicate_pushdown.hpp). It holds names only: the interned key of a name
// is a pure function of it (storage's `InternedKey::from_name`), so the hop takes the keys from the names, and
// the rendering shows them.
namespace tessel::graph::languages::cypher {

// The text operators hold only for a text property and a text value; any other pair answers null.
enum class EdgePropertyOp : std::uint8_t { Eq, Ne, Gt, Ge, Lt, Le, StartsWith, Contains, EndsWith };

struct RelEdgePredicate;

namespace rel_predicate {
struct True {
  bool operator==(const True&) const = default;
};
struct False {
  bool operator==(const False&) const = default;
};
// The relationship types admitted, by name.
struct TypeIn {
  std::vector<std::string> types;
  bool operator==(const TypeIn&) const = default;
};
struct Property {
  std::string prop;
  EdgePropertyOp op = EdgePropertyOp::Eq;
  datatypes::Value value;
  bool operator==(const Property&) const = default;
};
struct PropertyIsNull {
  std::string prop;
  bool operator==(const PropertyIsNull&) const = default;
};
struct StartNodeIsPeer {
  bool operator==(const StartNodeIsPeer&) const = default;
};
struct EndNodeIsPeer {
  bool operator==(const EndNodeIsPeer&) const = default;
};
struct StartNodeIs {
  NodeIndex node = 0;
  bool operator==(const StartNodeIs&) const = default;
};
struct EndNodeIs {
  NodeIndex node = 0;
  bool operator==(const EndNodeIs&) const = default;
};
struct And {
  std::vector<RelEdgePredicate> members;
  bool operator==(const And&) const;
};
struct Or {
  std::vector<RelEdgePredicate> members;
  bool operator==(const Or&) const;
};
// Never empty: built from its member, and copies copy it.
struct Not {
  std::unique_ptr<RelEdgePredicate> member;
  explicit Not(RelEdgePredicate p);
  Not(const Not& other);
  Not(Not&&) noexcept = default;
  Not& operator=(const Not& other);
  Not& operator=(Not&&) noexcept = default;
  ~Not();
  bool operator==(const Not&) const;
};
}  // namespace rel_predicate

// A test of one relationship met during a hop; owned by its filter and copied deeply with the plan.
struct RelEdgePredicate {
  std::variant<rel_predicate::True, rel_predicate::False, rel_predicate::TypeIn, rel_predicate::Property,
               rel_predicate::PropertyIsNull, rel_predicate::StartNodeIsPeer, rel_predicate::EndNodeIsPeer,
               rel_predicate::StartNodeIs, rel_predicate::EndNodeIs, rel_predicate::And, rel_predicate::Or,
               rel_predicate::Not>
      v;
  bool operator==(const RelEdgePredicate&) const = default;
};

// The order the pattern was read in when the filter's end tests were made (rel_filter_peer.hpp).
enum class EdgeFilterAnchor : std::uint8_t { Source, Target };

struct RelEdgeFilter {
  RelEdgePredicate predicate;
  EdgeFilterAnchor anchor = EdgeFilterAnchor::Source;
  bool operator==(const RelEdgeFilter&) const = default;
};

// The structural rendering, in the records' own namespace, where the shared renderer finds it by argument lookup.
void put(std::string& out, EdgePropertyOp op);
void put(std::string& out, EdgeFilterAnchor anchor);
void put(std::string& out, const RelEdgePredicate& predicate);
void put(std::string& out, const RelEdgeFilter& filter);
std::string render_rel_edge_predicate(const RelEdgePredicate& predicate);

}  // namespace tessel::graph::languages::cypher
