// The structural rendering of the parsed-statement records: every record by its name and every field in
// declaration order, so that two renderings differ exactly when the records do.
#include <array>
#include <string>

#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {


namespace render_detail {

// Strings pass through append_structural_text, unlike Raw, whose text is appended as it stands.
// The names of records, fields and variants do not come through here; they are appended directly
// with +=.
void put(std::string& out, const std::string& s) { append_structural_text(out, s); }
// A bare string literal handed to put would choose this overload, because pointer to bool is a
// standard conversion and beats building a std::string. It would come out as true, so fixed words
// are appended with += instead.
void put(std::string& out, bool b) { out += b ? "true" : "false"; }
// An argument of plain int matches none of the bool, 64-bit and 8-bit overloads exactly, and the
// call is ambiguous. Numeric fields therefore need one of the exact types.
void put(std::string& out, std::uint64_t n) { out += std::to_string(n); }
// Prints the number and not the character: 65 gives the two digits 65, whereas appending the byte
// itself would add the letter A.
void put(std::string& out, std::uint8_t n) { out += std::to_string(static_cast<unsigned>(n)); }
void put(std::string& out, const Raw& r) { out += r.text; }
void put(std::string& out, const Value& v) { append_value_rendering(out, v); }

// The pattern used for records throughout. Each f call appends at once, so the order of the calls
// is the order in the text, and the closing brace is written when the temporary Rec is destroyed
// at the semicolon.
void put(std::string& out, const ParamLabel& p) { Rec(out, "ParamLabel").f("slot", p.slot).f("param", p.param); }

void put(std::string& out, const PropertyMatcher& m) {
  // The tag in front of the payload carries meaning: EqualsParam and EqualsVar both render just a
  // name, and without the tag a parameter and a variable of the same name would look alike.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // x arrives as a const reference, so the type has to be decayed before is_same_v can match
        // it. The last branch takes whatever is left; a new alternative without a branch of its
        // own lands there and fails to compile unless it has a member expr.
        if constexpr (std::is_same_v<T, matcher::Equals>) tuple(out, "Equals", x.value);
        else if constexpr (std::is_same_v<T, matcher::EqualsParam>) tuple(out, "EqualsParam", x.name);
        else if constexpr (std::is_same_v<T, matcher::EqualsVar>) tuple(out, "EqualsVar", x.name);
        else if constexpr (std::is_same_v<T, matcher::EqualsNodeProp>)
          Rec(out, "EqualsNodeProp").f("var", x.var).f("prop", x.prop);
        else tuple(out, "EqualsExpr", x.expr);
      },
      m.v);
}

// Entries appear in the iteration order of the container, since nothing is sorted here. Two
// entries give {k1: v1, k2: v2} and an empty map gives {}.
void put(std::string& out, const PropertyMatchers& map) {
  out += '{';
  bool first = true;
  for (const auto& [k, v] : map) {
    // The separator goes before an entry and is skipped for the first, so no trailing comma has to
    // be removed at the end.
    if (!first) out += ", ";
    first = false;
    put(out, k);
    out += ": ";
    put(out, v);
  }
  out += '}';
}

void put(std::string& out, EdgeDirection d) {
  // Both is the fallback: a further enumerator added to EdgeDirection would also be written as
  // Both until it gets its own test.
  out += d == EdgeDirection::Outgoing ? "Outgoing" : d == EdgeDirection::Incoming ? "Incoming" : "Both";
}

void put(std::string& out, const NodePattern& n) {
  // The field names are literals kept in step with the members by hand. A member added to the
  // record shows up in the text when a matching f call is added here.
  Rec(out, "NodePattern")
      .f("variable", n.variable)
      .f("node_type", n.node_type)
      .f("extra_labels", n.extra_labels)
      .f("alt_labels", n.alt_labels)
      .f("properties", n.properties)
      .f("label_params", n.label_params);
}

void put(std::string& out, const EdgePattern& e) {
  Rec(out, "EdgePattern")
      .f("variable", e.variable)
      .f("connection_type", e.connection_type)
      .f("connection_types", e.connection_types)
      .f("direction", e.direction)
      .f("properties", e.properties)
      .f("var_length", e.var_length)
      .f("var_length_max_written", e.var_length_max_written)
      .f("type_params", e.type_params);
}

void put(std::string& out, const PatternElement& el) {
  // With two alternatives, a failed get_if for the node means the edge is held, so std::get in the
  // other branch does not throw. The result is nested, Node(NodePattern { ... }), with the tag
  // naming the alternative and the inner name the record.
  if (const auto* n = std::get_if<NodePattern>(&el.v)) tuple(out, "Node", *n);
  else tuple(out, "Edge", std::get<EdgePattern>(el.v));
}

void put(std::string& out, const Pattern& p) { Rec(out, "Pattern").f("elements", p.elements); }

void put(std::string& out, ComparisonOp op) {
  // Indexed by the numeric value of the enumerator, so the names must stand in the order of the
  // enum, counted from 0: value 2 gives LessThan and value 6 gives RegexMatch. Inserting an
  // enumerator in the middle shifts the later names unless the table is changed too.
  static constexpr std::array<std::string_view, 7> names{"Equals",      "NotEquals",     "LessThan",  "LessThanEq",
                                                         "GreaterThan", "GreaterThanEq", "RegexMatch"};
  // operator[] on std::array does no range check, so a new enumerator needs its name in the table
  // before it is rendered.
  out += names[static_cast<std::size_t>(op)];
}
void put(std::string& out, ListQuantifier q) {
  // Tied to the enum by position like the comparison names: value 0 is Any, value 3 is Single.
  static constexpr std::array<std::string_view, 4> names{"Any", "All", "None", "Single"};
  out += names[static_cast<std::size_t>(q)];
}
void put(std::string& out, NullsOrder n) { out += n == NullsOrder::First ? "First" : "Last"; }

void put(std::string& out, const OrderItem& o) {
  Rec(out, "OrderItem").f("expression", o.expression).f("ascending", o.ascending).f("nulls", o.nulls);
}

void put(std::string& out, const expr::CaseCondition& c) {
  // The alternatives are boxed in Owned, whose put adds nothing of its own, so the box leaves no
  // trace: a predicate condition reads Predicate(And(...)).
  if (const auto* p = std::get_if<Owned<Predicate>>(&c.v)) tuple(out, "Predicate", *p);
  else tuple(out, "Expression", std::get<Owned<Expression>>(c.v));
}

void put(std::string& out, const expr::MapProjectionItem& item) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // AllProperties has no payload and is written as a bare word, without the parentheses
        // tuple would add.
        if constexpr (std::is_same_v<T, expr::MapProjectionItem::Property>) tuple(out, "Property", x.name);
        else if constexpr (std::is_same_v<T, expr::MapProjectionItem::AllProperties>) out += "AllProperties";
        else Rec(out, "Alias").f("key", x.key).f("expr", x.expr);
      },
      item.v);
}

// Looked up by the index of the active alternative, so the order must match that of the
// alternatives in Expression's variant: index 0 is PropertyAccess, 4 is Add, 28 is
// PatternComprehension. Swapping two alternatives there without swapping them here still compiles
// but renders one kind of expression under the name of another.
constexpr std::array<std::string_view, 29> kExpressionNames{
    "PropertyAccess", "Variable",      "Literal",        "FunctionCall",       "Add",
    "Subtract",       "Multiply",      "Divide",         "Modulo",             "Concat",
    "Negate",         "Star",          "ListLiteral",    "Case",               "Parameter",
    "ListComprehension", "IndexAccess", "ListSlice",     "MapProjection",      "IsNull",
    "IsNotNull",      "MapLiteral",    "QuantifiedList", "Reduce",             "PredicateExpr",
    "ExprPropertyAccess", "WindowFunction", "CountSubquery", "PatternComprehension"};

