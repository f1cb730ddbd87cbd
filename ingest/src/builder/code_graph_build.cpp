/*
 * Carries a source tree through parsing, deduplication, loading, documents and service-call links
 * to a loaded code graph. The parse result is passed by value and moved from stage to stage: it is
 * deduplicated in place, read by the loader and then given up, and the later stages work on the
 * graph alone. Their order is fixed, since the loader needs unique records and the document and
 * link stages need the loaded graph. The first stage to fail ends the build with its error text,
 * so a half-built graph is not returned.
 */
#include "builder/code_graph_build.hpp"

#include <algorithm>
#include <cstdio>


#include "builder/build_entry.hpp"
#include "builder/dart_packages/dart_packages.hpp"
#include "builder/dedup_parse_result.hpp"
#include "builder/js_workspace/js_workspace.hpp"
#include "builder/record_release.hpp"
#include "builder/rust_workspace/rust_workspace.hpp"
#include "builder/service_calls/service_calls.hpp"
#include "builder/shared/build_timing.hpp"
#include "docs/doc_ingest.hpp"
#include "graph/engine/batch_writes.hpp"
#include "graph/parallel/thread_start.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest {

namespace fs = std::filesystem;

namespace {

// Asks the language table for each file's import rules instead of comparing language names. An
// empty file list gives false, so no workspace discovery is started for it.
bool has_script_files(const ParseResult& result) {
  return std::ranges::any_of(result.files, [](const ParsedFile& file) {
    return import_rules_of(file.language).package_specifiers;
  });
}

// Links HTTP client calls in function bodies to the routes they reach, as CALLS_SERVICE edges.
std::expected<void, std::string> link_service_calls(tessel::graph::dir_graph::DirGraph& graph, const fs::path& root_dir,
                                                    bool verbose) {
  // The search reads the graph itself, so the load must have finished before this runs.
  const std::vector<service_calls::ServiceCallPair> pairs = service_calls::find_service_calls(graph, root_dir);
  // Without pairs the graph is left untouched, yet the verbose summary below is still written,
  // with a count of 0.
  if (!pairs.empty()) {
    auto frame = service_calls::service_call_frame(pairs);
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto added = tessel::graph::engine::add_connections(graph, std::move(*frame), "CALLS_SERVICE", "Function",
                                                          "source_id", "Route", "target_id");
    if (!added) return std::unexpected(std::move(added.error()));
  }
  if (verbose) std::fprintf(stderr, "%s\n", service_calls::service_call_summary(pairs.size()).c_str());
  return {};
}

}  // namespace

