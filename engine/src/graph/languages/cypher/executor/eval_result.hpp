#pragma once

#include <expected>
#include <string>

#include "datatypes/value.hpp"
#include "error/cypher_error_class.hpp"

// Inside the executor every fallible step gives its result or an owned message text, classed where it is made
// when the mistake is the statement's (a wrong type, a bad argument, a missing element); the statement driver
// turns the first text that reaches it into the engine's error, with its class.
namespace tessel::graph::languages::cypher::executor {

using datatypes::Value;
using datatypes::ValueKind;

using error::CypherErrorClass;
using Failure = error::ClassedText;

template <typename T>
using Outcome = std::expected<T, Failure>;

using EvalResult = Outcome<Value>;
using Status = Outcome<void>;

inline std::unexpected<Failure> fail(Failure message) { return std::unexpected(std::move(message)); }
inline std::unexpected<Failure> fail(CypherErrorClass error_class, std::string message) {
  return std::unexpected(Failure(error_class, std::move(message)));
}
inline std::unexpected<Failure> type_error(std::string message) {
  return fail(CypherErrorClass::Type, std::move(message));
}
inline std::unexpected<Failure> argument_error(std::string message) {
  return fail(CypherErrorClass::Argument, std::move(message));
}

}  // namespace tessel::graph::languages::cypher::executor
