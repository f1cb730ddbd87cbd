// CREATE, INSERT, MERGE, SET, DELETE, REMOVE and FOREACH.
#include "error/try.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Stores one label and, if it was written as a parameter, records which position it holds. Slot 0
// is node.label and slot k is extra_labels[k - 1]. For `:A:$p`, A fills node.label, then $p gets
// slot 0 + 1 = 1 and its text goes to extra_labels[0].
void add_label(CreateNodePattern& node, NameOrParameter label) {
  // The slot has to be worked out before the label is stored, because storing it changes both
  // values the slot is computed from. The text is stored for parameters too, which keeps the later
  // slots in step.
  const std::uint64_t slot = node.label ? node.extra_labels.size() + 1 : 0;
  if (label.param) node.label_params.push_back(ParamLabel{slot, *label.param});
  if (!node.label) node.label = std::move(label.text);
  else node.extra_labels.push_back(std::move(label.text));
}

// Variable, labels and property map are all optional but must come in this order, so `()`, `(n)`,
// `(:A:B)` and `(n:A {x: 1})` all parse.
ParseResult<CreateNodePattern> parse_create_node(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  CreateNodePattern node;
  if (c.at(TokenKind::Identifier)) {
    node.variable = c.peek()->text;
    c.advance();
  }
  while (c.accept(TokenKind::Colon)) {
    auto label = TESSEL_TRY(expect_name_or_parameter(c, "label name after ':'"));
    add_label(node, std::move(label));
  }
  if (c.at(TokenKind::LBrace)) {
    auto props = TESSEL_TRY(parse_property_map(c, false));
    node.properties = std::move(props);
    // Set even for an empty map, so `(n {})` can be told from `(n)` although neither has any
    // entries.
    node.property_map = true;
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return node;
}

// The arrowheads sit at opposite ends of the edge, so each is only noted when met and the
// direction is settled once both have been seen. `-[:T]->` is Outgoing and `<-[:T]-` is Incoming.
ParseResult<CreateEdgePattern> parse_create_edge(TokenCursor& c) {
  const bool left = c.accept(TokenKind::LessThan);
  TESSEL_TRY(expect_kind(c, TokenKind::Dash));
  TESSEL_TRY(expect_kind(c, TokenKind::LBracket));
  CreateEdgePattern edge;
  // The name is taken as a variable only when ':' or ']' follows. In any other case it is left
  // unread and the missing-colon error below is reported. `[KNOWS]` also ends there: KNOWS is read
  // as the variable and no type follows.
  if (c.at(TokenKind::Identifier) && (c.at_ahead(1, TokenKind::Colon) || c.at_ahead(1, TokenKind::RBracket))) {
    edge.variable = c.peek()->text;
    c.advance();
  }
  if (!c.accept(TokenKind::Colon)) return std::unexpected("CREATE requires a relationship type (e.g. [:KNOWS])");
  auto type = TESSEL_TRY(expect_name_or_parameter(c, "relationship type after ':'"));
  edge.connection_type = std::move(type.text);
  edge.type_param = std::move(type.param);
  if (c.at(TokenKind::LBrace)) {
    auto props = TESSEL_TRY(parse_property_map(c, false));
    edge.properties = std::move(props);
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
  TESSEL_TRY(expect_kind(c, TokenKind::Dash));
  const bool right = c.accept(TokenKind::GreaterThan);
  if (left && right) return std::unexpected("Cannot have both < and > in CREATE edge pattern");
  if (!left && !right) return std::unexpected("CREATE edges must have a direction (-> or <-)");
  edge.direction = left ? CreateDirection::Incoming : CreateDirection::Outgoing;
  return edge;
}

// INSERT reads IS as a variable name only where it cannot introduce a label or type.
bool is_as_variable(const TokenCursor& c, TokenKind close) {
  if (!c.at(TokenKind::Is)) return false;
  // `(IS:Person)`, `(IS)` and `(IS {x: 1})` leave no room for a label after IS, so here it must be
  // the variable.
  if (c.at_ahead(1, TokenKind::Colon) || c.at_ahead(1, close) || c.at_ahead(1, TokenKind::LBrace)) return true;
  // With two IS in a row, the token after them decides. In `(IS IS Person)` the first is the
  // variable and the second introduces the label. In `(IS IS)` or `(IS IS & B)` the first is the
  // introducer and the second is left to be read as the label name, so the answer is false.
  if (c.at_ahead(1, TokenKind::Is)) {
    const Token* after = c.peek_at(2);
    return after == nullptr ||
           (after->kind != close && after->kind != TokenKind::LBrace && after->kind != TokenKind::Ampersand);
  }
  return false;
}

// Looks up the spelling at the current position, so it must be called before the cursor moves past
// the IS token. When no spelling is recorded, the name becomes lower-case "is".
std::string written_is(const TokenCursor& c) {
  const std::string* written = c.written_keyword(c.pos);
  return written ? *written : std::string("is");
}

// Only looks at the next token and consumes nothing. It exists to give a specific message where
// the closing bracket check would otherwise fail with a general one.
ParseStatus refuse_map_parameter(const TokenCursor& c) {
  if (c.at(TokenKind::Parameter)) {
    return std::unexpected("INSERT properties must be an inline map, not a map parameter");
  }
  return {};
}

// Builds the same CreateNodePattern as parse_create_node from a stricter syntax: ':' or IS
// introduces the first label, '&' joins the others, and labels cannot be parameters, so
// label_params stays empty. `(n IS A&B)` gives label A and extra label B.
ParseResult<CreateNodePattern> parse_insert_node(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  CreateNodePattern node;
  if (c.at(TokenKind::Identifier)) {
    node.variable = c.peek()->text;
    c.advance();
  } else if (is_as_variable(c, TokenKind::RParen)) {
    node.variable = written_is(c);
    c.advance();
  }
  if (c.accept(TokenKind::Colon) || c.accept(TokenKind::Is)) {
    auto first = TESSEL_TRY(parser_expect(c, "static label after ':' or IS in INSERT"));
    node.label = std::move(first);
    while (true) {
      if (c.accept(TokenKind::Ampersand)) {
        auto next = TESSEL_TRY(parser_expect(c, "static label after '&' in INSERT"));
        node.extra_labels.push_back(std::move(next));
        continue;
      }
      // Checked after each label, so both `(n:A:B)` and `(n:A&B:C)` get the message that explains
      // '&'.
      if (c.at(TokenKind::Colon)) {
        return std::unexpected("INSERT requires '&' between multiple labels; ':' may introduce only the first label");
      }
      break;
    }
  }
  TESSEL_TRY(refuse_map_parameter(c));
  if (c.at(TokenKind::LBrace)) {
    auto props = TESSEL_TRY(parse_property_map(c, false));
    node.properties = std::move(props);
    node.property_map = true;
    // A second check is needed because a parameter may also follow an inline map, as in `(n {x: 1}
    // $p)`.
    TESSEL_TRY(refuse_map_parameter(c));
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return node;
}

ParseResult<CreateEdgePattern> parse_insert_edge(TokenCursor& c) {
  const bool left = c.accept(TokenKind::LessThan);
  TESSEL_TRY(expect_kind(c, TokenKind::Dash));
  TESSEL_TRY(expect_kind(c, TokenKind::LBracket));
  CreateEdgePattern edge;
  // No lookahead is needed here, unlike in parse_create_edge: whatever follows the name must be
  // ':' or IS, and the next check refuses the rest.
  if (c.at(TokenKind::Identifier)) {
    edge.variable = c.peek()->text;
    c.advance();
  } else if (is_as_variable(c, TokenKind::RBracket)) {
    edge.variable = written_is(c);
    c.advance();
  }
  if (!c.accept(TokenKind::Colon) && !c.accept(TokenKind::Is)) {
    return std::unexpected("INSERT requires exactly one static relationship type introduced by ':' or IS");
  }
  auto type = TESSEL_TRY(parser_expect(c, "static relationship type in INSERT"));
  edge.connection_type = std::move(type);
  // Catches a second type in any of its spellings, `:A:B`, `:A&B` or `:A|B`, before the bracket
  // check can fail with a less helpful error.
  if (c.at(TokenKind::Colon) || c.at(TokenKind::Ampersand) || c.at(TokenKind::Pipe)) {
    return std::unexpected("INSERT relationships require exactly one static type");
  }
  if (c.at(TokenKind::LBrace)) {
    auto props = TESSEL_TRY(parse_property_map(c, false));
    edge.properties = std::move(props);
  }
  TESSEL_TRY(refuse_map_parameter(c));
  TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
  TESSEL_TRY(expect_kind(c, TokenKind::Dash));
  const bool right = c.accept(TokenKind::GreaterThan);
  if (left && right) return std::unexpected("INSERT relationships must have exactly one direction");
  if (!left && !right) return std::unexpected("INSERT relationships must be directed with -> or <-");
  edge.direction = left ? CreateDirection::Incoming : CreateDirection::Outgoing;
  return edge;
}

// Shared by SET and by the ON CREATE and ON MATCH parts of MERGE. Each comma-separated target adds
// one item, except a label chain, which adds one per label: `n:A:B` becomes two Label items. A
// successful result holds at least one item.
ParseResult<std::vector<SetItem>> parse_set_items(TokenCursor& c) {
  std::vector<SetItem> items;
  while (true) {
    // A target variable may stand in brackets: `SET (n).name = 1`.
    const bool bracketed = c.at(TokenKind::LParen) && c.at_ahead(1, TokenKind::Identifier) &&
                           c.at_ahead(2, TokenKind::RParen);
    // All three tokens of `(n)` were checked above, so both brackets can be skipped without
    // testing them again.
    if (bracketed) c.advance();
    const Token* t = c.peek();
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected("Expected variable name in SET, got " +
                             (t ? describe_found_token(*t) : std::string("end of input")));
    }
    std::string variable = t->text;
    c.advance();
    if (bracketed) c.advance();
    // The '+=' operator is read as two tokens, '+' and then '='. Both map forms build the same
    // item, and only the last flag tells them apart: false for `n += m`, true for `n = m`.
    if (c.accept(TokenKind::Plus)) {
      TESSEL_TRY(expect_kind(c, TokenKind::Equals));
      auto e = TESSEL_TRY(parse_expression(c));
      items.push_back(SetItem{set_item::Map{std::move(variable), std::move(e), false}});
    } else if (c.accept(TokenKind::Equals)) {
      auto e = TESSEL_TRY(parse_expression(c));
      items.push_back(SetItem{set_item::Map{std::move(variable), std::move(e), true}});
    } else if (c.accept(TokenKind::Dot)) {
      auto property = TESSEL_TRY(expect_symbolic_name(c, "property name after '.'"));
      // The first property is kept apart and only the deeper steps go into the path. `n.a.b[0] =
      // 1` gives property a, path steps b and 0, and value 1, while `n.a = 1` leaves the path
      // empty.
      std::vector<SetPathStep> path;
      while (true) {
        if (c.accept(TokenKind::Dot)) {
          auto field = TESSEL_TRY(expect_symbolic_name(c, "property name after '.'"));
          path.push_back(SetPathStep{std::move(field)});
        } else if (c.accept(TokenKind::LBracket)) {
          auto index = TESSEL_TRY(parse_expression(c));
          TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
          path.push_back(SetPathStep{std::move(index)});
        } else {
          // Anything other than '.' or '[' must be the '=' that ends the target, so the inner loop
          // cannot finish without having consumed it.
          TESSEL_TRY(expect_kind(c, TokenKind::Equals));
          break;
        }
      }
      auto e = TESSEL_TRY(parse_expression(c));
      items.push_back(SetItem{set_item::Property{std::move(variable), std::move(property), std::move(path), std::move(e)}});
    } else if (c.at(TokenKind::Colon)) {
      while (c.accept(TokenKind::Colon)) {
        auto label = TESSEL_TRY(expect_name_or_parameter(c, "label name after ':'"));
        // The variable is copied, not moved, because the next label in the chain needs it again.
        items.push_back(SetItem{set_item::Label{variable, std::move(label.text), std::move(label.param)}});
      }
    } else {
      return std::unexpected("Expected '.', ':', '=', or '+=' after variable name in SET");
    }
    if (!c.accept(TokenKind::Comma)) break;
  }
  return items;
}

}  // namespace

// Expects the cursor on CREATE and looks one and two words ahead without consuming anything.
// `CREATE INDEX` and `CREATE CONSTRAINT` match at once, but an index kind counts only when INDEX
// follows it, so `CREATE TEXT INDEX` matches and `CREATE (n)` does not.
bool is_schema_create(const TokenCursor& c) {
  const Token* next = c.peek_at(1);
  if (is_identifier_word(next, "INDEX") || is_identifier_word(next, "CONSTRAINT")) return true;
  for (const std::string_view kind : {"RANGE", "TEXT", "POINT", "FULLTEXT", "VECTOR", "LOOKUP"}) {
    if (is_identifier_word(next, kind)) return is_identifier_word(c.peek_at(2), "INDEX");
  }
  return false;
}

// Entries are appended as written, so order is preserved and a repeated key yields two entries.
// `{}` is accepted, but a trailing comma is not, because each comma must be followed by another
// key.
ParseResult<PropertyList> parse_property_map(TokenCursor& c, bool where_keys) {
  TESSEL_TRY(expect_kind(c, TokenKind::LBrace));
  PropertyList entries;
  if (c.accept(TokenKind::RBrace)) return entries;
  while (true) {
    std::string key;
    // WHERE is a keyword token, not a name, so it needs its own branch to serve as a key. The key
    // is stored in lower case however it was typed. The node and edge patterns here pass false and
    // do not take this branch.
    if (where_keys && c.accept(TokenKind::Where)) {
      key = "where";
    } else {
      auto name = TESSEL_TRY(expect_symbolic_name(c, "property key"));
      key = std::move(name);
    }
    TESSEL_TRY(expect_kind(c, TokenKind::Colon));
    auto value = TESSEL_TRY(parse_expression(c));
    entries.emplace_back(std::move(key), std::move(value));
    if (c.accept(TokenKind::Comma)) continue;
    TESSEL_TRY(expect_kind(c, TokenKind::RBrace));
    return entries;
  }
}

// The elements alternate node, edge, node, so their number is odd and both ends are nodes:
// `(a)-[:T]->(b)` gives three. An edge is stored only once the node after it has parsed, so no
// edge is left dangling. CREATE and MERGE both use this.
ParseResult<CreatePattern> parse_create_pattern(TokenCursor& c) {
  CreatePattern pattern;
  auto first = TESSEL_TRY(parse_create_node(c));
  pattern.elements.push_back(CreateElement{std::move(first)});
  while (c.at(TokenKind::Dash) || c.at(TokenKind::LessThan)) {
    auto edge = TESSEL_TRY(parse_create_edge(c));
    auto node = TESSEL_TRY(parse_create_node(c));
    pattern.elements.push_back(CreateElement{std::move(edge)});
    pattern.elements.push_back(CreateElement{std::move(node)});
  }
  return pattern;
}

ParseResult<Clause> parse_create_clause(TokenCursor& c) {
  // Must run while the cursor is still on CREATE, since is_schema_create counts its lookahead from
  // there.
  if (is_schema_create(c)) {
    return std::unexpected(
        "schema commands (CREATE/DROP INDEX, CREATE/DROP CONSTRAINT, SHOW INDEXES) are standalone statements: they "
        "cannot follow another clause or appear inside a CALL { } subquery body");
  }
  TESSEL_TRY(expect_kind(c, TokenKind::Create));
  CreateClause create;
  while (true) {
    auto pattern = TESSEL_TRY(parse_create_pattern(c));
    create.patterns.push_back(std::move(pattern));
    if (!c.accept(TokenKind::Comma)) break;
  }
  return Clause{std::move(create)};
}

// Produces a CreateClause, so after parsing an INSERT has the same form as a CREATE. INSERT is
// matched as a word because it is not a token kind of its own.
ParseResult<Clause> parse_insert_clause(TokenCursor& c) {
  TESSEL_TRY(expect_keyword_word(c, "INSERT", "INSERT clause"));
  CreateClause create;
  while (true) {
    // Without this test, `INSERT p = (a)` would fail on the missing '(' and say nothing about
    // named paths.
    if (c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::Equals)) {
      return std::unexpected("INSERT does not allow named paths; remove the path assignment");
    }
    CreatePattern pattern;
    auto first = TESSEL_TRY(parse_insert_node(c));
    pattern.elements.push_back(CreateElement{std::move(first)});
    while (c.at(TokenKind::Dash) || c.at(TokenKind::LessThan)) {
      auto edge = TESSEL_TRY(parse_insert_edge(c));
      auto node = TESSEL_TRY(parse_insert_node(c));
      pattern.elements.push_back(CreateElement{std::move(edge)});
      pattern.elements.push_back(CreateElement{std::move(node)});
    }
    create.patterns.push_back(std::move(pattern));
    if (!c.accept(TokenKind::Comma)) break;
  }
  return Clause{std::move(create)};
}

