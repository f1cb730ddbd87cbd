#include "parsers/swift/swift_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::swift {
namespace {

SwiftSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Swift);
  require_readable_grammar(l, "swift");
  SwiftSymbols s{};
#define VANTREL_SWIFT_KIND_RESOLVE(kind) s.kind = require_symbol(l, "swift", #kind, true);
  VANTREL_SWIFT_KINDS(VANTREL_SWIFT_KIND_RESOLVE)
#undef VANTREL_SWIFT_KIND_RESOLVE
  s.field_body = require_field(l, "swift", "body");
  s.field_declaration_kind = require_field(l, "swift", "declaration_kind");
  s.field_name = require_field(l, "swift", "name");
  s.field_return_type = require_field(l, "swift", "return_type");
  s.field_target = require_field(l, "swift", "target");
  s.field_type = require_field(l, "swift", "type");
  s.field_value = require_field(l, "swift", "value");
  return s;
}

}  // namespace

const SwiftSymbols& SwiftSymbols::get() {
  static const SwiftSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::swift
