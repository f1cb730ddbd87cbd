#include "builder/load/written_names.hpp"

#include <vector>

#include "graph/parallel/parallel_for.hpp"

namespace vantrel::ingest::load {

namespace {

// The last piece of a call target or reference as written: what follows its last "." or "::".
std::string_view simple_name(std::string_view written) {
  const std::size_t cut = written.find_last_of(".:");
  return cut == std::string_view::npos ? written : written.substr(cut + 1);
}

// The shard of a name: the hash's top bits, which the tables' own slots and control bytes do not depend on.
std::size_t shard_of(std::string_view name) {
  return static_cast<std::size_t>(hashing::StringHash{}(name) >> 60) % WrittenNames::kShards;
}

// Notes `writer` (none: code outside every function) as writing `name`; a second, different writer leaves
// the name without one.
void add_writer(WrittenNames::Writers& writers, std::string_view name, std::optional<std::string_view> writer) {
  const auto [at, fresh] = writers.try_emplace(name, writer);
  if (!fresh && at->second && (!writer || *at->second != *writer)) at->second.reset();
}

void add_function(WrittenNames::ShardedWriters& writers, const ParsedFunction& function) {
  const auto add = [&](std::string_view written) {
    const std::string_view name = simple_name(written);
    add_writer(writers[shard_of(name)], name, function.qualified_name);
  };
  for (const CallSite& site : function.calls) add(site.target);
  for (const FunctionRef& ref : function.function_refs) add(ref.name);
}

}  // namespace

WrittenNames::WrittenNames(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                           unsigned threads, std::size_t range) {
  std::vector<ShardedWriters> ranges = tessel::graph::parallel::gather_ranges_parallel<ShardedWriters>(
      functions.size(), threads, [&](std::size_t i, ShardedWriters& into) { add_function(into, functions[i]); },
      range);
  std::array<std::vector<std::string_view>, kShards> outside;
  for (const ParsedFile& file : files) {
    for (const std::string& name : file.names_outside_functions) outside[shard_of(name)].push_back(name);
  }
  // A shard's names are joined range after range, as one table of every name would be; code outside every
  // function is no function: what it writes counts for all of that name.
  tessel::graph::parallel::for_each_index_parallel(kShards, threads, [&](std::size_t shard) {
    Writers& joined = writer_[shard];
    if (!ranges.empty()) joined = std::move(ranges.front()[shard]);
    for (std::size_t r = 1; r < ranges.size(); ++r) {
      for (const auto& [name, writer] : ranges[r][shard]) add_writer(joined, name, writer);
    }
    for (const std::string_view name : outside[shard]) joined.insert_or_assign(name, std::nullopt);
  });
}

bool WrittenNames::written_for(const ParsedFunction& function) const {
  const std::string_view name = function.name;
  const Writers& shard = writer_[shard_of(name)];
  const auto found = shard.find(name);
  return found != shard.end() && (!found->second || *found->second != function.qualified_name);
}

}  // namespace vantrel::ingest::load
