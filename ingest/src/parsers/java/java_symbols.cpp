#include "parsers/java/java_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::java {
namespace {

JavaSymbols read(const GrammarReader& r) {
  JavaSymbols s{};
  VANTREL_JAVA_KINDS(VANTREL_READ_KIND)
  s.open_parenthesis = r.token("(");
  s.comma = r.token(",");
  s.close_parenthesis = r.token(")");
  s.field_arguments = r.field("arguments");
  s.field_constructor = r.field("constructor");
  s.field_field = r.field("field");
  s.field_name = r.field("name");
  s.field_object = r.field("object");
  s.field_parameters = r.field("parameters");
  s.field_type = r.field("type");
  s.field_value = r.field("value");
  return s;
}

}  // namespace

const JavaSymbols& JavaSymbols::get() { return grammar_symbols<read, Grammar::Java>(); }

}  // namespace vantrel::ingest::java
