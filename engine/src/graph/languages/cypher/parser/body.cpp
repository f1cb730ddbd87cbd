// Statement bodies: the choice between a schema statement and a clause sequence, the clause loop with its
// heads, the statement rules, set operations, CALL subqueries and procedure calls.
#include <algorithm>
#include <unordered_map>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/schema_statements.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/parser/procedure_routing.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Lifts a typed body result into the `Clause` variant that `parse_clause` returns. An error passes
// through with its text unchanged, and the value is moved, so the bodies need not know about
// `Clause`.
template <typename T>
ParseResult<Clause> as_clause(ParseResult<T> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Clause{std::move(*r)};
}

constexpr std::string_view kLoadCsvPosition =
    "LOAD CSV must be the first clause of the query: it is a row source, and Tessel streams the rest of the "
    "pipeline over batches of its rows. Move it to the front, or load the file separately and pass the rows in as "
    "a parameter.";

// A call without an argument list reads its arguments from the statement's parameters, which only a call that
// is the whole statement may do.
std::string bare_call_in_query_text(const std::string& name) {
  return "CALL " + name + " without an argument list takes its arguments from the statement's parameters, which "
         "only a standalone CALL may do; inside a query write CALL " + name + "() or CALL " + name +
         "({key: value, ...})";
}

// Words the failure for a token that heads no clause. EXPLAIN, PROFILE and FOR get their own text
// because they are valid words in the wrong place; other tokens get the general message.
std::string clause_start_error(const Token& t) {
  if (t.kind == TokenKind::Explain || t.kind == TokenKind::Profile) {
    return describe_token(t) + " must lead the statement; a UNION arm or a CALL { } body cannot carry it";
  }
  if (is_identifier_word(&t, "FOR")) {
    return "FOR <axis> AS OF is a statement prefix; a UNION arm or a CALL { } body cannot set its own context (one "
           "context per statement)";
  }
  return "Unexpected token at start of clause: " + describe_token(t);
}

// Serves two mistakes in `parse_call_procedure`: a value straight after the name, as in `CALL
// pagerank 0.85`, and a parenthesis holding something other than a map, as in `CALL
// pagerank(0.85)`.
std::string map_syntax_text(const std::string& name) {
  return "CALL parameters must use map syntax: CALL " + name + "({key: value, ...}). Example: CALL " + name +
         "({damping_factor: 0.85})";
}

// What may stand after a procedure name written without an argument list: the end, YIELD, the end of a body,
// or the head of a clause (a soft clause keyword is an identifier; another identifier fails as a clause start).
bool may_follow_bare_call(const Token* next) {
  if (next == nullptr) return true;
  switch (next->kind) {
    case TokenKind::Yield: case TokenKind::Semicolon: case TokenKind::RBrace: case TokenKind::Identifier:
    case TokenKind::Match: case TokenKind::Optional: case TokenKind::Where: case TokenKind::Return:
    case TokenKind::With: case TokenKind::Order: case TokenKind::Skip: case TokenKind::Limit:
    case TokenKind::Unwind: case TokenKind::Create: case TokenKind::Merge: case TokenKind::Set:
    case TokenKind::Delete: case TokenKind::Detach: case TokenKind::Remove: case TokenKind::Foreach:
    case TokenKind::Call: case TokenKind::Union: case TokenKind::Intersect: case TokenKind::Except: return true;
    default: return false;
  }
}