void put(std::string& out, const Expression& e) {
  // A true result means the lambda has already written the expression through a second call of
  // this function, so this call has to stop or the text would appear twice. The check also has to
  // come before the first append, or that prefix would be written again by the rerun.
  if (rerun_on_fresh_stack([&] { put(out, e); })) return;
  // Taking the name from the index lets several alternatives share one branch below and still
  // write their own names.
  const std::string_view name = kExpressionNames[e.v.index()];
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          Rec(out, name).f("variable", x.variable).f("property", x.property);
        } else if constexpr (std::is_same_v<T, expr::Variable>) {
          tuple(out, name, x.name);
        } else if constexpr (std::is_same_v<T, expr::Literal>) {
          tuple(out, name, x.value);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          Rec(out, name).f("name", x.name).f("args", x.args).f("distinct", x.distinct);
        } else if constexpr (std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                             std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                             std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>) {
          // Operands are written left then right, which keeps Subtract(a, b) apart from
          // Subtract(b, a). The six operators differ in the text by name alone.
          tuple(out, name, x.left, x.right);
        } else if constexpr (std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::IsNull> ||
                             std::is_same_v<T, expr::IsNotNull>) {
          // These share a branch because they have the same single operand. IsNull written here is
          // the expression form; the predicate of the same name, reached from an expression, sits
          // inside PredicateExpr(...) or Predicate(...) and stays distinguishable.
          tuple(out, name, x.operand);
        } else if constexpr (std::is_same_v<T, expr::Star>) {
          // Star holds nothing to render, so the bare name is the whole text.
          out += name;
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          tuple(out, name, x.items);
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          Rec(out, name).f("operand", x.operand).f("when_clauses", x.when_clauses).f("else_expr", x.else_expr);
        } else if constexpr (std::is_same_v<T, expr::Parameter>) {
          tuple(out, name, x.name);
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          Rec(out, name)
              .f("variable", x.variable)
              .f("list_expr", x.list_expr)
              .f("filter", x.filter)
              .f("map_expr", x.map_expr);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          Rec(out, name).f("expr", x.expr).f("index", x.index);
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          Rec(out, name).f("expr", x.expr).f("start", x.start).f("end", x.end);
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          Rec(out, name).f("variable", x.variable).f("items", x.items);
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          tuple(out, name, x.entries);
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
          Rec(out, name)
              .f("quantifier", x.quantifier)
              .f("variable", x.variable)
              .f("list_expr", x.list_expr)
              .f("filter", x.filter);
        } else if constexpr (std::is_same_v<T, expr::Reduce>) {
          Rec(out, name)
              .f("accumulator", x.accumulator)
              .f("init", x.init)
              .f("variable", x.variable)
              .f("list_expr", x.list_expr)
              .f("body", x.body);
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          // Rendering moves from expressions to predicates here. The overload for Predicate does
          // its own stack check, so depth stays watched when the two kinds alternate.
          tuple(out, name, x.predicate);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          Rec(out, name).f("expr", x.expr).f("property", x.property);
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          Rec(out, name)
              .f("name", x.name)
              .f("args", x.args)
              .f("distinct", x.distinct)
              .f("partition_by", x.partition_by)
              .f("order_by", x.order_by);
        } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
          Rec(out, name)
              .f("patterns", x.patterns)
              .f("pattern_groups", x.pattern_groups)
              .f("where_clause", x.where_clause);
        } else {
          // Reached by PatternComprehension, the one name in the table without a test above. A new
          // alternative needs its own branch before this else, because it would otherwise be
          // compiled against these four members.
          Rec(out, name)
              .f("path_variable", x.path_variable)
              .f("pattern", x.pattern)
              .f("where_clause", x.where_clause)
              .f("map_expr", x.map_expr);
        }
      },
      e.v);
}

// Same positional rule as the expression names: index 0 is Comparison, 7 is In, 12 is
// InExpression, 13 is LabelCheck.
constexpr std::array<std::string_view, 14> kPredicateNames{
    "Comparison", "And",      "Or",     "Xor",          "Not",       "IsNull", "IsNotNull",
    "In",         "StartsWith", "EndsWith", "Contains", "Exists", "InExpression", "LabelCheck"};
// Catches an alternative added or removed without its name, since the two counts must agree. It
// cannot see a change of order, which still has to be checked by eye.
static_assert(kPredicateNames.size() == std::variant_size_v<Predicate::Variant>);

