// Index and constraint DDL and the SHOW listings. The syntax takes the descriptor forms (FOR (n:Label) ON
// (n.prop)) and points users of older forms to them.
#include "graph/languages/cypher/parser/schema_statements.hpp"

#include <array>
#include <utility>

#include "error/try.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Parses the standalone index, constraint and SHOW statements from a token cursor into
// SchemaCommand records. A caller first asks, without moving the cursor, whether a schema
// statement starts here, and then calls the parse entry point, which dispatches on the leading
// words. The CREATE, DROP and SHOW parsers share helpers for names, FOR patterns and property
// references, and these must run in the order the clauses are written because the cursor is their
// shared state. The FOR pattern is read before the property list, since each reference is checked
// against the variable it binds. Errors travel back as message values through TESSEL_TRY, and the
// cursor is not rewound when one occurs.
constexpr std::array<std::pair<std::string_view, IndexKind>, 6> kIndexKindWords{{
    {"RANGE", IndexKind::Range},
    {"TEXT", IndexKind::Text},
    {"POINT", IndexKind::Point},
    {"FULLTEXT", IndexKind::Fulltext},
    {"VECTOR", IndexKind::Vector},
    {"LOOKUP", IndexKind::Lookup},
}};

// The left word is what may be written, the right one the canonical listing. parse_show compares
// against the right-hand spelling, so a change there has to be made in both places.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCatalogueWords{{
    {"PROCEDURE", "PROCEDURES"},
    {"PROCEDURES", "PROCEDURES"},
    {"FUNCTION", "FUNCTIONS"},
    {"FUNCTIONS", "FUNCTIONS"},
    {"ONTOLOGY", "ONTOLOGY"},
}};

// Accepts a null token, so callers can pass the result of a peek at the end of input directly.
std::optional<IndexKind> token_index_kind(const Token* t) {
  if (t == nullptr || t->kind != TokenKind::Identifier) return std::nullopt;
  return index_kind_from_word(t->text);
}

// A missing name is a successful result holding nullopt, not an error. The words that can open the
// next part of the statement are tested first; otherwise CREATE INDEX FOR (n:Person) would take
// FOR as the index name.
ParseResult<std::optional<std::string>> parse_optional_schema_name(TokenCursor& c) {
  const Token* t = c.peek();
  if (t == nullptr || t->kind != TokenKind::Identifier) return std::nullopt;
  for (const std::string_view word : {"FOR", "OPTIONS", "IF", "ON"}) {
    if (is_identifier_word(t, word)) return std::nullopt;
  }
  auto name = TESSEL_TRY(parser_expect(c, "index or constraint name"));
  return std::optional<std::string>(std::move(name));
}

// Once IF has been read the clause is committed: NOT and EXISTS must follow, or the whole
// statement fails. Without IF nothing is consumed and the answer is false.
ParseResult<bool> parse_if_not_exists(TokenCursor& c) {
  if (!is_identifier_word(c.peek(), "IF")) return false;
  c.advance();
  TESSEL_TRY(expect_kind(c, TokenKind::Not));
  TESSEL_TRY(expect_kind(c, TokenKind::Exists));
  return true;
}

// Both tokens are checked before the cursor moves. A lone IF therefore stays in place, and the
// check for the end of the statement reports it.
bool parse_if_exists(TokenCursor& c) {
  if (!is_identifier_word(c.peek(), "IF") || !c.at_ahead(1, TokenKind::Exists)) return false;
  c.pos += 2;
  return true;
}

