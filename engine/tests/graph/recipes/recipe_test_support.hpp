#pragma once

namespace tessel::graph::recipes::testing {

// The parameter schema of a recipe that takes no parameters.
inline constexpr const char* kNoParameters = R"({"type":"object","properties":{},"additionalProperties":false})";

}  // namespace tessel::graph::recipes::testing
