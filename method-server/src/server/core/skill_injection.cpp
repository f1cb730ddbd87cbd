/*
 * Publishes resolved skills as prompts, as blocks in the descriptions of the tools they concern,
 * and through a loader tool that returns a skill's body by name. inject_skills first filters the
 * skills against a snapshot of the router, then replaces the results of the previous pass in one
 * change_router call, and last clears session marks for bodies that changed. Each block begins
 * with a marker, by which the next pass finds and removes it. The loader tool and the passes share
 * the session log, which is used under its own mutex.
 */
#include "server/core/skill_injection.hpp"

#include <map>
#include <set>

#include "json_release/json_tree_release.hpp"
#include "server/args/tool_args.hpp"
#include "server/core/budget_preview.hpp"
#include "server/core/typed_tool.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"
#include "server/support/siphash.hpp"
#include "server/support/text_lists.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::core {
namespace {

constexpr std::string_view kSkillLogTarget = "ferrule::server::server";
constexpr std::string_view kNestedPassRefusal =
    "reinject_skills was called from inside a result-postprocess hook or a skill-resolution pass, and is refused "
    "there. Neither has a peer to send notifications/tools/list_changed through, so the rebuilt surface would be "
    "invisible to every connected client; a rebuild nested inside the resolution pass is additionally overwritten "
    "by the pass containing it. Return first, then drive reinject_skills from the tool handler and notify the peer.";
// Parts of this text describe behaviour set elsewhere: the ten minutes are
// SessionSkillLog::kTimeToLive, and the loader returns the stored body unchanged. Change them
// together.
constexpr std::string_view kLoaderDescription =
    "Load a skill's full methodology by name. A tool description that ends in `skill(\"<name>\")` is telling you to "
    "call this before you use that tool. Returns the skill body verbatim — never truncated, never a preview. Pass "
    "`name` exactly as the pointer spells it. Skills are per-session: what you load is remembered for as long as "
    "this session keeps working, and a new session, or one that has made no tool call for ten minutes, starts "
    "empty.";

// A skill to be written into tool descriptions. `targets` holds only tools that were registered
// and enabled in the snapshot, without duplicates.
struct SkillInjection {
  std::string name;
  std::string description;
  std::string body;
  std::vector<std::string> targets;
  bool lazy = false;
};

// The closing part belongs to the header, so a search for the skill "grep" does not match the
// block of "grep_all".
std::string header(const std::string& name) { return std::string(kSkillBlockMarker) + name + " -->"; }

// The text starts with a blank line, which `stripped` removes together with the marker.
std::string block(const SkillInjection& injection, bool loader) {
  std::string text = "\n\n" + header(injection.name);
  const std::string_view description = support::trim_white_space(injection.description);
  if (!description.empty()) text += "\n\n## When to use\n\n" + std::string(description);
  // A lazy skill gets a pointer only when the loader is there to follow it; otherwise the whole
  // body goes into the description.
  if (loader && injection.lazy) {
    text += "\n\nLoad the full methodology with " + std::string(kSkillLoaderName) + "(" +
            support::quoted(injection.name) + ") before first use.";
  } else {
    text += "\n\n## Methodology\n\n" + std::string(support::trim_white_space(injection.body));
  }
  return text;
}

// The description without the blocks of earlier passes; none when nothing of it remains.
std::optional<std::string> stripped(const std::optional<std::string>& description) {
  if (!description) return description;
  const std::size_t marker = description->find(kSkillBlockMarker);
  if (marker == std::string::npos) return description;
  // Everything from the first marker on is cut, along with the blank line before it. For "Reads."
  // followed by a block, the marker is at 8, the end moves to 6, and "Reads." remains.
  std::size_t end = marker;
  if (end >= 2 && (*description)[end - 1] == '\n' && (*description)[end - 2] == '\n') end -= 2;
  // A description that was nothing but blocks goes back to being absent rather than empty.
  if (end == 0) return std::nullopt;
  return description->substr(0, end);
}

ToolRoute loader_route(std::vector<std::string> names, std::map<std::string, std::string> bodies) {
  ToolRoute route;
  route.definition.name = kSkillLoaderName;
  route.definition.description = std::string(kLoaderDescription);
  route.definition.input_schema = args::input_schema(args::skill_args());
  // Names and bodies are shared and constant, so copies of the route are cheap and the handler
  // reads them without a lock.
  auto captured_names = std::make_shared<const std::vector<std::string>>(std::move(names));
  auto captured_bodies = std::make_shared<const std::map<std::string, std::string>>(std::move(bodies));
  route.call = std::make_shared<const ToolCall>(
      [captured_names, captured_bodies](ToolCallContext& context) -> protocol::RpcOutcome {
        // The call's trees are taken apart leaves first when it is done with them: the library's destructor of a
        // tree allocates, and a refusal there would end the process.
        nlohmann::json arguments;
        // The guard stands before the copy, so a tree left half built by a refused allocation is
        // released as well.
        const vantrel::json_release::JsonTreeRelease release_arguments(arguments);
        if (context.arguments) {
          vantrel::json_release::copy_json_tree(*context.arguments, arguments);
        } else {
          // A call without arguments is decoded as an empty object, so the decoder judges it like
          // any other.
          arguments = nlohmann::json::object();
        }
        auto decoded = args::decode_record(args::skill_args(), arguments);
        nlohmann::json none;
        // The guard needs a tree to refer to; when decoding failed, the null `none` takes that
        // place.
        const vantrel::json_release::JsonTreeRelease release_decoded(decoded ? *decoded : none);
        if (!decoded) return text_tool_result("invalid arguments: " + decoded.error(), true);
        // Surrounding white space is forgiven, but the lookup itself is exact, including case.
        const std::string requested(support::trim_white_space((*decoded)["name"].get<std::string>()));
        const auto it = captured_bodies->find(requested);
        if (it == captured_bodies->end()) {
          std::string active;
          for (const std::string& name : *captured_names) active += (active.empty() ? "" : ", ") + name;
          return text_tool_result("No skill named " + support::quoted(requested) + " is active in this session. Active "
                           "skills: " + (active.empty() ? std::string("(none)") : active) + ".",
                           true);
        }
        // Without a calling session the body is still returned; only the record of its delivery is
        // skipped.
        if (const protocol::PeerRecord session = calling_session()) {
          std::lock_guard lock(context.server.skill_log_mutex());
          SessionSkillLog& log = context.server.skill_log();
          const auto now = Clock::now();
          // Pruning comes before the search, so a session idle for the time to live loses its old
          // entry and starts again with just this skill. It also comes before the push below, so a
          // log of 32 sessions can hold 33 until the next prune.
          log.prune(now);
          if (SessionSkillLog::Entry* entry = log.find(session)) {
            entry->delivered.insert(requested);
            entry->last_activity = now;
          } else {
            log.entries.push_back({session, {requested}, now, {}});
          }
        }
        return text_tool_result(it->second, false);
      });
  return route;
}

PromptRoute skill_prompt(const std::string& name, const std::string& description, const std::string& body) {
  PromptRoute route;
  // Member by member: a refused allocation inside an initializer list destroys its copied values, whose
  // destructors allocate.
  route.definition = nlohmann::json::object();
  route.definition["description"] = description;
  route.definition["name"] = name;
  // The handler keeps its own copy of the body, so a prompt table taken before a later pass goes
  // on answering with the body it was built with.
  route.handler = std::make_shared<const PromptHandler>(
      [body](const nlohmann::json&, protocol::RequestContext&) -> protocol::RpcOutcome {
        return nlohmann::json{
            {"messages", nlohmann::json::array({{{"role", "assistant"}, {"content", {{"type", "text"}, {"text", body}}}}})}};
      });
  return route;
}

}  // namespace

