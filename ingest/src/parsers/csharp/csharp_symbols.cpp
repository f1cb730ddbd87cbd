/*
 * Fills the table of node kinds and field ids that the C# walk compares against. The kinds come
 * from the list macro that also declares the members, while a new field id must be added by hand
 * both here and in the struct, or it stays 0.
 */
#include "parsers/csharp/csharp_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::csharp {
namespace {

CSharpSymbols read(const GrammarReader& r) {
  CSharpSymbols s{};
  VANTREL_CSHARP_KINDS(VANTREL_READ_KIND)
  s.field_arguments = r.field("arguments");
  s.field_expression = r.field("expression");
  s.field_left = r.field("left");
  s.field_name = r.field("name");
  s.field_operator = r.field("operator");
  s.field_parameters = r.field("parameters");
  s.field_returns = r.field("returns");
  s.field_right = r.field("right");
  s.field_type = r.field("type");
  return s;
}

}  // namespace

// The faults name the grammar by its package, tree-sitter-c-sharp.
const CSharpSymbols& CSharpSymbols::get() { return grammar_symbols<read, Grammar::CSharp>("c-sharp"); }

}  // namespace vantrel::ingest::csharp