// Takes a single pattern, with no comma list as in CREATE, followed by any number of ON parts. A
// branch that is not written stays nullopt.
ParseResult<Clause> parse_merge_clause(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::Merge));
  auto pattern = TESSEL_TRY(parse_create_pattern(c));
  MergeClause merge{std::move(pattern), std::nullopt, std::nullopt};
  while (c.accept(TokenKind::On)) {
    const Token* t = c.peek();
    const bool on_match = t != nullptr && t->kind == TokenKind::Match;
    if (t == nullptr || (!on_match && t->kind != TokenKind::Create)) {
      return std::unexpected("Expected CREATE or MATCH after ON in MERGE, got " + describe_token_or_end(t));
    }
    c.advance();
    TESSEL_TRY(expect_kind(c, TokenKind::Set));
    auto items = TESSEL_TRY(parse_set_items(c));
    (on_match ? merge.on_match : merge.on_create) = std::move(items);
  }
  return Clause{std::move(merge)};
}

ParseResult<Clause> parse_set_clause(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::Set));
  auto items = TESSEL_TRY(parse_set_items(c));
  return Clause{SetClause{std::move(items)}};
}

ParseResult<Clause> parse_delete_clause(TokenCursor& c) {
  DeleteClause del;
  if (c.accept(TokenKind::Detach)) {
    del.detach = true;
  } else if (is_identifier_word(c.peek(), "NODETACH")) {
    c.advance();
  }
  TESSEL_TRY(expect_kind(c, TokenKind::Delete));
  // Each item is a variable or an expression that gives what to delete (`friends[0]`, `map.key`); a constant
  // can hold nothing to delete.
  while (true) {
    const Token* t = c.peek();
    if (t == nullptr || t->kind == TokenKind::IntLit || t->kind == TokenKind::FloatLit ||
        t->kind == TokenKind::StringLit || t->kind == TokenKind::True || t->kind == TokenKind::False) {
      return std::unexpected("Expected variable name in DELETE, got " +
                             (t ? describe_found_token(*t) : std::string("end of input")));
    }
    auto item = TESSEL_TRY(parse_expression(c));
    // A label test (`DELETE n:Person`) or another condition gives a boolean, which holds nothing to delete.
    if (item.as<expr::PredicateExpr>() != nullptr)
      return std::unexpected("DELETE takes nodes, relationships or paths, not a condition; to remove a label, use "
                             "REMOVE n:Label");
    del.expressions.push_back(std::move(item));
    if (!c.accept(TokenKind::Comma)) break;
  }
  return Clause{std::move(del)};
}

