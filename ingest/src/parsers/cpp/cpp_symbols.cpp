#include "parsers/cpp/cpp_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::cpp {
namespace {

// The C grammar may lack a kind (it has no classes, namespaces or templates); the C++ grammar is a superset, so
// a kind it lacks is a misspelt or renamed kind.
TSSymbol read_kind(const GrammarReader& r, const char* name) {
  return r.grammar() == Grammar::Cpp ? r.kind(name) : symbol_or_absent(r.language(), name, true);
}

CppSymbols read(const GrammarReader& r) {
  CppSymbols s{};
#define VANTREL_CPP_KIND_READ(kind) s.kind = read_kind(r, #kind);
  VANTREL_CPP_KINDS(VANTREL_CPP_KIND_READ)
#undef VANTREL_CPP_KIND_READ
  if (r.grammar() == Grammar::Cpp) {
    s.ellipsis_token = r.token("...");
    s.field_scope = r.field("scope");
    s.members_define_functions = true;
  } else {
    s.variadic_parameter = r.kind("variadic_parameter");
  }
  s.field_name = r.field("name");
  s.field_field = r.field("field");
  s.field_argument = r.field("argument");
  s.field_arguments = r.field("arguments");
  s.field_declarator = r.field("declarator");
  s.field_type = r.field("type");
  s.field_value = r.field("value");
  s.field_operator = r.field("operator");
  return s;
}

}  // namespace

const CppSymbols& CppSymbols::get(Flavour flavour) {
  return flavour == Flavour::cpp ? grammar_symbols<read, Grammar::Cpp>() : grammar_symbols<read, Grammar::C>();
}

}  // namespace vantrel::ingest::cpp
