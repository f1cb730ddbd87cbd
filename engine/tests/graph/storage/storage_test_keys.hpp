#pragma once

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage::testing {

// Node types, connection types and property keys shared by the storage tests.
inline constexpr InternedKey kFunction = InternedKey::from_name("Function");
inline constexpr InternedKey kFile = InternedKey::from_name("File");
inline constexpr InternedKey kItem = InternedKey::from_name("Item");
inline constexpr InternedKey kNode = InternedKey::from_name("Node");
inline constexpr InternedKey kCalls = InternedKey::from_name("CALLS");
inline constexpr InternedKey kDefines = InternedKey::from_name("DEFINES");
inline constexpr InternedKey kWeight = InternedKey::from_name("weight");
inline constexpr InternedKey kName = InternedKey::from_name("name");
inline constexpr InternedKey kA = InternedKey::from_name("a");

}  // namespace tessel::graph::storage::testing
