#pragma once

// Internal to the manifest and skill readers: yaml-cpp stays out of every header other files include.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

namespace ferrule::manifest {

// Ceilings of one YAML read. The reader keeps an alias as a shared node, so memory follows the text; walks
// over the tree do not, and would expand `&a [*b, *b]` chains exponentially. Every walk counts node visits,
// aliases once per use, against `max_nodes`.
struct YamlLimits {
  std::size_t max_depth = 64;
  std::size_t max_nodes = 100000;
};

// Exactly one document; no document gives a null node. A mapping that repeats a key, nesting beyond the
// depth ceiling and more nodes than the node ceiling are refused. The error is the reader's message.
std::expected<YAML::Node, std::string> load_one_document(std::string_view text, const YamlLimits& limits,
                                                         bool refuse_duplicate_keys);

// An explicit tag written before the value ("!foo", "!!str"); plain and quoted values carry none.
bool has_explicit_tag(const YAML::Node& node);
// A plain scalar, as the YAML 1.2 core schema would type it; quoted and tagged scalars are always text.
enum class ScalarKind { null, boolean, integer, floating, text };
ScalarKind scalar_kind(const YAML::Node& node);
bool is_null(const YAML::Node& node);
bool is_text(const YAML::Node& node);  // a scalar that types as text
bool is_bool(const YAML::Node& node, bool& value);

// "String(\"x\")", "Number(3)", "Bool(true)", "Null", "Sequence [...]", "Mapping {...}", "Tagged(...)".
std::string diagnostic_form(const YAML::Node& node);

// The value as JSON, under the node ceiling; the error is the JSON writer's reason.
std::expected<nlohmann::json, std::string> to_json(const YAML::Node& node, const YamlLimits& limits);

}  // namespace ferrule::manifest
