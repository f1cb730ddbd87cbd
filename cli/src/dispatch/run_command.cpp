#include "dispatch/run_command.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "build/build_command.hpp"
#include "command_line/value_parsers.hpp"
#include "command_line/vantrel_grammar.hpp"
#include "dispatch/query_bounds.hpp"
#include "dispatch/query_errors.hpp"
#include "dispatch/query_freshness.hpp"
#include "dispatch/query_parameters.hpp"
#include "dispatch/query_rendering.hpp"
#include "freshness/status_command.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/storage_modes.hpp"
#include "json_release/json_tree_release.hpp"
#include "skill/skill_install.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli {

namespace {

std::expected<void, CliError> run_status(const StatusArgs& args) {
  auto verdict = freshness::status_command(args.output);
  if (!verdict) return std::unexpected(std::move(verdict.error()));
  // Taken apart leaves first once printed, or as a refused allocation of the printing unwinds: the library's
  // destructor of the whole tree allocates, and a refusal there would end the process.
  const vantrel::json_release::JsonTreeRelease release_verdict(*verdict);
  freshness::render_status(*verdict, args.format == OutputFormat::Json);
  return {};
}

namespace engine = tessel::graph::engine;

std::string rendered_result(const engine::QueryResult& result, QueryFormat format) {
  if (result.output_format == tessel::graph::languages::cypher::QueryOutputFormat::Csv || format == QueryFormat::Csv) {
    return engine::result_csv(result);
  }
  if (format == QueryFormat::Json) return render_query_json(result.columns, result.rows);
  return render_query_human(result.columns, result.rows);
}

std::expected<void, CliError> run_query(const QueryArgs& args, engine::Engine& engine, std::shared_ptr<const void>* held) {
  auto statement = query_statement(args.query);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto params = query_parameters(args);
  if (!params) return std::unexpected(std::move(params.error()));
  // The deadline starts before the freshness check, which counts against it; a timeout out of range is still
  // reported after the load, in the command's order of errors.
  auto options = execution_options(args, QueryClock::now());
  const freshness::CheckBounds bounds = options ? freshness_bounds(args, *options) : freshness::CheckBounds{};
  auto warning = check_query_artifact(args.graph, args.require_fresh, bounds);
  if (!warning) return std::unexpected(std::move(warning.error()));
  const std::string graph_text = tessel::text::utf8_lossy(args.graph.native());
  std::optional<std::size_t> record_budget;
  if (args.record_budget) record_budget = static_cast<std::size_t>(*args.record_budget);
  auto graph = engine::open_graph(std::filesystem::path(graph_text), record_budget);
  if (!graph) return std::unexpected(CliError("could not load graph artifact " + graph_text, CliError(graph.error())));
  // The command line attaches no log: answering from a file whose log holds newer commits would answer from a
  // state that is no longer the graph's.
  if (auto guarded = engine::refuse_unreplayed_log(**graph, std::filesystem::path(graph_text), std::cerr); !guarded)
    return std::unexpected(CliError("could not load graph artifact " + graph_text, CliError(guarded.error())));
  if (!options) return std::unexpected(std::move(options.error()));
  options->params = &*params;
  if (args.allow_csv_import) options->load_csv.access = engine::LoadCsvAccess::within(args.allow_csv_import->native());
  auto result = engine.query(**graph, *statement, std::move(*options));
  if (!result) return std::unexpected(CliError(query_error_text(result.error())));
  const std::string text = rendered_result(*result, args.format);
  if (*warning) std::fprintf(stderr, "warning: %s\n", (*warning)->c_str());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%zu row(s)\n", result->rows.size());
  // A disk-mode or mapped graph is always freed here: it holds open files and its own clean-up (a mapped
  // graph's working directory would outlive a process that ends without freeing it).
  if (held != nullptr && !engine::graph_holds_files(**graph)) *held = std::move(*graph);
  return {};
}

std::expected<void, CliError> run_build(const BuildArgs& args, std::shared_ptr<const void>* held) {
  engine::Graph built;
  auto summary = build_command(args, vantrel::ingest::build_working_tree, &built);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const vantrel::json_release::JsonTreeRelease release_summary(*summary);  // as the status verdict above
  freshness::render_status(*summary, args.format == OutputFormat::Json);
  // The graph is saved and its sidecar written: as after a query, the standalone program ends without taking
  // apart a graph that lives in memory alone (hundreds of thousands of records freed one by one).
  if (held != nullptr && built && !engine::graph_holds_files(*built)) {
    *held = std::move(built);
  }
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

std::expected<void, CliError> run_command(const Cli& cli, engine::Engine& engine, std::shared_ptr<const void>* held) {
  return std::visit(
      [&engine, held](const auto& args) -> std::expected<void, CliError> {
        using Args = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<Args, BuildArgs>) return run_build(args, held);
        if constexpr (std::is_same_v<Args, StatusArgs>) return run_status(args);
        if constexpr (std::is_same_v<Args, QueryArgs>) return run_query(args, engine, held);
        if constexpr (std::is_same_v<Args, SkillAction>) return run_skill(args);
      },
      cli.command);
}

Invocation stopped_invocation(const command_line::ParseStop& stop) {
  std::FILE* stream = stop.to_standard_output() ? stdout : stderr;
  std::fwrite(stop.text.data(), 1, stop.text.size(), stream);
  std::fflush(stream);
  return Invocation{stop.exit_status(), {}};
}

Invocation invoke_cli(std::span<const std::string> arguments, engine::Engine& engine) {
  auto parsed = parse_vantrel_arguments(arguments);
  if (!parsed) return stopped_invocation(parsed.error());
  Invocation invocation{std::nullopt, {}};
  invocation.result = run_command(*parsed, engine, &invocation.held);
  return invocation;
}

int exit_status_of(const Invocation& invocation) {
  if (invocation.exit_status) return *invocation.exit_status;
  if (invocation.result) return 0;
  return invocation.result.error().is_stale_graph() ? 3 : 1;
}

int guarded_exit_status(const std::function<Invocation()>& run, std::FILE* errors) {
  // The handlers print without building strings: after an exhausted allocation there may be no room for one.
  try {
    const Invocation invocation = run();
    if (!invocation.exit_status && !invocation.result) {
      std::fprintf(errors, "error: %s\n", invocation.result.error().chain_text().c_str());
    }
    return exit_status_of(invocation);
  } catch (const std::bad_alloc&) {
    std::fputs("error: out of memory\n", errors);
  } catch (const std::exception& fault) {
    constexpr std::string_view kFaultPrefix = "internal error:";
    const char* what = fault.what();
    if (std::string_view(what).starts_with(kFaultPrefix)) {
      std::fprintf(errors, "error: %s\n", what);
    } else {
      std::fprintf(errors, "error: internal error: %s\n", what);
    }
  } catch (...) {
    std::fputs("error: internal error: unknown fault\n", errors);
  }
  std::fflush(errors);
  return 1;
}

int run_program(std::span<const std::string> arguments) {
  std::shared_ptr<const void> held;
  const int status = guarded_exit_status(
      [&] {
        engine::Engine engine;
        Invocation invocation = invoke_cli(arguments, engine);
        held = std::move(invocation.held);
        return invocation;
      },
      stderr);
  if (held) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace vantrel::cli
