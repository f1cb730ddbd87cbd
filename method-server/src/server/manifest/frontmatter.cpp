/*
 * Turns the YAML block at the head of a skill document into a record, and decodes `applies_when`
 * conditions for that block and for manifest entries alike. Small readers for text, lists and
 * booleans return a value or a refusal text, and their callers pass the first refusal straight up,
 * so a partly filled record is not handed out. The chosen scalar reading travels down through the
 * text and list readers and settles what counts as text.
 */
#include "server/manifest/frontmatter.hpp"

#include <set>

#include "server/manifest/applies_when_yaml.hpp"

namespace ferrule::skills {
namespace {

using manifest::is_null;

constexpr manifest::YamlLimits kFrontmatterLimits{.max_depth = 128, .max_nodes = 100000};

std::string duplicate(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// A scalar as text under the chosen reading; none when the value has the wrong shape.
std::optional<std::string> scalar_text(const YAML::Node& node, ScalarReading reading) {
  // Under the literal reading a null is the empty string, so `name:` with nothing after it decodes
  // to an empty name; under the typed reading a null is no text and the caller refuses it.
  if (node.IsNull()) return reading == ScalarReading::literal ? std::optional<std::string>("") : std::nullopt;
  if (!node.IsScalar()) return std::nullopt;
  if (reading == ScalarReading::typed && !manifest::is_text(node)) return std::nullopt;
  return node.Scalar();
}

std::expected<std::string, std::string> text_field(const YAML::Node& node, ScalarReading reading) {
  auto text = scalar_text(node, reading);
  if (!text) return std::unexpected(wrong_type(node, "a string"));
  return *text;
}

std::expected<std::vector<std::string>, std::string> text_list(const YAML::Node& node, ScalarReading reading) {
  std::vector<std::string> items;
  // Has to precede the sequence test, which a null would fail: in front matter `references_tools:`
  // without a value equals leaving the key out.
  if (node.IsNull() && reading == ScalarReading::literal) return items;
  if (!node.IsSequence()) return std::unexpected(wrong_type(node, "a sequence"));
  for (const auto& item : node) {
    auto text = text_field(item, reading);
    if (!text) return std::unexpected(std::move(text.error()));
    items.push_back(std::move(*text));
  }
  return items;
}

std::expected<GraphPropertyCheck, std::string> property_check(const YAML::Node& node, ScalarReading reading) {
  if (!node.IsMap()) return std::unexpected(wrong_type(node, "struct GraphPropertyCheck"));
  std::optional<std::string> node_type;
  std::optional<std::string> prop_name;
  for (const auto& entry : node) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : manifest::diagnostic_form(entry.first);
    // The slot also records what was seen. It is empty until its key comes by, so a second
    // `node_type` is refused instead of overwriting the first.
    std::optional<std::string>* slot = key == "node_type" ? &node_type : key == "prop_name" ? &prop_name : nullptr;
    if (slot == nullptr) {
      return std::unexpected("unknown field `" + key + "`, expected `node_type` or `prop_name`");
    }
    if (slot->has_value()) return std::unexpected(duplicate(key));
    auto text = text_field(entry.second, reading);
    if (!text) return std::unexpected(std::move(text.error()));
    *slot = std::move(*text);
  }
  // An empty mapping passes the loop without an error, so absence has to be tested here before the
  // two values are dereferenced.
  if (!node_type) return std::unexpected(std::string("missing field `node_type`"));
  if (!prop_name) return std::unexpected(std::string("missing field `prop_name`"));
  return GraphPropertyCheck{std::move(*node_type), std::move(*prop_name)};
}

// Compares the scalar's raw text and ignores its tag, so a quoted "true" is accepted while `yes`,
// `on` and `1` are refused.
std::expected<bool, std::string> boolean(const YAML::Node& node) {
  if (node.IsScalar()) {
    const std::string& text = node.Scalar();
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
  }
  return std::unexpected(wrong_type(node, "a boolean"));
}

}  // namespace

std::string wrong_type(const YAML::Node& found, std::string_view expected) {
  return "invalid type: " + manifest::diagnostic_form(found) + ", expected " + std::string(expected);
}

std::string_view delivery_text(Delivery delivery) { return delivery == Delivery::eager ? "eager" : "lazy"; }

std::expected<std::optional<AppliesWhen>, std::string> decode_applies_when(const YAML::Node& value,
                                                                         ScalarReading reading) {
  // This nullopt fills the inner optional: decoding succeeded and there are no conditions, which
  // differs from the refusal returned for a wrong shape.
  if (is_null(value)) return std::nullopt;
  if (!value.IsMap()) return std::unexpected(wrong_type(value, "struct AppliesWhen"));
  AppliesWhen conditions;
  std::set<std::string> seen;
  for (const auto& entry : value) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : manifest::diagnostic_form(entry.first);
    const YAML::Node& item = entry.second;
    if (key != "graph_has_node_type" && key != "graph_has_property" && key != "tool_registered" &&
        key != "extension_enabled") {
      return std::unexpected("unknown field `" + key +
                             "`, expected one of `graph_has_node_type`, `graph_has_property`, `tool_registered`, "
                             "`extension_enabled`");
    }
    // The key is recorded before its value is looked at, so a null `tool_registered` followed by a
    // second one is still a duplicate.
    if (!seen.insert(key).second) return std::unexpected(duplicate(key));
    // Leaves the condition unset. Without this skip the literal reading would turn the null into
    // an empty string and make a condition of it.
    if (is_null(item)) continue;
    if (key == "graph_has_node_type") {
      auto types = text_list(item, reading);
      if (!types) return std::unexpected(std::move(types.error()));
      conditions.graph_has_node_type = std::move(*types);
    } else if (key == "graph_has_property") {
      auto check = property_check(item, reading);
      if (!check) return std::unexpected(std::move(check.error()));
      conditions.graph_has_property = std::move(*check);
    } else {
      auto text = text_field(item, reading);
      if (!text) return std::unexpected(std::move(text.error()));
      (key == "tool_registered" ? conditions.tool_registered : conditions.extension_enabled) = std::move(*text);
    }
  }
  // An empty mapping ends here as a value with its four conditions unset, whereas a null gave no
  // value at all.
  return conditions;
}