// Reads FOR and one pattern, either (n:Label) or ()-[r:TYPE]-(). The token after the first
// parenthesis decides: an immediate closing one means a relationship, since a node pattern must at
// least hold a colon and a label.
ParseResult<IndexTarget> parse_index_target(TokenCursor& c) {
  TESSEL_TRY(expect_keyword_word(c, "FOR", "index or constraint pattern"));
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  if (c.at(TokenKind::RParen)) {
    // ()-[r:TYPE]-() with either arrow mark; the direction is not part of the target.
    c.advance();
    c.accept(TokenKind::LessThan);
    TESSEL_TRY(expect_kind(c, TokenKind::Dash));
    TESSEL_TRY(expect_kind(c, TokenKind::LBracket));
    index_target::Relationship rel;
    // The variable is optional. A colon straight after the bracket leaves it unset, which later
    // lets property references use any variable name.
    if (!c.at(TokenKind::Colon)) {
      auto variable = TESSEL_TRY(parser_expect(c, "relationship variable"));
      rel.variable = std::move(variable);
    }
    TESSEL_TRY(expect_kind(c, TokenKind::Colon));
    auto type = TESSEL_TRY(parser_expect(c, "relationship type after ':'"));
    rel.rel_type = std::move(type);
    TESSEL_TRY(expect_kind(c, TokenKind::RBracket));
    TESSEL_TRY(expect_kind(c, TokenKind::Dash));
    c.accept(TokenKind::GreaterThan);
    TESSEL_TRY(expect_kind(c, TokenKind::LParen));
    TESSEL_TRY(expect_kind(c, TokenKind::RParen));
    return IndexTarget{std::move(rel)};
  }
  index_target::Node node;
  if (!c.at(TokenKind::Colon)) {
    auto variable = TESSEL_TRY(parser_expect(c, "index variable"));
    node.variable = std::move(variable);
  }
  TESSEL_TRY(expect_kind(c, TokenKind::Colon));
  auto label = TESSEL_TRY(parser_expect(c, "node label after ':'"));
  node.label = std::move(label);
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return IndexTarget{std::move(node)};
}

// The lambda spells out its reference return type because a deduced one would return a copy, and
// this function would then hand out a reference to a destroyed temporary. The result points into
// the target and is valid only as long as the target is.
const std::optional<std::string>& target_variable(const IndexTarget& target) {
  return std::visit([](const auto& t) -> const std::optional<std::string>& { return t.variable; }, target.v);
}

// One n.prop reference; `what` describes the variable for the message when it is missing.
ParseResult<std::string> parse_property_reference(TokenCursor& c, const IndexTarget& target, std::string_view what) {
  auto variable = TESSEL_TRY(parser_expect(c, what));
  TESSEL_TRY(expect_kind(c, TokenKind::Dot));
  auto property = TESSEL_TRY(parser_expect(c, "property name after '.'"));
  const auto& bound = target_variable(target);
  // After FOR (n:Person), n.name passes and m.name is refused. When the pattern binds no variable
  // there is nothing to compare, so any name is accepted. Only the property is returned; the
  // variable is dropped once checked.
  if (bound && *bound != variable) {
    return std::unexpected("property reference '" + variable + "." + property + "' does not use the variable '" +
                           *bound + "' bound by the FOR pattern");
  }
  return property;
}

ParseResult<std::vector<std::string>> parse_on_properties(TokenCursor& c, const IndexTarget& target) {
  TESSEL_TRY(expect_kind(c, TokenKind::On));
  TESSEL_TRY(expect_kind(c, TokenKind::LParen));
  std::vector<std::string> properties;
  // A reference is read before any comma is looked for, so an empty list is an error. Properties
  // keep their written order, and repeated ones are kept as well.
  while (true) {
    auto property = TESSEL_TRY(parse_property_reference(c, target, "property reference like n.prop in ON (...)"));
    properties.push_back(std::move(property));
    if (!c.accept(TokenKind::Comma)) break;
  }
  TESSEL_TRY(expect_kind(c, TokenKind::RParen));
  return properties;
}