// Expects the cursor just past CALL. It reads the dotted name, then the optional argument map,
// routes the name and keys, and last reads YIELD; the first failing step decides the error.
ParseResult<Clause> parse_call_procedure(TokenCursor& c) {
  const Token* first = c.peek();
  if (first == nullptr || first->kind != TokenKind::Identifier) {
    return std::unexpected("Expected procedure name after CALL (e.g. `pagerank`, `db.labels`), got " +
                           describe_token_or_end(first));
  }
  std::string name = first->text;
  c.advance();
  while (c.accept(TokenKind::Dot)) {
    const Token* seg = c.peek();
    if (seg != nullptr && seg->kind == TokenKind::Identifier) {
      name += "." + seg->text;
    } else if (seg != nullptr &&
               (seg->kind == TokenKind::Set || seg->kind == TokenKind::Delete || seg->kind == TokenKind::Remove)) {
      // SET, DELETE and REMOVE arrive as keyword tokens, not identifiers, so a segment such as the
      // last one in `a.b.set` gets the spelling `keyword_text` gives, whatever case the query
      // used.
      name += "." + std::string(*keyword_text(seg->kind));
    } else {
      return std::unexpected("Expected identifier after `.` in procedure name, got " + describe_token_or_end(seg));
    }
    c.advance();
  }
  CallClause call{std::move(name), {}, {}, false};
  if (!c.accept(TokenKind::LParen)) {
    // No argument list: the arguments come from the statement's parameters, which the statement rules allow
    // a standalone call only. Anything but the end, YIELD or a clause keyword is a misspelt argument list.
    if (!may_follow_bare_call(c.peek())) return std::unexpected(map_syntax_text(call.procedure_name));
    // `CALL p` sets this flag while `CALL p()` leaves it false with an empty map, so the two stay
    // distinguishable. The flag is judged later, by `parse_clause` inside subquery bodies and by
    // `parse_query_body` when the call has neighbours.
    call.arguments_from_parameters = true;
  } else if (c.at(TokenKind::LBrace)) {
    auto params = parse_property_map(c, true);
    if (!params) return std::unexpected(std::move(params.error()));
    call.parameters = std::move(*params);
    if (auto st = expect_kind(c, TokenKind::RParen); !st) return std::unexpected(std::move(st.error()));
  } else if (!c.accept(TokenKind::RParen)) {
    return std::unexpected(map_syntax_text(call.procedure_name));
  }
  // The families' parameter-key lists are not part of this engine build: every key is left to the routed
  // procedure's own check.
  if (auto routed = route_procedure_name(call.procedure_name, call.parameters, RouteKeySources{}); !routed) {
    return std::unexpected(std::move(routed.error()));
  }
  if (c.accept(TokenKind::Yield)) {
    auto items = c.at(TokenKind::Star) ? expand_yield_star(c, call.procedure_name) : parse_yield_items(c);
    if (!items) return std::unexpected(std::move(items.error()));
    // An empty `yield_items` is how `parse_query_body` recognises a call written without YIELD, so
    // a YIELD that produced no columns must fail here and not pass for that case.
    if (items->empty()) return std::unexpected("YIELD requires at least one column name");
    call.yield_items = std::move(*items);
  }
  return Clause{std::move(call)};
}

// Called with the cursor on FORMAT. The caller returns right after this, so FORMAT ends the clause
// sequence and whatever follows `CSV` is left unread at the cursor.
ParseResult<QueryOutputFormat> parse_output_format(TokenCursor& c, bool in_subquery_body) {
  if (in_subquery_body) return std::unexpected("FORMAT is not allowed inside a CALL { } subquery body");
  c.advance();
  if (is_identifier_word(c.peek(), "CSV")) {
    c.advance();
    return QueryOutputFormat::Csv;
  }
  return std::unexpected("Expected format name after FORMAT (supported: CSV), got " + describe_token_or_end(c.peek()));
}

// An ORDER BY right after a grouping WITH sorts by the names the WITH projects.
void resolve_sort_after_grouping(std::vector<Clause>& clauses) {
  // For `WITH n.city AS city, count(*) AS c ORDER BY n.city`, the sort key renders to the same
  // text as the first item and is replaced by the variable `city`. Writing the bound as `k + 1 <
  // size()` also covers an empty list, where `size() - 1` would wrap.
  for (std::size_t k = 0; k + 1 < clauses.size(); ++k) {
    const auto* with = clauses[k].as<WithClause>();
    auto* order = clauses[k + 1].as<OrderByClause>();
    if (with == nullptr || order == nullptr) continue;
    // DISTINCT counts as grouping even without an aggregate, since it too leaves just the
    // projected values to sort by.
    bool grouping = with->distinct;
    bool star = false;
    for (const auto& item : with->items) {
      grouping = grouping || contains_aggregate(item.expression);
      star = star || item.expression.as<expr::Star>() != nullptr;
    }
    // Without grouping, or with a `*` among the items, the sort keys stay exactly as written.
    if (!grouping || star) continue;
    std::unordered_map<std::string, std::string> alias_of;
    for (const auto& item : with->items) {
      // Items are matched by rendered text, not by node identity. `emplace` keeps the first alias,
      // so with `n.x AS a, n.x AS b` a sort on `n.x` becomes `a`. Aggregates are left out and keep
      // their written form in the sort.
      if (item.alias && !contains_aggregate(item.expression)) alias_of.emplace(format_expression(item.expression), *item.alias);
    }
    for (auto& item : order->items) {
      if (item.expression->as<expr::Variable>()) continue;
      const auto it = alias_of.find(format_expression(*item.expression));
      if (it != alias_of.end()) item.expression = Expression{expr::Variable{it->second}};
    }
  }
}

