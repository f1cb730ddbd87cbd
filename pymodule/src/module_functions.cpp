/*
 * Holds the table that links each Python-visible name to its C++ function, calling convention and
 * docstring, for the module's execution step to walk.
 */
#include "module_functions.hpp"

#include "functions/build.hpp"
#include "functions/language_for_path.hpp"
#include "functions/read_manifest.hpp"
#include "functions/run_cli.hpp"
#include "functions/run_mcp_server.hpp"

namespace vantrel::py {

std::span<PyMethodDef> module_functions() {
  // These flags match the parameters: an argument array, its count and a tuple of keyword names.
  // METH_STATIC makes the interpreter pass null in place of the module, so a function that needs
  // its module cannot use this flag set.
  constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS | METH_STATIC;
  // In the order the module adds them: build, repo_tree, read_manifest, language_for_path, _run_cli,
  // _run_mcp_server.
  static PyMethodDef functions[] = {
      {"build", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(build)), kFlags, kBuildDoc},
      {"repo_tree", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(repo_tree)), kFlags, kRepoTreeDoc},
      {"read_manifest", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(read_manifest)), kFlags,
       kReadManifestDoc},
      {"language_for_path", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(language_for_path)), kFlags,
       kLanguageForPathDoc},
      {"_run_cli", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_cli)), kFlags, kRunCliDoc},
      {"_run_mcp_server", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_mcp_server)), kFlags,
       kRunMcpServerDoc},
      {nullptr, nullptr, 0, nullptr},
  };
  // Leaves out the null end marker: seven entries give a span of six.
  return std::span<PyMethodDef>(functions, std::size(functions) - 1);
}

}  // namespace vantrel::py
