/*
 * Stores skills as graph nodes keyed by name and reads them back. Writing validates first, checks
 * whether the name is taken, then merges, so an invalid record leaves the graph untouched. Both
 * readers fetch the same columns through read_type_properties and share skill_from_row; a lookup
 * by name fills in the body, while the listing leaves it empty.
 */
#include "graph/recipes/skill_store.hpp"

#include <algorithm>

#include "datatypes/prop_map.hpp"
#include "graph/recipes/record_statements.hpp"

namespace tessel::graph::recipes {
namespace {

using datatypes::Value;

const std::vector<std::string>& skill_columns() {
  // skill_from_row reads these by index, 0 for name up to 4 for delivery, so the order here and
  // the indexes there must change together.
  static const std::vector<std::string> columns{"name", "description", "body", "references_tools", "delivery"};
  return columns;
}

// Stored skills are not validated again; an unreadable delivery reads as lazy.
SkillRecord skill_from_row(const std::vector<Value>& row, bool with_body) {
  SkillRecord record;
  record.name = property_text(row[0]);
  record.description = property_text(row[1]);
  // The query fetches the body column in either case; the flag just decides whether it is copied
  // into the record.
  if (with_body) record.body = property_text(row[2]);
  record.references_tools = property_texts(row[3]);
  record.delivery = parse_skill_delivery(property_text(row[4])).value_or(SkillDelivery::Lazy);
  return record;
}

}  // namespace

std::expected<bool, error::EngineError> write_skills(engine::Engine& engine, engine::Graph& graph,
                                                     const SkillRecord& record) {
  if (auto valid = validate_skill(record); !valid) return std::unexpected(std::move(valid.error()));
  // Must come before the MERGE, which creates the node when it is missing and would make this true
  // for new skills as well.
  const bool existed = find_skill_nodes(engine, graph, record.name).has_value();
  Value::List tools;
  for (const auto& tool : record.references_tools) tools.push_back(Value::string(tool));
  param::QueryParams params;
  params.emplace("name", Value::string(record.name));
  // The name is missing from the map because the MERGE pattern already sets it on a new node and
  // matches it on an existing one. An empty tool list is still written, so it replaces an earlier
  // list.
  params.emplace("props", Value::map(datatypes::PropMap::from_entries({
                              {"body", Value::string(record.body)},
                              {"delivery", Value::string(std::string(skill_delivery_name(record.delivery)))},
                              {"description", Value::string(record.description)},
                              {"references_tools", Value::list(std::move(tools))},
                          })));
  const std::string text = "MERGE (s:" + std::string(kSkillNodeType) + " {name: $name}) SET s += $props";
  if (auto written = run_record_write(engine, graph, text, params); !written)
    return std::unexpected(std::move(written.error()));
  return existed;
}

std::expected<SkillRecord, error::EngineError> find_skill_nodes(engine::Engine& engine, const engine::Graph& graph,
                                                                std::string_view name) {
  auto rows = read_type_properties(engine, graph, kSkillNodeType, skill_columns());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Names are matched exactly, with case and without trimming; the scan stops at the first hit.
  for (const auto& row : *rows)
    if (property_text(row[0]) == name) return skill_from_row(row, true);
  return std::unexpected(error::variant::NodeNotFound{std::string(kSkillNodeType), std::string(name)});
}

std::expected<std::vector<SkillRecord>, error::EngineError> read_skills(engine::Engine& engine,
                                                                        const engine::Graph& graph) {
  auto rows = read_type_properties(engine, graph, kSkillNodeType, skill_columns());
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<SkillRecord> skills;
  skills.reserve(rows->size());
  for (const auto& row : *rows) skills.push_back(skill_from_row(row, false));
  // The empty braces select the default less-than ordering, applied to the name member, so names
  // sort by bytes: "Zed" comes before "abc".
  std::ranges::stable_sort(skills, {}, &SkillRecord::name);
  return skills;
}

}  // namespace tessel::graph::recipes