// One clause from its head; `sequence` holds the clauses read so far in this sequence.
ParseResult<Clause> parse_clause(TokenCursor& c, bool in_subquery_body, const std::vector<Clause>& sequence) {
  // Dereferenced without a test, so the caller must make sure a token is left;
  // `parse_clause_sequence` does so through `at_end`. The reference stays on the head token while
  // the cursor moves on.
  const Token& t = *c.peek();
  switch (t.kind) {
    // Heads differ in who consumes them: MATCH, CREATE, MERGE, SET, DELETE, REMOVE and FOREACH are
    // left for their own parser, while the `*_body` functions expect the head to be gone already.
    case TokenKind::Match: return parse_match_clause(c, false);
    case TokenKind::Optional:
      if (!c.at_ahead(1, TokenKind::Match)) return std::unexpected("Expected MATCH after OPTIONAL");
      // Just OPTIONAL is consumed, so `parse_match_clause` finds the cursor on MATCH in both of
      // its uses.
      c.advance();
      return parse_match_clause(c, true);
    case TokenKind::Where: {
      c.advance();
      auto p = parse_predicate(c);
      if (!p) return std::unexpected(std::move(p.error()));
      return Clause{WhereClause{std::move(*p)}};
    }
    case TokenKind::Return: c.advance(); return as_clause(parse_return_body(c));
    case TokenKind::With: c.advance(); return as_clause(parse_with_body(c));
    case TokenKind::Order: c.advance(); return as_clause(parse_order_by_body(c));
    case TokenKind::Skip:
    case TokenKind::Limit: {
      c.advance();
      auto count = parse_additive(c);
      if (!count) return std::unexpected(std::move(count.error()));
      // The cursor is past the count by now, but `t` still names the head, which tells SKIP from
      // LIMIT after the shared parsing.
      if (t.kind == TokenKind::Skip) return Clause{SkipClause{std::move(*count)}};
      return Clause{LimitClause{std::move(*count)}};
    }
    case TokenKind::Unwind: c.advance(); return as_clause(parse_unwind_body(c));
    case TokenKind::Create: return parse_create_clause(c);
    case TokenKind::Merge: return parse_merge_clause(c);
    case TokenKind::Set: return parse_set_clause(c);
    case TokenKind::Delete:
    case TokenKind::Detach: return parse_delete_clause(c);
    case TokenKind::Remove: return parse_remove_clause(c);
    case TokenKind::Foreach: return parse_foreach_clause(c);
    case TokenKind::Call: {
      c.advance();
      // A procedure name starts with an identifier, so one token decides: `CALL { ... }` and `CALL
      // (n) { ... }` are subqueries, and anything else is tried as a procedure call.
      if (c.at(TokenKind::LBrace) || c.at(TokenKind::LParen)) return parse_call_subquery(c);
      auto call = parse_call_procedure(c);
      // Inside a body even a lone call is part of a larger query, so the parameter form is refused
      // whatever stands around it. `parse_query_body` inspects its own clause list and does not
      // descend into subquery bodies.
      if (call && in_subquery_body && call->as<CallClause>()->arguments_from_parameters)
        return std::unexpected(bare_call_in_query_text(call->as<CallClause>()->procedure_name));
      return call;
    }
    case TokenKind::Union:
    case TokenKind::Intersect:
    case TokenKind::Except: return parse_set_operation(c, in_subquery_body);
    case TokenKind::Identifier: {
      // Needs both words, since LOAD by itself is an ordinary identifier. Skipped semicolons add
      // no clause to `sequence`, so they do not stop LOAD CSV from counting as first.
      if (at_load_csv(c)) {
        if (in_subquery_body || !sequence.empty()) return std::unexpected(std::string(kLoadCsvPosition));
        return parse_load_csv(c);
      }
      if (at_soft_clause_keyword(c)) {
        if (is_identifier_word(&t, "INSERT")) return parse_insert_clause(c);
        // OFFSET yields the same `SkipClause` as SKIP, so later stages see no difference. FILTER
        // wraps its predicate in a `FilterClause` and thus stays distinct from WHERE.
        if (is_identifier_word(&t, "OFFSET") || is_identifier_word(&t, "FILTER")) {
          const bool offset = is_identifier_word(&t, "OFFSET");
          if (auto st = expect_keyword_word(c, offset ? "OFFSET" : "FILTER", offset ? "OFFSET clause" : "FILTER clause");
              !st) {
            return std::unexpected(std::move(st.error()));
          }
          if (offset) {
            auto count = parse_additive(c);
            if (!count) return std::unexpected(std::move(count.error()));
            return Clause{SkipClause{std::move(*count)}};
          }
          auto p = parse_predicate(c);
          if (!p) return std::unexpected(std::move(p.error()));
          return Clause{FilterClause{WhereClause{std::move(*p)}}};
        }
        if (is_identifier_word(&t, "FINISH")) {
          c.advance();
          return Clause{FinishClause{}};
        }
        // The other words `at_soft_clause_keyword` accepts have returned by now. A word added to
        // that function needs its own branch above this line, or it would be parsed as a delete.
        return parse_delete_clause(c);  // NODETACH DELETE
      }
      break;
    }
    default: break;
  }
  return std::unexpected(clause_start_error(t));
}

