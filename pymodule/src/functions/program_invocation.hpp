#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>

#include "cli_entry.hpp"

namespace vantrel::py {

// Runs one program invocation with the interpreter lock released. Help, version and usage errors end the
// process, as a command-line program would; otherwise None, or RuntimeError carrying the error chain.
PyObject* run_program_invocation(const std::function<cli::Invocation()>& invoke);

}  // namespace vantrel::py
