/*
 * Builds and amends the reports of retrieval decisions, and reads a call's arguments after the
 * first as constants, without a row to evaluate them against.
 */
#include "graph/languages/cypher/executor/retrieval_report.hpp"

#include <utility>

#include "graph/languages/cypher/parser/literal_constant.hpp"

namespace tessel::graph::languages::cypher::executor {

RetrievalReport exact_retrieval_report(std::string reason) {
  return RetrievalReport{"auto", "exact", std::move(reason), std::nullopt};
}

RetrievalReport retrieval_report_with_reason(RetrievalReport report, std::string reason) {
  report.reason = std::move(reason);
  return report;
}

std::optional<std::vector<datatypes::Value>> constant_trailing_arguments(std::span<const Expression> args) {
  std::vector<datatypes::Value> out;
  // Starting at 1 skips the first argument, which may depend on the row. The result is all or
  // nothing: with a literal second argument and a parameter as third, the value already collected
  // is dropped and the answer is none.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto constant = literal_value_of(args[i]);
    if (!constant) return std::nullopt;
    if (const auto* value = std::get_if<datatypes::Value>(&constant->v)) {
      out.push_back(*value);
    } else if (const auto* list = std::get_if<literal_constant::ListOf>(&constant->v)) {
      out.push_back(datatypes::Value::list(list->values));
    } else {
      // A parameter or a map is not a literal the call can fix before the rows arrive.
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor
