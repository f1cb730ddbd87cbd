/*
 * Compares two strings byte for byte, then tries each as the other wrapped in [" and "].
 */
#include "graph/storage/column_store/str_match.hpp"

namespace tessel::graph::storage::column_store {

namespace {

bool wraps(std::string_view outer, std::string_view inner) {
  // Wrapping adds four bytes, so x matches only a five-byte ["x"].
  return outer.size() == inner.size() + 4 && outer.starts_with("[\"") && outer.ends_with("\"]") &&
         outer.substr(2, inner.size()) == inner;
}

}  // namespace

bool str_eq_or_single_list(std::string_view x, std::string_view y) {
  if (x == y) return true;
  return (x.starts_with('[') || y.starts_with('[')) && (wraps(x, y) || wraps(y, x));
}

}  // namespace tessel::graph::storage::column_store
