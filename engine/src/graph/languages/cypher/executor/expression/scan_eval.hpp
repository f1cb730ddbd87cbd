#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
struct NodeRecord;
}

// A WHERE predicate and per-node expressions compiled once for a scan over the nodes bound to one variable,
// so that each node is tested by reading its properties straight from its record or its type's column store
// instead of binding a row and running the general evaluator. What does not compile stays in the tree as a
// fallback leaf that runs the general evaluator against the scan's single working row, in which the node
// variable is rebound before every evaluation; the answers are those of the general evaluator, node by node.
namespace tessel::graph::languages::cypher::executor {

enum class ArithOp : std::uint8_t { Add, Subtract, Multiply, Divide, Modulo, Concat };
// 0-5 are the six comparisons in `ComparisonOp` order; the text tests follow.
enum class StringTestOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge, StartsWith, EndsWith, Contains };

struct ScanExpr;
struct ScanPredicate;

namespace scan {
struct Slot {
  std::uint32_t index = 0;
};
struct Literal {
  Value value;
};
struct Arith {
  std::unique_ptr<ScanExpr> left;
  std::unique_ptr<ScanExpr> right;
  ArithOp op = ArithOp::Add;
};
struct Neg {
  std::unique_ptr<ScanExpr> operand;
};
// A scalar function call whose body was found when the tree was compiled. The body evaluates the call's
// argument expressions against the row itself, as the general evaluator's call does.
struct Call {
  const expr::FunctionCall* source = nullptr;
  expression::ResolvedScalarFunction function;
};
struct ExprFallback {
  const Expression* source = nullptr;
};

struct And {
  std::unique_ptr<ScanPredicate> left;
  std::unique_ptr<ScanPredicate> right;
};
struct Or {
  std::unique_ptr<ScanPredicate> left;
  std::unique_ptr<ScanPredicate> right;
};
struct Xor {
  std::unique_ptr<ScanPredicate> left;
  std::unique_ptr<ScanPredicate> right;
};
struct Not {
  std::unique_ptr<ScanPredicate> operand;
};
// Which side of a comparison is a slot met by an integer literal, so that an integer cell is compared as stored.
enum class IntSide : std::uint8_t { none, slot_left, slot_right };
struct Compare {
  ComparisonOp op = ComparisonOp::Equals;
  std::unique_ptr<ScanExpr> left;
  std::unique_ptr<ScanExpr> right;
  IntSide int_side = IntSide::none;
};
struct SlotStringTest {
  StringTestOp op = StringTestOp::StartsWith;
  std::uint32_t slot = 0;
  std::string literal;
};
struct IsNull {
  std::unique_ptr<ScanExpr> operand;
};
struct IsNotNull {
  std::unique_ptr<ScanExpr> operand;
};
// Membership in a prepared literal set, or (when there is none) in a list of constants evaluated once.
struct In {
  std::unique_ptr<ScanExpr> operand;
  const MembershipSet* values = nullptr;
  std::vector<Value> items;
};
// A condition the compiler left to the general evaluator: as written, or a part of a prepared test.
struct PredicateFallback {
  expression::StepWhere source;
};
}  // namespace scan

struct ScanExpr {
  std::variant<scan::Slot, scan::Literal, scan::Arith, scan::Neg, scan::Call, scan::ExprFallback> v;
};

struct ScanPredicate {
  std::variant<scan::And, scan::Or, scan::Xor, scan::Not, scan::Compare, scan::SlotStringTest, scan::IsNull,
               scan::IsNotNull, scan::In, scan::PredicateFallback>
      v;
};

// One per operator invocation, dropped after compiling. Compiled trees keep references into the source
// expressions and predicates, which must outlive them.
struct ScanCompiler {
  const CypherExecutor* ex = nullptr;
  std::string node_variable;
  // Property names of the node variable in first-mention order; a name's position is its slot.
  std::vector<std::string> property_names;
  // False on a disk-backed graph and on a graph with a spatial configuration for any node type: their
  // property reads are not plain stored cells, and every leaf then falls back.
  bool enabled = false;
};

ScanCompiler make_scan_compiler(const CypherExecutor& ex, std::string node_variable);

ScanExpr compile_scan_expr(ScanCompiler& compiler, const Expression& e);
ScanPredicate compile_scan_predicate(ScanCompiler& compiler, const Predicate& p);
// A step's WHERE condition: its prepared test when it has one, else the condition as written.
ScanPredicate compile_scan_condition(ScanCompiler& compiler, expression::StepWhere where);
std::uint32_t scan_slot_for_property(ScanCompiler& compiler, std::string_view name);

// True when no fallback leaf and no call (whose arguments are evaluated against the row) remains in the tree.
bool scan_expr_is_columnar(const ScanExpr& e);
bool scan_predicate_is_columnar(const ScanPredicate& p);

enum class SlotKind : std::uint8_t { Id, Title, Property, NameProperty, TypeProperty };

struct ResolvedSlot {
  SlotKind kind = SlotKind::Property;
  storage::InternedKey key;
  std::string_view stored_name;  // after the type's field aliases; borrowed from the table or the graph
  // The slot's typed column in the type's store (first segment), or null when the store has none for it.
  const storage::column_store::TypedColumn* column = nullptr;
  // The cells and null flags of an "int64" column, read in place (empty for columns of other kinds).
  std::span<const std::int64_t> int64_cells;
  std::span<const std::uint8_t> int64_nulls;
};

// Per scan (and per parallel chunk): the names, their resolution for the node type last seen and that
// type's column store, so that a scan that stays within one type resolves once.
struct ScanSlotTable {
  std::vector<std::string> property_names;
  std::vector<ResolvedSlot> slots;
  std::optional<storage::InternedKey> resolved_for;
  std::string_view type_name;
  std::optional<storage::InternedKey> cached_type;
  const storage::column_store::ColumnStore* cached_store = nullptr;
  // The rows of `cached_store`'s first segment.
  storage::SegmentRows cached_rows;
};

ScanSlotTable make_scan_slot_table(ScanCompiler&& compiler);

// The visited node: its record (null when the index names no live node), the column store holding its
// properties (null when they live in the record's own map) and its row there.
struct ScanNodeHandle {
  const storage::NodeRecord* record = nullptr;
  const storage::column_store::ColumnStore* store = nullptr;
  std::uint32_t row = 0;
  // Whether `row` is a present row of the store's first segment, whose typed cells may answer for the node.
  bool in_segment = false;
};

ScanNodeHandle scan_node_handle(ScanSlotTable& table, const dir_graph::DirGraph& graph, NodeIndex node);
// The same for a live node's record already in hand (the table is resolved for the record's type).
ScanNodeHandle scan_record_handle(ScanSlotTable& table, const dir_graph::DirGraph& graph,
                                  const storage::NodeRecord& record);
void resolve_scan_slots(ScanSlotTable& table, const dir_graph::DirGraph& graph, storage::InternedKey node_type);

// The slot's value as the general evaluator reads the property; never fails (missing reads as null).
Value read_node_slot(const dir_graph::DirGraph& graph, const ResolvedSlot& slot, const ScanNodeHandle& handle);

EvalResult eval_scan_expr(const ScanExpr& e, const CypherExecutor& ex, const ScanSlotTable& table,
                          const ScanNodeHandle& handle, const ResultRow& row);
Outcome<std::optional<bool>> eval_scan_predicate(const ScanPredicate& p, const CypherExecutor& ex,
                                                 const ScanSlotTable& table, const ScanNodeHandle& handle,
                                                 const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor
