/*
 * Turns two constraint audits into at most one line of message text. Two passes run in a fixed
 * order, uniqueness groups and then single-entity violations, and the first offender met ends the
 * search, so later breaches go unmentioned. Each pass has its own formatter, and both open with
 * the same operation name.
 */
#include "graph/io/normalization_findings.hpp"

#include <algorithm>

#include "datatypes/value_text.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::io {
namespace {

constexpr std::string_view kOperation = "legacy endpoint-reference normalization";

template <typename Range, typename Render>
std::string joined(const Range& items, Render render) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += render(item);
  }
  return out;
}

// Properties and values are joined separately, each in the key's order, so a two-property key
// reads as Type(a, b): [x, y].
std::string group_finding(const schema::UniqueGroupKey& key) {
  return std::string(kOperation) + " introduces a UNIQUE/NODE KEY violation on " + key.node_type + "(" +
         joined(key.properties, [](const std::string& p) { return p; }) + "): [" +
         joined(key.values, [](const datatypes::Value& v) { return datatypes::value_debug(v); }) + "]";
}

std::string record_finding(const schema::AuditedViolation& record) {
  // A record without a type is worded as a breach of the required constraint.
  const auto requirement = record.typed ? schema::ConstraintRequirement::of_type(*record.typed)
                                        : schema::ConstraintRequirement::required();
  return std::string(kOperation) + " introduces a " + requirement.fmt_debug() + " constraint violation on " +
         record.type_name + "." + record.property + " at " +
         (record.entity_kind == schema::ConstraintEntity::Node ? "node" : "relationship") + " " +
         std::to_string(record.entity.index);
}

}  // namespace

std::optional<std::string> first_new_finding(const schema::ConstraintAudit& before, const schema::ConstraintAudit& after) {
  for (const auto& [key, members] : after.unique_groups) {
    if (members.size() < 2) continue;
    // The subset test needs both member lists sorted alike. Members {3, 7, 9} shrinking to {3, 9}
    // pass, while {3, 12} is reported, as is a key with no earlier group.
    const auto earlier = before.unique_groups.find(key);
    // A group the file already had keeps being accepted while it only shrinks or stays as it was.
    if (earlier != before.unique_groups.end() &&
        std::includes(earlier->second.begin(), earlier->second.end(), members.begin(), members.end())) {
      continue;
    }
    return group_finding(key);
  }
  for (const schema::AuditedViolation& record : after.violations) {
    if (!before.violations.contains(record)) return record_finding(record);
  }
  return std::nullopt;
}

}  // namespace tessel::graph::io
