#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/bound_expression.hpp"
#include <absl/container/inlined_vector.h>

// The references an operator's expressions read, bound before its first row (semantic/bound_expression.hpp)
// and read by position: a variable reference at its slot among the row's values, a property read at its
// variable's slot among the row's node bindings (else among its relationship bindings), then by the key bound
// once, and a label test at its variable's slot among the node bindings, by the label's key. Where a variable sits is learnt
// from the first row read and checked by name on every row, so rows of one set laid out apart (an OPTIONAL
// MATCH that found nothing, the rows of a nested scope) read their own bindings; a miss reads as the
// evaluator reads by name.
//
// The evaluator reaches these through the operator's scope on its own thread (BoundReadScope), so every
// expression it evaluates on the operator's behalf, however deep inside function arguments or arithmetic,
// reads by position without the bound references being handed through each call.
namespace tessel::graph::languages::cypher::executor::expression {

class BoundReads {
 public:
  BoundReads() = default;
  BoundReads(const CypherExecutor& ex, semantic::BoundExpression bound);

  // The value a bound reference reads from the row by position: a variable reference's value in place, a
  // property read's value. Each answers none for an expression not bound here and when the row holds the
  // variable otherwise, which the evaluator then reads by name.
  const Value* variable_value(const Expression& at, const ResultRow& row) const;
  std::optional<EvalResult> property_value(const CypherExecutor& ex, const Expression& at, const ResultRow& row) const;
  // Whether a bound label test's node has the label; none where the test is not bound here or the row holds
  // its variable as anything but a node binding.
  std::optional<bool> label_value(const CypherExecutor& ex, const pred::LabelCheck& at, const ResultRow& row) const;
  bool empty() const noexcept { return bound_.references.empty(); }

 private:
  static constexpr std::uint32_t kUnlearnt = UINT32_MAX;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // An operator binds a handful of references, so a scan of their addresses is the cheapest lookup.
  std::size_t index_of(const Expression& at) const noexcept {
    for (std::size_t i = 0; i < bound_.references.size(); ++i)
      if (bound_.references[i].at == &at) return i;
    return kNone;
  }
  // What a reference learns and asks once, beside it.
  struct Place {
    // The slot its variable held in the last row that held it. Workers of the query pool read rows of one
    // set through one scope, so the slot is learnt through relaxed atomic access, without ordering; any slot
    // read is checked by name.
    // A label test's is among the node bindings.
    mutable std::uint32_t slot = kUnlearnt;
    mutable std::uint32_t edge_slot = kUnlearnt;  // a property read's, among the relationship bindings
    bool reads_as_stored = false;  // a property read: whether its key reads as the stored property
  };
  semantic::BoundExpression bound_;
  absl::InlinedVector<Place, 4> places_;  // one per reference
};

// The bound references of expressions that `rows` rows will read: none for a single row, which the walk
// would not repay.
BoundReads bind_for_rows(const CypherExecutor& ex, std::span<const Expression* const> expressions, std::size_t rows);
BoundReads bind_for_rows(const CypherExecutor& ex, const Expression& expression, std::size_t rows);

namespace bound_reads_detail {
inline thread_local const BoundReads* active = nullptr;
}

// Installs an operator's bound references for the evaluations on this thread while it lives; the scope
// it covers restores the one it found when it ends (an operator nested in another's evaluation). Made for
// every row of a projection, so it costs a load and two stores.
class BoundReadScope {
 public:
  explicit BoundReadScope(const BoundReads* reads) noexcept : previous_(bound_reads_detail::active) {
    bound_reads_detail::active = reads != nullptr && !reads->empty() ? reads : nullptr;
  }
  ~BoundReadScope() { bound_reads_detail::active = previous_; }
  BoundReadScope(const BoundReadScope&) = delete;
  BoundReadScope& operator=(const BoundReadScope&) = delete;

 private:
  const BoundReads* previous_;
};

// The bound references in force on this thread, or null. Asked by every variable and property read the
// evaluator makes, so it is read in place.
inline const BoundReads* active_bound_reads() noexcept { return bound_reads_detail::active; }

}  // namespace tessel::graph::languages::cypher::executor::expression