bool is_write_clause(const Clause& clause) {
  return clause.as<CreateClause>() || clause.as<SetClause>() || clause.as<DeleteClause>() ||
         clause.as<RemoveClause>() || clause.as<MergeClause>() || clause.as<ForeachClause>();
}

constexpr std::string_view kSubqueryNeedsReturn =
    "a CALL { } subquery body must end with RETURN; unit subqueries (no RETURN) are not supported in this version";

// Checks one arm and then calls itself for the next. A set operation holds the rest of the body in
// its own query, so `RETURN 1 AS a UNION RETURN 2 AS a` is a RETURN followed by one `UnionClause`
// whose query has the second RETURN.
ParseStatus validate_subquery_arm(const std::vector<Clause>& clauses) {
  const auto end = std::find_if(clauses.begin(), clauses.end(), [](const Clause& cl) { return cl.as<UnionClause>(); });
  // Covers both an empty arm and one that opens with a set operator; neither has a RETURN.
  if (end == clauses.begin()) return std::unexpected(std::string(kSubqueryNeedsReturn));
  bool seen_return = false;
  // Writes get their own pass ahead of the RETURN rules, so a body like `CREATE (n)` is told about
  // the write and not about the missing RETURN.
  for (auto it = clauses.begin(); it != end; ++it) {
    if (is_write_clause(*it)) {
      return std::unexpected(
          "write clauses (CREATE / SET / DELETE / REMOVE / MERGE / FOREACH) inside a CALL { } subquery are not "
          "supported in this version");
    }
  }
  for (auto it = clauses.begin(); it != end; ++it) {
    if (it->as<ReturnClause>()) {
      if (seen_return) return std::unexpected(std::string(kSubqueryNeedsReturn));
      // From here on the arm may hold ORDER BY, SKIP and LIMIT but nothing else; a second RETURN
      // is refused as well.
      seen_return = true;
    } else if (seen_return && !it->as<OrderByClause>() && !it->as<SkipClause>() && !it->as<LimitClause>()) {
      return std::unexpected(std::string(kSubqueryNeedsReturn));
    }
  }
  if (!seen_return) return std::unexpected(std::string(kSubqueryNeedsReturn));
  if (end != clauses.end()) return validate_subquery_arm(end->as<UnionClause>()->query->clauses);
  return {};
}

