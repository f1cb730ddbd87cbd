// The operator layer, primaries and compound forms of Cypher expressions.
#include <array>
#include <utility>

#include "error/try.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/record_parts.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

namespace tessel::graph::languages::cypher {

namespace {

using E = ParseResult<Expression>;

Expression make(Expression::Variant v) { return Expression{std::move(v)}; }
Expression literal(Value v) { return make(expr::Literal{std::move(v)}); }

// Precedence follows the call order, loosest first: OR, XOR, AND, NOT, comparison, list and text
// predicates, IS NULL, additive, multiplicative, power, unary minus, postfix, primary. Each level
// reads its operands from the next tighter one, so moving an operator means changing which
// function calls which. These declarations are needed because the levels call back into each
// other.
E parse_or(TokenCursor& c);
E parse_not(TokenCursor& c);
E parse_unary(TokenCursor& c);
E parse_primary(TokenCursor& c);
E parse_function_call(TokenCursor& c, std::string name);

// Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale and
// UTF-8 text passes through unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Both operands become predicates first, so `a AND n.active` joins a truth test rather than a raw
// value. Any token other than Or and Xor falls through to And, so callers must pass one of the
// three.
Expression logical(TokenKind op, Expression left, Expression right) {
  Predicate l = expression_to_predicate(std::move(left));
  Predicate r = expression_to_predicate(std::move(right));
  switch (op) {
    case TokenKind::Or: return predicate_expr(Predicate{pred::Or{std::move(l), std::move(r)}});
    case TokenKind::Xor: return predicate_expr(Predicate{pred::Xor{std::move(l), std::move(r)}});
    default: return predicate_expr(Predicate{pred::And{std::move(l), std::move(r)}});
  }
}

// Builds a left-leaning tree: `a AND b AND c` becomes And(And(a, b), c), one level deeper per
// operator. Each AND therefore takes a nesting step that is not given back here; parse_xor resets
// the depth once the whole chain is read.
E parse_and(TokenCursor& c) {
  auto left = TESSEL_TRY(parse_not(c));
  while (c.accept(TokenKind::And)) {
    TESSEL_TRY(nesting_step(c));
    auto right = TESSEL_TRY(parse_not(c));
    left = logical(TokenKind::And, std::move(left), std::move(right));
  }
  return left;
}

// Holds results without the early-return macro so that the depth goes back to its entry value on
// failure as well as on success.
E parse_xor(TokenCursor& c) {
  const std::size_t entry = c.depth;
  auto left_r = parse_and(c);
  // The AND chain just read is complete, so its steps are dropped before any XOR is counted.
  c.depth = entry;
  if (!left_r) return left_r;
  Expression left = std::move(*left_r);
  std::size_t count = 0;
  while (c.at(TokenKind::Xor)) {
    c.advance();
    if (auto st = nesting_step(c); !st) {
      c.depth = entry;
      return std::unexpected(std::move(st.error()));
    }
    ++count;
    auto right = parse_and(c);
    // Drops the steps the right operand's AND chain took but keeps one per XOR so far. With entry
    // depth 3, `a XOR b AND c XOR d` goes to 4 at the first XOR, to 5 inside the AND, back to 4,
    // to 5 at the second XOR, and ends at 3.
    c.depth = entry + count;
    if (!right) {
      c.depth = entry;
      return right;
    }
    left = logical(TokenKind::Xor, std::move(left), std::move(*right));
  }
  c.depth = entry;
  return left;
}

// Takes one nesting step per OR and leaves the depth raised on return. parse_expression saves the
// depth before calling this and puts it back afterwards, so call it through there.
E parse_or(TokenCursor& c) {
  auto left = TESSEL_TRY(parse_xor(c));
  while (c.accept(TokenKind::Or)) {
    TESSEL_TRY(nesting_step(c));
    auto right = TESSEL_TRY(parse_xor(c));
    left = logical(TokenKind::Or, std::move(left), std::move(right));
  }
  return left;
}

// Label names may be plain identifiers, parameters or keywords that the grammar also allows as
// names. A null token, past the end of the input, is not a name.
bool is_label_name_token(const Token* t) {
  if (t == nullptr) return false;
  return t->kind == TokenKind::Identifier || t->kind == TokenKind::Parameter || keyword_usable_as_name(t->kind);
}

// Tells a relationship from arithmetic after a closing parenthesis, looking only at tokens from
// `ahead` on. `<-`, `-[`, `--` and `->` count as arrows; a Dash followed by something else does
// not, so `(a) - 1` stays a subtraction.
bool arrow_follows(const TokenCursor& c, std::size_t ahead) {
  if (c.at_ahead(ahead, TokenKind::LessThan) && c.at_ahead(ahead + 1, TokenKind::Dash)) return true;
  if (c.at_ahead(ahead, TokenKind::Dash)) {
    return c.at_ahead(ahead + 1, TokenKind::LBracket) || c.at_ahead(ahead + 1, TokenKind::Dash) ||
           c.at_ahead(ahead + 1, TokenKind::GreaterThan);
  }
  return false;
}

// Turns `n:A:B` into And(LabelCheck(n, A), LabelCheck(n, B)), so the node must carry both labels.
// Each further label deepens the tree and takes a nesting step, all given back on every way out.
ParseResult<std::pair<Predicate, bool>> label_chain(TokenCursor& c, const std::string& variable) {
  // The cursor is on the first Colon.
  const std::size_t entry = c.depth;
  c.advance();
  auto first = expect_name_or_parameter(c, "label name after ':'");
  if (!first) return std::unexpected(std::move(first.error()));
  // The name reader fills in a text and a param, and both are handed on, so a label given as a
  // parameter stays a parameter in the check.
  Predicate result{pred::LabelCheck{variable, std::move(first->text), std::move(first->param)}};
  while (c.at(TokenKind::Colon)) {
    c.advance();
    if (auto st = nesting_step(c); !st) {
      c.depth = entry;
      return std::unexpected(std::move(st.error()));
    }
    auto next = expect_name_or_parameter(c, "label name after ':'");
    if (!next) {
      c.depth = entry;
      return std::unexpected(std::move(next.error()));
    }
    result = Predicate{pred::And{std::move(result),
                                 Predicate{pred::LabelCheck{variable, std::move(next->text), std::move(next->param)}}}};
  }
  c.depth = entry;
  return std::pair{std::move(result), true};
}

// Doubles as the test for whether a comparison goes on: an empty result means the token is not a
// comparison operator and must be left for the caller.
std::optional<ComparisonOp> comparison_op_of(const Token& t) {
  switch (t.kind) {
    case TokenKind::Equals: return ComparisonOp::Equals;
    case TokenKind::NotEquals: return ComparisonOp::NotEquals;
    case TokenKind::LessThan: return ComparisonOp::LessThan;
    case TokenKind::LessThanEquals: return ComparisonOp::LessThanEq;
    case TokenKind::GreaterThan: return ComparisonOp::GreaterThan;
    case TokenKind::GreaterThanEquals: return ComparisonOp::GreaterThanEq;
    case TokenKind::RegexMatch: return ComparisonOp::RegexMatch;
    default: return std::nullopt;
  }
}

// The list and text predicates (IN, STARTS WITH, ENDS WITH, CONTAINS) and a label test bind tighter than a
// comparison and apply left to right, each to the whole operand before it: `a = b IN c` is `a = (b IN c)`,
// `[1] + 2 IN [3] + 4` tests the sums, and `x IN [[1, 2]][0]` the list the subscript gives.
E parse_list_predicates(TokenCursor& c) {
  auto a = TESSEL_TRY(parse_additive(c));
  while (const Token* t = c.peek()) {
    if (t->kind == TokenKind::Colon) {
      // Only a bare variable can take a label test. After anything else the colon is left unread,
      // for a caller that may expect one.
      const auto* var = a.as<expr::Variable>();
      if (var == nullptr) return a;
      // The chain gets the name by reference into `a`, so `a` may be replaced only after
      // label_chain has returned.
      auto chain = TESSEL_TRY(label_chain(c, var->name));
      a = predicate_expr(std::move(chain.first));
      continue;
    }
    if (t->kind != TokenKind::In && t->kind != TokenKind::StartsWith && t->kind != TokenKind::EndsWith &&
        t->kind != TokenKind::Contains)
      return a;
    // A loop, not a recursion: the chain costs no nesting level of its own.
    const TokenKind kind = t->kind;
    c.advance();
    // STARTS and ENDS are tokens of their own, so the WITH that completes the operator is read and
    // required here.
    if (kind == TokenKind::StartsWith || kind == TokenKind::EndsWith) TESSEL_TRY(expect_kind(c, TokenKind::With));
    // Must be noted before the operand is read: parentheses leave no node behind, so `[1, 2]` and
    // `([1, 2])` give the same ListLiteral afterwards. The bracket alone is not enough either,
    // since `[[1, 2]][0]` starts with one but gives an index access and goes to InExpression.
    const bool written_list = c.at(TokenKind::LBracket);
    auto b = TESSEL_TRY(parse_additive(c));
    switch (kind) {
      case TokenKind::In:
        // A list written right after IN keeps its items, which the planner can make into a set of constants;
        // a list in brackets (`IN ([1, 2])`) is an expression evaluated for each row.
        if (auto* list = std::get_if<expr::ListLiteral>(&b.v); list != nullptr && written_list)
          a = predicate_expr(Predicate{pred::In{std::move(a), std::move(list->items)}});
        else
          a = predicate_expr(Predicate{pred::InExpression{std::move(a), std::move(b)}});
        break;
      case TokenKind::StartsWith: a = predicate_expr(Predicate{pred::StartsWith{std::move(a), std::move(b)}}); break;
      case TokenKind::EndsWith: a = predicate_expr(Predicate{pred::EndsWith{std::move(a), std::move(b)}}); break;
      default: a = predicate_expr(Predicate{pred::Contains{std::move(a), std::move(b)}}); break;
    }
  }
  return a;
}

// NOT binds looser than comparison because its operand is read by this same function: `NOT a = b`
// negates the whole `a = b`. `NOT NOT x` recurses, one nesting level each, and the level is given
// back before the result is checked so that a failure leaves the depth balanced.
E parse_not(TokenCursor& c) {
  if (c.at(TokenKind::Not)) {
    c.advance();
    TESSEL_TRY(nesting_step(c));
    auto operand = with_stack_guard<E>([&] { return parse_not(c); });
    --c.depth;
    if (!operand) return operand;
    return predicate_expr(Predicate{pred::Not{expression_to_predicate(std::move(*operand))}});
  }
  // Must come before the ordinary operand, because a parenthesis also opens a grouped expression.
  // A pattern such as `(a)-->(b)` becomes an Exists over that one pattern, flagged as a pattern
  // predicate, and no comparison operator is read after it.
  if (c.at(TokenKind::LParen) && pattern_starts_here(c)) {
    // A pattern's inline values may hold patterns again: one nesting level each, under the stack guard.
    TESSEL_TRY(nesting_step(c));
    auto pattern_r = with_stack_guard<ParseResult<Pattern>>([&] { return parse_single_pattern(c, false, TokenKind::RParen); });
    --c.depth;
    if (!pattern_r) return std::unexpected(std::move(pattern_r.error()));
    auto pattern = std::move(*pattern_r);
    std::vector<Pattern> patterns;
    patterns.push_back(std::move(pattern));
    return predicate_expr(
        Predicate{pred::Exists{std::move(patterns), {0}, std::nullopt, /*pattern_predicate=*/true}});
  }
  // From here on the depth taken by a comparison chain is not given back; the reset in parse_xor
  // or parse_expression covers it.
  auto a = TESSEL_TRY(parse_list_predicates(c));
  const Token* t = c.peek();
  if (t == nullptr) return a;
  auto op = comparison_op_of(*t);
  if (!op) return a;
  c.advance();
  auto b = TESSEL_TRY(parse_list_predicates(c));
  // A chain `a < b <= c` reads as `a < b AND b <= c`, each inner operand written into both comparisons.
  std::optional<Predicate> chain;
  while (true) {
    const Token* next = c.peek();
    const auto next_op = next != nullptr ? comparison_op_of(*next) : std::nullopt;
    // The middle operand is needed twice, so it is copied before the move into the current
    // comparison empties it. When no operator follows, an empty placeholder avoids the copy.
    Expression left_of_next = next_op ? b : Expression{};
    Predicate link{pred::Comparison{std::move(a), *op, std::move(b)}};
    // For `a < b <= c` the first pass stores `a < b` and keeps a copy of b as the next left side;
    // the second builds `b <= c` and wraps both as And(a < b, b <= c). A further operator would
    // wrap that And again, which is why each extra link takes a nesting step.
    chain = chain ? Predicate{pred::And{std::move(*chain), std::move(link)}} : std::move(link);
    if (!next_op) break;
    TESSEL_TRY(nesting_step(c));
    c.advance();
    a = std::move(left_of_next);
    op = next_op;
    b = TESSEL_TRY(parse_list_predicates(c));
  }
  return predicate_expr(std::move(*chain));
}

// Power groups to the left: `2 ^ 3 ^ 2` is pow(pow(2, 3), 2), which is 64 and not 512. A minus
// sign binds tighter than `^` because operands come from parse_unary, so `-2 ^ 2` is pow(-2, 2),
// which is 4.
E parse_power(TokenCursor& c) {
  auto left = TESSEL_TRY(parse_unary(c));
  while (c.accept(TokenKind::Caret)) {
    TESSEL_TRY(nesting_step(c));
    auto right = TESSEL_TRY(parse_unary(c));
    std::vector<Expression> args;
    args.push_back(std::move(left));
    args.push_back(std::move(right));
    // There is no operator node for `^`; it becomes a call to the lower-case name that
    // parse_function_call would give a written pow().
    left = make(expr::FunctionCall{"pow", std::move(args), false});
  }
  return left;
}

// The three operators share one level and apply left to right, so `8 / 4 * 2` is (8 / 4) * 2,
// which is 4. Each one takes a nesting step that parse_additive later releases.
E parse_multiplicative(TokenCursor& c) {
  auto left = TESSEL_TRY(parse_power(c));
  while (true) {
    const Token* t = c.peek();
    if (t == nullptr) break;
    const TokenKind k = t->kind;
    if (k != TokenKind::Star && k != TokenKind::Slash && k != TokenKind::Percent) break;
    c.advance();
    TESSEL_TRY(nesting_step(c));
    auto right = TESSEL_TRY(parse_power(c));
    if (k == TokenKind::Star) left = make(expr::Multiply{std::move(left), std::move(right)});
    else if (k == TokenKind::Slash) left = make(expr::Divide{std::move(left), std::move(right)});
    else left = make(expr::Modulo{std::move(left), std::move(right)});
  }
  return left;
}

// `+`, `-` and `||` share one level and apply left to right, so `a + b || c` concatenates the sum
// with c. This is only the operator loop; callers go through parse_additive, which resets the
// depth and reads a trailing IS NULL.
E parse_additive_loop(TokenCursor& c) {
  auto left = TESSEL_TRY(parse_multiplicative(c));
  while (true) {
    const Token* t = c.peek();
    if (t == nullptr) break;
    const TokenKind k = t->kind;
    if (k == TokenKind::Dash) {
      // A relationship arrow after an expression belongs to a pattern.
      if (c.at_ahead(1, TokenKind::LBracket)) break;
      // The third token decides here: `5 - -3` has two dashes but no `>` after them, so it stays
      // Subtract(5, Negate(3)). On a break the dash is still unread, ready for the pattern reader.
      if (c.at_ahead(1, TokenKind::Dash) && c.at_ahead(2, TokenKind::GreaterThan)) break;
    } else if (k != TokenKind::Plus && k != TokenKind::DoublePipe) {
      break;
    }
    c.advance();
    TESSEL_TRY(nesting_step(c));
    auto right = TESSEL_TRY(parse_multiplicative(c));
    if (k == TokenKind::Plus) left = make(expr::Add{std::move(left), std::move(right)});
    else if (k == TokenKind::Dash) left = make(expr::Subtract{std::move(left), std::move(right)});
    else left = make(expr::Concat{std::move(left), std::move(right)});
  }
  return left;
}

// Wraps the whole operand so far at each step, so `x[1..3][0]` is an index access on the slice.
// Brackets take nesting steps that are not given back here; parse_unary restores the depth after
// the call.
E parse_postfix(TokenCursor& c, Expression e) {
  while (true) {
    if (c.at(TokenKind::Dot)) {
      c.advance();
      auto name = TESSEL_TRY(expect_symbolic_name(c, "property name after '.'"));
      e = make(expr::ExprPropertyAccess{std::move(e), std::move(name)});
      continue;
    }
    if (!c.at(TokenKind::LBracket)) break;
    c.advance();
    TESSEL_TRY(nesting_step(c));
    // A leading `..` has to be tested before an index is read, as no expression can start with it.
    // `[..b]` leaves the lower bound empty, `[a..]` the upper one and `[..]` both; an absent bound
    // stays an empty optional rather than a default value.
    if (c.accept(TokenKind::DotDot)) {
      std::optional<Owned<Expression>> end;
      if (!c.at(TokenKind::RBracket)) {
        auto bound = TESSEL_TRY(parse_additive(c));
        end = Owned<Expression>(std::move(bound));
      }
      TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
      e = make(expr::ListSlice{std::move(e), std::nullopt, std::move(end)});
      continue;
    }
    // Whether this is an index or the lower bound of a slice is known only after it is read, from
    // the token that follows. Both are read at the additive level, so a comparison or AND inside
    // the brackets needs its own parentheses.
    auto index = TESSEL_TRY(parse_additive(c));
    if (c.accept(TokenKind::DotDot)) {
      std::optional<Owned<Expression>> end;
      if (!c.at(TokenKind::RBracket)) {
        auto bound = TESSEL_TRY(parse_additive(c));
        end = Owned<Expression>(std::move(bound));
      }
      TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
      e = make(expr::ListSlice{std::move(e), Owned<Expression>(std::move(index)), std::move(end)});
      continue;
    }
    TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
    e = make(expr::IndexAccess{std::move(e), std::move(index)});
  }
  return e;
}

// Every operand of the operator levels passes through here, which makes this the point where deep
// nesting is counted and the stack guard entered. Parentheses, lists and calls all come back
// through it for their inner expressions.
E parse_unary(TokenCursor& c) {
  if (c.at(TokenKind::Dash)) {
    c.advance();
    TESSEL_TRY(nesting_step(c));
    // The operand includes its postfix parts, so `-x[0]` negates the element and not the list.
    // Repeated signs recurse, one level each.
    auto operand = with_stack_guard<E>([&] { return parse_unary(c); });
    --c.depth;
    if (!operand) return operand;
    return make(expr::Negate{std::move(*operand)});
  }
  TESSEL_TRY(nesting_step(c));
  auto primary = with_stack_guard<E>([&] { return parse_primary(c); });
  --c.depth;
  if (!primary) return primary;
  // Saved separately because each bracket in the postfix chain adds a step and their number is not
  // known here; a single decrement would not undo them.
  const std::size_t after = c.depth;
  auto result = with_stack_guard<E>([&] { return parse_postfix(c, std::move(*primary)); });
  c.depth = after;
  return result;
}

// ---- compound forms ----

E parse_case(TokenCursor& c) {
  c.advance();  // CASE
  std::optional<Owned<Expression>> operand;
  if (!c.at(TokenKind::When)) {
    auto op = TESSEL_TRY(parse_expression(c));
    operand = Owned<Expression>(std::move(op));
  }
  // Reached with another token only when an operand was read and no WHEN follows, as in `CASE x
  // END`. The loop below would otherwise accept a CASE without branches.
  if (!c.at(TokenKind::When)) return std::unexpected("CASE expression requires at least one WHEN clause");
  expr::Case result{std::move(operand), {}, std::nullopt};
  while (c.accept(TokenKind::When)) {
    auto value = TESSEL_TRY(parse_expression(c));
    // The presence of the operand picks the kind of condition for every branch, so one CASE never
    // mixes values to match with predicates.
    expr::CaseCondition cond{result.operand ? expr::CaseCondition{Owned<Expression>(std::move(value))}.v
                                            : expr::CaseCondition{Owned<Predicate>(
                                                  expression_to_predicate(std::move(value)))}
                                                  .v};
    TESSEL_TRY(expect_kind(c, TokenKind::Then));
    auto then = TESSEL_TRY(parse_expression(c));
    result.when_clauses.emplace_back(std::move(cond), Owned<Expression>(std::move(then)));
  }
  if (c.accept(TokenKind::Else)) {
    auto other = TESSEL_TRY(parse_expression(c));
    result.else_expr = Owned<Expression>(std::move(other));
  }
  TESSEL_TRY(expect_kind(c, TokenKind::End));
  return make(std::move(result));
}

// Expects the cursor on the variable with IN right after it, as parse_bracket has checked. The
// variable and IN are consumed by hand, since parse_expression would read `x IN xs` as a
// membership test. WHERE and the `|` part are each optional, so `[x IN xs]` is complete.
E parse_list_comprehension(TokenCursor& c) {
  std::string variable = c.peek()->text;
  c.advance();
  TESSEL_TRY(expect_kind(c, TokenKind::In));
  auto list = TESSEL_TRY(parse_additive(c));
  expr::ListComprehension result{std::move(variable), std::move(list), std::nullopt, std::nullopt};
  if (c.accept(TokenKind::Where)) {
    auto filter = TESSEL_TRY(parse_predicate(c));
    result.filter = Owned<Predicate>(std::move(filter));
  }
  if (c.accept(TokenKind::Pipe)) {
    auto map = TESSEL_TRY(parse_expression(c));
    result.map_expr = Owned<Expression>(std::move(map));
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
  return make(std::move(result));
}

// Answers nothing (no comprehension here, the cursor restored), an expression or an error.
ParseResult<std::optional<Expression>> parse_pattern_comprehension(TokenCursor& c,
                                                                   std::optional<std::string> path_variable,
                                                                   const TokenCursor::Mark& fallback) {
  // The inline values go into the pattern only once it is known to be a comprehension: given up, the tokens
  // are read again as a list whose patterns take the same values.
  auto collected = collect_single_pattern(c, true, TokenKind::RBracket);
  // Giving up is not an error: the cursor goes back to the mark the caller chose and the tokens
  // are read again as a list literal. For `[p = (a)-->(b)]` that mark is on p, so the comparison
  // is seen whole.
  const auto no = [&]() -> ParseResult<std::optional<Expression>> {
    c.restore(fallback);
    return std::optional<Expression>();
  };
  // A failed read is dropped without its message, because the same tokens may still form a valid
  // list; if they do not, the list reader reports the error.
  if (!collected || collected->pattern.elements.empty()) return no();
  // A pattern without a relationship, such as `(n:Person)`, is not a comprehension and is left to
  // the list reader.
  bool has_edge = false;
  for (const auto& el : collected->pattern.elements) has_edge = has_edge || !el.is_node();
  if (!has_edge) return no();
  // `[(a)-->(b)]` is a list holding one pattern predicate; only a WHERE or `|` after the pattern
  // makes it a comprehension.
  if (!c.at(TokenKind::Where) && !c.at(TokenKind::Pipe)) return no();
  auto pattern = take_inline_values(c.inline_expressions, std::move(*collected));
  if (!pattern) return no();
  std::optional<Owned<Predicate>> where;
  // From here on errors are returned and not turned into a fallback, since a list item cannot be
  // followed by WHERE or `|`.
  if (c.accept(TokenKind::Where)) {
    auto p = TESSEL_TRY(parse_predicate(c));
    where = Owned<Predicate>(std::move(p));
  }
  if (!c.at(TokenKind::Pipe)) {
    return std::unexpected("A pattern comprehension needs a projection: [pattern WHERE ... | expression]");
  }
  c.advance();
  auto map = TESSEL_TRY(parse_expression(c));
  TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
  return std::optional<Expression>(make(expr::PatternComprehension{std::move(path_variable), std::move(*pattern),
                                                                   std::move(where), std::move(map)}));
}

// Tries the forms with lookahead first and the plain list last. An identifier followed by IN
// always means a comprehension, so a list whose first item is such a membership test needs it in
// parentheses: `[(x IN xs)]`.
E parse_bracket(TokenCursor& c) {
  const auto before_bracket = c.mark();
  c.advance();  // [
  if (c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::In)) return parse_list_comprehension(c);
  // `[p = (` may open a comprehension that names its path or a list whose first item is a
  // comparison, as in `[x = (1 + 2)]`. The cursor moves past `p =` to test for a pattern, and goes
  // back to p when there is none.
  if (c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::Equals) && c.at_ahead(2, TokenKind::LParen)) {
    const auto at_p = c.mark();
    std::string p = c.peek()->text;
    c.advance();
    c.advance();
    if (pattern_starts_here(c)) {
      auto r = TESSEL_TRY(parse_pattern_comprehension(c, std::move(p), at_p));
      // An empty answer means the cursor is already back at the mark, so control falls through to
      // the list literal below.
      if (r) return std::move(*r);
    } else {
      c.restore(at_p);
    }
  } else if (c.at(TokenKind::LParen) && pattern_starts_here(c)) {
    const auto here = c.mark();
    auto r = TESSEL_TRY(parse_pattern_comprehension(c, std::nullopt, here));
    if (r) return std::move(*r);
  }
  (void)before_bracket;
  // The empty list is handled apart because the loop reads an item first. For the same reason
  // `[1,]` fails: a comma must be followed by another item.
  if (c.accept(TokenKind::RBracket)) return make(expr::ListLiteral{});
  std::vector<Expression> items;
  while (true) {
    auto item = TESSEL_TRY(parse_expression(c));
    items.push_back(std::move(item));
    if (!c.accept(TokenKind::Comma)) break;
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
  return make(expr::ListLiteral{std::move(items)});
}

// Entries keep their written order, and a repeated key is stored again rather than rejected or
// merged. After a comma the loop goes back to reading a key, so a trailing comma is an error.
E parse_map_literal(TokenCursor& c) {
  c.advance();  // {
  expr::MapLiteral map;
  if (c.accept(TokenKind::RBrace)) return make(std::move(map));
  while (true) {
    auto key = TESSEL_TRY(expect_symbolic_name(c, "key name in map literal"));
    TESSEL_TRY(expect_kind(c, TokenKind::Colon));
    auto value = TESSEL_TRY(parse_expression(c));
    map.entries.emplace_back(std::move(key), std::move(value));
    if (c.accept(TokenKind::Comma)) continue;
    TESSEL_TRY(expect_kind(c, TokenKind::RBrace));
    break;
  }
  return make(std::move(map));
}

// Reads `reduce(acc = 0, x IN xs | acc + x)` from the opening parenthesis. The caller has checked
// that a name and `=` follow, which is why the accumulator is taken without a test, while the
// iteration variable further on is tested here. `acc =` is consumed by hand, or it would be read
// as a comparison.
E parse_reduce(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  std::string accumulator = c.peek()->text;
  c.advance();
  TESSEL_TRY(expect_kind(c, TokenKind::Equals));
  auto init = TESSEL_TRY(parse_expression(c));
  TESSEL_TRY(expect_kind(c, TokenKind::Comma));
  if (!c.at(TokenKind::Identifier)) {
    return std::unexpected("Expected iteration variable in reduce(), got " + describe_token_or_end(c.peek()));
  }
  std::string variable = c.peek()->text;
  c.advance();
  TESSEL_TRY(expect_kind(c, TokenKind::In));
  auto list = TESSEL_TRY(parse_additive(c));
  TESSEL_TRY(expect_kind(c, TokenKind::Pipe));
  auto body = TESSEL_TRY(parse_expression(c));
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return make(expr::Reduce{std::move(accumulator), std::move(init), std::move(variable), std::move(list),
                           std::move(body)});
}

// The callers have looked ahead to the variable and IN, so both are present here. WHERE is
// required, unlike in a list comprehension, because the quantifier has nothing to test without it.
E parse_list_quantifier(TokenCursor& c, ListQuantifier q) {
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  std::string variable = c.peek()->text;
  c.advance();
  TESSEL_TRY(expect_kind(c, TokenKind::In));
  auto list = TESSEL_TRY(parse_additive(c));
  TESSEL_TRY(expect_kind(c, TokenKind::Where));
  auto filter = TESSEL_TRY(parse_predicate(c));
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return make(expr::QuantifiedList{q, std::move(variable), std::move(list), std::move(filter)});
}

// Reads the items of `n {.name, .*, total: n.a + n.b}`, kept in their written order. A name
// without a leading dot must be followed by a colon and a value.
E parse_map_projection(TokenCursor& c, std::string variable) {
  c.advance();  // {
  expr::MapProjection result{std::move(variable), {}};
  if (c.accept(TokenKind::RBrace)) return make(std::move(result));
  bool first = true;
  while (true) {
    // A comma is required before every item but the first, so after a comma another item must
    // follow and `n {.a,}` fails.
    if (!first) TESSEL_TRY(expect_kind(c, TokenKind::Comma));
    first = false;
    // `.*` has to be tested before `.name`: once the dot is consumed, the name reader would meet
    // the star.
    if (c.at(TokenKind::Dot) && c.at_ahead(1, TokenKind::Star)) {
      c.advance();
      c.advance();
      result.items.push_back({expr::MapProjectionItem::AllProperties{}});
    } else if (c.accept(TokenKind::Dot)) {
      auto name = TESSEL_TRY(expect_symbolic_name(c, "property name or '*' after '.' in map projection"));
      result.items.push_back({expr::MapProjectionItem::Property{std::move(name)}});
    } else {
      auto key = TESSEL_TRY(expect_symbolic_name(c, "property name or .property in map projection"));
      TESSEL_TRY(expect_kind(c, TokenKind::Colon));
      auto value = TESSEL_TRY(parse_expression(c));
      result.items.push_back({expr::MapProjectionItem::Alias{std::move(key), std::move(value)}});
    }
    if (c.accept(TokenKind::RBrace)) break;
  }
  return make(std::move(result));
}

// No WHERE is a normal result, an empty optional with the cursor unmoved; only a WHERE with a
// faulty condition gives an error.
ParseResult<std::optional<Owned<Predicate>>> optional_where(TokenCursor& c) {
  if (!c.accept(TokenKind::Where)) return std::optional<Owned<Predicate>>();
  auto p = TESSEL_TRY(parse_predicate(c));
  return std::optional<Owned<Predicate>>(Owned<Predicate>(std::move(p)));
}

// Accepts the braces form, with an optional WHERE and RETURN, and the `EXISTS((n)-->())` form,
// which holds exactly one pattern and no WHERE. A parenthesis that does not open a second one ends
// in an error that suggests another spelling.
E parse_exists(TokenCursor& c) {
  c.advance();  // EXISTS
  if (c.at(TokenKind::LBrace)) {
    c.advance();
    auto list = TESSEL_TRY(parse_exists_patterns(c, TokenKind::RBrace));
    auto where = TESSEL_TRY(optional_where(c));
    // EXISTS { MATCH ... RETURN items }: whether a row exists does not depend on what it returns, so the items
    // are read for their syntax and dropped.
    if (c.accept(TokenKind::Return)) {
      do {
        TESSEL_TRY(parse_expression(c));
        if (c.accept(TokenKind::As)) TESSEL_TRY(parse_identifier(c));
      } while (c.accept(TokenKind::Comma));
    }
    TESSEL_TRY(expect_kind(c, TokenKind::RBrace));
    return predicate_expr(
        Predicate{pred::Exists{std::move(list.patterns), std::move(list.pattern_groups), std::move(where)}});
  }
  if (c.at(TokenKind::LParen)) {
    if (c.at_ahead(1, TokenKind::LParen)) {
      // Skips only the outer parenthesis, so that the pattern reader starts on the node's own one;
      // the outer one is closed separately after the pattern.
      c.advance();
      auto pattern = TESSEL_TRY(parse_single_pattern(c, true, TokenKind::RParen));
      TESSEL_TRY(expect_kind(c, TokenKind::RParen));
      std::vector<Pattern> patterns;
      patterns.push_back(std::move(pattern));
      return predicate_expr(
        Predicate{pred::Exists{std::move(patterns), {0}, std::nullopt, /*pattern_predicate=*/true}});
    }
    // Recognises `exists(n.prop)` by its tokens just to give a more helpful message than the
    // general one below, so it has to be tested first.
    if (c.at_ahead(1, TokenKind::Identifier) && c.at_ahead(2, TokenKind::Dot) &&
        c.at_ahead(3, TokenKind::Identifier)) {
      return std::unexpected(
          "exists(n.prop) is Neo4j legacy syntax for property-existence. Use `WHERE n.prop IS NOT NULL` instead. "
          "(For pattern-existence, EXISTS takes a pattern: `EXISTS { (n)-[:REL]->() }` or "
          "`EXISTS((n)-[:REL]->())`.)");
    }
    return std::unexpected(
        "EXISTS(...) requires a pattern in parentheses, e.g. EXISTS((n)-[:REL]->()). For property-existence "
        "checks, use `WHERE n.prop IS NOT NULL` (Neo4j-style `exists(n.prop)` is not supported).");
  }
  return std::unexpected("Expected '{' or '(' after EXISTS");
}

// Called with COUNT already consumed and the cursor on the brace. Unlike EXISTS it takes no RETURN
// part: after the patterns and the optional WHERE the brace must close.
E parse_count_subquery(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::LBrace));
  auto list = TESSEL_TRY(parse_exists_patterns(c, TokenKind::RBrace));
  auto where = TESSEL_TRY(optional_where(c));
  TESSEL_TRY(expect_kind(c, TokenKind::RBrace));
  return make(expr::CountSubquery{std::move(list.patterns), std::move(list.pattern_groups), std::move(where)});
}

