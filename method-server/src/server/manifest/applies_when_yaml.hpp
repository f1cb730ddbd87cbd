#pragma once

// Internal: the `applies_when` decoder over a parsed YAML value, shared by the front matter reader and the
// manifest's inline skill entries.

#include <expected>
#include <optional>
#include <string>

#include "server/manifest/yaml_tree.hpp"
#include "server/manifest/frontmatter.hpp"

namespace ferrule::skills {

// "invalid type: <found>, expected <shape>".
std::string wrong_type(const YAML::Node& found, std::string_view expected);

// Front matter reads every scalar as its literal text; a manifest value keeps its YAML type, so there a number
// or a boolean where text is expected is refused.
enum class ScalarReading { literal, typed };

// A null gives none; a mapping decodes; anything else is refused as "struct AppliesWhen".
std::expected<std::optional<AppliesWhen>, std::string> decode_applies_when(const YAML::Node& value,
                                                                         ScalarReading reading);

// The manifest's entry point: scalars already typed.
inline std::expected<std::optional<AppliesWhen>, std::string> decode_applies_when_value(const YAML::Node& value) {
  return decode_applies_when(value, ScalarReading::typed);
}

}  // namespace ferrule::skills
