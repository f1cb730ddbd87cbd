#pragma once

#include <string>

#include "error/engine_error.hpp"

namespace vantrel::cli {

// The text the query command shows for an engine failure. The engine words its timeout and row-ceiling
// advice for every host (per-call deadlines and work budgets that this command line does not offer); here
// that advice is replaced by what this command can do, so the message names only options that exist.
// Every other failure keeps the engine's own text.
std::string query_error_text(const tessel::error::EngineError& error);

}  // namespace vantrel::cli
