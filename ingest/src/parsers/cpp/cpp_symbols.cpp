#include "parsers/cpp/cpp_symbols.hpp"

#include <cstring>

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::cpp {
namespace {

// The C grammar may lack a kind (it has no classes, namespaces or templates); the C++ grammar is a superset, so
// a kind it lacks is a misspelt or renamed kind.
TSSymbol resolve_kind(const TSLanguage* language, Flavour flavour, const char* name) {
  if (flavour == Flavour::cpp) return require_symbol(language, "cpp", name, true);
  const TSSymbol id = ts_language_symbol_for_name(language, name, static_cast<uint32_t>(std::strlen(name)), true);
  if (id == 0 || std::strcmp(ts_language_symbol_name(language, id), name) != 0) return kAbsentKind;
  return id;
}

CppSymbols resolve(Flavour flavour) {
  const Grammar grammar = flavour == Flavour::cpp ? Grammar::Cpp : Grammar::C;
  const char* const name = flavour == Flavour::cpp ? "cpp" : "c";
  const TSLanguage* l = grammar_language(grammar);
  require_readable_grammar(l, name);
  CppSymbols s{};
#define VANTREL_CPP_KIND_RESOLVE(kind) s.kind = resolve_kind(l, flavour, #kind);
  VANTREL_CPP_KINDS(VANTREL_CPP_KIND_RESOLVE)
#undef VANTREL_CPP_KIND_RESOLVE
  if (flavour == Flavour::cpp) {
    s.ellipsis_token = require_symbol(l, name, "...", false);
    s.field_scope = require_field(l, name, "scope");
  } else {
    s.variadic_parameter = require_symbol(l, name, "variadic_parameter", true);
  }
  s.field_name = require_field(l, name, "name");
  s.field_field = require_field(l, name, "field");
  s.field_argument = require_field(l, name, "argument");
  s.field_arguments = require_field(l, name, "arguments");
  s.field_declarator = require_field(l, name, "declarator");
  s.field_type = require_field(l, name, "type");
  s.field_value = require_field(l, name, "value");
  s.field_operator = require_field(l, name, "operator");
  return s;
}

}  // namespace

const CppSymbols& CppSymbols::get(Flavour flavour) {
  static const CppSymbols c = resolve(Flavour::c);
  static const CppSymbols cpp = resolve(Flavour::cpp);
  return flavour == Flavour::cpp ? cpp : c;
}

}  // namespace vantrel::ingest::cpp
