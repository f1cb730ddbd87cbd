#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/guard_records.hpp"
#include "graph/languages/cypher/parser/owned.hpp"
#include "graph/languages/cypher/parser/query_output_format.hpp"
#include "graph/languages/cypher/parser/schema_records.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

// The records of a parsed Cypher statement: one owned tree of clauses, patterns, expressions and predicates
// that copies and compares as a value. The planner rewrites private copies of it.
namespace tessel::graph::languages::cypher {

using datatypes::Value;

// Whether T is one of the variant's alternatives or the variant itself: what the recursive records below may
// be built from implicitly.
template <typename T, typename V>
inline constexpr bool holds_as_alternative = false;
template <typename T, typename... A>
inline constexpr bool holds_as_alternative<T, std::variant<A...>> =
    std::same_as<T, std::variant<A...>> || (std::same_as<T, A> || ...);

struct Expression;
struct Predicate;
struct CypherQuery;
struct Clause;

// ---- patterns ----

struct ParamLabel {
  std::uint64_t slot = 0;
  std::string param;
  bool operator==(const ParamLabel&) const = default;
};

namespace matcher {
struct Equals {
  Value value;
  bool operator==(const Equals&) const = default;
};
struct EqualsParam {
  std::string name;
  bool operator==(const EqualsParam&) const = default;
};
struct EqualsVar {
  std::string name;
  bool operator==(const EqualsVar&) const = default;
};
struct EqualsNodeProp {
  std::string var;
  std::string prop;
  bool operator==(const EqualsNodeProp&) const = default;
};
struct EqualsExpr {
  Owned<Expression> expr;
  bool operator==(const EqualsExpr&) const = default;
};
}  // namespace matcher

// An equality on one stored property of a pattern element, as the statement writes it in the element's map.
// (Conditions the planner moves into an element from the WHERE are the plan's: `MatchHints`.)
struct PropertyMatcher {
  std::variant<matcher::Equals, matcher::EqualsParam, matcher::EqualsVar, matcher::EqualsNodeProp,
               matcher::EqualsExpr>
      v;
  bool operator==(const PropertyMatcher&) const = default;
};

using PropertyMatchers = std::map<std::string, PropertyMatcher>;

struct NodePattern {
  std::optional<std::string> variable;
  std::optional<std::string> node_type;
  std::vector<std::string> extra_labels;
  std::optional<std::vector<std::string>> alt_labels;
  std::optional<PropertyMatchers> properties;
  std::vector<ParamLabel> label_params;
  bool operator==(const NodePattern&) const = default;
};

enum class EdgeDirection : std::uint8_t { Outgoing, Incoming, Both };

struct EdgePattern {
  std::optional<std::string> variable;
  std::optional<std::string> connection_type;
  std::optional<std::vector<std::string>> connection_types;
  EdgeDirection direction = EdgeDirection::Outgoing;
  std::optional<PropertyMatchers> properties;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> var_length;
  bool var_length_max_written = false;
  std::vector<ParamLabel> type_params;
  bool operator==(const EdgePattern&) const = default;
};

struct PatternElement {
  std::variant<NodePattern, EdgePattern> v;
  bool is_node() const { return v.index() == 0; }
  bool operator==(const PatternElement&) const = default;
};

struct Pattern {
  std::vector<PatternElement> elements;
  bool operator==(const Pattern&) const = default;
};

// ---- expressions ----

enum class ComparisonOp : std::uint8_t {
  Equals, NotEquals, LessThan, LessThanEq, GreaterThan, GreaterThanEq, RegexMatch
};
enum class ListQuantifier : std::uint8_t { Any, All, None, Single };
enum class NullsOrder : std::uint8_t { First, Last };

struct OrderItem {
  Owned<Expression> expression;
  bool ascending = true;
  std::optional<NullsOrder> nulls;
  bool operator==(const OrderItem&) const = default;
};

namespace expr {
struct PropertyAccess {
  std::string variable;
  std::string property;
  bool operator==(const PropertyAccess&) const = default;
};
struct Variable {
  std::string name;
  bool operator==(const Variable&) const = default;
};
struct Literal {
  Value value;
  bool operator==(const Literal&) const = default;
};
struct FunctionCall {
  std::string name;
  std::vector<Expression> args;
  bool distinct = false;
  bool operator==(const FunctionCall&) const;
};
// The two-operand arithmetic variants share one shape; the tag keeps them apart.
template <int Tag>
struct Binary {
  Owned<Expression> left;
  Owned<Expression> right;
  bool operator==(const Binary&) const = default;
};
using Add = Binary<4>;
using Subtract = Binary<5>;
using Multiply = Binary<6>;
using Divide = Binary<7>;
using Modulo = Binary<8>;
using Concat = Binary<9>;
template <int Tag>
struct Unary {
  Owned<Expression> operand;
  bool operator==(const Unary&) const = default;
};
using Negate = Unary<10>;
using IsNull = Unary<19>;
using IsNotNull = Unary<20>;
struct Star {
  bool operator==(const Star&) const = default;
};
struct ListLiteral {
  std::vector<Expression> items;
  bool operator==(const ListLiteral&) const;
};
struct CaseCondition {
  // The searched form holds predicates, the simple form values compared with the operand.
  std::variant<Owned<Predicate>, Owned<Expression>> v;
  bool operator==(const CaseCondition&) const = default;
};
struct Case {
  std::optional<Owned<Expression>> operand;
  std::vector<std::pair<CaseCondition, Owned<Expression>>> when_clauses;
  std::optional<Owned<Expression>> else_expr;
  bool operator==(const Case&) const = default;
};
struct Parameter {
  std::string name;
  bool operator==(const Parameter&) const = default;
};
struct ListComprehension {
  std::string variable;
  Owned<Expression> list_expr;
  std::optional<Owned<Predicate>> filter;
  std::optional<Owned<Expression>> map_expr;
  bool operator==(const ListComprehension&) const = default;
};
struct IndexAccess {
  Owned<Expression> expr;
  Owned<Expression> index;
  bool operator==(const IndexAccess&) const = default;
};
struct ListSlice {
  Owned<Expression> expr;
  std::optional<Owned<Expression>> start;
  std::optional<Owned<Expression>> end;
  bool operator==(const ListSlice&) const = default;
};
struct MapProjectionItem {
  struct Property {
    std::string name;
    bool operator==(const Property&) const = default;
  };
  struct AllProperties {
    bool operator==(const AllProperties&) const = default;
  };
  struct Alias {
    std::string key;
    Owned<Expression> expr;
    bool operator==(const Alias&) const = default;
  };
  std::variant<Property, AllProperties, Alias> v;
  bool operator==(const MapProjectionItem&) const = default;
};
struct MapProjection {
  std::string variable;
  std::vector<MapProjectionItem> items;
  bool operator==(const MapProjection&) const = default;
};
struct MapLiteral {
  std::vector<std::pair<std::string, Expression>> entries;
  bool operator==(const MapLiteral&) const;
};
struct QuantifiedList {
  ListQuantifier quantifier = ListQuantifier::All;
  std::string variable;
  Owned<Expression> list_expr;
  Owned<Predicate> filter;
  bool operator==(const QuantifiedList&) const = default;
};
struct Reduce {
  std::string accumulator;
  Owned<Expression> init;
  std::string variable;
  Owned<Expression> list_expr;
  Owned<Expression> body;
  bool operator==(const Reduce&) const = default;
};
struct PredicateExpr {
  Owned<Predicate> predicate;
  bool operator==(const PredicateExpr&) const = default;
};
struct ExprPropertyAccess {
  Owned<Expression> expr;
  std::string property;
  bool operator==(const ExprPropertyAccess&) const = default;
};
struct WindowFunction {
  std::string name;
  std::vector<Expression> args;
  bool distinct = false;
  std::vector<Expression> partition_by;
  std::vector<OrderItem> order_by;
  bool operator==(const WindowFunction&) const;
};
struct CountSubquery {
  std::vector<Pattern> patterns;
  std::vector<std::uint64_t> pattern_groups;
  std::optional<Owned<Predicate>> where_clause;
  bool operator==(const CountSubquery&) const = default;
};
struct PatternComprehension {
  std::optional<std::string> path_variable;
  Owned<Pattern> pattern;
  std::optional<Owned<Predicate>> where_clause;
  Owned<Expression> map_expr;
  bool operator==(const PatternComprehension&) const = default;
};
}  // namespace expr

struct Expression {
  using Variant =
      std::variant<expr::PropertyAccess, expr::Variable, expr::Literal, expr::FunctionCall, expr::Add,
                   expr::Subtract, expr::Multiply, expr::Divide, expr::Modulo, expr::Concat, expr::Negate,
                   expr::Star, expr::ListLiteral, expr::Case, expr::Parameter, expr::ListComprehension,
                   expr::IndexAccess, expr::ListSlice, expr::MapProjection, expr::IsNull, expr::IsNotNull,
                   expr::MapLiteral, expr::QuantifiedList, expr::Reduce, expr::PredicateExpr,
                   expr::ExprPropertyAccess, expr::WindowFunction, expr::CountSubquery,
                   expr::PatternComprehension>;
  Variant v;
  Expression() = default;
  template <typename T>
    requires(holds_as_alternative<std::remove_cvref_t<T>, Variant>)
  Expression(T&& alternative) : v(std::forward<T>(alternative)) {}  // NOLINT: built implicitly from a variant
  // Copying, moving, dropping and comparing are defined once, in records_lifetime.cpp, so that the variant's
  // copy, move, destruction and comparison over every alternative are compiled there and not in each user.
  Expression(const Expression& other);
  Expression(Expression&&) noexcept;
  Expression& operator=(const Expression& other);
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

