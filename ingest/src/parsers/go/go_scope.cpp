/*
 * Keeps a function's bindings in one flat list and resolves a name by scanning it from newest to
 * oldest.
 */
#include "parsers/go/go_scope.hpp"

#include "parsers/go/go_symbols.hpp"

namespace vantrel::ingest::go {

void GoScope::declare(std::string_view name, std::uint32_t from, std::uint32_t to, std::string type) {
  if (name.empty() || name == "_") return;
  locals_.push_back(GoLocal{std::string(name), from, to, std::move(type)});
}

// The pointer refers into the vector, so a later declare may invalidate it.
const GoLocal* GoScope::find(std::string_view name, std::uint32_t at) const {
  for (auto local = locals_.rbegin(); local != locals_.rend(); ++local) {
    // The range is half open: a binding from 10 to 50 is seen at bytes 10 and 49 but not at 50.
    if (local->name == name && local->from <= at && at < local->to) return &*local;
  }
  return nullptr;
}

bool go_scopes_names(TSSymbol kind) {
  const GoSymbols& k = GoSymbols::get();
  return kind == k.block || kind == k.func_literal || kind == k.if_statement || kind == k.for_statement ||
         kind == k.expression_switch_statement || kind == k.type_switch_statement || kind == k.select_statement ||
         kind == k.expression_case || kind == k.type_case || kind == k.default_case ||
         kind == k.communication_case || kind == k.function_declaration || kind == k.method_declaration;
}

}  // namespace vantrel::ingest::go
