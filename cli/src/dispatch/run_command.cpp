#include "dispatch/run_command.hpp"

#include <cstdio>
#include <type_traits>

#include "build/build_command.hpp"
#include "build/working_tree_build.hpp"
#include "command_line/vantrel_grammar.hpp"
#include "dispatch/query_freshness.hpp"
#include "freshness/status_command.hpp"
#include "skill/skill_install.hpp"

namespace vantrel::cli {

namespace {

std::expected<void, CliError> run_status(const StatusArgs& args) {
  auto verdict = freshness::status_command(args.output);
  if (!verdict) return std::unexpected(std::move(verdict.error()));
  freshness::render_status(*verdict, args.format == OutputFormat::Json);
  return {};
}

std::expected<void, CliError> run_query(const QueryArgs& args) {
  auto statement = query_statement(args.query);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto warning = check_query_artifact(args.graph, args.require_fresh);
  if (!warning) return std::unexpected(std::move(warning.error()));
  return std::unexpected(CliError("cannot run the query: this build has no Cypher read path yet"));
}

std::expected<void, CliError> run_build(const BuildArgs& args) {
  auto summary = build_command(args, build_working_tree);
  if (!summary) return std::unexpected(std::move(summary.error()));
  freshness::render_status(*summary, args.format == OutputFormat::Json);
  return {};
}

std::expected<void, CliError> run_skill(const SkillAction& action) {
  return std::visit(
      [](const auto& chosen) -> std::expected<void, CliError> {
        if constexpr (std::is_same_v<std::decay_t<decltype(chosen)>, SkillInstall>) {
          return skill::install_skill(chosen.args, stdout);
        } else {
          return skill::uninstall_skill(chosen.args, stdout);
        }
      },
      action);
}

}  // namespace

std::expected<void, CliError> run_command(const Cli& cli) {
  return std::visit(
      [](const auto& args) -> std::expected<void, CliError> {
        using Args = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<Args, BuildArgs>) return run_build(args);
        if constexpr (std::is_same_v<Args, StatusArgs>) return run_status(args);
        if constexpr (std::is_same_v<Args, QueryArgs>) return run_query(args);
        if constexpr (std::is_same_v<Args, SkillAction>) return run_skill(args);
      },
      cli.command);
}

Invocation invoke_cli(std::span<const std::string> arguments) {
  auto parsed = parse_vantrel_arguments(arguments);
  if (!parsed) {
    const command_line::ParseStop& stop = parsed.error();
    std::FILE* stream = stop.to_standard_output() ? stdout : stderr;
    std::fwrite(stop.text.data(), 1, stop.text.size(), stream);
    std::fflush(stream);
    return Invocation{stop.exit_status(), {}};
  }
  return Invocation{std::nullopt, run_command(*parsed)};
}

int exit_status_of(const Invocation& invocation) {
  if (invocation.exit_status) return *invocation.exit_status;
  if (invocation.result) return 0;
  return invocation.result.error().is_stale_graph() ? 3 : 1;
}

}  // namespace vantrel::cli