// Each target is a single property or a chain of labels, with no deeper path as SET allows.
// `REMOVE n:A:B, m.x` gives three items: two labels on n and one property on m.
ParseResult<Clause> parse_remove_clause(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::Remove));
  RemoveClause remove;
  while (true) {
    const Token* t = c.peek();
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected("Expected variable name in REMOVE, got " +
                             (t ? describe_found_token(*t) : std::string("end of input")));
    }
    std::string variable = t->text;
    c.advance();
    if (c.accept(TokenKind::Dot)) {
      auto property = TESSEL_TRY(expect_symbolic_name(c, "property name after '.' in REMOVE"));
      remove.items.push_back(RemoveItem{remove_item::Property{std::move(variable), std::move(property)}});
    } else if (c.at(TokenKind::Colon)) {
      while (c.accept(TokenKind::Colon)) {
        auto label = TESSEL_TRY(expect_name_or_parameter(c, "label name after ':' in REMOVE"));
        remove.items.push_back(RemoveItem{remove_item::Label{variable, std::move(label.text), std::move(label.param)}});
      }
    } else {
      return std::unexpected("Expected '.' or ':' after variable name in REMOVE");
    }
    if (!c.accept(TokenKind::Comma)) break;
  }
  return Clause{std::move(remove)};
}

