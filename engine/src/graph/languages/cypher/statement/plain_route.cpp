#include "graph/languages/cypher/statement/plain_route.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

// The text from its `chars`-th character on (UTF-8); empty when it holds fewer.
std::string_view from_character(std::string_view text, std::uint64_t chars) {
  std::size_t at = 0;
  for (std::uint64_t seen = 0; at < text.size(); ++at) {
    const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
    if (starts_character && seen++ == chars) return text.substr(at);
  }
  return {};
}

}  // namespace

std::optional<std::string> plain_route_statement(std::string_view text, const Plan& plan,
                                                 const dir_graph::DirGraph& graph,
                                                 const features::temporal::ValidInstant& instant) {
  if (plan.explain || !plan.context) return std::nullopt;
  const StatementContext& context = *plan.context;
  if (!context.instant.as_of || context.refusal || !context.merged || context.merged->target_names.empty())
    return std::nullopt;
  // The whole graph's mask at the instant, kept in its temporal caches until the next change.
  if (pattern::valid_time_mask_build(graph, instant).filter != nullptr) return std::nullopt;
  if (context.origin == ContextOriginKind::Default) return std::string(text);
  return (plan.profile ? "PROFILE " : "") + std::string(from_character(text, context.body_start));
}

}  // namespace tessel::graph::languages::cypher::statement
