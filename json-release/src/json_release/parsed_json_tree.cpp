/*
 * Builds a JSON tree from text; malformed input yields a discarded value instead of an exception.
 */
#include "json_release/parsed_json_tree.hpp"

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"

namespace vantrel::json_release {

nlohmann::json parse_json_tree(std::string_view text) {
  nlohmann::json tree;
  const JsonTreeUnwindRelease half_built(tree);
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(tree, false);
  // Strict parsing: text left after the first value, as in `1 2`, is a fault too.
  if (!nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true) || builder.is_errored()) {
    // Must precede the assignment, which destroys the old tree.
    release_json_tree(tree);  // what the parser built before the fault
    tree = nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return tree;
}

}  // namespace vantrel::json_release
