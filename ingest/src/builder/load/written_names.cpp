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

// Notes `writer` (none: code outside every function) as writing `name`; a second, different writer leaves
// the name without one.
void add_writer(WrittenNames::Writers& writers, std::string_view name, std::optional<std::string_view> writer) {
  const auto [at, fresh] = writers.try_emplace(name, writer);
  if (!fresh && at->second && (!writer || *at->second != *writer)) at->second.reset();
}

void add_function(WrittenNames::Writers& writers, const ParsedFunction& function) {
  for (const CallSite& site : function.calls) add_writer(writers, simple_name(site.target), function.qualified_name);
  for (const FunctionRef& ref : function.function_refs) {
    add_writer(writers, simple_name(ref.name), function.qualified_name);
  }
}

}  // namespace

WrittenNames::WrittenNames(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                           unsigned threads, std::size_t range) {
  std::vector<Writers> ranges = tessel::graph::parallel::gather_ranges_parallel<Writers>(
      functions.size(), threads, [&](std::size_t i, Writers& into) { add_function(into, functions[i]); }, range);
  if (!ranges.empty()) {
    writer_ = std::move(ranges.front());
    for (std::size_t r = 1; r < ranges.size(); ++r) {
      for (const auto& [name, writer] : ranges[r]) add_writer(writer_, name, writer);
    }
  }
  // Code outside every function is no function: what it writes counts for all of that name.
  for (const ParsedFile& file : files) {
    for (const std::string& name : file.names_outside_functions) writer_.insert_or_assign(name, std::nullopt);
  }
}

bool WrittenNames::written_for(const ParsedFunction& function) const {
  const auto found = writer_.find(std::string_view(function.name));
  return found != writer_.end() && (!found->second || *found->second != function.qualified_name);
}

}  // namespace vantrel::ingest::load