// The arms of a set operation inside a subquery body must return the same column names. The body starts
// from its imports in byte order; names listed in the scope stay bound across the body's WITH clauses.
ParseStatus check_union_columns(const std::vector<Clause>& clauses, const SubqueryImport& import) {
  // Sorting gives the byte order that the column computation starts from. `kept` is filled for a
  // named scope alone: names from an importing WITH can be dropped by a later WITH, names in `CALL
  // (a)` cannot.
  std::vector<std::string> imported;
  if (import.kind != SubqueryImport::Kind::Empty) imported = import.names;
  std::sort(imported.begin(), imported.end());
  const std::vector<std::string> kept = import.kind == SubqueryImport::Kind::Named ? imported : std::vector<std::string>{};
  // The column list itself is not used; the call is made for the error it reports when arms
  // disagree.
  auto columns = union_output_columns(clauses, imported, kept);
  if (!columns) return std::unexpected(std::move(columns.error()));
  return {};
}

// `WITH a, b` gives `a` and `b`. One item that is aliased or not a variable spoils the whole list,
// so `WITH a AS x` and `WITH *` end in the error, as do DISTINCT and an attached WHERE.
ParseResult<std::vector<std::string>> importing_with_variables(const WithClause& with) {
  std::vector<std::string> names;
  bool plain = !with.distinct && !with.where_clause;
  for (const auto& item : with.items) {
    const auto* v = item.expression.as<expr::Variable>();
    plain = plain && !item.alias && v != nullptr;
    if (v != nullptr) names.push_back(v->name);
  }
  if (!plain) {
    return std::unexpected(
        "the importing WITH of a CALL { } subquery may only list plain variables (no aliasing, projection, "
        "aggregation, DISTINCT, or WHERE)");
  }
  return names;
}

// Gathers the names from the leading WITH of each arm into one list without repeats, in order of
// first appearance. `WITH a RETURN a AS x UNION WITH a, b RETURN b AS x` gives `a`, `b`. The
// clauses themselves are not changed.
ParseStatus collect_arm_imports(const std::vector<Clause>& clauses, std::vector<std::string>& names) {
  if (!clauses.empty()) {
    if (const auto* with = clauses.front().as<WithClause>()) {
      auto vars = importing_with_variables(*with);
      if (!vars) return std::unexpected(std::move(vars.error()));
      for (auto& v : *vars)
        if (std::find(names.begin(), names.end(), v) == names.end()) names.push_back(std::move(v));
    }
  }
  for (const auto& cl : clauses) {
    // Returning at the first set operation is enough, because the further arms are nested inside
    // its query and the recursion reaches them.
    if (const auto* u = cl.as<UnionClause>()) return collect_arm_imports(u->query->clauses, names);
  }
  return {};
}

}  // namespace

// Reads clauses until the input ends, FORMAT appears or, in a body, a `}` is met. A set operation
// parses its right arm through this same loop, so one call for the left arm can cover the whole
// chain.
ParseResult<ClauseSequence> parse_clause_sequence(TokenCursor& c, bool in_subquery_body) {
  ClauseSequence seq;
  while (!c.at_end()) {
    // The brace is left in place: `parse_call_subquery` consumes it, and nested arms that stop
    // here leave it visible to every enclosing loop of the body.
    if (in_subquery_body && c.at(TokenKind::RBrace)) break;
    // Semicolons are skipped wherever a clause could start, so input of semicolons alone gives an
    // empty sequence, which the callers turn into their own errors.
    if (c.accept(TokenKind::Semicolon)) continue;
    if (is_identifier_word(c.peek(), "FORMAT")) {
      // FORMAT leaves the function early, so the sort rewrite has to run on this path as well as
      // after the loop.
      resolve_sort_after_grouping(seq.clauses);
      auto format = parse_output_format(c, in_subquery_body);
      if (!format) return std::unexpected(std::move(format.error()));
      seq.format = *format;
      return seq;
    }
    auto clause = parse_clause(c, in_subquery_body, seq.clauses);
    if (!clause) return std::unexpected(std::move(clause.error()));
    seq.clauses.push_back(std::move(*clause));
  }
  resolve_sort_after_grouping(seq.clauses);
  return seq;
}

