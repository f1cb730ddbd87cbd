#include "parsers/csharp/csharp_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::csharp {
namespace {

CSharpSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::CSharp);
  require_readable_grammar(l, "c-sharp");
  CSharpSymbols s{};
#define VANTREL_CSHARP_KIND_RESOLVE(kind) s.kind = require_symbol(l, "c-sharp", #kind, true);
  VANTREL_CSHARP_KINDS(VANTREL_CSHARP_KIND_RESOLVE)
#undef VANTREL_CSHARP_KIND_RESOLVE
  s.field_arguments = require_field(l, "c-sharp", "arguments");
  s.field_expression = require_field(l, "c-sharp", "expression");
  s.field_left = require_field(l, "c-sharp", "left");
  s.field_name = require_field(l, "c-sharp", "name");
  s.field_operator = require_field(l, "c-sharp", "operator");
  s.field_parameters = require_field(l, "c-sharp", "parameters");
  s.field_returns = require_field(l, "c-sharp", "returns");
  s.field_right = require_field(l, "c-sharp", "right");
  s.field_type = require_field(l, "c-sharp", "type");
  return s;
}

}  // namespace

const CSharpSymbols& CSharpSymbols::get() {
  static const CSharpSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::csharp
