#pragma once

#include <string>

#include "datatypes/value.hpp"

namespace tessel::datatypes {

// The bracket forms every text form shares for containers: "[a, b]" for a list (or any sequence) and "{k: v, ...}" for a map in
// key order; each text form passes the function that writes one element.
template <typename List, typename AppendElement>
void append_list_text(std::string& out, const List& list, AppendElement&& append_element) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    append_element(out, list[i]);
  }
  out += ']';
}

template <typename AppendElement>
void append_map_text(std::string& out, const PropMap& map, AppendElement&& append_element) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += key;
    out += ": ";
    append_element(out, value);
  }
  out += '}';
}

}  // namespace tessel::datatypes
