#pragma once

#include <optional>
#include <string>

#include "graph/dir_graph/constraint_audit.hpp"

namespace tessel::graph::io {

// Compares the audits taken before and after the load rewrote its legacy endpoint references and describes
// the first breach the rewrite brought in: a uniqueness group of two or more whose members were not all
// together before (groups are examined first), else a violation record the first audit lacks. Breaches the
// file already held are accepted. None when the rewrite introduced nothing.
std::optional<std::string> first_new_finding(const schema::ConstraintAudit& before, const schema::ConstraintAudit& after);

}  // namespace tessel::graph::io
