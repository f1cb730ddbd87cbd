/*
 * Builds ParamProblem records in two ways: by walking a JSON tree for integers too large for a
 * signed 64-bit value, and by wrapping one decode reason for a named parameter. Both put the path
 * into the message as well as into its own field.
 */
#include "param/param_problem.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <utility>

namespace tessel::param {

void collect_out_of_range_integers(const nlohmann::json& value, const std::string& path,
                                   std::vector<ParamProblem>& problems) {
  constexpr auto kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Children are pushed last first, so that they are taken in document order.
  std::vector<std::pair<const nlohmann::json*, std::string>> pending;
  pending.emplace_back(&value, path);
  while (!pending.empty()) {
    // The entry is moved out before the pop, because the pushes below can reallocate the vector.
    auto [node, at] = std::move(pending.back());
    pending.pop_back();
    if (node->is_number_unsigned()) {
      // 9223372036854775807 passes and 9223372036854775808 is reported; negative integers are held
      // in the signed form and never get here.
      if (node->get_ref<const nlohmann::json::number_unsigned_t&>() > kSignedMax) {
        ParamProblem problem;
        // The message copies the path, so it must be built before the path is moved away.
        problem.message = at + " integer is outside Tessel's exact signed 64-bit range";
        problem.path = std::move(at);
        problem.kind = ParamProblem::kIntegerOutOfRange;
        problems.push_back(std::move(problem));
      }
    } else if (node->is_array()) {
      for (std::size_t i = node->size(); i-- > 0;)
        pending.emplace_back(&(*node)[i], at + "[" + std::to_string(i) + "]");
    } else if (node->is_object()) {
      std::vector<std::pair<const nlohmann::json*, std::string>> members;
      for (const auto& [key, member] : node->items()) members.emplace_back(&member, at + "." + key);
      for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back(std::move(*it));
    }
  }
}

std::vector<ParamProblem> query_parameter_problem(const std::string& name, ParamDecodeKind reason) {
  ParamDecodeError error;
  error.path = name;
  error.kind = reason;
  ParamProblem problem;
  problem.path = name;
  problem.message = error.message();
  problem.kind =
      reason == ParamDecodeKind::IntegerOutOfRange ? ParamProblem::kIntegerOutOfRange : ParamProblem::kUnusableValue;
  return {std::move(problem)};
}

}  // namespace tessel::param
