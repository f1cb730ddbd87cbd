#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace vantrel::ingest::docs {

// Most front matter is a few flat lines, `key: value` each, where a value is a plain or simply quoted scalar or a
// one-line list of such scalars. This reader takes only texts of that shape and reads them as the YAML library
// reading of `parse_front_matter_yaml` does: the same pairs, ascending by key, the last of repeated keys kept.
// It answers none for every other text (nesting, block lists, comments, escapes, anchors, tabs, carriage
// returns, unusual characters, anything it is not sure of), which then goes to the library, errors included.
std::optional<std::vector<std::pair<std::string, tessel::datatypes::Value>>> read_plain_front_matter(
    std::string_view yaml);

}  // namespace vantrel::ingest::docs
