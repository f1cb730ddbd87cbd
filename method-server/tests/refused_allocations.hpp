#pragma once

// This test binary's operator new refuses every request on a thread that asked it to, as an exhausted heap
// does, until the thread lets memory back; off by default, so the other tests allocate as usual.
namespace ferrule::testing {

void refuse_allocations();
void allow_allocations();

}  // namespace ferrule::testing