std::expected<load::LoadedCodeGraph, std::string> build_code_graph(ParseResult result,
                                                                   std::optional<ProjectManifest> manifest,
                                                                   const fs::path& root_dir, bool include_docs,
                                                                   bool verbose, RecordRelease* release) {
  // These counts are taken before deduplication, so a record that was read twice is counted twice
  // here.
  if (verbose) {
    std::fprintf(stderr, "Parsed: %zu files, %zu functions, %zu classes, %zu enums, %zu interfaces, %zu attributes, "
                         "%zu constants\n",
                 result.files.size(), result.functions.size(), result.classes.size(), result.enums.size(),
                 result.interfaces.size(), result.fields.size(), result.constants.size());
  }
  // The workspace is read from the tree's manifests, never from the records, so it is discovered beside the
  // deduplication, which the records are left to; whether it is wanted is asked of the files first (a path
  // deduplication drops is a repeat of one it keeps, with the same language).
  js_workspace::JsWorkspace workspace;
  // Declared after `workspace`, so it is destroyed before the object its task writes to.
  std::optional<tessel::graph::parallel::SideTask> discovery;
  // The files must be looked at before deduplication starts to move them. The task captures
  // nothing of `result`, so the two sides share no data that either one changes.
  if (has_script_files(result)) {
    discovery.emplace([&workspace, &root_dir, verbose] {
      const BuildClock::time_point discovery_started = BuildClock::now();
      workspace = js_workspace::discover_js_workspace(root_dir);
      if (timing_enabled(verbose)) write_timing("js workspace discovery, beside dedup", discovery_started);
    });
  }
  const BuildClock::time_point dedup_started = BuildClock::now();
  dedup_parse_result(result);
  if (timing_enabled(verbose)) write_timing("dedup", dedup_started);
  // The loader reads `workspace`, so the task that fills it must have ended first. When no task
  // was started, `workspace` stays default-constructed.
  if (discovery) discovery->join();

  const BuildClock::time_point load_started = BuildClock::now();
  const rust_workspace::RustWorkspace crates = rust_workspace::discover_rust_workspace(root_dir, result.files);
  // Writes the package library names into the file records, so it has to come before the loader
  // reads them.
  dart_packages::name_package_libraries(root_dir, result.files);
  // A null manifest pointer stands for a tree without one. The manifest stays owned here because
  // the document stage still needs its name.
  auto loaded = load::load_code_graph(result, manifest ? &*manifest : nullptr, workspace, &crates);
  // On this path the records are not handed to `release`; they go when the `result` parameter is
  // destroyed.
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  if (timing_enabled(verbose)) write_timing("load", load_started);
  // Nothing after the load reads the parse records.
  const BuildClock::time_point release_started = BuildClock::now();
  // With an owner given, the time written covers just the hand-over; without one it covers the
  // freeing itself.
  if (release != nullptr) {
    release->hand_over(std::move(result));
    if (timing_enabled(verbose)) write_timing("release parse records, handed over", release_started);
  } else {
    release_parse_records(std::move(result));
    if (timing_enabled(verbose)) write_timing("release parse records", release_started);
  }

  if (include_docs) {
    const BuildClock::time_point docs_started = BuildClock::now();
    const std::optional<std::string> project_id = manifest ? std::optional<std::string>(manifest->name) : std::nullopt;
    // The documents go into the graph the loader made. If this fails, that graph is discarded with
    // `loaded`.
    auto ingested = docs::ingest_docs(tessel::graph::dir_graph::make_mut(loaded->graph), root_dir, project_id, verbose);
    if (!ingested) return std::unexpected(std::move(ingested.error()));
    if (timing_enabled(verbose)) write_timing("docs", docs_started);
  }

  const BuildClock::time_point cross_started = BuildClock::now();
  if (auto linked = link_service_calls(tessel::graph::dir_graph::make_mut(loaded->graph), root_dir, verbose); !linked) {
    return std::unexpected(std::move(linked.error()));
  }
  if (timing_enabled(verbose)) write_timing("cross-lang", cross_started);
  return loaded;
}

std::expected<load::LoadedCodeGraph, std::string> build_code_tree(const fs::path& src_dir, bool verbose,
                                                                  bool include_tests,
                                                                  std::optional<std::uint64_t> max_loc_per_file,
                                                                  bool include_docs,
                                                                  SourceReadObserver* read_observer,
                                                                  const std::atomic<bool>* cancel,
                                                                  RecordRelease* release) {
  // A null `cancel` means the build cannot be cancelled. Relaxed order is enough, because the flag
  // is a bare signal and no other data is read on the strength of it.
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  SourceParseSetup setup;
  setup.read_observer = read_observer;
  setup.cancel = cancel;
  auto prepared = prepare_code_tree(src_dir, verbose, include_tests, max_loc_per_file, setup);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // A parse cancelled part way holds only some files: it must never become a graph.
  if (cancelled()) return std::unexpected(std::string(kBuildCancelledText));
  // `result` and `manifest` are moved out, while `root_dir` is passed by reference and stays valid
  // because `prepared` outlives the call.
  auto built = build_code_graph(std::move(prepared->result), std::move(prepared->manifest), prepared->root_dir,
                                include_docs, verbose, release);
  // `build_code_graph` is not given the flag, so a cancel that arrives while it runs takes effect
  // here and discards the finished graph. If the build has already failed, its own error is
  // returned instead.
  if (built && cancelled()) return std::unexpected(std::string(kBuildCancelledText));
  return built;
}

}  // namespace vantrel::ingest
