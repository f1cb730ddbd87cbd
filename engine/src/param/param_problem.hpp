#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "param/param_decode_error.hpp"

// Problems with parameter values the engine cannot hold, in the one record form the recipe layer and the
// query tools report them in.
namespace tessel::param {

struct ParamProblem {
  // Kinds as the reports carry them.
  static constexpr std::uint8_t kIntegerOutOfRange = 3;
  static constexpr std::uint8_t kUnusableValue = 2;

  std::string path;
  std::string message;
  std::uint8_t kind = kUnusableValue;
  bool operator==(const ParamProblem&) const = default;
};

// One problem for every integer of the value above the signed 64-bit maximum, in document order, each named by
// its path below `path` ("p.ids[1]", "p.options.limit"). Walks with an explicit stack.
void collect_out_of_range_integers(const nlohmann::json& value, const std::string& path,
                                   std::vector<ParamProblem>& problems);

// The problem of a query parameter that could not be converted, "Query parameter {name} {reason}". The nesting
// reason has no kind of its own and reports as an unusable value.
std::vector<ParamProblem> query_parameter_problem(const std::string& name, ParamDecodeKind reason);

}  // namespace tessel::param
