/*
 * Reads the attributes of an HTML start tag from the syntax tree into owned strings, and offers
 * lookup by name and ASCII case-insensitive comparison.
 */
#include "parsers/html/html_attributes.hpp"

#include <algorithm>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::html {
namespace {

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters stay intact.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<HtmlAttribute> html_attributes(const HtmlSymbols& k, TSNode start_tag, std::string_view source) {
  std::vector<HtmlAttribute> attributes;
  for_each_child(start_tag, [&](TSNode attribute) {
    if (!is_kind(attribute, k.attribute)) return;
    std::optional<std::string> name;
    std::optional<std::string_view> value;
    for_each_child(attribute, [&](TSNode part) {
      if (is_kind(part, k.attribute_name)) {
        name = std::string(node_text(part, source));
        // Lower-casing here is what lets find_attribute compare names exactly.
        std::transform(name->begin(), name->end(), name->begin(), ascii_lower);
      } else if (is_kind(part, k.attribute_value)) {
        if (!value) value = node_text(part, source);
      } else if (is_kind(part, k.quoted_attribute_value)) {
        // An empty quoted value has no inner value node and leaves the value unset.
        const TSNode inner = first_child_of(part, k.attribute_value);
        if (!ts_node_is_null(inner)) value = node_text(inner, source);
      }
    });
    // Leaves only the lambda, so the tag's remaining attributes are still read.
    if (!name) return;
    attributes.push_back(HtmlAttribute{std::move(*name), std::string(value.value_or(std::string_view{}))});
  });
  return attributes;
}

std::optional<std::string_view> find_attribute(const std::vector<HtmlAttribute>& attributes, std::string_view name) {
  for (const HtmlAttribute& attribute : attributes) {
    // The view points into the vector's string and lives only as long as that does. An attribute
    // written without a value gives an empty view, an absent one nullopt, so callers can tell the
    // two apart.
    if (attribute.name == name) return attribute.value;
  }
  return std::nullopt;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes from b as a holds.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace vantrel::ingest::html