// The OPTIONS block is skipped whole: its content is not kept, only that one was written.
ParseResult<bool> parse_options_block(TokenCursor& c) {
  if (!is_identifier_word(c.peek(), "OPTIONS")) return false;
  c.advance();
  TESSEL_TRY(expect_kind(c, TokenKind::LBrace));
  std::size_t depth = 1;
  // Depth counts open braces, starting with the one just read. For { a: { b: 1 } } it goes 1, 2,
  // 1, 0. The cursor advances after the count, so the closing brace is consumed too before the
  // loop ends.
  while (depth > 0) {
    const Token* t = c.peek();
    if (t == nullptr) return std::unexpected("unterminated OPTIONS { ... } block");
    if (t->kind == TokenKind::LBrace) ++depth;
    if (t->kind == TokenKind::RBrace) --depth;
    c.advance();
  }
  return true;
}

// Accepts at most one semicolon and then requires the end of input, so a second semicolon or a
// following clause is an error. The word only names the statement in the message.
ParseStatus expect_schema_statement_end(TokenCursor& c, std::string_view word) {
  c.accept(TokenKind::Semicolon);
  if (c.at_end()) return {};
  return std::unexpected("unexpected token after " + std::string(word) + " statement: " +
                         optional_token_structural(c.peek()) +
                         " \u2014 schema commands are standalone statements and cannot be combined with other clauses");
}

// Consumes tokens up to and including the first semicolon, or to the end of input. Unlike
// expect_schema_statement_end it cannot fail and does not look at what comes after the semicolon.
void skip_to_statement_end(TokenCursor& c) {
  while (!c.at_end()) {
    const bool semicolon = c.at(TokenKind::Semicolon);
    c.advance();
    if (semicolon) return;
  }
}

// Starts after CREATE, which parse_schema_statement has already consumed.
ParseResult<SchemaCommand> parse_create_index(TokenCursor& c) {
  IndexKind kind = IndexKind::Unspecified;
  // A kind word counts only when INDEX follows it. Otherwise it is not consumed, and the INDEX
  // check below fails on it.
  if (const auto k = token_index_kind(c.peek()); k && is_identifier_word(c.peek_at(1), "INDEX")) {
    kind = *k;
    c.advance();
  }
  TESSEL_TRY(expect_keyword_word(c, "INDEX", "CREATE ... INDEX"));
  // The name is read before the kind is judged because the record for an unsupported kind carries
  // it. CREATE TEXT INDEX foo FOR ... gives the kind Text and the name foo, and the rest is
  // skipped without being checked.
  auto name = TESSEL_TRY(parse_optional_schema_name(c));
  auto if_not_exists = TESSEL_TRY(parse_if_not_exists(c));
  if (kind != IndexKind::Unspecified && kind != IndexKind::Range) {
    // Kinds the engine does not build carry only what the executor needs to explain the refusal.
    skip_to_statement_end(c);
    return SchemaCommand{UnsupportedIndexType{kind, std::move(name)}};
  }
  auto target = TESSEL_TRY(parse_index_target(c));
  auto properties = TESSEL_TRY(parse_on_properties(c, target));
  auto has_options = TESSEL_TRY(parse_options_block(c));
  // Unspecified and Range are both built but stay distinct in the record, so a rendering can tell
  // whether RANGE was written.
  TESSEL_TRY(expect_schema_statement_end(c, kind == IndexKind::Range ? "RANGE" : "INDEX"));
  return SchemaCommand{CreateIndex{std::move(name), kind, if_not_exists, std::move(target), std::move(properties),
                                   has_options}};
}

