#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace vantrel::ingest::docs {

struct FrontMatterSplit {
  std::optional<std::string_view> yaml;  // the lines between the opening and the closing "---", when both exist
  std::string_view body;                 // the text after the closing line; the whole text without front matter
};

// Front matter is a first line "---" up to the next line "---" (a '\r' before a line's '\n' is ignored).
FrontMatterSplit split_front_matter(std::string_view text);

// The front matter as (key, value) pairs in ascending key order, the last of repeated keys kept. Scalars are
// typed by our rules, not the YAML library's: a quoted scalar is a String; a plain one is Null ("", "~", null),
// Boolean (true, false, in lower, title or upper case), Int64, Float64, a Date (YYYY-MM-DD) or else a String.
// Sequences become Lists and mappings Maps. An error text when the front matter is not a mapping or cannot
// be read.
std::expected<std::vector<std::pair<std::string, tessel::datatypes::Value>>, std::string> parse_front_matter(
    std::string_view yaml);

// The same reading through the YAML library alone. `parse_front_matter` takes the common flat headers (one
// `key: value` a line) through a reader of that shape only, which gives what this one gives, and hands every
// other text here; the two are kept side by side so that they can be compared.
std::expected<std::vector<std::pair<std::string, tessel::datatypes::Value>>, std::string> parse_front_matter_yaml(
    std::string_view yaml);

// A whole YAML text as one value (the first document; a blank text is Null), typed as front matter is except
// that a date stays the text it is: configuration files compare what they hold as written. "invalid YAML: ..."
// when it cannot be read.
std::expected<tessel::datatypes::Value, std::string> parse_yaml_value(std::string_view yaml);

}  // namespace vantrel::ingest::docs