void put(std::string& out, const Predicate& p) {
  // Deeply nested And, Or or Not records recurse through this function without passing through the
  // one for expressions, so it needs a check of its own. As there, true means the text is already
  // written.
  if (rerun_on_fresh_stack([&] { put(out, p); })) return;
  const std::string_view name = kPredicateNames[p.v.index()];
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          // The member op is shown under the field name operator, which is a C++ keyword and could
          // not be the name of a member.
          Rec(out, name).f("left", x.left).f("operator", x.op).f("right", x.right).f("truth_test", x.truth_test);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          // The operands keep their nesting: And(And(a, b), c) and And(a, And(b, c)) are different
          // texts, as nothing is flattened or reordered.
          tuple(out, name, x.left, x.right);
        } else if constexpr (std::is_same_v<T, pred::Not> || std::is_same_v<T, pred::IsNull> ||
                             std::is_same_v<T, pred::IsNotNull>) {
          tuple(out, name, x.operand);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          // In and InExpression differ in their second field as well as in name: list here,
          // list_expr there.
          Rec(out, name).f("expr", x.expr).f("list", x.list);
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          Rec(out, name).f("expr", x.expr).f("pattern", x.pattern);
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          Rec(out, name)
              .f("patterns", x.patterns)
              .f("pattern_groups", x.pattern_groups)
              .f("where_clause", x.where_clause)
              .f("pattern_predicate", x.pattern_predicate);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          Rec(out, name).f("expr", x.expr).f("list_expr", x.list_expr);
        } else {
          // Taken by LabelCheck, the alternative left over from the tests above.
          Rec(out, name).f("variable", x.variable).f("label", x.label).f("label_param", x.label_param);
        }
      },
      p.v);
}

