/*
 * Asks a grammar reader for the id of each Swift node kind and field by name, collects them in one
 * table, and hands that same table to all callers through a shared accessor.
 */
#include "parsers/swift/swift_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::swift {
namespace {

SwiftSymbols read(const GrammarReader& r) {
  SwiftSymbols s{};
  VANTREL_SWIFT_KINDS(VANTREL_READ_KIND)
  s.field_body = r.field("body");
  s.field_declaration_kind = r.field("declaration_kind");
  s.field_name = r.field("name");
  s.field_return_type = r.field("return_type");
  s.field_target = r.field("target");
  s.field_type = r.field("type");
  s.field_value = r.field("value");
  return s;
}

}  // namespace

const SwiftSymbols& SwiftSymbols::get() { return grammar_symbols<read, Grammar::Swift>(); }

}  // namespace vantrel::ingest::swift