// Collects type tokens into one string with a single blank between pieces, whatever the spacing in
// the source. The tokens LIST, <, STRING, NOT, NULL and > become "LIST < STRING NOT NULL >". The
// first token of another kind ends the type and is left for the caller.
ParseResult<std::string> parse_property_type_text(TokenCursor& c) {
  std::string text;
  // Kept apart from text.empty() because the first piece may itself be empty. Testing the string
  // would then lose the separator and report a missing type.
  bool any = false;
  while (const Token* t = c.peek()) {
    std::optional<std::string> piece;
    switch (t->kind) {
      // A backticked name may be empty or hold blanks; it is a piece all the same.
      case TokenKind::Identifier: piece = t->text; break;
      case TokenKind::Not: piece = "NOT"; break;
      case TokenKind::Null: piece = "NULL"; break;
      case TokenKind::LessThan: piece = "<"; break;
      case TokenKind::GreaterThan: piece = ">"; break;
      default: break;
    }
    // The break in the switch leaves only the switch; an unset piece is what ends the loop, before
    // the cursor advances.
    if (!piece) break;
    if (any) text += ' ';
    text += *piece;
    any = true;
    c.advance();
  }
  if (!any) return std::unexpected("expected a property type after IS :: in CREATE CONSTRAINT");
  return text;
}

// Compares the entity word written before KEY or UNIQUE with the pattern. No word passes for both
// patterns. IS NODE KEY over FOR ()-[r:KNOWS]-() fails, and the message names KNOWS and suggests
// IS RELATIONSHIP KEY. The comparison is exact, so the word must arrive in upper case.
ParseStatus check_constraint_entity(std::string_view written, std::string_view req, const IndexTarget& target) {
  const auto* node = std::get_if<index_target::Node>(&target.v);
  const std::string_view kind = node != nullptr ? "NODE" : "RELATIONSHIP";
  if (written.empty() || written == kind) return {};
  const std::string_view pattern =
      node != nullptr ? "a node pattern, FOR (n:Label)" : "a relationship pattern, FOR ()-[r:TYPE]-()";
  const std::string& name = node != nullptr ? node->label : std::get<index_target::Relationship>(target.v).rel_type;
  return std::unexpected("IS " + std::string(written) + " " + std::string(req) + " does not match the FOR pattern: it is " +
                         std::string(pattern) + ", targeting '" + name + "'. Write IS " + std::string(kind) + " " +
                         std::string(req) + " (or plain IS " + std::string(req) + ") for it, or change the pattern.");
}

// Starts after IS and tries the forms in turn: NOT NULL, a type after two colon tokens, a type
// after TYPED, then KEY or UNIQUE with an optional entity word.
ParseResult<ConstraintRequirement> parse_constraint_requirement(TokenCursor& c, const IndexTarget& target) {
  if (c.accept(TokenKind::Not)) {
    TESSEL_TRY(expect_kind(c, TokenKind::Null));
    return ConstraintRequirement{requirement::NotNull{}};
  }
  if (c.accept(TokenKind::Colon)) {
    TESSEL_TRY(expect_kind(c, TokenKind::Colon));
    auto type_text = TESSEL_TRY(parse_property_type_text(c));
    return ConstraintRequirement{requirement::PropertyType{std::move(type_text)}};
  }
  if (is_identifier_word(c.peek(), "TYPED")) {
    c.advance();
    auto type_text = TESSEL_TRY(parse_property_type_text(c));
    return ConstraintRequirement{requirement::PropertyType{std::move(type_text)}};
  }
  std::string written;
  // The entity word is consumed here but judged only after the requirement is known, since the
  // message quotes both. After it only KEY or UNIQUE is accepted, so NODE NOT NULL is refused.
  if (is_identifier_word(c.peek(), "NODE") || is_identifier_word(c.peek(), "RELATIONSHIP")) {
    written = ascii_uppered(c.peek()->text);
    c.advance();
  }
  // Remembered before the cursor moves, because the word is gone from the front by the time the
  // result is chosen.
  const bool key = is_identifier_word(c.peek(), "KEY");
  if (key || is_identifier_word(c.peek(), "UNIQUE")) {
    c.advance();
    TESSEL_TRY(check_constraint_entity(written, key ? "KEY" : "UNIQUE", target));
    if (key) return ConstraintRequirement{requirement::Key{}};
    return ConstraintRequirement{requirement::Unique{}};
  }
  return std::unexpected(
      "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, found " +
      optional_token_structural(c.peek()));
}