void put(std::string& out, const PathAssignment& a) {
  Rec(out, "PathAssignment")
      .f("variable", a.variable)
      .f("pattern_index", a.pattern_index)
      .f("is_shortest_path", a.is_shortest_path)
      .f("all_shortest", a.all_shortest);
}
// A record around a single predicate still writes its own name, so the clause form reads
// Where(WhereClause { predicate: ... }).
void put(std::string& out, const WhereClause& w) { Rec(out, "WhereClause").f("predicate", w.predicate); }
void put(std::string& out, const MatchClause& m) {
  Rec(out, "MatchClause")
      .f("patterns", m.patterns)
      .f("path_assignments", m.path_assignments)
      .f("where_clause", m.where_clause);
}
void put(std::string& out, const ReturnItem& i) {
  Rec(out, "ReturnItem").f("expression", i.expression).f("alias", i.alias).f("display", i.display);
}
void put(std::string& out, const ReturnClause& r) {
  Rec(out, "ReturnClause")
      .f("items", r.items)
      .f("distinct", r.distinct)
      .f("having", r.having);
}
void put(std::string& out, const WithClause& w) {
  Rec(out, "WithClause")
      .f("items", w.items)
      .f("distinct", w.distinct)
      .f("where_clause", w.where_clause);
}
void put(std::string& out, const OrderByClause& o) { Rec(out, "OrderByClause").f("items", o.items); }
void put(std::string& out, const SkipClause& s) { Rec(out, "SkipClause").f("count", s.count); }
void put(std::string& out, const LimitClause& l) { Rec(out, "LimitClause").f("count", l.count); }
void put(std::string& out, const UnwindClause& u) {
  Rec(out, "UnwindClause").f("expression", u.expression).f("alias", u.alias);
}
void put(std::string& out, const LoadCsvClause& l) {
  Rec(out, "LoadCsvClause")
      .f("source", l.source)
      .f("variable", l.variable)
      .f("with_headers", l.with_headers)
      .f("field_terminator", l.field_terminator);
}
void put(std::string& out, SetOperationKind k) {
  // Except is the fallback after the two tests, so a new kind of set operation needs its own test
  // here.
  out += k == SetOperationKind::Union ? "Union" : k == SetOperationKind::Intersect ? "Intersect" : "Except";
}
void put(std::string& out, const UnionClause& u) {
  // kind matters because the clause tag is Union for all three set operations: an Intersect reads
  // Union(UnionClause { ..., kind: Intersect }).
  Rec(out, "UnionClause").f("all", u.all).f("query", u.query).f("kind", u.kind);
}
void put(std::string& out, CreateDirection d) { out += d == CreateDirection::Outgoing ? "Outgoing" : "Incoming"; }
void put(std::string& out, const CreateNodePattern& n) {
  Rec(out, "CreateNodePattern")
      .f("variable", n.variable)
      .f("label", n.label)
      .f("extra_labels", n.extra_labels)
      .f("properties", n.properties)
      .f("label_params", n.label_params)
      .f("property_map", n.property_map);
}
void put(std::string& out, const CreateEdgePattern& e) {
  Rec(out, "CreateEdgePattern")
      .f("variable", e.variable)
      .f("connection_type", e.connection_type)
      .f("direction", e.direction)
      .f("properties", e.properties)
      .f("type_param", e.type_param);
}
void put(std::string& out, const CreateElement& el) {
  // Uses the same Node and Edge tags as a matched pattern element. The inner record name,
  // CreateNodePattern against NodePattern, tells the two apart.
  if (const auto* n = std::get_if<CreateNodePattern>(&el.v)) tuple(out, "Node", *n);
  else tuple(out, "Edge", std::get<CreateEdgePattern>(el.v));
}
void put(std::string& out, const CreatePattern& p) { Rec(out, "CreatePattern").f("elements", p.elements); }
void put(std::string& out, const CreateClause& c) { Rec(out, "CreateClause").f("patterns", c.patterns); }
void put(std::string& out, const SetPathStep& s) {
  // A computed step and a fixed one get different tags, Index for an expression and Field for a
  // string, so the two cannot be confused in a path.
  if (const auto* e = std::get_if<Expression>(&s.v)) tuple(out, "Index", *e);
  else tuple(out, "Field", std::get<std::string>(s.v));
}
void put(std::string& out, const SetItem& item) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The three forms are tagged by what they set. Map also writes replace, since two items
        // with the same variable and expression may differ in that flag alone.
        if constexpr (std::is_same_v<T, set_item::Property>) {
          Rec(out, "Property")
              .f("variable", x.variable)
              .f("property", x.property)
              .f("path", x.path)
              .f("expression", x.expression);
        } else if constexpr (std::is_same_v<T, set_item::Label>) {
          Rec(out, "Label").f("variable", x.variable).f("label", x.label).f("label_param", x.label_param);
        } else {
          Rec(out, "Map").f("variable", x.variable).f("expression", x.expression).f("replace", x.replace);
        }
      },
      item.v);
}
void put(std::string& out, const SetClause& s) { Rec(out, "SetClause").f("items", s.items); }
void put(std::string& out, const DeleteClause& d) {
  Rec(out, "DeleteClause").f("detach", d.detach).f("expressions", d.expressions);
}
void put(std::string& out, const RemoveItem& item) {
  // The tags repeat those of the set items, but Property has just the variable and the property
  // here, with no path or value. What is being done to them is told by the enclosing RemoveClause.
  if (const auto* l = std::get_if<remove_item::Label>(&item.v)) {
    Rec(out, "Label").f("variable", l->variable).f("label", l->label).f("label_param", l->label_param);
  } else {
    const auto& p = std::get<remove_item::Property>(item.v);
    Rec(out, "Property").f("variable", p.variable).f("property", p.property);
  }
}
void put(std::string& out, const RemoveClause& r) { Rec(out, "RemoveClause").f("items", r.items); }
void put(std::string& out, const MergeClause& m) {
  Rec(out, "MergeClause").f("pattern", m.pattern).f("on_create", m.on_create).f("on_match", m.on_match);
}
void put(std::string& out, const YieldItem& y) { Rec(out, "YieldItem").f("name", y.name).f("alias", y.alias); }
void put(std::string& out, const CallClause& c) {
  Rec(out, "CallClause")
      .f("procedure_name", c.procedure_name)
      .f("parameters", c.parameters)
      .f("yield_items", c.yield_items)
      .f("arguments_from_parameters", c.arguments_from_parameters);
}
void put(std::string& out, const SubqueryImport& i) {
  // The tag separates Legacy and Named even when their names are equal. The other two kinds are
  // bare words, so an import written as Empty is not mistaken for Named with an empty list.
  switch (i.kind) {
    case SubqueryImport::Kind::Legacy: tuple(out, "Legacy", i.names); break;
    case SubqueryImport::Kind::Named: tuple(out, "Named", i.names); break;
    case SubqueryImport::Kind::All: out += "All"; break;
    case SubqueryImport::Kind::Empty: out += "Empty"; break;
  }
}

