// Schema statements written back as Cypher text, in the descriptor forms the parser reads.
#include <array>

#include "graph/languages/cypher/cypher_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Writes FOR (n:Person) for a node target and FOR ()-[r:KNOWS]-() for a relationship one, without
// an arrow. A pattern without a variable keeps its colon, as in FOR (:Person).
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
  // The spelled-out return type makes the visit yield a reference into `target` instead of a copy
  // of the optional. It also requires every kind of target to have a `variable` of this type.
  const auto& variable = std::visit([](const auto& t) -> const std::optional<std::string>& { return t.variable; },
                                    target.v);
  for (std::size_t k = 0; k < properties.size(); ++k) {
    if (k > 0) out += ", ";
    // For FOR (:Person) and the property name this writes x.name, although the pattern itself
    // binds no x.
    append_cypher_name(out, variable.value_or("x"));
    out += '.';
    append_cypher_name(out, properties[k]);
  }
}

// Brings its own leading space, so callers add none and an empty list leaves the statement
// unchanged.
void put_yield(std::string& out, const std::vector<YieldItem>& items) {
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

// The space follows the name here, so that the next keyword can be appended directly whether or
// not there was a name.
void put_optional_name(std::string& out, const std::optional<std::string>& name) {
  if (!name) return;
  append_cypher_name(out, *name);
  out += ' ';
}

// A full result reads CREATE CONSTRAINT c IF NOT EXISTS FOR (n:Person) REQUIRE (n.name) IS UNIQUE.
// The target goes before the references because they use the variable it introduces.
void put_create_constraint(std::string& out, const CreateConstraint& c) {
  out += "CREATE CONSTRAINT ";
  put_optional_name(out, c.name);
  if (c.if_not_exists) out += "IF NOT EXISTS ";
  put_target(out, c.target);
  out += " REQUIRE (";
  put_references(out, c.target, c.properties);
  out += ") IS ";
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        // The last branch takes whatever requirement is not named above and reads its `type_text`,
        // so a new kind without that member fails to compile instead of being written wrongly.
        if constexpr (std::is_same_v<T, requirement::Unique>) out += "UNIQUE";
        else if constexpr (std::is_same_v<T, requirement::NotNull>) out += "NOT NULL";
        else if constexpr (std::is_same_v<T, requirement::Key>) out += "KEY";
        else out += ":: " + r.type_text;
      },
      c.requirement.v);
}

// The qualified form (idx:Person.(name,age)) goes out as it was read when each of its names reads back bare;
// otherwise the whole text goes between backticks, which reads back as the same one name.
void put_drop_index_name(std::string& out, std::string_view text) {
  bool plain = !text.empty();
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final part is checked too. In
  // idx:Person.(name,age) the parts are idx, Person, an empty one between the dot and the bracket,
  // name, age and an empty one at the end.
  for (std::size_t k = 0; k <= text.size() && plain; ++k) {
    if (k < text.size() && std::string_view(":.(),").find(text[k]) == std::string_view::npos) continue;
    const std::string_view part = text.substr(start, k - start);
    // Empty parts come from adjacent separators or a separator at either end and are passed over,
    // as there is no name to test.
    if (!part.empty()) {
      std::string written;
      append_cypher_name(written, part);
      // A part is bare when the name writer returns it unchanged. One part that comes back altered
      // is enough to end the loop and quote the whole text.
      plain = written == part;
    }
    start = k + 1;
  }
  if (plain) out += text;
  else append_cypher_name(out, text);
}

// Indexed by the numeric value of the index type, so the order must follow that enumeration, and a
// type added there needs an entry here to keep the lookup in range. Each word carries its own
// trailing space: entry 2 gives CREATE TEXT INDEX, and the empty entry 0 gives CREATE INDEX
// without a doubled space.
constexpr std::array<std::string_view, 7> kIndexKindWords{"", "RANGE ", "TEXT ", "POINT ", "FULLTEXT ", "VECTOR ",
                                                          "LOOKUP "};

}  // namespace

// Appends to `out` without clearing it and adds no separator or terminator of its own. The
// branches are chosen at compile time from the type of the command.
void append_schema_statement(std::string& out, const SchemaCommand& command) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, schema_command::ShowOntology>) {
          out += "SHOW ONTOLOGY";
        } else if constexpr (std::is_same_v<T, CreateIndex>) {
          out += "CREATE ";
          out += kIndexKindWords[static_cast<std::size_t>(x.index_type)];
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
          // Only the kind and the name are written for this command, without target or properties.
          // Nothing follows the name, so its space goes in front.
          out += "CREATE ";
          out += kIndexKindWords[static_cast<std::size_t>(x.index_type)];
          out += "INDEX";
          if (x.name) {
            out += ' ';
            append_cypher_name(out, *x.name);
          }
        } else if constexpr (std::is_same_v<T, DropIndex>) {
          out += "DROP INDEX ";
          if (const auto* name = std::get_if<drop_selector::Name>(&x.selector.v)) {
            put_drop_index_name(out, name->name);
          } else {
            // An index dropped by description is written like DROP INDEX FOR (n:Person) ON
            // (n.name), using the same two helpers as its creation.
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
          // Whatever is not matched above is taken to be a constraint command, which holds a
          // variant of its own in `v`. A new schema command therefore needs its branch before this
          // one.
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
