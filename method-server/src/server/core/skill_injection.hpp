#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/method_server.hpp"
#include "server/skills/gating.hpp"

// Publishing a resolved skill set: blocks in the descriptions of the tools a skill is about, one prompt per
// skill and the loader tool `skill`. Every pass first takes out what the previous one put in.
namespace ferrule::core {

inline constexpr const char* kSkillLoaderName = "skill";
inline constexpr const char* kSkillBlockMarker = "<!-- mcp-skill:";

struct SkillInjectionSettings {
  nlohmann::json extensions = nlohmann::json::object();  // the manifest's `extensions`, for extension_enabled
};

struct AdvertisedSkill {
  skills::SkillSource source;
  std::string name;
  std::string description;
  skills::Delivery delivery = skills::Delivery::lazy;
};

// Refused, changing nothing, inside a result-postprocess hook or another pass on this thread.
std::expected<std::vector<AdvertisedSkill>, std::string> inject_skills(MethodServer& server,
                                                                       const SkillInjectionSettings& settings,
                                                                       const skills::ResolvedSkills& resolved);

// The start-up form: a refusal is logged as an error and gives an empty list.
std::vector<AdvertisedSkill> apply_resolved_skills(MethodServer& server, const SkillInjectionSettings& settings,
                                                   const skills::ResolvedSkills& resolved);

// Kept by the embedding server to publish a freshly resolved set later; owns nothing of the server.
class SkillReloader {
 public:
  SkillReloader(std::weak_ptr<MethodServer> server, SkillInjectionSettings settings)
      : server_(std::move(server)), settings_(std::move(settings)) {}
  std::expected<std::vector<AdvertisedSkill>, std::string> reinject_skills(const skills::ResolvedSkills& resolved) const;

 private:
  std::weak_ptr<MethodServer> server_;
  SkillInjectionSettings settings_;
};

}  // namespace ferrule::core
