#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tessel::graph::engine {
class Engine;
}

// The state each instance of the module keeps: the engine every function of that instance runs its
// statements on, made when the module is executed and freed with it.
namespace vantrel::py {

struct ModuleState {
  tessel::graph::engine::Engine* engine = nullptr;
};

// Makes the module's engine; -1 with a Python error set when it cannot be made.
int init_module_state(PyObject* module);
void free_module_state(void* module);

// The engine of `module`, an instance of this extension module.
tessel::graph::engine::Engine& module_engine(PyObject* module);

}  // namespace vantrel::py
