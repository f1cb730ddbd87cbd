/*
 * Measures what a statement holds and does, and turns an excess into a refusal. The estimates add
 * up the heap behind values, rows and row sets as plain numbers, which check_materialised_bytes
 * can hold against the byte bound. Work counts take another path: charge_work_units adds to a
 * counter shared between threads and, like the scan check, leaves the verdict and its wording to
 * check_row_budget. The deadline test stands apart, reading the clock and the cancel flag. An
 * empty Status means go on.
 */
#include "graph/languages/cypher/executor/cypher_executor.hpp"

#include <string>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "graph/languages/cypher/executor/byte_amount.hpp"
#include "graph/languages/cypher/executor/ceiling_advice.hpp"
#include "graph/languages/cypher/executor/deadline_clock.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

// Applies only while max_work_units is unset. A total equal to it still passes; 10,000,001 is
// refused.
constexpr std::uint64_t kSafetyCeiling = 10'000'000;

// What the allocator adds to every block it hands out, on top of the bytes asked for.
constexpr std::uint64_t kBlockOverhead = 16;

// A request of 0 stands for a container that holds no block, so it costs no overhead either; 100
// bytes count as 116.
std::uint64_t block_bytes(std::uint64_t requested) { return requested == 0 ? 0 : requested + kBlockOverhead; }

// Heap bytes of a string beyond its inline size (short strings live inside the object).
std::uint64_t string_heap_bytes(const std::string& s) {
  // capacity() leaves out the terminator, hence the + 1: a capacity of 31 counts as 31 + 1 + 16 =
  // 48 bytes.
  return s.capacity() > 15 ? block_bytes(s.capacity() + 1) : 0;
}

// Adds the heap of one value and of everything it owns, walking nested values through an explicit stack.
class HeapWalk {
 public:
  // Keeps growing over successive add() calls, so one walk can sum a whole row. The root's own
  // sizeof(Value) is not in it; the caller counts that.
  std::uint64_t total = 0;

  // The root is visited directly: a scalar or a string, the common case on per-item paths, never touches the
  // stack (and so allocates nothing); only the values a collection owns are queued.
  void add(const Value& root) {
    visit(root);
    while (!pending_.empty()) {
      const Value* v = pending_.back();
      pending_.pop_back();
      visit(*v);
    }
  }

 private:
  // An Entry's size already covers its key and value objects, so what follows adds only the heap
  // behind them.
  void add_map(const datatypes::PropMap& map) {
    if (map.empty()) return;
    total += block_bytes(map.size() * sizeof(datatypes::PropMap::Entry));
    for (const auto& [key, value] : map) {
      total += string_heap_bytes(key);
      pending_.push_back(&value);
    }
  }
  // Leaves out the NodeValue object itself, because a node value has a block of its own while a
  // path's nodes lie inside the path's vector; the caller counts whichever applies.
  void add_node(const datatypes::NodeValue& node) {
    total += block_bytes(node.labels.capacity() * sizeof(std::string));
    for (const std::string& label : node.labels) total += string_heap_bytes(label);
    add_map(node.properties);
  }
  void add_relationship(const datatypes::RelValue& rel) {
    total += string_heap_bytes(rel.rel_type);
    add_map(rel.properties);
  }
  void visit(const Value& v) {
    switch (v.kind()) {
      case ValueKind::String: total += string_heap_bytes(v.as_string()); break;
      case ValueKind::List: {
        const Value::List& items = v.as_list();
        // The block covers the item objects, spare capacity included, so a queued item adds only
        // what it owns: a list of integers with capacity 4 comes to 4 * sizeof(Value) + 16.
        total += block_bytes(items.capacity() * sizeof(Value));
        for (const Value& item : items) pending_.push_back(&item);
        break;
      }
      case ValueKind::Map: add_map(v.as_map()); break;
      case ValueKind::Node:
        total += block_bytes(sizeof(datatypes::NodeValue));
        add_node(v.as_node());
        break;
      case ValueKind::Relationship:
        total += block_bytes(sizeof(datatypes::RelValue));
        add_relationship(v.as_relationship());
        break;
      case ValueKind::Path: {
        const datatypes::PathValue& path = v.as_path();
        total += block_bytes(sizeof(datatypes::PathValue));
        total += block_bytes(path.nodes.capacity() * sizeof(datatypes::NodeValue));
        total += block_bytes(path.rels.capacity() * sizeof(datatypes::RelValue));
        for (const datatypes::NodeValue& node : path.nodes) add_node(node);
        for (const datatypes::RelValue& rel : path.rels) add_relationship(rel);
        break;
      }
      default: break;
    }
  }

