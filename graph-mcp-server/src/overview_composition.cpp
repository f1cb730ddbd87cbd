/*
 * Serves `graph_overview` with extra text around the inventory when the call is bare. The route is
 * the ordinary one with its call replaced: each request is decoded first, a bare one may empty the
 * export directory, and the inventory is then built with a finishing step that joins the pieces. A
 * call that is not bare gets an empty finishing step and leaves the directory alone. State and
 * context are shared by pointer with the stored call, and the context is only read.
 */
#include "overview_composition.hpp"

#include <system_error>

#include "dir_listing/directory_listing.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"
#include "tools/graph_overview.hpp"

namespace tessel::mcp {
namespace {

constexpr const char* kRunnersLogTarget = "tools::runners";

// An empty piece adds nothing, not even a separator. Otherwise a line feed goes in only where one
// is lacking: "a" then "b" and "a\n" then "b" both give "a\nb", with no blank line between them.
void append_piece(std::string& output, const std::string& piece) {
  if (piece.empty()) return;
  if (!output.empty() && output.back() != '\n') output += '\n';
  output += piece;
}

}  // namespace

std::string query_catalog_line(const RecipeCatalogueSummary& summary) {
  std::string names;
  for (const std::string& name : summary.names) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return "<query-catalog recipes=\"" + std::to_string(summary.recipes) + "\" queries=\"" +
         std::to_string(summary.queries) + "\" list-tool=\"list_recipe_queries\" run-tool=\"run_recipe_query\" names=\"" +
         names + "\"/>";
}

std::string compose_bare_overview(const OverviewContext& context, std::string overview) {
  std::string output = context.prefix.value_or("");
  append_piece(output, overview);
  if (context.catalogue) append_piece(output, query_catalog_line(*context.catalogue));
  // The slot is read on each bare call, so the text is what it holds at that moment; a missing
  // slot and an empty read both leave the index out.
  if (context.skills_index) {
    if (auto index = context.skills_index->read()) append_piece(output, *index);
  }
  return output;
}

std::size_t wipe_temp_dir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const std::string shown = ferrule::support::display_path(dir);
  std::error_code error;
  // Removing runs only inside a real directory: a link standing for the export directory could point anywhere.
  if (fs::is_symlink(fs::symlink_status(dir, error))) {
    ferrule::log::emit(ferrule::log::Level::debug, kRunnersLogTarget,
                       "temp_cleanup: directory is a symbolic link; nothing wiped", {{"dir", shown}});
    return 0;
  }
  // is_directory follows links, which is why the link test has to come first. A missing path, a
  // plain file and a status that cannot be read all end here, because the error_code overloads
  // report false instead of throwing.
  if (!fs::is_directory(dir, error)) {
    ferrule::log::emit(ferrule::log::Level::debug, kRunnersLogTarget,
                       "temp_cleanup: directory does not exist; nothing to wipe", {{"dir", shown}});
    return 0;
  }
  std::size_t removed = 0;
  const auto listed = vantrel::dir_listing::for_each_entry(dir, [&](const vantrel::dir_listing::ListedEntry& entry) {
    const fs::path path = dir / entry.name;
    // Fresh for each entry, so that one failed removal is not held against the next.
    std::error_code failed;
    // A link is removed itself, never what it points to.
    if (entry.kind == vantrel::dir_listing::EntryKind::directory) {
      fs::remove_all(path, failed);
    } else {
      fs::remove(path, failed);
    }
    if (failed) {
      ferrule::log::emit(ferrule::log::Level::debug, kRunnersLogTarget, "temp_cleanup: remove failed",
                         {{"path", ferrule::support::display_path(path)}, {"error", failed.message()}});
      // Leaves this entry uncounted and goes on with the listing; a directory removed only in part
      // counts as not removed.
      return;
    }
    // Counts top-level entries: a sub-directory holding ten files adds one.
    ++removed;
  });
  if (listed.open_error) {
    ferrule::log::emit(ferrule::log::Level::debug, kRunnersLogTarget, "temp_cleanup: read_dir failed",
                       {{"error", listed.open_error.message()}, {"dir", shown}});
    return 0;
  }
  if (removed > 0) {
    ferrule::log::emit(ferrule::log::Level::info, kRunnersLogTarget, "temp_cleanup: wiped entries",
                       {{"count", std::to_string(removed)}, {"dir", shown}});
  }
  return removed;
}

ferrule::core::ToolRoute composed_overview_route(std::shared_ptr<tools::ServedGraphState> state,
                                                 std::shared_ptr<const OverviewContext> context) {
  // Passes a copy of `state`, since the lambda below still has to take it by move.
  ferrule::core::ToolRoute route = tools::graph_overview_route(state);
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state), context = std::move(context)](
          ferrule::core::ToolCallContext& call) -> ferrule::protocol::RpcOutcome {
        const auto request = tools::decode_overview_args(call.arguments);
        // Arguments that do not decode count as not bare, so a malformed call wipes nothing;
        // graph_overview_call receives the raw arguments and answers for them.
        const bool bare = request && request->bare;
        if (bare && context->temp_cleanup && context->temp_dir) wipe_temp_dir(*context->temp_dir);
        tools::OverviewFinish finish;
        // Holds `context` by reference to the running lambda's capture, so it must not be used
        // after this call returns.
        if (bare) finish = [&context](std::string text) { return compose_bare_overview(*context, std::move(text)); };
        return tools::graph_overview_call(*state, call.arguments, call.request.cancelled, call.response, finish);
      });
  return route;
}

}  // namespace tessel::mcp
