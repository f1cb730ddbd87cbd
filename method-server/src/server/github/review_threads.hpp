#pragma once

#include <nlohmann/json.hpp>

namespace ferrule::github {

// The review records of a pull request: one per review (a "COMMENTED" review without text or comments is
// dropped), each with its top-level diff comments and their replies one level deep, then one record of its own
// for every top-level comment that no listed review claims. Never fails: odd members take fixed defaults.
nlohmann::json build_review_threads(const nlohmann::json& reviews, const nlohmann::json& review_comments);

}  // namespace ferrule::github