ParseResult<SchemaCommand> parse_create_constraint(TokenCursor& c) {
  c.advance();  // CONSTRAINT, seen by the dispatch
  CreateConstraint constraint;
  auto name = TESSEL_TRY(parse_optional_schema_name(c));
  constraint.name = std::move(name);
  auto if_not_exists = TESSEL_TRY(parse_if_not_exists(c));
  constraint.if_not_exists = if_not_exists;
  auto target = TESSEL_TRY(parse_index_target(c));
  // The target is stored before the property list is read, as both the references and the
  // requirement are checked against it.
  constraint.target = std::move(target);
  if (!is_identifier_word(c.peek(), "REQUIRE") && !is_identifier_word(c.peek(), "ASSERT")) {
    return std::unexpected("expected REQUIRE (Neo4j 5) or ASSERT (Neo4j 4) in CREATE CONSTRAINT, found " +
                           optional_token_structural(c.peek()));
  }
  // The cursor still stands on REQUIRE or ASSERT, so the parenthesis is looked for one token
  // ahead. The next line steps over both tokens or over the keyword alone.
  const bool parenthesised = c.at_ahead(1, TokenKind::LParen);
  c.pos += parenthesised ? 2 : 1;
  while (true) {
    auto property =
        TESSEL_TRY(parse_property_reference(c, constraint.target, "property reference like n.prop after REQUIRE"));
    constraint.properties.push_back(std::move(property));
    // Without parentheses exactly one property is allowed. In REQUIRE n.a, n.b the comma is left
    // unread and the IS check below fails on it.
    if (!parenthesised) break;
    if (c.accept(TokenKind::Comma)) continue;
    TESSEL_TRY(expect_kind(c, TokenKind::RParen));
    break;
  }
  TESSEL_TRY(expect_kind(c, TokenKind::Is));
  auto req = TESSEL_TRY(parse_constraint_requirement(c, constraint.target));
  constraint.requirement = std::move(req);
  TESSEL_TRY(expect_schema_statement_end(c, "CREATE CONSTRAINT"));
  return SchemaCommand{ConstraintCommand{std::move(constraint)}};
}

// The name of an index as DROP INDEX takes it: name, name:Type, name.prop or name:Type.(a,b).
ParseResult<std::string> parse_drop_index_name(TokenCursor& c) {
  auto name = TESSEL_TRY(parser_expect(c, "index name after DROP INDEX"));
  // The qualifiers are glued back into one string without blanks. The tokens idx, :, Person, ., (,
  // name, comma, age and ) give "idx:Person.(name,age)". Both qualifiers are optional and
  // independent, so idx.name is read as well.
  if (c.accept(TokenKind::Colon)) {
    auto type = TESSEL_TRY(parser_expect(c, "type name after an index-name qualifier"));
    name += ":" + type;
  }
  if (c.accept(TokenKind::Dot)) {
    name += '.';
    if (c.accept(TokenKind::LParen)) {
      name += '(';
      while (true) {
        auto property = TESSEL_TRY(parser_expect(c, "property name in a composite index name"));
        name += property;
        if (!c.accept(TokenKind::Comma)) break;
        name += ',';
      }
      TESSEL_TRY(expect_kind(c, TokenKind::RParen));
      name += ')';
    } else {
      auto property = TESSEL_TRY(parser_expect(c, "property name in an index name"));
      name += property;
    }
  }
  return name;
}

