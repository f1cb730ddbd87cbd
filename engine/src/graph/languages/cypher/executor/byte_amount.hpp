#pragma once

#include <cstdint>
#include <string>

namespace tessel::graph::languages::cypher::executor {

// A byte ceiling as the texts of the statement ceilings show it: "192 MiB" for whole mebibytes, else
// "1000 bytes".
std::string byte_amount(std::uint64_t bytes);

}  // namespace tessel::graph::languages::cypher::executor
