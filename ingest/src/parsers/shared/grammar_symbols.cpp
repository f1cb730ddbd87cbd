#include "parsers/shared/grammar_symbols.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vantrel::ingest {

void require_readable_grammar(const TSLanguage* language, std::string_view grammar) {
  const std::uint32_t abi = ts_language_abi_version(language);
  if (abi < 13 || abi > 15) {
    throw std::logic_error("internal error: loading tree-sitter-" + std::string(grammar) + " grammar");
  }
}

TSSymbol symbol_or_absent(const TSLanguage* language, const char* name, bool named) {
  const TSSymbol id = ts_language_symbol_for_name(language, name, static_cast<uint32_t>(std::strlen(name)), named);
  // The runtime answers 0 (the end symbol) for a name it does not know, and the error symbol for every prefix
  // of "ERROR", the empty name included; only an id whose own name is the one asked for is that kind.
  if (id == 0 || std::strcmp(ts_language_symbol_name(language, id), name) != 0) return kAbsentKind;
  return id;
}

TSSymbol require_symbol(const TSLanguage* language, std::string_view grammar, const char* name, bool named) {
  const TSSymbol id = symbol_or_absent(language, name, named);
  if (id == kAbsentKind) {
    throw std::logic_error("internal error: " + std::string(grammar) + " grammar has no node kind " + name);
  }
  return id;
}

TSFieldId require_field(const TSLanguage* language, std::string_view grammar, const char* name) {
  const TSFieldId id = ts_language_field_id_for_name(language, name, static_cast<uint32_t>(std::strlen(name)));
  if (id == 0) throw std::logic_error("internal error: " + std::string(grammar) + " grammar has no field " + name);
  return id;
}

GrammarReader::GrammarReader(Grammar grammar, std::string_view name)
    : grammar_(grammar), language_(grammar_language(grammar)), name_(name) {
  require_readable_grammar(language_, name_);
}

}  // namespace vantrel::ingest