void put(std::string& out, const Clause& c) {
  // Foreach and CallSubquery render a body, so clauses can nest and the depth is checked here as
  // well. The call returns on true because the rerun has written the whole clause.
  if (rerun_on_fresh_stack([&] { put(out, c); })) return;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // OptionalMatch and Filter pass on the record they wrap, so the outer tag is what
        // separates them from Match and Where. The chain ends without a plain else: an alternative
        // with no branch compiles and adds nothing to the text, so a new clause type must get its
        // line here.
        if constexpr (std::is_same_v<T, MatchClause>) tuple(out, "Match", x);
        else if constexpr (std::is_same_v<T, OptionalMatchClause>) tuple(out, "OptionalMatch", x.match);
        else if constexpr (std::is_same_v<T, WhereClause>) tuple(out, "Where", x);
        else if constexpr (std::is_same_v<T, FilterClause>) tuple(out, "Filter", x.where);
        else if constexpr (std::is_same_v<T, ReturnClause>) tuple(out, "Return", x);
        else if constexpr (std::is_same_v<T, FinishClause>) out += "Finish";
        else if constexpr (std::is_same_v<T, WithClause>) tuple(out, "With", x);
        else if constexpr (std::is_same_v<T, OrderByClause>) tuple(out, "OrderBy", x);
        else if constexpr (std::is_same_v<T, SkipClause>) tuple(out, "Skip", x);
        else if constexpr (std::is_same_v<T, LimitClause>) tuple(out, "Limit", x);
        else if constexpr (std::is_same_v<T, UnwindClause>) tuple(out, "Unwind", x);
        else if constexpr (std::is_same_v<T, LoadCsvClause>) tuple(out, "LoadCsv", x);
        else if constexpr (std::is_same_v<T, UnionClause>) tuple(out, "Union", x);
        else if constexpr (std::is_same_v<T, CreateClause>) tuple(out, "Create", x);
        else if constexpr (std::is_same_v<T, SetClause>) tuple(out, "Set", x);
        else if constexpr (std::is_same_v<T, DeleteClause>) tuple(out, "Delete", x);
        else if constexpr (std::is_same_v<T, RemoveClause>) tuple(out, "Remove", x);
        else if constexpr (std::is_same_v<T, MergeClause>) tuple(out, "Merge", x);
        else if constexpr (std::is_same_v<T, ForeachClause>)
          Rec(out, "Foreach").f("variable", x.variable).f("list", x.list).f("body", x.body);
        else if constexpr (std::is_same_v<T, CallClause>) tuple(out, "Call", x);
        else if constexpr (std::is_same_v<T, SchemaCommand>) tuple(out, "Schema", x);
        else if constexpr (std::is_same_v<T, CallSubqueryClause>)
          Rec(out, "CallSubquery").f("import", x.import).f("body", x.body);
      },
      c.v);
}

void put(std::string& out, QueryOutputFormat f) { out += f == QueryOutputFormat::Csv ? "Csv" : "Default"; }

void put(std::string& out, const ContextInstant& i) {
  // Uses its own pair of forms, AsOf(...) or All, in place of the Some and None that a plain
  // optional field would give.
  if (i.as_of) tuple(out, "AsOf", *i.as_of);
  else out += "All";
}

