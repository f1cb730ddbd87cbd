// Schema statements written back as Cypher text, in the descriptor forms the parser reads.
#include <array>

#include "graph/languages/cypher/parser/cypher_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Writes a schema command back as a Cypher statement by appending to the caller's string. The
// entry point visits the active alternative and lays out its clauses in the order the parser
// expects, using shared helpers for FOR patterns, property references, names and YIELD lists.
// Identifiers go through append_cypher_name, while keywords and punctuation are appended directly.
// Details the parser did not keep, such as an arrow direction, do not appear in the text.
void put_target(std::string& out, const IndexTarget& target) {
  out += "FOR ";
  if (const auto* n = std::get_if<index_target::Node>(&target.v)) {
    out += '(';
    if (n->variable) append_cypher_name(out, *n->variable);
    out += ':';
    append_cypher_name(out, n->label);
    out += ')';
    return;
  }
  const auto& r = std::get<index_target::Relationship>(target.v);
  out += "()-[";
  if (r.variable) append_cypher_name(out, *r.variable);
  out += ':';
  append_cypher_name(out, r.rel_type);
  out += "]-()";
}

// Property references use the FOR pattern's variable, or any name when the pattern binds none.
void put_references(std::string& out, const IndexTarget& target, const std::vector<std::string>& properties) {
  // The reference return type avoids a copy that would die with the visit; the variable is read
  // from inside the target on each pass of the loop.
  const auto& variable = std::visit([](const auto& t) -> const std::optional<std::string>& { return t.variable; },
                                    target.v);
  for (std::size_t k = 0; k < properties.size(); ++k) {
    if (k > 0) out += ", ";
    // With FOR (:Person) and the properties name and age this gives x.name, x.age. The parser
    // accepts that because a pattern without a variable puts no condition on the name used.
    append_cypher_name(out, variable.value_or("x"));
    out += '.';
    append_cypher_name(out, properties[k]);
  }
}

void put_yield(std::string& out, const std::vector<YieldItem>& items) {
  // No columns means no YIELD was written. The keyword must be left out too, since the parser
  // refuses YIELD without a column.
  if (items.empty()) return;
  out += " YIELD ";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += ", ";
    append_cypher_name(out, items[k].name);
    if (items[k].alias) {
      out += " AS ";
      append_cypher_name(out, *items[k].alias);
    }
  }
}

// The blank comes after the name, so the next clause can follow directly whether or not a name was
// written.
void put_optional_name(std::string& out, const std::optional<std::string>& name) {
  if (!name) return;
  append_cypher_name(out, *name);
  out += ' ';
}

// The type text holds its pieces joined by blanks: NOT, NULL, < and > as such, names as they were read.
void put_property_type(std::string& out, std::string_view type_text) {
  out += "::";
  std::size_t start = 0;
  // The comparison includes the end position so that an empty last piece is still written as a
  // name. For "LIST < STRING" the pieces start at 0, 5 and 7; the next start is 14, past the size
  // of 13, and the loop ends.
  while (start <= type_text.size()) {
    std::size_t end = type_text.find(' ', start);
    if (end == std::string_view::npos) end = type_text.size();
    const std::string_view piece = type_text.substr(start, end - start);
    out += ' ';
    if (piece == "NOT" || piece == "NULL" || piece == "<" || piece == ">") out += piece;
    else append_cypher_name(out, piece);
    start = end + 1;
  }
}

void put_create_constraint(std::string& out, const CreateConstraint& c) {
  out += "CREATE CONSTRAINT ";
  put_optional_name(out, c.name);
  if (c.if_not_exists) out += "IF NOT EXISTS ";
  put_target(out, c.target);
  // The parentheses are written for a single property as well; the parser reads both forms, and a
  // list needs them.
  out += " REQUIRE (";
  put_references(out, c.target, c.properties);
  out += ") IS ";
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        // KEY and UNIQUE are written without NODE or RELATIONSHIP. The record does not keep that
        // word, and the plain form fits either pattern.
        if constexpr (std::is_same_v<T, requirement::Unique>) out += "UNIQUE";
        else if constexpr (std::is_same_v<T, requirement::NotNull>) out += "NOT NULL";
        else if constexpr (std::is_same_v<T, requirement::Key>) out += "KEY";
        else put_property_type(out, r.type_text);
      },
      c.requirement.v);
}