// Parses `FOREACH (x IN list | clauses)`. It and parse_foreach_body call each other for nested
// loops, which is why the depth count and the stack guard surround the body.
ParseResult<Clause> parse_foreach_clause(TokenCursor& c) {
  TESSEL_TRY(expect_kind(c, TokenKind::Foreach));
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  auto variable = TESSEL_TRY(parse_identifier(c));
  TESSEL_TRY(expect_kind(c, TokenKind::In));
  auto list = TESSEL_TRY(parse_expression(c));
  TESSEL_TRY(expect_kind(c, TokenKind::Pipe));
  ForeachClause foreach{std::move(variable), std::move(list), {}};
  // A nested body is one more level of the statement's nesting, so hostile depth ends in the nesting error.
  const std::size_t saved_depth = c.depth;
  TESSEL_TRY(nesting_step(c));
  auto body = with_stack_guard<ParseResult<std::vector<Clause>>>([&] { return parse_foreach_body(c); });
  // Restored before the result is examined, so loops standing side by side in one body start from
  // the same depth and only true nesting adds up.
  c.depth = saved_depth;
  if (!body) return std::unexpected(std::move(body.error()));
  foreach.body = std::move(*body);
  // The body parser succeeds only when it stands on the closing ')' and leaves it unread, so it
  // can be skipped here without a check.
  c.advance();
  return Clause{std::move(foreach)};
}

