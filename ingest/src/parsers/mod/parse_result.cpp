#include "parsers/mod/parse_result.hpp"

#include <iterator>

namespace vantrel::ingest {
namespace {

template <typename Record>
void append_moved(std::vector<Record>& into, std::vector<Record>& from) {
  if (from.empty()) return;
  if (into.empty()) {
    into = std::move(from);
    return;
  }
  // No exact reserve here: merging many small results one after another must keep the vector's geometric
  // growth, or every append reallocates and the whole merge turns quadratic.
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void ParseResult::merge(ParseResult&& other) {
  append_moved(files, other.files);
  append_moved(functions, other.functions);
  append_moved(classes, other.classes);
  append_moved(enums, other.enums);
  append_moved(interfaces, other.interfaces);
  append_moved(type_relations, other.type_relations);
  append_moved(fields, other.fields);
  append_moved(constants, other.constants);
  append_moved(elements, other.elements);
  append_moved(selectors, other.selectors);
  append_moved(transfers, other.transfers);
  append_moved(references, other.references);
  append_moved(aliases, other.aliases);
  other = ParseResult{};
}

}  // namespace vantrel::ingest