void put(std::string& out, const StatementContext& c) {
  // The origin is built in a separate string first, because its form depends on the case: a bare
  // word, or Skipped(...) with the reason inside.
  std::string origin;
  switch (c.origin) {
    case ContextOriginKind::Explicit: origin = "Explicit"; break;
    case ContextOriginKind::Default: origin = "Default"; break;
    case ContextOriginKind::Skipped: tuple(origin, "Skipped", c.skipped_reason); break;
  }
  // Raw inserts the prepared origin as it stands; passed as a std::string it would go through
  // append_structural_text like ordinary text. merged is copied into an optional so that it is
  // shown by content, as Some(...) or None.
  Rec(out, "StatementContext")
      .f("axis", c.axis)
      .f("instant", c.instant)
      .f("origin", Raw{origin})
      .f("refusal", c.refusal)
      .f("merged", c.merged ? std::optional<MergedGuard>(*c.merged) : std::nullopt)
      .f("body_start", c.body_start);
}

void put(std::string& out, const CypherQuery& q) {
  // guard gets the same treatment as merged in the context: its content is copied into an optional
  // for the time of the call, which costs a copy but gives the usual Some(...) or None.
  Rec(out, "CypherQuery")
      .f("clauses", q.clauses)
      .f("explain", q.explain)
      .f("profile", q.profile)
      .f("output_format", q.output_format)
      .f("optimizer_tags", q.optimizer_tags)
      .f("context", q.context)
      .f("guard", q.guard ? std::optional<GuardTemplate>(*q.guard) : std::nullopt)
      .f("suppress_default", q.suppress_default)
      .f("column_display", q.column_display);
}

}  // namespace render_detail

using render_detail::put;

// The public entry points start from an empty string and let put append to it, so the whole tree
// is written into one buffer without joining partial strings.
std::string render_expression(const Expression& e) {
  std::string out;
  put(out, e);
  return out;
}
std::string render_predicate(const Predicate& p) {
  std::string out;
  put(out, p);
  return out;
}

std::string render_pattern(const Pattern& p) {
  std::string out;
  put(out, p);
  return out;
}
std::string render_clause(const Clause& c) {
  std::string out;
  put(out, c);
  return out;
}
std::string render_query(const CypherQuery& q) {
  std::string out;
  put(out, q);
  return out;
}
std::string render_value(const Value& v) {
  std::string out;
  put(out, v);
  return out;
}

// Equality of the records that hold lists of expressions, defined where Expression is complete.
bool expr::FunctionCall::operator==(const FunctionCall&) const = default;
// The defaulted comparisons cover every member in declaration order, so a field added to one of
// these records takes part without a change here.
bool expr::ListLiteral::operator==(const ListLiteral&) const = default;
bool expr::MapLiteral::operator==(const MapLiteral&) const = default;
bool expr::WindowFunction::operator==(const WindowFunction&) const = default;
bool pred::In::operator==(const In&) const = default;
bool UnionClause::operator==(const UnionClause&) const = default;
bool DeleteClause::operator==(const DeleteClause&) const = default;
bool CallSubqueryClause::operator==(const CallSubqueryClause&) const = default;
bool ForeachClause::operator==(const ForeachClause&) const = default;

// Written out by hand because merged is compared through shared_content_equal and not with ==. A
// field added to the context therefore has to be added to this chain, or contexts that differ in
// it would compare equal.
bool StatementContext::operator==(const StatementContext& o) const {
  return axis == o.axis && instant == o.instant && origin == o.origin && skipped_reason == o.skipped_reason &&
         refusal == o.refusal && shared_content_equal(merged, o.merged) && body_start == o.body_start;
}

bool CypherQuery::operator==(const CypherQuery& o) const {
  // The qualified call compares the base part of both queries. Writing *this == o instead would
  // choose this same operator again and recurse without end.
  return clauses == o.clauses && StatementHeader::operator==(o);
}

bool StatementHeader::operator==(const StatementHeader& o) const {
  // Hand-written for the same reason as the context, here because of guard; new header fields must
  // be added to the chain.
  return explain == o.explain && profile == o.profile && output_format == o.output_format &&
         optimizer_tags == o.optimizer_tags && context == o.context && shared_content_equal(guard, o.guard) &&
         suppress_default == o.suppress_default && column_display == o.column_display &&
         parameter_names == o.parameter_names;
}

}  // namespace tessel::graph::languages::cypher
