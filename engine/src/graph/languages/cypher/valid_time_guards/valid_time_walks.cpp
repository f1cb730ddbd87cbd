#include "graph/languages/cypher/valid_time_guards/valid_time_walks.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/syntax_walk.hpp"
#include "graph/languages/cypher/procedure_valid_time_class.hpp"

namespace tessel::graph::languages::cypher::valid_time_guards {

namespace {

// Functions that read a node's relationships straight from storage, so no row filter can hide a relationship
// from them.
constexpr std::array<std::string_view, 4> kBlockedFunctions = {"degree", "indegree", "outdegree",
                                                               "shortest_path_length"};

// The two walks are hooks of the shared walk (syntax_walk.hpp), so both reach every part of a statement that
// reads rows or calls a function. A statement nested deep is walked on a fresh stack segment when the stack
// runs short.
class BlockerHooks {
 public:
  static constexpr bool kGuardsStack = true;

  explicit BlockerHooks(GuardWalk& walk) : walk_(walk) {}

  void node(const NodePattern& node) {
    StatementReach& reach = walk_.reach;
    bool labelled = !node.extra_labels.empty();
    if (node.alt_labels) {
      for (const std::string& label : *node.alt_labels) reach.labels.insert(label);
      labelled = labelled || !node.alt_labels->empty();
    } else if (node.node_type) {
      reach.labels.insert(*node.node_type);
      labelled = true;
    }
    for (const std::string& label : node.extra_labels) reach.labels.insert(label);
    if (!labelled || !node.label_params.empty()) reach.any_label = true;
  }

  void edge(const EdgePattern& edge) {
    StatementReach& reach = walk_.reach;
    // The nodes a longer walk passes through may carry any label.
    if (edge.var_length && edge.var_length->second > 1) reach.any_label = true;
    bool typed = false;
    if (edge.connection_types) {
      for (const std::string& type : *edge.connection_types) reach.types.insert(type);
      typed = !edge.connection_types->empty();
    } else if (edge.connection_type) {
      reach.types.insert(*edge.connection_type);
      typed = true;
    }
    if (!typed || !edge.type_params.empty()) reach.any_type = true;
  }

  void function(const std::string& name) {
    if (walk_.blocked_function) return;
    if (std::any_of(kBlockedFunctions.begin(), kBlockedFunctions.end(),
                    [&](std::string_view blocked) { return ascii_iequals(name, blocked); }))
      walk_.blocked_function = name;
  }

  void call(const CallClause& call) {
    const std::string& name = call.procedure_name;
    switch (procedure_valid_time_class(name)) {
      case ProcedureValidTimeClass::Metadata: break;
      case ProcedureValidTimeClass::WholeGraph:
        walk_.reach.any_label = true;
        walk_.reach.any_type = true;
        break;
      case ProcedureValidTimeClass::Unaware:
        if (!walk_.blocked_procedure) walk_.blocked_procedure = name;
        break;
    }
  }

  // Set-operation arms and CALL { } bodies are not walked.
  bool enters_nested() const { return false; }

 private:
  GuardWalk& walk_;
};

class UsageHooks {
 public:
  static constexpr bool kGuardsStack = true;

  explicit UsageHooks(ValidAtUsage& usage) : usage_(usage) {}

  void function(const std::string& name) {
    if (ascii_iequals(name, "valid_at") || ascii_iequals(name, "valid_during")) usage_.uses_valid_at = true;
  }
  void call(const CallClause& call) {
    if (procedure_valid_time_class(call.procedure_name) == ProcedureValidTimeClass::Unaware)
      usage_.uses_unaware_procedure = true;
  }
 private:
  ValidAtUsage& usage_;
};

}  // namespace

void clause_valid_time_blocker(const Clause& clause, GuardWalk& walk) {
  BlockerHooks hooks(walk);
  SyntaxWalk(hooks).clause(clause);
}

void expression_valid_time_blocker(const Expression& expression, GuardWalk& walk) {
  BlockerHooks hooks(walk);
  SyntaxWalk(hooks).expression(expression);
}

void clause_valid_at_usage(const Clause& clause, ValidAtUsage& usage) {
  UsageHooks hooks(usage);
  SyntaxWalk(hooks).clause(clause);
}

}  // namespace tessel::graph::languages::cypher::valid_time_guards
