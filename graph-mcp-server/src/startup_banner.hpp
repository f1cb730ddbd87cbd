#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/recipes/skill_record.hpp"
#include "server/core/skill_injection.hpp"
#include "server_cli.hpp"
#include "tools/state.hpp"

namespace tessel::mcp {

// The one line an operator reading the client's server log sees before the first request: the mode and the
// active graph's size, "; "-joined after "tessel-mcp-server: ". Standard output carries the protocol, so the
// caller writes this to standard error.
// `mode` replaces the item the command line gives, for a mode the manifest chose.
std::string startup_banner(const Cli& cli, tools::ServedGraphState& state,
                           const std::optional<std::string>& mode = std::nullopt);

// "producer skills: <n> served (<bytes> B)" and a line end, for the embedding program's skills among `served`
// with the size of their bodies; empty when the session serves none of them.
std::string producer_skills_banner_line(const std::vector<ferrule::core::AdvertisedSkill>& served,
                                        const std::vector<graph::recipes::SkillRecord>& producer);

}  // namespace tessel::mcp
