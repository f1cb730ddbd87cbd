/*
 * Maps each Grammar value to its diagnostic name and its tree-sitter language through one constant
 * table indexed by the enumerator's number.
 */
#include "parsers/grammar.hpp"

#include <tree_sitter_grammars.h>

namespace vantrel::ingest {

namespace {

// A table with fewer rows than kGrammarCount would still compile and end in null function
// pointers, so a new enumerator needs its row and the raised count together.
struct GrammarEntry {
  std::string_view name;
  const TSLanguage* (*language)();
};

// Indexed by Grammar; the order must follow the enumeration.
constexpr std::array<GrammarEntry, kGrammarCount> kGrammarTable = {{
    {"c", tree_sitter_c},
    {"cpp", tree_sitter_cpp},
    {"c_sharp", tree_sitter_c_sharp},
    {"css", tree_sitter_css},
    {"dart", tree_sitter_dart},
    {"go", tree_sitter_go},
    {"html", tree_sitter_html},
    {"java", tree_sitter_java},
    {"javascript", tree_sitter_javascript},
    {"julia", tree_sitter_julia},
    {"php", tree_sitter_php},
    {"python", tree_sitter_python},
    {"r", tree_sitter_r},
    {"rust", tree_sitter_rust},
    {"swift", tree_sitter_swift},
    {"typescript", tree_sitter_typescript},
    {"tsx", tree_sitter_tsx},
}};

}  // namespace

const TSLanguage* grammar_language(Grammar grammar) {
  // The index is not range-checked, so the value must be a declared enumerator; Grammar::Go, for
  // example, reads row 5.
  return kGrammarTable[static_cast<std::size_t>(grammar)].language();
}

std::string_view grammar_name(Grammar grammar) {
  return kGrammarTable[static_cast<std::size_t>(grammar)].name;
}

}  // namespace vantrel::ingest