// Parses a whole statement, and also each right arm of a set operation outside a subquery body.
// The statement rules below therefore apply to an arm's clauses on their own.
ParseResult<CypherQuery> parse_query_body(TokenCursor& c, bool explain, bool profile) {
  if (at_schema_statement(c)) {
    auto command = parse_schema_statement(c);
    if (!command) return std::unexpected(std::move(command.error()));
    CypherQuery q;
    // A schema command becomes the one clause of its query and returns here, so neither the clause
    // loop nor the FINISH and CALL rules see it.
    q.clauses.push_back(Clause{std::move(*command)});
    q.explain = explain;
    q.profile = profile;
    return q;
  }
  auto seq = parse_clause_sequence(c, false);
  if (!seq) return std::unexpected(std::move(seq.error()));
  auto& clauses = seq->clauses;
  if (clauses.empty()) return std::unexpected("Empty query");
  // The search stops at the first FINISH, so a second one is caught below as a clause standing
  // after it. `MATCH (n) FINISH` passes: it is not first, it is last, and no RETURN comes before
  // it.
  const auto finish = std::find_if(clauses.begin(), clauses.end(), [](const Clause& cl) { return cl.as<FinishClause>(); });
  if (finish != clauses.end()) {
    if (finish == clauses.begin()) return std::unexpected("FINISH must conclude a preceding query clause");
    if (finish + 1 != clauses.end()) return std::unexpected("FINISH must be the final clause of a query");
    if (std::any_of(clauses.begin(), finish, [](const Clause& cl) { return cl.as<ReturnClause>(); })) {
      return std::unexpected("FINISH replaces RETURN and cannot follow a RETURN clause");
    }
    if (seq->format == QueryOutputFormat::Csv) {
      return std::unexpected("FORMAT cannot follow FINISH because FINISH returns no rows");
    }
  }
  // A single clause is exempt, which is what lets `CALL pagerank` stand alone without arguments or
  // YIELD.
  if (clauses.size() > 1) {
    for (const auto& cl : clauses) {
      // Tested before the YIELD rule, so `CALL p RETURN 1`, which breaks both, is told about the
      // argument list. `CALL p YIELD x RETURN x` is refused here too, despite its YIELD.
      if (const auto* call = cl.as<CallClause>(); call && call->arguments_from_parameters) {
        return std::unexpected(bare_call_in_query_text(call->procedure_name));
      }
      if (const auto* call = cl.as<CallClause>(); call && call->yield_items.empty()) {
        return std::unexpected(
            "CALL requires a YIELD clause when combined with other clauses, e.g. CALL pagerank() YIELD node, score. "
            "A bare CALL is only valid as the entire statement.");
      }
    }
  }
  CypherQuery q;
  q.clauses = std::move(clauses);
  q.explain = explain;
  q.profile = profile;
  q.output_format = seq->format;
  return q;
}

ParseResult<Clause> parse_set_operation(TokenCursor& c, bool in_subquery_body) {
  const TokenKind op = c.peek()->kind;
  c.advance();
  bool all = false;
  // ALL is accepted after UNION alone. After INTERSECT or EXCEPT it stays at the cursor, and the
  // arm fails on it because no clause starts with it.
  if (op == TokenKind::Union && c.accept(TokenKind::All)) all = true;
  const SetOperationKind kind = op == TokenKind::Union       ? SetOperationKind::Union
                                : op == TokenKind::Intersect ? SetOperationKind::Intersect
                                                             : SetOperationKind::Except;
  // Each arm holds the rest of the statement; long chains of arms recurse deeply, so they run under the guard.
  return with_stack_guard<ParseResult<Clause>>([&]() -> ParseResult<Clause> {
    return parse_set_operation_arm(c, in_subquery_body, all, kind);
  });
}

