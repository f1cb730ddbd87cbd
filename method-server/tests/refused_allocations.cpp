#include "refused_allocations.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local bool refusing = false;

}  // namespace

namespace ferrule::testing {

void refuse_allocations() { refusing = true; }
void allow_allocations() { refusing = false; }

}  // namespace ferrule::testing

// The array forms go through these; delete is replaced beside new, so that every block is freed by the
// allocator that made it (the sanitizers' allocator checks that). The compiler sees the replaced delete free
// what the replaced new took from malloc and takes it for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (refusing) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The forms that answer null instead of throwing (the standard library's temporary buffers) take from the
// same allocator, so the replaced delete frees what they made.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refusing) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop
