#pragma once

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage::testing {

// Node types, connection types and a property key shared by the storage tests.
inline const InternedKey kFunction = InternedKey::from_name("Function");
inline const InternedKey kFile = InternedKey::from_name("File");
inline const InternedKey kCalls = InternedKey::from_name("CALLS");
inline const InternedKey kDefines = InternedKey::from_name("DEFINES");
inline const InternedKey kWeight = InternedKey::from_name("weight");

}  // namespace tessel::graph::storage::testing