// Also the fallback of parse_schema_statement, so it checks for DROP itself and reports any other
// leading word.
ParseResult<SchemaCommand> parse_drop(TokenCursor& c) {
  TESSEL_TRY(expect_keyword_word(c, "DROP", "DROP statement"));
  // A constraint is dropped by a plain name only; the qualified names and the FOR form belong to
  // indexes.
  if (is_identifier_word(c.peek(), "CONSTRAINT")) {
    c.advance();
    auto name = TESSEL_TRY(parser_expect(c, "constraint name after DROP CONSTRAINT"));
    const bool if_exists = parse_if_exists(c);
    TESSEL_TRY(expect_schema_statement_end(c, "DROP CONSTRAINT"));
    return SchemaCommand{ConstraintCommand{constraint_command::Drop{std::move(name), if_exists}}};
  }
  TESSEL_TRY(expect_keyword_word(c, "INDEX", "DROP INDEX"));
  DropIndex drop;
  // Caught before a name is read, so users of the older form get the replacement syntax instead of
  // a complaint about a missing index name.
  if (c.at(TokenKind::On)) {
    return std::unexpected(
        "DROP INDEX ON :Label(property) is Neo4j 3.x syntax and was removed in Neo4j 4.0; use `DROP INDEX <name>` or "
        "Tessel's descriptor form `DROP INDEX FOR (n:Label) ON (n.property)`");
  }
  // FOR selects the descriptor form; anything else is read as a name. IF EXISTS follows the
  // selector in both forms.
  if (is_identifier_word(c.peek(), "FOR")) {
    auto target = TESSEL_TRY(parse_index_target(c));
    auto properties = TESSEL_TRY(parse_on_properties(c, target));
    drop.selector.v = drop_selector::Descriptor{std::move(target), std::move(properties)};
  } else {
    auto name = TESSEL_TRY(parse_drop_index_name(c));
    drop.selector.v = drop_selector::Name{std::move(name)};
  }
  drop.if_exists = parse_if_exists(c);
  TESSEL_TRY(expect_schema_statement_end(c, "DROP INDEX"));
  return SchemaCommand{std::move(drop)};
}

std::string show_got(const Token* t) { return "Expected INDEXES or CONSTRAINTS after SHOW, got " + describe_token_or_end(t); }

// SHOW listings stop at a `;`; what follows it is never read.
bool at_show_end(const TokenCursor& c) { return c.at_end() || c.at(TokenKind::Semicolon); }

ParseResult<SchemaCommand> parse_show(TokenCursor& c) {
  TESSEL_TRY(expect_keyword_word(c, "SHOW", "SHOW statement"));
  c.accept(TokenKind::All);
  const Token* t = c.peek();
  if (t == nullptr || t->kind != TokenKind::Identifier) return std::unexpected(show_got(t));
  // Catalogue words are tried before index and constraint words, because only they may be followed
  // by YIELD. The result is the canonical plural, so SHOW FUNCTION and SHOW FUNCTIONS reach the
  // same branch below.
  if (const auto listing = show_catalogue_word(t->text)) {
    c.advance();
    std::vector<YieldItem> items;
    if (c.accept(TokenKind::Yield)) {
      auto read = TESSEL_TRY(parse_yield_items(c));
      if (read.empty()) return std::unexpected("YIELD requires at least one column name");
      items = std::move(read);
    }
    if (!at_show_end(c)) {
      return std::unexpected("SHOW " + std::string(*listing) +
                             " supports at most a YIELD projection; WHERE and other modifiers are not supported");
    }
    if (*listing == "PROCEDURES") return SchemaCommand{schema_command::ShowProcedures{std::move(items)}};
    if (*listing == "FUNCTIONS") return SchemaCommand{schema_command::ShowFunctions{std::move(items)}};
    // The column list is empty only when YIELD was not written, since an empty YIELD has already
    // failed above.
    if (!items.empty()) {
      return std::unexpected(
          "SHOW ONTOLOGY does not support YIELD; project with RETURN over CALL ontology_audit() instead");
    }
    return SchemaCommand{schema_command::ShowOntology{}};
  }
  if (!is_index_or_constraint_word(t->text)) return std::unexpected(show_got(t));
  // An upper-case copy is needed because starts_with is case-sensitive. Both INDEX and INDEXES
  // match the prefix below, and neither constraint word does.
  const std::string word = ascii_uppered(t->text);
  c.advance();
  const bool index = word.starts_with("INDEX");
  if (!at_show_end(c)) {
    return std::unexpected("SHOW " + word + " does not support YIELD / WHERE / BRIEF / VERBOSE modifiers; use `CALL " +
                           (index ? "db.indexes()" : "db.constraints()") + " YIELD " +
                           (index ? "name, type, entityType, labelsOrTypes, properties, state, stale, delta"
                                  : "name, type, entityType, labelsOrTypes, properties") +
                           "` for filtering and projection");
  }
  if (index) return SchemaCommand{schema_command::ShowIndexes{}};
  return SchemaCommand{ConstraintCommand{constraint_command::Show{}}};
}

}  // namespace

