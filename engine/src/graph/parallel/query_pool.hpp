#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// The one process-wide pool on which statements run their data-parallel regions. It is created by the first
// region that goes parallel, never at start-up, and lives until the process ends. Its width comes from
// TESSEL_QUERY_THREADS when that holds a valid positive count, else from the CPUs the process may use; its
// workers are named "tessel-query-N" and run on 8 MiB stacks, because region bodies may recurse deeply.
namespace tessel::graph::parallel {

inline constexpr std::size_t kQueryWorkerStackBytes = 8 * 1024 * 1024;

// The width a TESSEL_QUERY_THREADS value asks for: an optional '+' and decimal digits only, fitting 64 bits
// and above zero; none for anything else (and for an unset variable).
std::optional<std::uint64_t> query_threads_from_text(std::optional<std::string_view> text);

// CPUs the process may run on: its affinity mask, capped by a control-group CPU quota; 1 when unknown.
std::size_t available_cpus();

// Whether the pool exists (creating it on the first call); false when it could not be built. The
// environment is read by the first call only.
bool query_thread_pool();
// The pool's width, creating it on first use; none when it could not be built.
std::optional<std::size_t> query_pool_width();

// Runs `job` on the query pool and returns when it is done: a plain thread hands it over and waits, a
// thread already working for the pool runs it in place. Without a pool the job runs on the calling
// thread, and any splitting inside it uses the library's default pool.
void run_in_query_pool(const std::function<void()>& job);

// The width of the pool the calling thread works for (the library's default pool for a thread outside
// every pool).
std::size_t calling_pool_width();

}  // namespace tessel::graph::parallel
