/*
 * Resolves names across the merged files by building sets of qualified names and looking targets
 * up in them. One pass writes a role hint on functions; the other appends to the aliases, so
 * neither alters the names its sets view. Targets that match no record are passed over without an
 * entry.
 */
#include "parsers/agc/agc_symbol_links.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "parsers/agc/agc_lines.hpp"

namespace vantrel::ingest::agc {
namespace {

enum class LinkKind { none, alias, address };

// Expects the kind strings data_constant builds; any other kind, such as "agc_dec", yields no
// link.
LinkKind link_kind(std::string_view constant_kind) {
  if (constant_kind == "agc_equals_alias" || constant_kind == "agc_equals") return LinkKind::alias;
  if (constant_kind == "agc_cadr" || constant_kind == "agc_adres" || constant_kind == "agc_ecadr" ||
      constant_kind == "agc_bbcon" || constant_kind == "agc_genadr") {
    return LinkKind::address;
  }
  return LinkKind::none;
}

// The names are views into the merged records, which neither pass changes while the set lives.
using NameSet = hashing::FlatHashSet<std::string_view>;

NameSet function_names(const ParseResult& merged) {
  NameSet names;
  names.reserve(merged.functions.size());
  for (const ParsedFunction& function : merged.functions) names.insert(function.qualified_name);
  return names;
}

}  // namespace

void mark_called_routines(ParseResult& merged) {
  const NameSet functions = function_names(merged);
  NameSet called;
  for (const ParsedTransfer& transfer : merged.transfers) {
    // Only kind 0, the Call transfer, counts, and a transfer without a target cannot mark
    // anything.
    if (transfer.kind != 0 || !transfer.target) continue;
    if (functions.contains(*transfer.target)) called.insert(*transfer.target);
  }
  for (ParsedFunction& function : merged.functions) {
    if (called.contains(function.qualified_name)) function.extra.set_text("role_hint", "routine");
  }
}

void link_agc_aliases(ParseResult& merged) {
  const NameSet functions = function_names(merged);
  NameSet constants;
  constants.reserve(merged.constants.size());
  for (const ParsedConstant& constant : merged.constants) constants.insert(constant.qualified_name);
  for (const ParsedConstant& constant : merged.constants) {
    const LinkKind kind = link_kind(constant.kind);
    if (kind == LinkKind::none || !constant.value_preview) continue;
    AgcOperand value = parse_agc_operand(*constant.value_preview);
    if (!value.symbol) continue;
    const std::string_view name = constant.qualified_name;
    // The target borrows the constant's own program prefix: for "PROG.ALIAS" with the value "FOO
    // +2" it becomes "PROG.FOO". The min keeps the whole name when it holds no dot.
    std::string target(name.substr(0, std::min(name.find('.'), name.size())));
    target.push_back('.');
    target.append(*value.symbol);
    SymbolAlias link;
    // Constants are tried first, which is what gives them precedence over a routine of the same
    // name.
    if (constants.contains(target)) {
      link.kind = 0;
    } else if (functions.contains(target)) {
      link.kind = SymbolAlias::kTargetIsFunction;
    } else {
      continue;
    }
    link.source = constant.qualified_name;
    link.target = std::move(target);
    link.points_to = kind == LinkKind::address ? 1 : 0;
    link.line = constant.line_number;
    // The offset plays no part in the target, so this text is where "+2" remains visible in the
    // link.
    link.text = std::move(value.raw);
    merged.aliases.push_back(std::move(link));
  }
}

}  // namespace vantrel::ingest::agc