// ---- primaries and calls ----

bool is_ranking_function(std::string_view name) {
  return name == "row_number" || name == "rank" || name == "dense_rank";
}
bool is_window_aggregate(std::string_view name) {
  return name == "count" || name == "sum" || name == "avg" || name == "min" || name == "max" || name == "mean" ||
         name == "average";
}

// Runs after the call's arguments are closed, with the cursor on OVER. Ranking functions take no
// arguments and must have ORDER BY; aggregates take arguments and must not have it. PARTITION BY
// is optional for both and, when present, comes first.
E parse_window_spec(TokenCursor& c, std::string name, std::vector<Expression> args, bool distinct) {
  // Worked out before the name is moved into the result; after that move, messages have to use
  // w.name.
  const bool ranking = is_ranking_function(name);
  if (!ranking && !is_window_aggregate(name)) {
    return std::unexpected(
        "OVER clause is only supported for window functions (row_number, rank, dense_rank) and the aggregates "
        "count, sum, avg, min and max, not '" +
        name + "'");
  }
  if (ranking && (!args.empty() || distinct)) return std::unexpected(name + "() takes no arguments");
  c.advance();  // OVER
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  expr::WindowFunction w{std::move(name), std::move(args), distinct, {}, {}};
  if (c.accept(TokenKind::Partition)) {
    TESSEL_TRY(expect_kind(c, TokenKind::By));
    while (true) {
      auto key = TESSEL_TRY(parse_additive(c));
      w.partition_by.push_back(std::move(key));
      if (!c.accept(TokenKind::Comma)) break;
    }
  }
  if (c.at(TokenKind::Order)) {
    if (!ranking) {
      return std::unexpected("ORDER BY inside OVER is not supported for the aggregate " + w.name +
                             "(); use OVER () or OVER (PARTITION BY ...)");
    }
    c.advance();
    TESSEL_TRY(expect_kind(c, TokenKind::By));
    while (true) {
      auto item = TESSEL_TRY(parse_order_item(c));
      w.order_by.push_back(std::move(item));
      if (!c.accept(TokenKind::Comma)) break;
    }
  } else if (ranking) {
    return std::unexpected("Window function requires ORDER BY in OVER clause");
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return make(std::move(w));
}

// Shared by plain, dotted and keyword-named calls, with the cursor on the opening parenthesis. The
// name is normalised before any other decision, so the checks below can compare lower-case names.
E parse_function_call(TokenCursor& c, std::string written_name) {
  std::string name = ascii_lower(written_name);
  // Seven is the length of the prefix with its dot: `Tessel.Sum` is folded to `tessel.sum` and
  // then cut to `sum`. Folding first makes the prefix match in any letter case, and the length
  // test keeps shorter names whole.
  if (name.size() >= 7 && name.compare(0, 7, "tessel.") == 0) name.erase(0, 7);
  // Cypher spells the two percentile aggregates percentileCont and percentileDisc; both are the same aggregates.
  if (name == "percentilecont") name = "percentile_cont";
  if (name == "percentiledisc") name = "percentile_disc";
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  // `size((a)-->(b))` counts matches of the pattern and becomes the same node as COUNT { }. With
  // any other argument, such as a list in parentheses, size is an ordinary call.
  if (name == "size" && c.at(TokenKind::LParen) && pattern_starts_here(c)) {
    auto list = TESSEL_TRY(parse_exists_patterns(c, TokenKind::RParen));
    TESSEL_TRY(expect_kind(c, TokenKind::RParen));
    return make(expr::CountSubquery{std::move(list.patterns), std::move(list.pattern_groups), std::nullopt});
  }
  bool distinct = false;
  // DISTINCT is a modifier only when an argument follows it. In `count(DISTINCT x)` it sets the
  // flag; in `f(distinct)` or `f(distinct, x)` the word itself is the argument, and the loop below
  // reads it as a variable.
  if (c.at(TokenKind::Distinct) && !c.at_ahead(1, TokenKind::RParen) && !c.at_ahead(1, TokenKind::Comma)) {
    c.advance();
    distinct = true;
  }
  std::vector<Expression> args;
  if (!c.at(TokenKind::RParen)) {
    while (true) {
      if (c.at(TokenKind::Distinct) && (c.at_ahead(1, TokenKind::RParen) || c.at_ahead(1, TokenKind::Comma))) {
        // The token is a keyword, so the spelling used in the query is looked up to keep the
        // variable's letter case. This must happen before the advance, as the lookup uses the
        // current position.
        const std::string* written = c.written_keyword(c.pos);
        args.push_back(make(expr::Variable{written ? *written : std::string("DISTINCT")}));
        c.advance();
      } else {
        auto arg = TESSEL_TRY(parse_expression(c));
        args.push_back(std::move(arg));
      }
      if (!c.accept(TokenKind::Comma)) break;
    }
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  // `count(*)` passes because the star is an argument. The check stands before OVER, so it covers
  // an aggregate used as a window function too, while row_number() and the other ranking functions
  // are not in the aggregate list.
  if (args.empty() && is_aggregate_function_name(name)) {
    std::string message = name + "() requires an argument";
    if (name == "count") message += " \u2014 use count(*) to count rows";
    return std::unexpected(std::move(message));
  }
  // A window function returns before the name is recorded, so called_functions holds only plain
  // calls, under their normalised names.
  if (c.at(TokenKind::Over)) return parse_window_spec(c, std::move(name), std::move(args), distinct);
  c.called_functions.push_back(name);
  return make(expr::FunctionCall{std::move(name), std::move(args), distinct});
}

// Reads any number of `.name` parts, each wrapping the access before it. It takes no nesting steps
// and stops at a bracket, which parse_postfix handles afterwards.
E property_chain(TokenCursor& c, Expression e) {
  while (c.accept(TokenKind::Dot)) {
    auto name = TESSEL_TRY(expect_symbolic_name(c, "property name after '.'"));
    e = make(expr::ExprPropertyAccess{std::move(e), std::move(name)});
  }
  return e;
}

// A name alone does not say what it opens, so the next token decides: a parenthesis for a call, a
// brace for a subquery or projection, a dot for a property or dotted function, anything else for a
// variable.
E parse_identifier_primary(TokenCursor& c) {
  std::string n = c.peek()->text;
  c.advance();
  const Token* next = c.peek();
  if (next == nullptr) return make(expr::Variable{std::move(n)});
  if (next->kind == TokenKind::LParen) {
    const std::string lower = ascii_lower(n);
    // These words are not reserved: without a name and IN after the parenthesis, `any(x)` is an
    // ordinary call. ALL is a keyword token and gets the same treatment in parse_primary.
    if ((lower == "any" || lower == "none" || lower == "single") && c.at_ahead(1, TokenKind::Identifier) &&
        c.at_ahead(2, TokenKind::In)) {
      const ListQuantifier q =
          lower == "any" ? ListQuantifier::Any : lower == "none" ? ListQuantifier::None : ListQuantifier::Single;
      return parse_list_quantifier(c, q);
    }
    if (lower == "reduce" && c.at_ahead(1, TokenKind::Identifier) && c.at_ahead(2, TokenKind::Equals)) {
      return parse_reduce(c);
    }
    auto call = TESSEL_TRY(parse_function_call(c, std::move(n)));
    // Takes at most one property after the call; for `f(x).a.b` the second one is picked up by
    // parse_postfix.
    if (c.at(TokenKind::Dot)) {
      c.advance();
      auto name = TESSEL_TRY(expect_symbolic_name(c, "property name after '.'"));
      return make(expr::ExprPropertyAccess{std::move(call), std::move(name)});
    }
    return call;
  }
  if (next->kind == TokenKind::LBrace) {
    // The word is matched in any letter case and takes precedence, so `count {` opens a subquery
    // and never a projection of a variable with that name.
    if (ascii_lower(n) == "count") return parse_count_subquery(c);
    return parse_map_projection(c, std::move(n));
  }
  if (next->kind == TokenKind::Dot) {
    // `ns.f(` is a function with a dotted name, not a property of ns. Only one dot is looked at,
    // so in `a.b.c` the tokens are read as properties.
    if (c.at_ahead(1, TokenKind::Identifier) && c.at_ahead(2, TokenKind::LParen)) {
      c.advance();
      std::string name = n + "." + c.peek()->text;
      c.advance();
      auto call = TESSEL_TRY(parse_function_call(c, std::move(name)));
      return property_chain(c, std::move(call));
    }
    c.advance();
    auto property = TESSEL_TRY(expect_symbolic_name(c, "property name after '.'"));
    // The first property is tied directly to the variable's name and later ones wrap an
    // expression: `n.a.b` is ExprPropertyAccess(PropertyAccess(n, a), b).
    return property_chain(c, make(expr::PropertyAccess{std::move(n), std::move(property)}));
  }
  return make(expr::Variable{std::move(n)});
}

// Picks the form from the first token. The cases that leave the switch by `break` have consumed
// nothing, so the error at the end names the token that could not start an expression.
E parse_primary(TokenCursor& c) {
  const Token* t = c.peek();
  if (t == nullptr) return std::unexpected("Unexpected end of query in expression");
  switch (t->kind) {
    case TokenKind::StringLit: {
      Expression e = literal(Value::string(t->text));
      c.advance();
      return e;
    }
    case TokenKind::IntLit: c.advance(); return literal(Value::int64(t->int_value));
    case TokenKind::FloatLit: c.advance(); return literal(Value::float64(t->float_value));
    case TokenKind::True: c.advance(); return literal(Value::boolean(true));
    case TokenKind::False: c.advance(); return literal(Value::boolean(false));
    case TokenKind::Null: c.advance(); return literal(Value::null());
    // The star is an expression of its own, which is how `count(*)` gets a non-empty argument
    // list.
    case TokenKind::Star: c.advance(); return make(expr::Star{});
    case TokenKind::Parameter: {
      Expression e = make(expr::Parameter{t->text});
      c.advance();
      return property_chain(c, std::move(e));
    }
    case TokenKind::Identifier: return parse_identifier_primary(c);
    // Grouping shows only in the shape of the tree; no node records the parentheses. Code that
    // cares about them, as IN does, has to look at the tokens before the operand is read.
    case TokenKind::LParen: {
      c.advance();
      auto inner = TESSEL_TRY(parse_expression(c));
      TESSEL_TRY(expect_kind(c, TokenKind::RParen));
      return inner;
    }
    case TokenKind::LBracket: return parse_bracket(c);
    case TokenKind::LBrace: return parse_map_literal(c);
    case TokenKind::Case: return parse_case(c);
    case TokenKind::Exists: return parse_exists(c);
    case TokenKind::All:
      // Without a name and IN after the parenthesis, ALL cannot start an expression and ends in
      // the error below.
      if (c.at_ahead(1, TokenKind::LParen) && c.at_ahead(2, TokenKind::Identifier) && c.at_ahead(3, TokenKind::In)) {
        c.advance();
        return parse_list_quantifier(c, ListQuantifier::All);
      }
      break;
    case TokenKind::Contains:
      // CONTAINS is normally an operator between operands, so at the start of an operand it is
      // accepted only as a function name with its parenthesis.
      if (c.at_ahead(1, TokenKind::LParen)) {
        c.advance();
        return parse_function_call(c, "contains");
      }
      break;
    default: break;
  }
  return std::unexpected("Unexpected token in expression: " + describe_found_token(*t));
}

// Names are stored in the normalised spelling that parse_function_call produces. The declared size
// must match the list: a larger number would compile and leave empty entries, which an empty name
// would match.
constexpr std::array<std::string_view, 16> kAggregateNames{
    "sum",    "avg",     "min",     "max",      "std",      "mean",           "mode",           "count",
    "stdev",  "median",  "average", "collect",  "variance", "var_samp",       "percentile_cont", "percentile_disc"};

// Looks for an aggregate call through every form of the shared walk but those that fold rows of their own (a
// window, a COUNT { }, an EXISTS, a pattern comprehension) and the parts a comprehension, a quantifier or reduce
// evaluates per element: an aggregate there folds no group of the projection.
struct AggregateSearch {
  // Set once and never cleared, so a search object serves one expression. Once it is set, the
  // remaining parts are passed over without a further walk.
  bool found = false;

  void expression(const Expression& e) {
    if (found) return;
    // Tested before the walk goes deeper, so an aggregate is found from its own name and its
    // arguments need no visit. In `1 + sum(x)` the addition does not match and the shared walk
    // leads to the call.
    if (const auto* call = e.as<expr::FunctionCall>(); call != nullptr && is_aggregate_function_name(call->name)) {
      found = true;
      return;
    }
    if (e.as<expr::WindowFunction>() != nullptr || e.as<expr::CountSubquery>() != nullptr ||
        e.as<expr::PatternComprehension>() != nullptr)
      return;
    visit_expression_parts(e, *this);
  }

  void predicate(const Predicate& p) {
    if (!found && p.as<pred::Exists>() == nullptr) visit_predicate_parts(p, *this);
  }

  // Called by the shared walk for the parts evaluated per element; the empty body is what keeps
  // them out of the search, so it must not forward to expression or predicate.
  template <typename Part>
  void per_element(const Part&) {}
};

}  // namespace

// An exact comparison: `sum` matches and `SUM` does not, so the caller must pass a name already in
// lower case.
bool is_aggregate_function_name(std::string_view name) {
  for (const auto n : kAggregateNames)
    if (n == name) return true;
  return false;
}

bool contains_aggregate(const Expression& e) {
  AggregateSearch search;
  search.expression(e);
  return search.found;
}

// The counterpart of expression_to_predicate, which unwraps this node again. Moving between the
// two forms therefore adds no layers when AND, OR and NOT are nested.
Expression predicate_expr(Predicate p) { return Expression{expr::PredicateExpr{std::move(p)}}; }

// Null tests become their predicate forms and a wrapped predicate is taken out as it is. Any other
// value becomes `e <> false`: `WHERE n.active` holds for true and fails for false. The truth_test
// flag sets this comparison apart from a `<> false` written in the query, which parse_not builds
// without it.
Predicate expression_to_predicate(Expression e) {
  if (auto* n = std::get_if<expr::IsNull>(&e.v)) return Predicate{pred::IsNull{std::move(*n->operand)}};
  if (auto* n = std::get_if<expr::IsNotNull>(&e.v)) return Predicate{pred::IsNotNull{std::move(*n->operand)}};
  if (auto* p = std::get_if<expr::PredicateExpr>(&e.v)) return std::move(*p->predicate);
  return Predicate{pred::Comparison{std::move(e), ComparisonOp::NotEquals, literal(Value::boolean(false)),
                                    /*truth_test=*/true}};
}

// The entry point for a full expression. The steps its operator chains took are given back whether
// it succeeds or fails, so sibling items do not add up: in `[a OR b, c OR d]` the second item
// starts at the same depth as the first.
ParseResult<Expression> parse_expression(TokenCursor& c) {
  const std::size_t saved = c.depth;
  auto result = parse_or(c);
  c.depth = saved;
  return result;
}

ParseResult<Predicate> parse_predicate(TokenCursor& c) {
  auto e = TESSEL_TRY(parse_expression(c));
  return expression_to_predicate(std::move(e));
}

// The entry point for an operand that must stop before comparisons, IN and the logical operators.
// The arithmetic steps are released as soon as the loop ends, on failure too.
ParseResult<Expression> parse_additive(TokenCursor& c) {
  const std::size_t entry = c.depth;
  auto left = parse_additive_loop(c);
  c.depth = entry;
  if (!left) return left;
  // The null test applies to the whole sum, so `a + b IS NULL` is IsNull(a + b), and it binds
  // tighter than a comparison: `a = b IS NULL` is `a = (b IS NULL)`. Once IS is consumed, anything
  // but NULL or NOT NULL is an error.
  if (c.accept(TokenKind::Is)) {
    if (c.accept(TokenKind::Not)) {
      TESSEL_TRY(expect_kind(c, TokenKind::Null));
      return make(expr::IsNotNull{std::move(*left)});
    }
    TESSEL_TRY(expect_kind(c, TokenKind::Null));
    return make(expr::IsNull{std::move(*left)});
  }
  return left;
}

// Decides by lookahead alone, without moving the cursor, whether a parenthesis opens a node
// pattern or a grouped expression. `(:` is always a pattern; a bare `(n)` or `()` is one only when
// an arrow follows, so `(n) + 1` stays arithmetic.
bool pattern_starts_here(const TokenCursor& c) {
  if (!c.at(TokenKind::LParen)) return false;
  const Token* t1 = c.peek_at(1);
  if (t1 == nullptr) return false;
  if (t1->kind == TokenKind::Colon) return true;
  if (t1->kind == TokenKind::Identifier) {
    if (c.at_ahead(2, TokenKind::LBrace)) {
      // `{.` opens a map projection, never a property map: the parenthesised operand is an expression.
      return !c.at_ahead(3, TokenKind::Dot);
    }
    if (c.at_ahead(2, TokenKind::Colon)) {
      // Steps over separator and name pairs, two tokens at a time, with `|` allowed only after the
      // first label. For `(n:A:B)` k goes 2, 4, 6 and stops on the closing parenthesis, so it is a
      // pattern. For `(n:A AND x)` it stops at 4 on AND, so the parenthesis holds an expression
      // with a label test.
      std::size_t k = 2;
      while (true) {
        const bool sep = c.at_ahead(k, TokenKind::Colon) || (k > 2 && c.at_ahead(k, TokenKind::Pipe));
        if (!sep) break;
        if (!is_label_name_token(c.peek_at(k + 1))) return false;
        k += 2;
      }
      return c.at_ahead(k, TokenKind::RParen) || c.at_ahead(k, TokenKind::LBrace);
    }
    if (c.at_ahead(2, TokenKind::RParen)) return arrow_follows(c, 3);
    return false;
  }
  if (t1->kind == TokenKind::RParen) return arrow_follows(c, 2);
  return false;
}

// Used here for ORDER BY inside OVER. The direction is ascending unless DESC is written, while the
// place of nulls stays unset when not written, so a reader of the item can tell a default from an
// explicit choice.
ParseResult<OrderItem> parse_order_item(TokenCursor& c) {
  auto e = TESSEL_TRY(parse_expression(c));
  OrderItem item{std::move(e), true, std::nullopt};
  if (c.accept(TokenKind::Asc)) {
    item.ascending = true;
  } else if (c.accept(TokenKind::Desc)) {
    item.ascending = false;
  }
  if (c.accept(TokenKind::Nulls)) {
    // FIRST and LAST are matched as identifier words rather than keyword tokens, so they remain
    // usable as ordinary names elsewhere. After NULLS one of them is required.
    if (is_identifier_word(c.peek(), "FIRST")) {
      c.advance();
      item.nulls = NullsOrder::First;
    } else if (is_identifier_word(c.peek(), "LAST")) {
      c.advance();
      item.nulls = NullsOrder::Last;
    } else {
      return std::unexpected("Expected FIRST or LAST after NULLS in ORDER BY, found " +
                             optional_token_structural(c.peek()));
    }
  }
  return item;
}

}  // namespace tessel::graph::languages::cypher