// Never yields Unspecified: that value has no entry in the table and stands for a statement that
// names no kind. An unknown word gives nullopt.
std::optional<IndexKind> index_kind_from_word(std::string_view word) {
  for (const auto& [w, kind] : kIndexKindWords) {
    if (ascii_iequals(w, word)) return kind;
  }
  return std::nullopt;
}

// The returned view points at a string literal in the table, not at the argument, so it stays
// valid after the token text is gone.
std::optional<std::string_view> show_catalogue_word(std::string_view word) {
  for (const auto& [w, name] : kCatalogueWords) {
    if (ascii_iequals(w, word)) return name;
  }
  return std::nullopt;
}

// Singular and plural are both accepted, so SHOW INDEX works like SHOW INDEXES. Callers that need
// one of the two forms check for it themselves.
bool is_index_or_constraint_word(std::string_view word) {
  for (const std::string_view w : {"INDEX", "INDEXES", "CONSTRAINT", "CONSTRAINTS"}) {
    if (ascii_iequals(w, word)) return true;
  }
  return false;
}

bool at_schema_statement(const TokenCursor& c) {
  if (c.at(TokenKind::Create)) return is_schema_create(c);
  const Token* head = c.peek();
  const bool show = is_identifier_word(head, "SHOW");
  if (!show && !is_identifier_word(head, "DROP")) return false;
  // Steps over an optional ALL, so in SHOW ALL INDEXES the deciding word is two tokens past the
  // head.
  const Token* word = c.at_ahead(1, TokenKind::All) ? c.peek_at(2) : c.peek_at(1);
  if (word == nullptr || word->kind != TokenKind::Identifier) return false;
  // Catalogue words count only after SHOW. DROP FUNCTION is therefore not taken for a schema
  // statement, while DROP INDEX is.
  return is_index_or_constraint_word(word->text) || (show && show_catalogue_word(word->text).has_value());
}

// CREATE is consumed here, so both create parsers start on the token after it, whereas parse_show
// and parse_drop read their own leading word.
ParseResult<SchemaCommand> parse_schema_statement(TokenCursor& c) {
  if (c.accept(TokenKind::Create)) {
    if (is_identifier_word(c.peek(), "CONSTRAINT")) return parse_create_constraint(c);
    return parse_create_index(c);
  }
  if (is_identifier_word(c.peek(), "SHOW")) return parse_show(c);
  return parse_drop(c);
}

// Names the listings and treats the rest as writing, so a new alternative counts as a write until
// it is added here. UnsupportedIndexType also answers true.
bool schema_command_writes(const SchemaCommand& command) {
  if (command.as<schema_command::ShowOntology>() || command.as<schema_command::ShowIndexes>() ||
      command.as<schema_command::ShowProcedures>() || command.as<schema_command::ShowFunctions>()) {
    return false;
  }
  const auto* constraint = command.as<ConstraintCommand>();
  return constraint == nullptr || !std::holds_alternative<constraint_command::Show>(constraint->v);
}

}  // namespace tessel::graph::languages::cypher