  // Borrowed pointers into the value being walked, which must stay unchanged until add() returns.
  // The stack is empty again by then.
  std::vector<const Value*> pending_;
};

template <typename T>
std::uint64_t name_list_bytes(const NameList<T>& list) {
  // Counts the entries and the heap of their names, not what the bound values own;
  // estimated_row_bytes adds that for path steps and projected values.
  const auto& entries = list.entries();
  std::uint64_t total = block_bytes(entries.capacity() * sizeof(typename NameList<T>::Entry));
  for (const auto& entry : entries)
    total += block_bytes(entry.first.heap_bytes());
  return total;
}

}  // namespace

std::string byte_amount(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // The first test keeps 0, which is also a multiple of a mebibyte, from reading "0 MiB".
  // 1,572,864 (1.5 MiB) is shown in bytes.
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::uint64_t deadline_weight(const Value& v) {
  // Looks at the outer length only: a list of 100 lists weighs 101 whatever they contain. A string
  // of 640 bytes weighs 11, one of 63 bytes weighs 1.
  if (v.is(ValueKind::List)) return 1 + v.as_list().size();
  if (v.is(ValueKind::String)) return 1 + v.as_string().size() / 64;
  return 1;
}

std::uint64_t estimated_value_bytes(const Value& v) {
  HeapWalk walk;
  walk.add(v);
  return sizeof(Value) + walk.total;
}

std::uint64_t estimated_row_bytes(const ResultRow& row) {
  std::uint64_t total = sizeof(ResultRow);
  total += name_list_bytes(row.node_bindings);
  total += name_list_bytes(row.edge_bindings);
  total += name_list_bytes(row.path_bindings);
  for (const auto& [name, path] : row.path_bindings.entries())
    total += block_bytes(path.steps.capacity() * sizeof(PathStep));
  total += name_list_bytes(row.projected);
  HeapWalk walk;
  for (const auto& [name, value] : row.projected.entries()) walk.add(value);
  return total + walk.total;
}

std::uint64_t estimated_rows_bytes(const std::vector<ResultRow>& rows) {
  constexpr std::size_t kSample = 64;
  if (rows.empty()) return 0;
  if (rows.size() <= kSample) {
    std::uint64_t total = 0;
    for (const ResultRow& row : rows) total += estimated_row_bytes(row);
    return total;
  }
  std::uint64_t sampled = 0;
  // With more than 64 rows the indices strictly increase, so no row is sampled twice: for 1,000
  // rows they run 0, 15, 31 and on to 984. If those 64 rows sum to 12,800 bytes, the estimate is
  // 200 * 1,000 = 200,000.
  for (std::size_t i = 0; i < kSample; ++i) sampled += estimated_row_bytes(rows[i * rows.size() / kSample]);
  const long double per_row = static_cast<long double>(sampled) / kSample;
  const long double total = per_row * static_cast<long double>(rows.size());
  // Converting a float beyond the 64-bit range is undefined, so the estimate saturates a little
  // below 2^64.
  return total >= 1.8e19L ? UINT64_MAX : static_cast<std::uint64_t>(total);
}

namespace {

// The refusal's advice is written for a statement without a LIMIT; the driver, which knows the statement,
// words it for one that has its LIMIT already.
constexpr std::string_view kAddLimitAdvice = "the memory ceiling of each row set, list or string a statement "
                                             "builds. Narrow the query: add a LIMIT clause, anchor";
// Ends in "anchor" like the text it replaces, so the rest of the refusal reads on from either.
constexpr std::string_view kLimitedAdvice = "the memory ceiling of each row set, list or string a statement "
                                            "builds. Narrow the query (its LIMIT bounds only the rows it returns): "
                                            "anchor";

}  // namespace

Status check_materialised_bytes(const WorkBudget& budget, std::uint64_t bytes, std::string_view operation) {
  if (bytes <= budget.max_materialised_bytes) return {};
  // ceiling_advice_for_limited_statement recognises this refusal by its opening words and by
  // kAddLimitAdvice verbatim; a change to the wording here has to keep both in step.
  return fail("Query held more than " + byte_amount(budget.max_materialised_bytes) +
              " of intermediate results while executing " + std::string(operation) + ", " +
              std::string(kAddLimitAdvice) +
              " the pattern on fewer start nodes, bound variable-length relationships (e.g. [*1..3]) or aggregate "
              "before expanding further, or raise the ceiling with " +
              std::string(kIntermediateBytesOption) + ".");
}

std::string ceiling_advice_for_limited_statement(std::string text) {
  if (!text.starts_with("Query held more than ")) return text;
  if (const auto at = text.find(kAddLimitAdvice); at != std::string::npos)
    text.replace(at, kAddLimitAdvice.size(), kLimitedAdvice);
  return text;
}

Status check_deadline_now(const QueryDeadline& deadline) {
  // An instant equal to the deadline has not passed it yet.
  if (deadline.deadline && deadline_clock_now() > *deadline.deadline)
    return fail(std::string(kQueryTimedOutText));
  // Tested second, so a statement both late and cancelled reports the timeout. Relaxed order is
  // enough because no other data is read on the strength of the flag.
  if (deadline.cancel_flag && deadline.cancel_flag->load(std::memory_order_relaxed) != 0)
    return fail(std::string(kQueryCancelledText));
  return {};
}

Status check_scan_within_budget(const WorkBudget& budget, std::uint64_t units, std::string_view operation) {
  if (!budget.max_work_units || units <= *budget.max_work_units) return {};
  // Reached only with a budget set and exceeded, so this call always refuses, and the safety
  // ceiling plays no part. The shared counter is not charged.
  return check_row_budget(budget, units, 0, "work units", operation);
}

Status check_row_budget(const WorkBudget& budget, std::uint64_t current, std::uint64_t added,
                        std::string_view unit_word, std::string_view operation) {
  std::uint64_t total = 0;
  // A wrapped sum would be small and pass the tests below, so overflow is refused first.
  if (__builtin_add_overflow(current, added, &total))
    return fail("Query row count overflow while executing " + std::string(operation));
  if (budget.max_work_units) {
    // With a budget of 100 and a current count of 90, adding 10 passes and adding 11 fails.
    if (total > *budget.max_work_units) {
      return fail("Query produced " + std::to_string(total) + " " + std::string(unit_word) + " while executing " +
                  std::string(operation) + ", exceeding the max_work_units budget of " +
                  std::to_string(*budget.max_work_units) + ". Add a LIMIT clause or raise max_work_units.");
    }
    // Returning here lets an explicit budget above the safety ceiling take effect.
    return {};
  }
  if (total > kSafetyCeiling) {
    return fail("Query materialized " + std::to_string(total) + " " + std::string(unit_word) + " while executing " +
                std::string(operation) + ", exceeding the safety ceiling of " + std::to_string(kSafetyCeiling) + " " +
                std::string(unit_word) +
                " that applies when no max_work_units is set. " + std::string(kSafetyCeilingAdvice));
  }
  return {};
}

Status charge_work_units(const WorkBudget& budget, std::uint64_t units, std::string_view operation) {
  // Without a counter nothing accumulates, and each charge is judged alone.
  if (!budget.used) return check_row_budget(budget, 0, units, "items", operation);
  // fetch_add returns the count before this charge, so concurrent charges get distinct totals:
  // from 90 under a budget of 100, two threads adding 10 see 100 and 110, and only the second
  // fails. A refused charge stays on the counter.
  const std::uint64_t before = budget.used->fetch_add(units, std::memory_order_relaxed);
  return check_row_budget(budget, before, units, "items", operation);
}

}  // namespace tessel::graph::languages::cypher::executor
