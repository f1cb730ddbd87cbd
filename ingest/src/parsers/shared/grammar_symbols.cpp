#include "parsers/shared/grammar_symbols.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vantrel::ingest {

TSSymbol required_symbol(const TSLanguage* language, const char* grammar, const char* name, bool named) {
  const TSSymbol id = ts_language_symbol_for_name(language, name, static_cast<uint32_t>(std::strlen(name)), named);
  if (id == 0) {
    throw std::logic_error(std::string("internal error: ") + grammar + " grammar has no node kind " + name);
  }
  return id;
}

TSFieldId required_field(const TSLanguage* language, const char* grammar, const char* name) {
  const TSFieldId id = ts_language_field_id_for_name(language, name, static_cast<uint32_t>(std::strlen(name)));
  if (id == 0) throw std::logic_error(std::string("internal error: ") + grammar + " grammar has no field " + name);
  return id;
}

}  // namespace vantrel::ingest
