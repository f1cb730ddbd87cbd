/*
 * Creates, hands out and frees the engine held in a module instance's state; module_engine
 * dereferences the stored pointer unchecked, so init_module_state must have succeeded first.
 */
#include "module_state.hpp"

#include <new>

#include "graph/engine/engine.hpp"

namespace vantrel::py {

int init_module_state(PyObject* module) {
  auto* state = static_cast<ModuleState*>(PyModule_GetState(module));
  if (state == nullptr) return -1;
  state->engine = new (std::nothrow) tessel::graph::engine::Engine();
  if (state->engine == nullptr) {
    PyErr_NoMemory();
    return -1;
  }
  return 0;
}

void free_module_state(void* module) {
  auto* state = static_cast<ModuleState*>(PyModule_GetState(static_cast<PyObject*>(module)));
  if (state == nullptr) return;
  delete state->engine;
  // Cleared so that a second call would delete null, which does nothing.
  state->engine = nullptr;
}

tessel::graph::engine::Engine& module_engine(PyObject* module) {
  return *static_cast<ModuleState*>(PyModule_GetState(module))->engine;
}

}  // namespace vantrel::py
