#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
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

// The payload of `name` in `list` found by name, the slot it sits at learnt for the next row; kept out of
// line, so that the read at the learnt slot stays a load and a comparison where it is made.
template <typename T>
[[gnu::noinline]] const T* find_relearning(const NameList<T>& list, std::string_view name, std::uint32_t& learnt) {
  const std::optional<std::size_t> found = list.slot_of(name);
  if (!found) return nullptr;
  std::atomic_ref<std::uint32_t>(learnt).store(static_cast<std::uint32_t>(*found), std::memory_order_relaxed);
  return &list.entries()[*found].second;
}

// The payload of `name` in `list`, tried at the learnt slot first; the slot is relearnt from a row that holds
// the name elsewhere. Workers of the query pool read rows of one set through one learnt slot, so it is read and
// written relaxed, without ordering; any slot read is checked by name. An empty list (the values of a row
// that a pattern made) holds nothing to look for.
template <typename T>
inline const T* find_learning(const NameList<T>& list, std::string_view name, std::uint32_t& learnt) {
  const auto& entries = list.entries();
  const std::uint32_t at = std::atomic_ref<std::uint32_t>(learnt).load(std::memory_order_relaxed);
  if (at < entries.size() && entries[at].first == name) return &entries[at].second;
  if (entries.empty()) return nullptr;
  return find_relearning(list, name, learnt);
}

// A name an operator reads on every row itself, outside the expressions it evaluates (a variable it passes on
// or keeps, an aggregate's counted entity, a grouping key's node), read as a bound reference reads: at the slot
// the last row that held it held it in, checked by name. One slot serves the four lists, as for a reference.
// The name is borrowed from the clause or plan the operator runs.
class LearntName {
 public:
  LearntName() = default;
  explicit LearntName(std::string_view name) noexcept : name_(name) {}
  std::string_view name() const noexcept { return name_; }
  const Value* value(const ResultRow& row) const { return find_learning(row.projected, name_, slot_); }
  const NodeBinding* node(const ResultRow& row) const { return find_learning(row.node_bindings, name_, slot_); }
  const EdgeBinding* edge(const ResultRow& row) const { return find_learning(row.edge_bindings, name_, slot_); }
  const PathBinding* path(const ResultRow& row) const { return find_learning(row.path_bindings, name_, slot_); }

 private:
  std::string_view name_;
  mutable std::uint32_t slot_ = UINT32_MAX;
};

class BoundReads {
 public:
  BoundReads() = default;
  BoundReads(const CypherExecutor& ex, semantic::BoundExpression bound);

  // What a bound variable reference names in the row, by position: its value, its node binding, its
  // relationship binding, each null when the row holds none under the name. None for an expression not bound
  // here as a variable reference, which the caller then reads by name.
  std::optional<const Value*> value_at(const Expression& at, const ResultRow& row) const;
  std::optional<const NodeBinding*> node_at(const Expression& at, const ResultRow& row) const;
  std::optional<const EdgeBinding*> edge_at(const Expression& at, const ResultRow& row) const;
  // The three asked in that order by one lookup of the reference, for the evaluator's read of a variable:
  // the first the row holds, all null when it holds none.
  struct VariableBinding {
    const Value* value = nullptr;
    const NodeBinding* node = nullptr;
    const EdgeBinding* edge = nullptr;
  };
  std::optional<VariableBinding> variable_binding(const Expression& at, const ResultRow& row) const;
  // A bound property read's binding in the row, by position, then its value read by the key bound once. The
  // binding is none for an expression not bound here as a property read and when the row holds the variable
  // as anything but a live node or relationship binding, which the evaluator then reads by name. Two steps,
  // so that the value is made where the evaluator returns it.
  struct PropertyBinding {
    const semantic::BoundReference* reference = nullptr;
    const NodeBinding* node = nullptr;  // else `edge`
    const EdgeBinding* edge = nullptr;
    bool reads_as_stored = false;
  };
  std::optional<PropertyBinding> property_binding(const CypherExecutor& ex, const Expression& at,
                                                  const ResultRow& row) const;
  static EvalResult property_value(const CypherExecutor& ex, const PropertyBinding& bound);
  // Whether a bound label test's node has the label; none where the test is not bound here or the row holds
  // its variable as anything but a node binding.
  std::optional<bool> label_value(const CypherExecutor& ex, const pred::LabelCheck& at, const ResultRow& row) const;
  bool empty() const noexcept { return bound_.references.empty(); }

 private:
  static constexpr std::uint32_t kUnlearnt = UINT32_MAX;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // An operator binds a handful of references, so a scan of their addresses is the cheapest lookup.
  // Read through raw pointers: an inlined vector asks where its elements live on every subscript.
  std::size_t index_of(const Expression& at) const noexcept {
    const semantic::BoundReference* references = bound_.references.data();
    const std::size_t n = bound_.references.size();
    for (std::size_t i = 0; i < n; ++i)
      if (references[i].at == &at) return i;
    return kNone;
  }
  std::size_t variable_index_of(const Expression& at) const noexcept {
    const std::size_t i = index_of(at);
    return i != kNone && !bound_.references.data()[i].property_read ? i : kNone;
  }
  // What a reference learns and asks once, beside it.
  struct Place {
    // The slot its variable held in the last row that held it. Workers of the query pool read rows of one
    // set through one scope, so the slot is learnt through relaxed atomic access, without ordering; any slot
    // read is checked by name.
    // One slot serves the lists the reference is looked for in (values, node bindings, relationship
    // bindings): a row holds a name in one of them, only a hit relearns it, and a miss scans the list whole
    // whatever the slot says.
    mutable std::uint32_t slot = kUnlearnt;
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

// What a variable reference names in the row: read at its slot where the operator in force on this thread
// bound the reference, else by name. The same answer either way; the functions that take a binding read
// their argument through these.
inline const Value* value_read(const Expression& at, std::string_view name, const ResultRow& row) {
  if (const BoundReads* bound = active_bound_reads())
    if (const auto found = bound->value_at(at, row)) return *found;
  return row.value(name);
}
inline const NodeBinding* node_binding_read(const Expression& at, std::string_view name, const ResultRow& row) {
  if (const BoundReads* bound = active_bound_reads())
    if (const auto found = bound->node_at(at, row)) return *found;
  return row.node_binding(name);
}
inline const EdgeBinding* edge_binding_read(const Expression& at, std::string_view name, const ResultRow& row) {
  if (const BoundReads* bound = active_bound_reads())
    if (const auto found = bound->edge_at(at, row)) return *found;
  return row.edge(name);
}
// The node a variable reference's binding still names; none for a name bound otherwise and for a node the
// statement deleted.
std::optional<NodeIndex> live_node_read(const IdentityTracker* tracker, const Expression& at, std::string_view name,
                                        const ResultRow& row);
inline std::optional<NodeIndex> live_node_read(const IdentityTracker* tracker, const LearntName& name,
                                               const ResultRow& row) {
  const NodeBinding* binding = name.node(row);
  if (binding == nullptr || !node_binding_current(tracker, *binding)) return std::nullopt;
  return binding->node;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
