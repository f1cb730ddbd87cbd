#pragma once

#include <string>

namespace tessel::graph::languages::cypher::executor {

// The memory ceiling's refusal `text` as it reads for a statement that has a LIMIT clause already: adding one
// is no advice, since a LIMIT bounds the rows the statement returns, not what it holds on the way to them.
// Other texts are returned as they are.
std::string ceiling_advice_for_limited_statement(std::string text);

}  // namespace tessel::graph::languages::cypher::executor