// Builds a chain nested to the right: `A UNION B UNION C` becomes A followed by an operation whose
// query is B followed by an operation holding C.
ParseResult<Clause> parse_set_operation_arm(TokenCursor& c, bool in_subquery_body, bool all, SetOperationKind kind) {
  CypherQuery arm;
  if (in_subquery_body) {
    auto seq = parse_clause_sequence(c, true);
    if (!seq) return std::unexpected(std::move(seq.error()));
    if (seq->clauses.empty()) return std::unexpected("A set operator requires a query in its right arm");
    arm.clauses = std::move(seq->clauses);
    arm.output_format = seq->format;
  } else {
    // EXPLAIN and PROFILE belong to the statement as a whole, so the arm gets false for both.
    auto body = parse_query_body(c, false, false);
    if (!body) return std::unexpected(std::move(body.error()));
    arm = std::move(*body);
  }
  // UNION drops repeated rows and UNION ALL keeps them; a statement that chains both has no one meaning.
  if (kind == SetOperationKind::Union) {
    // Looking one link ahead is enough, since the inner arms were built, and checked, first. For
    // `A UNION B UNION ALL C` the arm from B holds a link with `all` true, which differs from the
    // false passed for A.
    for (const Clause& clause : arm.clauses) {
      const auto* next = clause.as<UnionClause>();
      if (next != nullptr && next->kind == SetOperationKind::Union && next->all != all)
        return std::unexpected("Invalid combination of UNION and UNION ALL");
    }
  }
  return Clause{UnionClause{all, std::move(arm), kind}};
}

// Runs in order: scope list, body, imports, then validation. The scope can be `()`, `(*)`, a list
// of names, or absent, and `import.kind` carries that choice into the steps after the body.
ParseResult<Clause> parse_call_subquery(TokenCursor& c) {
  SubqueryImport import;
  if (c.accept(TokenKind::LParen)) {
    if (c.accept(TokenKind::RParen)) {
      import.kind = SubqueryImport::Kind::Empty;
    } else if (c.accept(TokenKind::Star)) {
      if (!c.accept(TokenKind::RParen)) {
        return std::unexpected("CALL scope `(*)` must contain only `*` (aliases and expressions are not allowed)");
      }
      import.kind = SubqueryImport::Kind::All;
    } else {
      import.kind = SubqueryImport::Kind::Named;
      const std::string head = "CALL scope may only list plain variables (no aliases or expressions), got ";
      // Each round requires an identifier, so a trailing comma as in `(a,)` fails on the closing
      // parenthesis.
      while (true) {
        const Token* t = c.peek();
        if (t == nullptr) return std::unexpected(head + "end of input");
        if (t->kind != TokenKind::Identifier) return std::unexpected(head + describe_found_token(*t));
        if (std::find(import.names.begin(), import.names.end(), t->text) != import.names.end()) {
          return std::unexpected("CALL scope lists variable `" + t->text + "` more than once");
        }
        import.names.push_back(t->text);
        c.advance();
        if (c.accept(TokenKind::Comma)) continue;
        if (c.accept(TokenKind::RParen)) break;
        return std::unexpected(head + describe_token_or_end(c.peek()));
      }
    }
  }
  if (auto st = expect_kind(c, TokenKind::LBrace); !st) return std::unexpected(std::move(st.error()));
  // A nested body is one more level of the statement's nesting, so hostile depth ends in the nesting error.
  const std::size_t saved_depth = c.depth;
  if (auto st = nesting_step(c); !st) return std::unexpected(std::move(st.error()));
  auto seq = with_stack_guard<ParseResult<ClauseSequence>>([&] { return parse_clause_sequence(c, true); });
  // Restored before the result is tested, so a failed body also leaves the depth as it was, and a
  // following sibling subquery starts from the same level.
  c.depth = saved_depth;
  if (!seq) return std::unexpected(std::move(seq.error()));
  if (!c.accept(TokenKind::RBrace)) return std::unexpected("Expected `}` to close CALL { } subquery");
  auto& clauses = seq->clauses;
  if (clauses.empty()) return std::unexpected("CALL { } subquery body must contain at least one clause");
  // Without a scope list the imports come from a leading WITH. With set operations the names of
  // the arms are merged and each WITH stays in its arm; otherwise the WITH is taken out, so `CALL
  // { WITH a RETURN a AS x }` keeps `a` as import and RETURN as its one clause.
  if (import.kind == SubqueryImport::Kind::Legacy) {
    const bool has_union = std::any_of(clauses.begin(), clauses.end(), [](const Clause& cl) { return cl.as<UnionClause>(); });
    if (has_union) {
      if (auto st = collect_arm_imports(clauses, import.names); !st) return std::unexpected(std::move(st.error()));
    } else if (const auto* with = clauses.front().as<WithClause>()) {
      auto vars = importing_with_variables(*with);
      if (!vars) return std::unexpected(std::move(vars.error()));
      if (!vars->empty()) {
        import.names = std::move(*vars);
        // `with` points into `clauses` and dangles after this erase; the names were copied out
        // beforehand.
        clauses.erase(clauses.begin());
        if (clauses.empty()) {
          return std::unexpected("CALL { } subquery body must contain at least one clause after the importing WITH");
        }
      }
    }
  }
  // Runs after the importing WITH is gone, so the arm rules and the column check below see the
  // clause list that is stored.
  if (auto st = validate_subquery_arm(clauses); !st) return std::unexpected(std::move(st.error()));
  // `(*)` does not say which variables it brings in, so there is no list of starting names and the
  // column check is not run.
  if (import.kind != SubqueryImport::Kind::All) {
    if (auto st = check_union_columns(clauses, import); !st) return std::unexpected(std::move(st.error()));
  }
  CypherQuery body;
  body.clauses = std::move(clauses);
  return Clause{CallSubqueryClause{std::move(import), std::move(body)}};
}

