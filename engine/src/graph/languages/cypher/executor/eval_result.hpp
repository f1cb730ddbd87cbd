#pragma once

#include <expected>
#include <string>

#include "datatypes/value.hpp"

// Inside the executor every fallible step gives its result or an owned message text; the statement driver
// turns the first text that reaches it into the engine's error.
namespace tessel::graph::languages::cypher::executor {

using datatypes::Value;
using datatypes::ValueKind;

template <typename T>
using Outcome = std::expected<T, std::string>;

using EvalResult = Outcome<Value>;
using Status = Outcome<void>;

inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace tessel::graph::languages::cypher::executor
