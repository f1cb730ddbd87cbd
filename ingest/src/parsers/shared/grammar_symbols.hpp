#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/grammar.hpp"

namespace vantrel::ingest {

// Lookups for the kind tables that parsers resolve once per process. A missing kind or field, or a grammar of
// an ABI the runtime cannot read, means the pinned grammar no longer matches the parser: a fault of the build,
// never of the input, reported as an internal error naming `grammar` ("python", "go", ...).

// The id a symbol table holds for a kind that its grammar, by design, does not have (interfaces in
// JavaScript): tree-sitter's end symbol, which no node of a tree carries, so comparisons with it never match.
// Tables set it only where they state that the grammar lacks the kind; every other kind goes through
// require_symbol.
inline constexpr TSSymbol kAbsentKind = 0;

// Throws unless the grammar's ABI version lies in 13 to 15 ("loading tree-sitter-<grammar> grammar").
void require_readable_grammar(const TSLanguage* language, std::string_view grammar);

// The one lookup of a kind's public id, named (or anonymous); throws for a kind the grammar does not have
// ("<grammar> grammar has no node kind <name>"), never returns 0.
TSSymbol require_symbol(const TSLanguage* language, std::string_view grammar, const char* name, bool named);

// The field's id; throws for a field the grammar does not have ("<grammar> grammar has no field <name>").
TSFieldId require_field(const TSLanguage* language, std::string_view grammar, const char* name);

// The kind's public id, or kAbsentKind for a kind the grammar does not have: for a table over a grammar that
// lacks some of the kinds it lists by design (C beside C++).
TSSymbol symbol_or_absent(const TSLanguage* language, const char* name, bool named);

// Reads one compiled-in grammar's kinds and fields into a symbol table, the grammar found readable first.
// Every lookup goes through require_symbol or require_field under the reader's grammar name.
class GrammarReader {
 public:
  // `name` names the grammar in the faults.
  GrammarReader(Grammar grammar, std::string_view name);

  Grammar grammar() const { return grammar_; }
  const TSLanguage* language() const { return language_; }
  std::string_view name() const { return name_; }

  TSSymbol kind(const char* name) const { return require_symbol(language_, name_, name, true); }
  TSSymbol token(const char* name) const { return require_symbol(language_, name_, name, false); }
  TSFieldId field(const char* name) const { return require_field(language_, name_, name); }

 private:
  Grammar grammar_;
  const TSLanguage* language_;
  std::string_view name_;
};

// The symbol table that `Read` reads from grammar `G`, read on the first call and then only read: constant data
// shared by every thread. `name` names the grammar in the faults, its short name unless the table says otherwise.
template <auto Read, Grammar G>
const auto& grammar_symbols(std::string_view name = grammar_name(G)) {
  static const auto table = Read(GrammarReader(G, name));
  return table;
}

// Reads the named kind `member` of an X-macro kind list into the member of its name of the table `s` being read by
// the reader `r`.
#define VANTREL_READ_KIND(member) s.member = r.kind(#member);

}  // namespace vantrel::ingest