// Reads `LOAD CSV [WITH HEADERS] FROM source AS name [FIELDTERMINATOR 'c']`. WITH and AS are
// keyword tokens, while the other fixed words are identifiers matched by spelling.
ParseResult<Clause> parse_load_csv(TokenCursor& c) {
  if (auto st = expect_keyword_word(c, "LOAD", "LOAD CSV"); !st) return std::unexpected(std::move(st.error()));
  if (auto st = expect_keyword_word(c, "CSV", "LOAD CSV"); !st) return std::unexpected(std::move(st.error()));
  LoadCsvClause load{Expression{}, {}, false, std::nullopt};
  if (c.accept(TokenKind::With)) {
    if (auto st = expect_keyword_word(c, "HEADERS", "LOAD CSV WITH HEADERS"); !st) {
      return std::unexpected(std::move(st.error()));
    }
    load.with_headers = true;
  }
  if (auto st = expect_keyword_word(c, "FROM", "LOAD CSV"); !st) return std::unexpected(std::move(st.error()));
  auto source = parse_expression(c);
  if (!source) return std::unexpected(std::move(source.error()));
  load.source = std::move(*source);
  if (auto st = expect_kind(c, TokenKind::As); !st) return std::unexpected(std::move(st.error()));
  auto variable = expect_alias_name(c);
  if (!variable) return std::unexpected(std::move(variable.error()));
  load.variable = std::move(*variable);
  if (accept_field_terminator(c)) {
    const std::string head = "FIELDTERMINATOR expects a quoted single-character separator, ";
    const Token* t = c.peek();
    if (t == nullptr) return std::unexpected(head + "but reached end of query");
    // `t` still points at the separator token after the cursor moves on, so the checks below read
    // it and not its successor.
    c.advance();
    if (t->kind != TokenKind::StringLit) return std::unexpected(head + "got " + token_structural(*t));
    if (t->text.empty()) return std::unexpected("FIELDTERMINATOR cannot be the empty string");
    // The size is in bytes: `';'` passes with 1, while a character such as é, two bytes in UTF-8,
    // is refused. The cast below thus has exactly one byte to store.
    if (t->text.size() > 1) {
      std::string quoted;
      append_structural_text(quoted, t->text);
      return std::unexpected("FIELDTERMINATOR must be a single-byte character, got " + quoted + " (" +
                             std::to_string(t->text.size()) +
                             " bytes). Multi-character and non-ASCII separators are not supported.");
    }
    load.field_terminator = static_cast<std::uint8_t>(t->text[0]);
  }
  return Clause{std::move(load)};
}

}  // namespace tessel::graph::languages::cypher