// Reads clauses until the ')' that closes the loop, which is left for the caller. Clauses follow
// one another without a separator, and an empty body gives an empty list.
ParseResult<std::vector<Clause>> parse_foreach_body(TokenCursor& c) {
  std::vector<Clause> body;
  while (!c.at(TokenKind::RParen)) {
    const Token* t = c.peek();
    const std::string head =
        "FOREACH body may only contain CREATE / INSERT / SET / DELETE / REMOVE / MERGE / FOREACH, got ";
    if (t == nullptr) return std::unexpected(head + "end of input");
    // This empty error is only a starting value: each path through the switch either assigns a
    // real result or returns.
    ParseResult<Clause> clause = std::unexpected(std::string());
    // The dispatch only peeks, because each clause parser consumes its own opening keyword.
    switch (t->kind) {
      case TokenKind::Create: clause = parse_create_clause(c); break;
      case TokenKind::Set: clause = parse_set_clause(c); break;
      case TokenKind::Delete:
      case TokenKind::Detach: clause = parse_delete_clause(c); break;
      case TokenKind::Merge: clause = parse_merge_clause(c); break;
      case TokenKind::Remove: clause = parse_remove_clause(c); break;
      case TokenKind::Foreach: clause = parse_foreach_clause(c); break;
      default:
        // INSERT and NODETACH arrive as plain identifiers, so they have no case above and must be
        // recognised by their text before the clause is refused.
        if (is_identifier_word(t, "INSERT")) clause = parse_insert_clause(c);
        else if (at_nodetach_delete(c)) clause = parse_delete_clause(c);
        else return std::unexpected(head + describe_token(*t));
    }
    if (!clause) return std::unexpected(std::move(clause.error()));
    body.push_back(std::move(*clause));
  }
  return body;
}

}  // namespace tessel::graph::languages::cypher
