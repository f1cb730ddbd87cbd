#pragma once

#include <string_view>

namespace tessel::graph::storage::column_store {

// Byte equality that also lets a one-element list written as text (["x"]) equal its inner text x, in
// either direction; nothing else of list syntax is understood.
bool str_eq_or_single_list(std::string_view x, std::string_view y);

}  // namespace tessel::graph::storage::column_store
