#pragma once

#include <cstdint>
#include <string_view>

// The defaults of a statement's work budget and the texts that name them, which the front ends read to word a
// refusal their own way.
namespace tessel::graph::languages::cypher::executor {

// The default bound on the estimated bytes of any one structure a statement materialises: a row set under
// construction, the partial matches or queued paths of one pattern, one list or one string. A row count alone
// does not bound memory (wide rows, long paths and nested lists make each counted item arbitrarily large);
// bounding every structure keeps a hostile statement to a small multiple of this, which stays well below the
// machine while leaving room for intermediate results of about a million narrow rows.
inline constexpr std::uint64_t kDefaultMaterialisedBytes = std::uint64_t{192} << 20;
// The option by which every front end that runs statements (the query command, the MCP servers) raises the
// bound; the bound's refusal names it.
inline constexpr std::string_view kIntermediateBytesOption = "--max-intermediate-bytes BYTES";

// The advice that ends the safety-ceiling text. A front end without a max_work_units setting replaces it with
// advice of its own.
inline constexpr std::string_view kSafetyCeilingAdvice =
    "Add a LIMIT clause, or set an explicit max_work_units (per query: max_work_units=\u2026; per graph or session: "
    "set_default_max_work_units(\u2026)) to choose your own ceiling.";

}  // namespace tessel::graph::languages::cypher::executor
