/*
 * Helpers that turn tree-sitter nodes and their source text into parts of a function's record:
 * node text, branch counts, dotted scope names and scope properties. Nodes carry only byte
 * positions, so each helper that reads text needs the same source the tree was parsed from.
 * set_scope_props stores the nesting depth that disambiguate_nested_functions later reads, so it
 * has to run first.
 */
#pragma once
// PROVISIONAL: stands for the shared parse helpers until the driver branch lands them.
#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/mod/parse_result.hpp"

namespace vantrel::ingest {
std::string_view node_text(TSNode node, std::string_view source);
std::optional<std::string> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind);
std::pair<std::uint32_t, std::uint32_t> complexity_metrics(TSNode body, std::span<const std::string_view> branch_kinds,
                                                           std::span<const std::string_view> nested_kinds);
std::vector<std::string> procedure_names(std::string_view text);
std::string join_scoped_name(std::string_view prefix, std::span<const std::string> scopes, std::string_view name);
std::optional<std::vector<std::string>> push_scope(const std::optional<std::vector<std::string>>& scopes,
                                                   std::string_view name);
void set_scope_props(ParsedFunction& function, std::string_view module, std::span<const std::string> scopes,
                     std::uint32_t depth);
std::optional<std::string_view> content_skip_reason(std::string_view text);
std::optional<std::vector<Annotation>> collect_annotations(TSNode root, std::string_view source,
                                                           std::span<const std::string_view> comment_kinds);
// Edits `qualified_name` in place, so anything that copied a name earlier still holds the old one.
void disambiguate_nested_functions(std::vector<ParsedFunction>& functions);
}  // namespace vantrel::ingest