std::expected<std::vector<AdvertisedSkill>, std::string> inject_skills(MethodServer& server,
                                                                       const SkillInjectionSettings& settings,
                                                                       const skills::ResolvedSkills& resolved) {
  // Checked before anything is read or changed, so a refused call leaves the tools, prompts and
  // session log as they were.
  if (postprocess_depth() != 0) return std::unexpected(std::string(kNestedPassRefusal));
  HookDepthScope depth;
  const std::shared_ptr<const ToolRouter> snapshot = server.tool_router_snapshot();
  // Tells the loader of an earlier pass from a foreign tool of the same name, which must not be
  // replaced.
  const bool loader_installed = server.skill_tool_name().has_value();
  // Disabled tools are left out, so for the predicates and targets below they count as not
  // registered.
  std::set<std::string> registered;
  for (const auto& [name, route] : snapshot->routes()) {
    if (!snapshot->is_disabled(name)) registered.insert(name);
  }

  std::vector<AdvertisedSkill> advertised;
  std::vector<std::pair<std::string, PromptRoute>> prompts;
  std::map<std::string, std::string> bodies;
  std::vector<SkillInjection> injections;
  for (const std::string& name : skills::sorted_skill_names(resolved)) {
    const skills::LoadedSkill& skill = resolved.skills.at(name);
    if (name == kSkillLoaderName) {
      log::emit(log::Level::warn, kSkillLogTarget, "skill name collides with the framework's skill-loader tool; skipped",
                {{"skill", name}});
      continue;
    }
    const skills::ConditionReport report =
        skills::evaluate_applies_when(resolved, skill.frontmatter, registered, settings.extensions);
    if (!report.all_passed) {
      std::vector<std::string> labels;
      for (const auto& [label, outcome] : report.outcomes) {
        // Any outcome other than a pass is named in the log, not only plain failures.
        if (outcome != skills::PredicateOutcome::pass) labels.push_back(label);
      }
      log::emit(log::Level::info, kSkillLogTarget, "skill suppressed by applies_when predicates",
                {{"skill", name}, {"suppressed_by", support::bracketed_list(labels)}});
      continue;
    }
    // `declared` takes every tool the skill names and `targets` only the registered ones. A skill
    // "grep" that references grep, read_source and an unregistered lint declares all three once
    // and targets the first two.
    std::vector<std::string> declared;
    std::vector<std::string> targets;
    std::set<std::string> seen;
    if (registered.contains(name)) {
      seen.insert(name);
      declared.push_back(name);
      targets.push_back(name);
    }
    for (const std::string& tool : skill.frontmatter.references_tools) {
      if (!seen.insert(tool).second) continue;
      declared.push_back(tool);
      if (registered.contains(tool)) targets.push_back(tool);
    }
    // A skill that names no tool at all is still advertised; only one whose named tools are all
    // unregistered is dropped.
    if (!declared.empty() && targets.empty()) {
      log::emit(log::Level::info, kSkillLogTarget, "skill declares only unregistered target tools; not advertised",
                {{"skill", name}, {"declared_targets", support::bracketed_list(declared)}});
      continue;
    }
    prompts.emplace_back(name, skill_prompt(name, skill.frontmatter.description, skill.body));
    advertised.push_back({skill.source, name, skill.frontmatter.description, skill.frontmatter.delivery});
    bodies.emplace(name, skill.body);
    // The hint decides only about description blocks. A skill without it still has its prompt and
    // can be loaded by name.
    if (skill.frontmatter.auto_inject_hint) {
      injections.push_back({name, skill.frontmatter.description, skill.body, std::move(targets),
                            skill.frontmatter.delivery == skills::Delivery::lazy});
    }
  }
  std::map<std::string, std::uint64_t> fingerprints;
  for (const auto& [name, body] : bodies) fingerprints.emplace(name, support::body_fingerprint(body));

  // The test is on the resolved skills, not the advertised ones: if all are filtered out, the
  // loader is still installed and answers that "(none)" are active.
  bool loader = !resolved.skills.empty();
  if (loader && !loader_installed && snapshot->find(kSkillLoaderName) != nullptr) {
    log::emit(log::Level::warn, kSkillLogTarget,
              "a registered tool already owns the skill-loader name; lazy skills will be delivered eagerly instead",
              {{"tool", kSkillLoaderName}});
    loader = false;
  }
  std::vector<std::string> advertised_names;
  for (const AdvertisedSkill& skill : advertised) advertised_names.push_back(skill.name);

  std::vector<std::string> changed;
  // The prompts are moved out inside this callback, so it is good for a single run. The slower
  // work, such as filtering and fingerprints, was done before it.
  server.change_router([&](ToolRouter& router, RouterState& state) {
    // Changed routes are collected first and inserted after the loop, so the router is not altered
    // while its routes are being walked.
    std::vector<ToolRoute> rewritten;
    for (const auto& [name, route] : router.routes()) {
      if (!route.definition.description || route.definition.description->find(kSkillBlockMarker) == std::string::npos) {
        continue;
      }
      ToolRoute copy = route;
      copy.definition.description = stripped(route.definition.description);
      rewritten.push_back(std::move(copy));
    }
    for (ToolRoute& route : rewritten) router.insert(std::move(route));

    // A new table is filled and put in place of the old one, which listings may still be reading.
    // The names of the last pass go first, so a skill no longer advertised loses its prompt.
    auto table = std::make_shared<PromptTable>(*state.prompt_router);
    for (const std::string& name : state.skill_prompt_names) table->erase(name);
    state.skill_prompt_names.clear();
    for (auto& [name, prompt] : prompts) {
      table->insert_or_assign(name, std::move(prompt));
      state.skill_prompt_names.push_back(name);
    }
    state.prompt_router = std::move(table);

    if (loader) {
      // Inserted anew on every pass, because the route holds the names and bodies it was built
      // with.
      router.insert(loader_route(advertised_names, bodies));
      state.skill_tool_name = kSkillLoaderName;
    } else if (state.skill_tool_name) {
      // Reached only when this server's own loader is recorded as installed, so a foreign tool
      // under that name stays.
      router.remove(kSkillLoaderName);
      state.skill_tool_name.reset();
    }

    std::map<std::string, std::vector<std::string>> lazy_by_tool;
    for (const SkillInjection& injection : injections) {
      const std::string text = block(injection, loader);
      for (const std::string& target : injection.targets) {
        const ToolRoute* found = router.find(target);
        // The targets come from the earlier snapshot, and a tool may have been removed since.
        if (found == nullptr) continue;
        ToolRoute copy = *found;
        if (!copy.definition.description) {
          // Only the leading blank line is trimmed, so the description begins with the marker
          // itself. The next pass then finds nothing before it and restores the missing
          // description.
          copy.definition.description = std::string(support::trim_white_space(text).data(),
                                                    text.data() + text.size());
        } else if (copy.definition.description->find(header(injection.name)) == std::string::npos) {
          *copy.definition.description += text;
        }
        router.insert(std::move(copy));
        // Only pointers are noted here. A body delivered in full within the description leaves
        // nothing to remind a session of.
        if (loader && injection.lazy) {
          auto& names = lazy_by_tool[target];
          if (std::find(names.begin(), names.end(), injection.name) == names.end()) names.push_back(injection.name);
        }
      }
    }
    // Replaced as a whole, so pointers to skills that have gone do not linger.
    state.skill_pointers = std::move(lazy_by_tool);
    state.advertised_skill_names = advertised_names;
    for (const auto& [name, fingerprint] : fingerprints) {
      // A name seen for the first time is not a change. Fingerprints of absent skills are kept, so
      // a skill that goes away and returns with another body is still reported.
      const auto [it, inserted] = state.skill_body_fingerprints.try_emplace(name, fingerprint);
      if (!inserted && it->second != fingerprint) {
        changed.push_back(name);
        it->second = fingerprint;
      }
    }
  });

  // The marks are cleared only after the new loader is in place. The other way round, a session
  // could load the old body in between and be recorded as having the current one.
  if (!changed.empty()) {
    std::lock_guard lock(server.skill_log_mutex());
    for (SessionSkillLog::Entry& entry : server.skill_log().entries) {
      for (const std::string& name : changed) {
        entry.delivered.erase(name);
        // Clearing the reminder too lets a tool answer point the session at the skill once more.
        entry.reminded.erase(name);
      }
    }
    log::emit(log::Level::info, kSkillLogTarget, "skill bodies changed in a re-resolve; sessions will be nudged to reload them",
              {{"skills", support::bracketed_list(changed)}});
  }
  return advertised;
}

// A refusal is logged and gives an empty list, which the caller cannot tell from a pass that
// advertised nothing.
std::vector<AdvertisedSkill> apply_resolved_skills(MethodServer& server, const SkillInjectionSettings& settings,
                                                   const skills::ResolvedSkills& resolved) {
  auto advertised = inject_skills(server, settings, resolved);
  if (!advertised) {
    log::emit(log::Level::error, kSkillLogTarget, "skill injection refused", {{"message", advertised.error()}});
    return {};
  }
  return std::move(*advertised);
}

std::expected<std::vector<AdvertisedSkill>, std::string> SkillReloader::reinject_skills(
    const skills::ResolvedSkills& resolved) const {
  // The reloader does not keep the server alive by itself; this handle does so for the length of
  // the pass.
  const std::shared_ptr<MethodServer> server = server_.lock();
  if (!server) {
    return std::unexpected(std::string("reinject_skills: the server this SkillReloader came from has been dropped"));
  }
  return inject_skills(*server, settings_, resolved);
}

}  // namespace ferrule::core
