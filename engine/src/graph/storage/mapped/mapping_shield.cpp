#include "graph/storage/mapped/mapping_shield.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace tessel::graph::storage::mapped {
namespace {

// One entry per shielded mapping. The signal handler reads the table without locks, so every field is an
// atomic and an entry is claimed by its start address alone; a start of 0 marks a free entry.
struct ShieldEntry {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0};
  std::atomic<bool> writable{false};
  std::atomic<bool> damaged{false};
};

constexpr std::size_t kShieldEntries = 1 << 14;
ShieldEntry shield_table[kShieldEntries];

struct sigaction previous_bus_action {};
// Lock-free, so the handler may count.
std::atomic<std::uint64_t> absorbed_faults{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
std::once_flag shield_installed;

void on_shielded_bus_fault(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (auto& entry : shield_table) {
    const std::uintptr_t start = entry.start.load(std::memory_order_acquire);
    if (start <= 1 || address < start) continue;  // 0 free, 1 being claimed
    const std::size_t length = entry.length.load(std::memory_order_acquire);
    if (address - start >= length) continue;
    // A truncation cuts a file's tail, so every page from the faulting one to the end of the mapping is gone.
    const std::uintptr_t from = address & ~(page - 1);
    const int protection = entry.writable.load(std::memory_order_relaxed) ? PROT_READ | PROT_WRITE : PROT_READ;
    void* replaced = ::mmap(reinterpret_cast<void*>(from), start + length - from, protection,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (replaced == MAP_FAILED) break;
    entry.damaged.store(true, std::memory_order_release);
    absorbed_faults.fetch_add(1, std::memory_order_release);
    return;
  }
  pass_bus_fault_on(previous_bus_action, signal, info, context);
}

void install_shield_handler() {
  std::call_once(shield_installed, [] {
    struct sigaction action {};
    action.sa_sigaction = on_shielded_bus_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_bus_action);
  });
}

ShieldEntry* find_entry(const void* start) {
  const auto wanted = reinterpret_cast<std::uintptr_t>(start);
  for (auto& entry : shield_table) {
    if (entry.start.load(std::memory_order_acquire) == wanted) return &entry;
  }
  return nullptr;
}

}  // namespace

void pass_bus_fault_on(const struct sigaction& previous, int signal, siginfo_t* info, void* context) noexcept {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

bool shield_mapping(void* start, std::size_t length, bool writable) noexcept {
  if (start == nullptr || length == 0) return false;
  install_shield_handler();
  for (auto& entry : shield_table) {
    std::uintptr_t expected = 0;
    if (entry.start.load(std::memory_order_relaxed) != 0) continue;
    // Length and flags are set while the entry is claimed with a placeholder start the handler can never
    // match (1 lies in no mapping), then the real start is published.
    if (!entry.start.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    entry.length.store(length, std::memory_order_relaxed);
    entry.writable.store(writable, std::memory_order_relaxed);
    entry.damaged.store(false, std::memory_order_relaxed);
    entry.start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_release);
    return true;
  }
  return false;
}

void unshield_mapping(const void* start) noexcept {
  if (ShieldEntry* entry = find_entry(start)) {
    entry->length.store(0, std::memory_order_release);
    entry->start.store(0, std::memory_order_release);
  }
}

bool mapping_was_damaged(const void* start) noexcept {
  const ShieldEntry* entry = find_entry(start);
  return entry != nullptr && entry->damaged.load(std::memory_order_acquire);
}

std::uint64_t absorbed_mapping_faults() noexcept { return absorbed_faults.load(std::memory_order_acquire); }

}  // namespace tessel::graph::storage::mapped
