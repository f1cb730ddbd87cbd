#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct TSLanguage;

namespace vantrel::ingest {

// One tree-sitter grammar compiled into the build. TypeScript and TSX are separate grammars; JavaScript files
// are read with the JavaScript grammar.
enum class Grammar : std::uint8_t {
  C,
  Cpp,
  CSharp,
  Css,
  Dart,
  Go,
  Html,
  Java,
  JavaScript,
  Julia,
  Php,
  Python,
  R,
  Rust,
  Swift,
  TypeScript,
  Tsx,
};

inline constexpr std::size_t kGrammarCount = 17;

inline constexpr std::array<Grammar, kGrammarCount> kAllGrammars = {
    Grammar::C,    Grammar::Cpp,   Grammar::CSharp,     Grammar::Css,   Grammar::Dart,   Grammar::Go,
    Grammar::Html, Grammar::Java,  Grammar::JavaScript, Grammar::Julia, Grammar::Php,    Grammar::Python,
    Grammar::R,    Grammar::Rust,  Grammar::Swift,      Grammar::TypeScript, Grammar::Tsx,
};

// The language object of a grammar; static data owned by the grammar library, never null.
const TSLanguage* grammar_language(Grammar grammar);

// A short lower-case name for diagnostics ("c_sharp", "tsx", ...).
std::string_view grammar_name(Grammar grammar);

}  // namespace vantrel::ingest
