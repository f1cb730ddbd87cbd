/*
 * Selects functions by comparing the text of their qualified names and gathers copies into one
 * relation, leaving the function list itself as it was.
 */
#include "parsers/shared/direct_methods.hpp"

#include <string>
#include <utility>

namespace vantrel::ingest {

void add_direct_methods_relation(ParseResult& result, std::string_view type_name, std::string_view separator,
                                 std::size_t first_function) {
  TypeRelation relation;
  for (std::size_t i = first_function; i < result.functions.size(); ++i) {
    const std::string_view name = result.functions[i].qualified_name;
    // The separator must follow at once, so for type "Foo" and "::" the name "FooBar::run" is
    // passed over.
    if (name.size() < type_name.size() + separator.size() || !name.starts_with(type_name) ||
        name.substr(type_name.size(), separator.size()) != separator) {
      continue;
    }
    // "Foo::run" leaves "run" and is kept; "Foo::Bar::run" leaves "Bar::run" and is not.
    if (name.substr(type_name.size() + separator.size()).find(separator) != std::string_view::npos) continue;
    relation.methods.push_back(result.functions[i]);
  }
  if (relation.methods.empty()) return;
  relation.type_name = std::string(type_name);
  relation.kind = "inherent";
  result.type_relations.push_back(std::move(relation));
}

}  // namespace vantrel::ingest
