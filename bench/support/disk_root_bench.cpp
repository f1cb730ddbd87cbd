/*
 * These helpers size the load, build its rows, run writing statements and read the process's write
 * counter. A frame that cannot be built and a statement that is refused both end in fail, so
 * callers use the results without checking for errors.
 */
#include "support/disk_root_bench.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "graph/languages/cypher/write/write_statement.hpp"

namespace vantrel::bench {

std::size_t disk_root_bench_nodes() {
  const char* text = std::getenv("TESSEL_BENCH_NODES");
  // Text that is not a number parses as 0 and is raised to the floor: "7" and "abc" both give 100,
  // "5000" gives 5000.
  return text == nullptr ? 1'000'000 : std::max<std::size_t>(100, std::strtoull(text, nullptr, 10));
}

void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t written_bytes() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  // Each entry is a name with its colon and then a number, so reading in pairs stays in step; a
  // file that cannot be opened gives 0.
  while (in >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

// The range is half-open: 3 to 5 gives rows 3 and 4. `to` must not be below `from`, because the
// unsigned difference sizes the reservation.
tessel::datatypes::DataFrame function_line_frame(std::size_t from, std::size_t to) {
  using tessel::datatypes::Value;
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    rows.push_back({Value::unique_id(static_cast<std::uint32_t>(i)), Value::string("f" + std::to_string(i)),
                    Value::int64(static_cast<std::int64_t>(i))});
  }
  auto frame = tessel::datatypes::DataFrame::from_rows({"id", "name", "line"}, std::move(rows));
  if (!frame) fail(frame.error());
  return std::move(*frame);
}

void run_write(tessel::graph::dir_graph::DirGraph& graph, const std::string& text) {
  auto result = tessel::graph::languages::cypher::write::execute_mut(
      graph, text, tessel::graph::languages::cypher::statement::ExecuteOptions{});
  if (!result) fail(text + ": " + result.error().message());
}

}  // namespace vantrel::bench