  template <typename T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
  bool operator==(const Expression& other) const;
};

namespace pred {
struct Comparison {
  Owned<Expression> left;
  ComparisonOp op = ComparisonOp::Equals;
  Owned<Expression> right;
  // Set only where the parser writes an expression standing as a condition (`WHERE x`, `NOT x`, `x AND y`)
  // as `x <> false`: the value must then be a boolean or null. A `<> false` written in a statement is an
  // ordinary comparison and leaves this unset.
  bool truth_test = false;
  bool operator==(const Comparison&) const = default;
};
template <int Tag>
struct Logical {
  Owned<Predicate> left;
  Owned<Predicate> right;
  bool operator==(const Logical&) const = default;
};
using And = Logical<1>;
using Or = Logical<2>;
using Xor = Logical<3>;
struct Not {
  Owned<Predicate> operand;
  bool operator==(const Not&) const = default;
};
template <int Tag>
struct NullTest {
  Owned<Expression> operand;
  bool operator==(const NullTest&) const = default;
};
using IsNull = NullTest<5>;
using IsNotNull = NullTest<6>;
struct In {
  Owned<Expression> expr;
  std::vector<Expression> list;
  bool operator==(const In&) const;
};
template <int Tag>
struct StringMatch {
  Owned<Expression> expr;
  Owned<Expression> pattern;
  bool operator==(const StringMatch&) const = default;
};
using StartsWith = StringMatch<9>;
using EndsWith = StringMatch<10>;
using Contains = StringMatch<11>;
struct Exists {
  std::vector<Pattern> patterns;
  std::vector<std::uint64_t> pattern_groups;
  std::optional<Owned<Predicate>> where_clause;
  // A pattern written as an expression (`WHERE (a)-->(b)`, `exists((a)-->(b))`) rather than in EXISTS { }:
  // it may only name variables bound before it.
  bool pattern_predicate = false;
  bool operator==(const Exists&) const = default;
};
struct InExpression {
  Owned<Expression> expr;
  Owned<Expression> list_expr;
  bool operator==(const InExpression&) const = default;
};
struct LabelCheck {
  std::string variable;
  std::string label;
  std::optional<std::string> label_param;
  bool operator==(const LabelCheck&) const = default;
};
}  // namespace pred

struct Predicate {
  using Variant = std::variant<pred::Comparison, pred::And, pred::Or, pred::Xor, pred::Not, pred::IsNull,
                               pred::IsNotNull, pred::In, pred::StartsWith, pred::EndsWith, pred::Contains,
                               pred::Exists, pred::InExpression, pred::LabelCheck>;
  Variant v;
  Predicate() = default;
  template <typename T>
    requires(holds_as_alternative<std::remove_cvref_t<T>, Variant>)
  Predicate(T&& alternative) : v(std::forward<T>(alternative)) {}  // NOLINT: built implicitly from a variant
  // Defined once in records_lifetime.cpp, as Expression's are.
  Predicate(const Predicate& other);
  Predicate(Predicate&&) noexcept;
  Predicate& operator=(const Predicate& other);
  Predicate& operator=(Predicate&&) noexcept;
  ~Predicate();
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
  bool operator==(const Predicate& other) const;
};

// ---- clauses ----

struct PathAssignment {
  std::string variable;
  std::uint64_t pattern_index = 0;
  bool is_shortest_path = false;
  bool all_shortest = false;
  bool operator==(const PathAssignment&) const = default;
};

struct WhereClause {
  Predicate predicate;
  bool operator==(const WhereClause&) const = default;
};

struct MatchClause {
  std::vector<Pattern> patterns;
  std::vector<PathAssignment> path_assignments;
  std::optional<WhereClause> where_clause;
  bool operator==(const MatchClause&) const = default;
};

struct ReturnItem {
  Expression expression;
  std::optional<std::string> alias;
  std::optional<std::string> display;
  bool operator==(const ReturnItem&) const = default;
};

struct ReturnClause {
  std::vector<ReturnItem> items;
  bool distinct = false;
  std::optional<Predicate> having;
  bool operator==(const ReturnClause&) const = default;
};

struct WithClause {
  std::vector<ReturnItem> items;
  bool distinct = false;
  std::optional<WhereClause> where_clause;
  bool operator==(const WithClause&) const = default;
};

struct OrderByClause {
  std::vector<OrderItem> items;
  bool operator==(const OrderByClause&) const = default;
};

struct SkipClause {
  Expression count;
  bool operator==(const SkipClause&) const = default;
};
struct LimitClause {
  Expression count;
  bool operator==(const LimitClause&) const = default;
};

struct UnwindClause {
  Expression expression;
  std::string alias;
  bool operator==(const UnwindClause&) const = default;
};

struct LoadCsvClause {
  Expression source;
  std::string variable;
  bool with_headers = false;
  std::optional<std::uint8_t> field_terminator;
  bool operator==(const LoadCsvClause&) const = default;
};

enum class SetOperationKind : std::uint8_t { Union, Intersect, Except };

struct UnionClause {
  bool all = false;
  Owned<CypherQuery> query;
  SetOperationKind kind = SetOperationKind::Union;
  bool operator==(const UnionClause&) const;
};

using PropertyList = std::vector<std::pair<std::string, Expression>>;

struct CreateNodePattern {
  std::optional<std::string> variable;
  std::optional<std::string> label;
  std::vector<std::string> extra_labels;
  PropertyList properties;
  std::vector<ParamLabel> label_params;
  // A property map was written, possibly empty: `(n {})` on a bound `n` is refused like `(n {k: 1})`.
  bool property_map = false;
  bool operator==(const CreateNodePattern&) const = default;
};

enum class CreateDirection : std::uint8_t { Outgoing, Incoming };

struct CreateEdgePattern {
  std::optional<std::string> variable;
  std::string connection_type;
  CreateDirection direction = CreateDirection::Outgoing;
  PropertyList properties;
  std::optional<std::string> type_param;
  bool operator==(const CreateEdgePattern&) const = default;
};

struct CreateElement {
  std::variant<CreateNodePattern, CreateEdgePattern> v;
  bool operator==(const CreateElement&) const = default;
};

struct CreatePattern {
  std::vector<CreateElement> elements;
  bool operator==(const CreatePattern&) const = default;
};

struct CreateClause {
  std::vector<CreatePattern> patterns;
  bool operator==(const CreateClause&) const = default;
};

struct SetPathStep {
  std::variant<Expression, std::string> v;  // Index, Field
  bool operator==(const SetPathStep&) const = default;
};

namespace set_item {
struct Property {
  std::string variable;
  std::string property;
  std::vector<SetPathStep> path;
  Expression expression;
  bool operator==(const Property&) const = default;
};
struct Label {
  std::string variable;
  std::string label;
  std::optional<std::string> label_param;
  bool operator==(const Label&) const = default;
};
struct Map {
  std::string variable;
  Expression expression;
  bool replace = false;
  bool operator==(const Map&) const = default;
};
}  // namespace set_item

struct SetItem {
  std::variant<set_item::Property, set_item::Label, set_item::Map> v;
  bool operator==(const SetItem&) const = default;
};

struct SetClause {
  std::vector<SetItem> items;
  bool operator==(const SetClause&) const = default;
};

struct DeleteClause {
  bool detach = false;
  std::vector<Expression> expressions;
  bool operator==(const DeleteClause&) const;
};

namespace remove_item {
struct Label {
  std::string variable;
  std::string label;
  std::optional<std::string> label_param;
  bool operator==(const Label&) const = default;
};
struct Property {
  std::string variable;
  std::string property;
  bool operator==(const Property&) const = default;
};
}  // namespace remove_item

struct RemoveItem {
  std::variant<remove_item::Label, remove_item::Property> v;
  bool operator==(const RemoveItem&) const = default;
};

struct RemoveClause {
  std::vector<RemoveItem> items;
  bool operator==(const RemoveClause&) const = default;
};

struct MergeClause {
  CreatePattern pattern;
  std::optional<std::vector<SetItem>> on_create;
  std::optional<std::vector<SetItem>> on_match;
  bool operator==(const MergeClause&) const = default;
};

struct ForeachClause {
  std::string variable;
  Expression list;
  std::vector<Clause> body;
  bool operator==(const ForeachClause&) const;
};

struct CallClause {
  std::string procedure_name;
  PropertyList parameters;
  std::vector<YieldItem> yield_items;
  // Written without an argument list (`CALL proc`): a standalone call that takes its arguments from the
  // statement's parameters of the same names, which the planner gives the call's step; `parameters` stays empty.
  bool arguments_from_parameters = false;
  bool operator==(const CallClause&) const = default;
};

struct SubqueryImport {
  enum class Kind : std::uint8_t { Legacy, Named, All, Empty };
  Kind kind = Kind::Legacy;
  std::vector<std::string> names;  // Legacy and Named only
  bool operator==(const SubqueryImport&) const = default;
};

struct CallSubqueryClause {
  SubqueryImport import;
  Owned<CypherQuery> body;
  bool operator==(const CallSubqueryClause&) const;
};

// Wrappers keep the clause variants that share a payload apart.
struct OptionalMatchClause {
  MatchClause match;
  bool operator==(const OptionalMatchClause&) const = default;
};
struct FilterClause {
  WhereClause where;
  bool operator==(const FilterClause&) const = default;
};
struct FinishClause {
  bool operator==(const FinishClause&) const = default;
};

struct Clause {
  using Variant = std::variant<MatchClause, OptionalMatchClause, WhereClause, FilterClause, ReturnClause,
                               FinishClause, WithClause, OrderByClause, SkipClause, LimitClause, UnwindClause,
                               LoadCsvClause, UnionClause, CreateClause, SetClause, DeleteClause, RemoveClause,
                               MergeClause, ForeachClause, CallClause, SchemaCommand, CallSubqueryClause>;
  Variant v;
  Clause() = default;
  template <typename T>
    requires(holds_as_alternative<std::remove_cvref_t<T>, Variant>)
  Clause(T&& alternative) : v(std::forward<T>(alternative)) {}  // NOLINT: built implicitly from a variant
  // Defined once in records_lifetime.cpp, as Expression's are.
  Clause(const Clause& other);
  Clause(Clause&&) noexcept;
  Clause& operator=(const Clause& other);
  Clause& operator=(Clause&&) noexcept;
  ~Clause();
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
  template <typename T>
  T* as() {
    return std::get_if<T>(&v);
  }
  bool operator==(const Clause& other) const;
};

struct ContextInstant {
  std::optional<Expression> as_of;  // absent: All
  bool operator==(const ContextInstant&) const = default;
};

enum class ContextOriginKind : std::uint8_t { Explicit, Default, Skipped };

struct StatementContext {
  std::string axis;
  ContextInstant instant;
  ContextOriginKind origin = ContextOriginKind::Explicit;
  std::string skipped_reason;  // the payload of Skipped
  std::optional<std::string> refusal;
  std::shared_ptr<const MergedGuard> merged;  // filled by the valid-time stage, never by the parser
  std::uint64_t body_start = 0;
  bool operator==(const StatementContext&) const;
};

// What a statement says besides its clauses; the parsed statement and its plan both carry it.
struct StatementHeader {
  bool explain = false;
  bool profile = false;
  QueryOutputFormat output_format = QueryOutputFormat::Default;
  std::vector<std::string> optimizer_tags;
  std::optional<StatementContext> context;
  std::shared_ptr<const GuardTemplate> guard;  // filled by the valid-time stage, never by the parser
  bool suppress_default = false;
  std::vector<std::pair<std::string, std::string>> column_display;
  // Every parameter the text names, once each in first-use order, read from its tokens by the parse, so a
  // statement served from the parse cache never tokenizes its text again.
  std::vector<std::string> parameter_names;
  // The names written before an opening parenthesis, once each in first-use order, spelled as written for
  // refusals (the records keep function names in one case); a fact of the text's spelling, so not compared.
  std::vector<std::string> written_call_names;
  // The functions the statement calls, lower-cased, once each in first-use order, UNION parts and subquery
  // bodies included: a name no function answers is refused before a row is read. It follows from the
  // clauses, so it is not compared.
  std::vector<std::string> called_functions;
  bool operator==(const StatementHeader&) const;
};

struct CypherQuery : StatementHeader {
  std::vector<Clause> clauses;
  bool operator==(const CypherQuery&) const;
};

// The structural one-line rendering of the records.
std::string render_expression(const Expression& e);
std::string render_predicate(const Predicate& p);
std::string render_pattern(const Pattern& p);
std::string render_clause(const Clause& c);
std::string render_query(const CypherQuery& q);
std::string render_value(const Value& v);
std::string render_schema_command(const SchemaCommand& s);
std::string render_guard_template(const GuardTemplate& g);

}  // namespace tessel::graph::languages::cypher
