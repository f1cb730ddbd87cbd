/*
 * Lists the (node type, property) pairs a query reads by walking its clauses in order with one
 * collector. Patterns teach the collector which type a variable has, and later expressions look
 * their variables up there. A property read met before its variable has a type therefore adds
 * nothing.
 */
#include "graph/languages/cypher/semantic/node_property_reads.hpp"

#include <algorithm>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

// The types learnt stay for the whole walk, so a variable typed in a MATCH is still known in a
// later WITH or RETURN. Only patterns add types: after `WITH n AS m`, `m.p` gives no pair unless a
// pattern types `m`.
class ReadCollector {
 public:
  // Node variables are typed by the first pattern that names them with a type.
  void patterns(const std::vector<Pattern>& patterns) {
    for (const Pattern& pattern : patterns) {
      for (const PatternElement& element : pattern.elements) {
        const auto* node = std::get_if<NodePattern>(&element.v);
        if (node == nullptr || !node->node_type) continue;
        // An earlier type is not overwritten: after `(n:A)` and `(n:B)`, `n.p` is counted for A.
        // The inline properties below go by the type of their own pattern, so those of `(n:B)`
        // count for B.
        if (node->variable) node_types_.try_emplace(*node->variable, *node->node_type);
        if (node->properties)
          for (const auto& [key, matcher] : *node->properties) add(*node->node_type, key);
      }
    }
  }

  // Expressions and predicates can contain each other, so this method and `predicate` call one
  // another until the tree is exhausted. A property access ends its branch, whether or not its
  // variable has a type.
  void expression(const Expression& e) {
    if (const auto* access = e.as<expr::PropertyAccess>()) {
      if (const auto found = node_types_.find(access->variable); found != node_types_.end())
        add(found->second, access->property);
      return;
    }
    if (const auto* nested = e.as<expr::PredicateExpr>()) {
      predicate(*nested->predicate);
      return;
    }
    for_each_subexpression(e, [&](const Expression& child) { expression(child); });
  }

  void predicate(const Predicate& p) {
    for_each_predicate_part(
        p, [&](const Expression& e) { expression(e); }, [&](const Predicate& nested) { predicate(nested); });
  }

  void items(const std::vector<ReturnItem>& items) {
    for (const ReturnItem& item : items) expression(item.expression);
  }

  // Moves the list out, so it is to be called once, after the last clause.
  std::vector<NodePropertyRead> take() { return std::move(reads_); }

 private:
  void add(const std::string& node_type, const std::string& property) {
    NodePropertyRead read{node_type, property};
    // The linear search drops repeats while keeping the order in which pairs were first met.
    if (std::find(reads_.begin(), reads_.end(), read) == reads_.end()) reads_.push_back(std::move(read));
  }

  hashing::FlatHashMap<std::string, std::string> node_types_;
  std::vector<NodePropertyRead> reads_;
};

// Patterns go first, since the WHERE usually reads variables that this same MATCH introduces.
void match_reads(ReadCollector& reads, const MatchClause& match) {
  reads.patterns(match.patterns);
  if (match.where_clause) reads.predicate(match.where_clause->predicate);
}

}  // namespace

std::vector<NodePropertyRead> node_property_reads(const CypherQuery& query) {
  ReadCollector reads;
  for (const Clause& clause : query.clauses) {
    if (const auto* match = clause.as<MatchClause>()) {
      match_reads(reads, *match);
    } else if (const auto* optional = clause.as<OptionalMatchClause>()) {
      match_reads(reads, optional->match);
    } else if (const auto* where = clause.as<WhereClause>()) {
      reads.predicate(where->predicate);
    } else if (const auto* ret = clause.as<ReturnClause>()) {
      reads.items(ret->items);
    } else if (const auto* with = clause.as<WithClause>()) {
      reads.items(with->items);
      // The WHERE of a WITH is read after its items; one written as a clause of its own is handled
      // by the branch above.
      if (with->where_clause) reads.predicate(with->where_clause->predicate);
    } else if (const auto* order = clause.as<OrderByClause>()) {
      for (const OrderItem& item : order->items) reads.expression(*item.expression);
    }
  }
  return reads.take();
}

}  // namespace tessel::graph::languages::cypher::semantic