std::expected<SkillFrontmatter, std::string> decode_skill_frontmatter(std::string_view text) {
  auto root = manifest::load_one_document(text, kFrontmatterLimits, false);
  if (!root) return std::unexpected(std::move(root.error()));
  SkillFrontmatter record;
  // An empty block yields the defaults. yaml-cpp tags a plain scalar `?` and a quoted one `!`, so
  // a quoted empty string does not count as an empty block and is refused as a wrong type.
  if (root->IsNull() || (root->IsScalar() && root->Scalar().empty() && root->Tag() == "?")) return record;
  if (!root->IsMap()) return std::unexpected(wrong_type(*root, "struct SkillFrontmatter"));
  constexpr auto literal = ScalarReading::literal;
  std::set<std::string> seen;
  for (const auto& entry : *root) {
    // A key that is itself a list or a mapping cannot be one of the known names, so it is skipped
    // like an unknown key.
    if (!entry.first.IsScalar()) continue;
    const std::string& key = entry.first.Scalar();
    const YAML::Node& value = entry.second;
    static const std::set<std::string> kKnown = {"name", "description", "applies_to", "references_tools",
                                                 "references_arguments", "references_properties",
                                                 "auto_inject_hint", "applies_when", "delivery"};
    if (!kKnown.contains(key)) continue;
    // Comes after the skip of unknown keys, so this test refuses a repeated known key and takes no
    // notice of a repeated unknown one.
    if (!seen.insert(key).second) return std::unexpected(duplicate(key));
    if (key == "name" || key == "description") {
      auto field = text_field(value, literal);
      if (!field) return std::unexpected(std::move(field.error()));
      (key == "name" ? record.name : record.description) = std::move(*field);
    } else if (key.starts_with("references_")) {
      // The known set holds three names with this prefix, so the last arm of the choice below
      // stands for `references_properties`. A further `references_` key would need an arm of its
      // own.
      auto list = text_list(value, literal);
      if (!list) return std::unexpected(std::move(list.error()));
      (key == "references_tools"       ? record.references_tools
       : key == "references_arguments" ? record.references_arguments
                                       : record.references_properties) = std::move(*list);
    } else if (key == "applies_to") {
      // A null leaves the field unset, while an empty mapping sets it to an empty map.
      if (is_null(value)) continue;
      if (!value.IsMap()) return std::unexpected(wrong_type(value, "a map"));
      std::map<std::string, std::string> components;
      for (const auto& component : value) {
        auto name = text_field(component.first, literal);
        if (!name) return std::unexpected(std::move(name.error()));
        auto requirement = text_field(component.second, literal);
        if (!requirement) return std::unexpected(std::move(requirement.error()));
        // A component listed twice keeps its last requirement, unlike the top-level keys, where a
        // repeat is refused.
        components[*name] = std::move(*requirement);
      }
      record.applies_to = std::move(components);
    } else if (key == "auto_inject_hint") {
      auto flag = boolean(value);
      if (!flag) return std::unexpected(std::move(flag.error()));
      record.auto_inject_hint = *flag;
    } else if (key == "applies_when") {
      auto conditions = decode_applies_when(value, literal);
      if (!conditions) return std::unexpected(std::move(conditions.error()));
      record.applies_when = std::move(*conditions);
    } else if (key == "delivery") {
      // The scalar test is repeated beside each name so that a diagnostic form reading the same
      // cannot select a variant. A null is no scalar, so `delivery:` without a value is refused
      // and does not fall back to the default.
      const std::string found = value.IsScalar() ? value.Scalar() : manifest::diagnostic_form(value);
      if (found == "eager" && value.IsScalar()) {
        record.delivery = Delivery::eager;
      } else if (found == "lazy" && value.IsScalar()) {
        record.delivery = Delivery::lazy;
      } else {
        return std::unexpected("unknown variant `" + found + "`, expected `eager` or `lazy`");
      }
    }
  }
  return record;
}

}  // namespace ferrule::skills