// Indexed by the value of IndexKind, so the order must match its declaration. Each word carries
// its own trailing blank and Unspecified is empty, which gives CREATE INDEX without a doubled
// blank.
constexpr std::array<std::string_view, 7> kIndexKindPrefixes{"", "RANGE ", "TEXT ", "POINT ", "FULLTEXT ", "VECTOR ",
                                                          "LOOKUP "};

}  // namespace

// Appends without clearing the string and writes no closing semicolon.
void append_schema_statement(std::string& out, const SchemaCommand& command) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, schema_command::ShowOntology>) {
          out += "SHOW ONTOLOGY";
        } else if constexpr (std::is_same_v<T, CreateIndex>) {
          out += "CREATE ";
          out += kIndexKindPrefixes[static_cast<std::size_t>(x.index_type)];
          out += "INDEX ";
          put_optional_name(out, x.name);
          if (x.if_not_exists) out += "IF NOT EXISTS ";
          put_target(out, x.target);
          out += " ON (";
          put_references(out, x.target, x.properties);
          out += ')';
          // The block's content was not kept; an empty block keeps the fact that one was written.
          if (x.has_options) out += " OPTIONS {}";
        } else if constexpr (std::is_same_v<T, UnsupportedIndexType>) {
          // Only the kind and the name survived parsing, so the text stops after them. Reading
          // CREATE TEXT INDEX foo back gives the same record, because the parser asks for no
          // pattern with these kinds.
          out += "CREATE ";
          out += kIndexKindPrefixes[static_cast<std::size_t>(x.index_type)];
          out += "INDEX";
          if (x.name) {
            out += ' ';
            append_cypher_name(out, *x.name);
          }
        } else if constexpr (std::is_same_v<T, DropIndex>) {
          out += "DROP INDEX ";
          if (const auto* name = std::get_if<drop_selector::Name>(&x.selector.v)) {
            // A qualified form (idx:Person.(name,age)) goes between backticks and reads back as the same text.
            append_cypher_name(out, name->name);
          } else {
            // The descriptor form repeats the FOR ... ON (...) layout of CREATE INDEX, which the
            // parser also reads with the same two helpers.
            const auto& d = std::get<drop_selector::Descriptor>(x.selector.v);
            put_target(out, d.target);
            out += " ON (";
            put_references(out, d.target, d.properties);
            out += ')';
          }
          if (x.if_exists) out += " IF EXISTS";
        } else if constexpr (std::is_same_v<T, schema_command::ShowIndexes>) {
          out += "SHOW INDEXES";
        } else if constexpr (std::is_same_v<T, schema_command::ShowProcedures>) {
          out += "SHOW PROCEDURES";
          put_yield(out, x.yield_items);
        } else if constexpr (std::is_same_v<T, schema_command::ShowFunctions>) {
          out += "SHOW FUNCTIONS";
          put_yield(out, x.yield_items);
        } else {
          // Constraint commands are a variant inside the variant, so a second visit picks between
          // create, drop and show.
          std::visit(
              [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, CreateConstraint>) {
                  put_create_constraint(out, c);
                } else if constexpr (std::is_same_v<C, constraint_command::Drop>) {
                  out += "DROP CONSTRAINT ";
                  append_cypher_name(out, c.name);
                  if (c.if_exists) out += " IF EXISTS";
                } else {
                  out += "SHOW CONSTRAINTS";
                }
              },
              x.v);
        }
      },
      command.v);
}

}  // namespace tessel::graph::languages::cypher
