/*
 * Fills a DartSymbols table by asking the grammar reader for the id of each node kind and field
 * name; DartSymbols::get hands read to grammar_symbols, through which the Dart walks share the
 * result.
 */
#include "parsers/dart/dart_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::dart {
namespace {

DartSymbols read(const GrammarReader& r) {
  DartSymbols s{};
  VANTREL_DART_KINDS(VANTREL_READ_KIND)
  s.field_body = r.field("body");
  s.field_class = r.field("class");
  s.field_interfaces = r.field("interfaces");
  s.field_name = r.field("name");
  s.field_superclass = r.field("superclass");
  s.field_value = r.field("value");
  return s;
}

}  // namespace

const DartSymbols& DartSymbols::get() { return grammar_symbols<read, Grammar::Dart>(); }

}  // namespace vantrel::ingest::dart
