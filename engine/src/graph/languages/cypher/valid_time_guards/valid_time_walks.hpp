#pragma once

#include <optional>
#include <set>
#include <string>

#include "graph/languages/cypher/parser/records.hpp"

// Two walks over one parsed statement that decide how it meets valid time. The blocker walk finds what the
// statement can reach (the node labels and relationship types of its patterns, or that it can meet any) and
// the first function or procedure that reads rows behind the row filter's back; it stays inside the statement,
// because each UNION arm and CALL { } body is walked on its own when its guards are installed. The usage walk
// finds whether the statement asks for validity itself (valid_at(), valid_during()) or calls a procedure that
// knows nothing of it, anywhere, nested statements included: either makes the graph's default not apply.
namespace tessel::graph::languages::cypher::valid_time_guards {

struct StatementReach {
  std::set<std::string> labels;
  std::set<std::string> types;
  bool any_label = false;
  bool any_type = false;
};

struct GuardWalk {
  std::optional<std::string> blocked_procedure;
  std::optional<std::string> blocked_function;
  StatementReach reach;
};

struct ValidAtUsage {
  bool uses_valid_at = false;
  bool uses_unaware_procedure = false;
};

void clause_valid_time_blocker(const Clause& clause, GuardWalk& walk);
void expression_valid_time_blocker(const Expression& expression, GuardWalk& walk);

void clause_valid_at_usage(const Clause& clause, ValidAtUsage& usage);

}  // namespace tessel::graph::languages::cypher::valid_time_guards
