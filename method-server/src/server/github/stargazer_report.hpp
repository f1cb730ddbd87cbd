#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/github/stargazer_records.hpp"
#include "server/github/stargazer_selection.hpp"

namespace ferrule::github {

// The overview of one screen: the multi-lens browse, or the focused view when a selection is given, then the
// cohort inventory with samples and the drill ids. Every cut-short list says what was left out.
std::string render_screen_report(const std::string& seed, const std::vector<ScreenedUser>& users,
                                 const ScreenSummary& summary, const ScreenConfig& config,
                                 const std::optional<ScreenSelection>& selection);

// " · contributes: " and the first three names; empty for none.
std::string contributes_suffix(const std::vector<std::string>& contributions);

}  // namespace ferrule::github
