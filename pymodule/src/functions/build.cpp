/*
 * Implements the module's build() and repo_tree(). Both bind their arguments through bound_call,
 * copy the converted values into a plain C++ request, and run the build through run_interruptible
 * with the interpreter lock released. Back under the lock they check for an interrupt, then for a
 * build error, and only then hand the graph to finish_python_build. That order decides which
 * exception the caller sees.
 */
#include "functions/build.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <variant>

#include "binding/bound_call.hpp"
#include "binding/interruptible_call.hpp"
#include "builder/working_tree_build.hpp"
#include "functions/python_build.hpp"
#include "repo_clone/repo_clone.hpp"
#include "rev/revision_build.hpp"

namespace vantrel::py {

namespace {

// T must be the alternative the table's kind produces: std::string for text and path_text,
// std::uint64_t for count. Any other T gives nullopt, just like an argument left out.
template <typename T>
std::optional<T> optional_argument(const ArgumentValue& value) {
  if (const T* held = std::get_if<T>(&value)) return *held;
  return std::nullopt;
}

// The fallback applies only to a flag left out; an explicit False is held as a bool and returned
// as such.
bool flag_argument(const ArgumentValue& value, bool fallback) {
  if (const bool* held = std::get_if<bool>(&value)) return *held;
  return fallback;
}

// A Ctrl-C that came as the build ended is raised before anything is saved, so an interrupted call leaves no
// file behind.
bool interrupted_before_saving() { return PyErr_CheckSignals() != 0; }

// The positions of build()'s parameters in its table.
enum BuildParameter : std::size_t {
  // Must follow the row order of kBuild, because these values index the converted arguments. A row
  // added in the middle of one list alone would shift each later lookup to the wrong slot.
  kSrcDir, kSaveTo, kVerbose, kIncludeTests, kMaxLoc, kIncludeDocs, kRev, kRevs, kRepoRoot, kEmbedSkills,
};

// The positions of repo_tree()'s parameters in its table.
enum RepoTreeParameter : std::size_t {
  // Follows kRepoTree. Unscoped enumerators share the namespace with those above, so parameters
  // common to both functions need distinct names here.
  kRepo, kCloneSaveTo, kCloneTo, kBranch, kToken, kCloneVerbose, kCloneIncludeTests, kCloneMaxLoc, kCloneIncludeDocs,
};

}  // namespace

// The text up to "--" is the form CPython parses into the function's signature. Its defaults are
// only displayed; the ones that take effect are the fallbacks in build(), so the two must agree.
const char kBuildDoc[] =
    "build(src_dir, *, save_to=None, verbose=False, include_tests=True, max_loc_per_file=None, "
    "include_docs=False, rev=None, revs=None, repo_root=None, embed_skills=False)\n--\n\n"
    "Parse a directory into a `tessel.KnowledgeGraph`.\n\n"
    "See the type stub (`vantrel/__init__.pyi`) for the full contract. `rev`\n"
    "and `revs` are mutually exclusive. `save_to` writes the `.tsl` there and\n"
    "still returns the loaded graph.";

const char kRepoTreeDoc[] =
    "repo_tree(repo, *, save_to=None, clone_to=None, branch=None, token=None, verbose=False, "
    "include_tests=True, max_loc_per_file=None, include_docs=False)\n--\n\n"
    "Clone a GitHub repo and build its `tessel.KnowledgeGraph`.\n\n"
    "See the type stub for the full keyword set.";

PyObject* build(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The 10 is the row count of kBuild: bind_arguments writes one slot per row into an array of
  // this size.
  return bound_call<10>(kBuildSignature, args, nargs, kwnames, [](const auto& values) -> PyObject* {
    // None was already turned into monostate, so `rev=None, revs=["a"]` is accepted. An empty list
    // still counts as given and takes the multi-revision branch.
    const bool has_rev = !std::holds_alternative<std::monostate>(values[kRev]);
    const bool has_revs = !std::holds_alternative<std::monostate>(values[kRevs]);
    if (has_rev && has_revs) {
      PyErr_SetString(PyExc_ValueError,
                      "build(): `rev` and `revs` are mutually exclusive \u2014 pass one git revision as `rev=`, or a "
                      "list of revisions as `revs=[...]` to merge into a multi-rev graph.");
      return nullptr;
    }
    ingest::TreeBuildRequest request;
    // std::get cannot throw here: binding fails when src_dir is missing, and None for it is
    // refused by the path conversion.
    request.source = std::get<std::filesystem::path>(values[kSrcDir]);
    request.include_tests = flag_argument(values[kIncludeTests], true);
    request.include_docs = flag_argument(values[kIncludeDocs], false);
    request.max_loc_per_file = optional_argument<std::uint64_t>(values[kMaxLoc]);
    request.verbose = flag_argument(values[kVerbose], false);
    std::atomic<bool> cancel{false};
    // The request points at a local flag, which is sound because run_interruptible joins its
    // worker before returning or rethrowing.
    request.cancel = &cancel;
    const auto repo_root = optional_argument<std::filesystem::path>(values[kRepoRoot]);
    // Written by the worker and read only after the join, so it needs no lock of its own.
    std::expected<tessel::graph::engine::Graph, std::string> built;
    const bool finished = run_interruptible(
        [&] {
          // Runs without the interpreter lock, so it uses only the converted C++ values and no
          // Python object.
          if (has_rev) {
            built = ingest::rev::build_code_tree_rev(std::get<std::string>(values[kRev]), repo_root, request);
          } else if (has_revs) {
            built = ingest::rev::build_code_tree_revs(std::get<std::vector<std::string>>(values[kRevs]), repo_root,
                                                      request);
          } else {
            built = ingest::build_working_tree(request);
          }
        },
        cancel);
    // When `finished` is false the handler's exception is already set, and the short circuit
    // avoids running handlers again on top of it. An interrupt also takes precedence over a build
    // error.
    if (!finished || interrupted_before_saving()) return nullptr;
    // Failures the builder returns become RuntimeError; those it throws pass through
    // run_interruptible and become the panic type or MemoryError in call_guarded.
    if (!built) {
      raise_runtime_error(built.error());
      return nullptr;
    }
    return finish_python_build(std::move(*built), optional_argument<std::filesystem::path>(values[kSaveTo]),
                               flag_argument(values[kEmbedSkills], false));
  });
}

PyObject* repo_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<9>(kRepoTreeSignature, args, nargs, kwnames, [](const auto& values) -> PyObject* {
    ingest::repo_clone::CloneRequest clone;
    clone.repo = std::get<std::string>(values[kRepo]);
    clone.clone_to = optional_argument<std::filesystem::path>(values[kCloneTo]);
    clone.branch = optional_argument<std::string>(values[kBranch]);
    clone.token = optional_argument<std::string>(values[kToken]);
    ingest::TreeBuildRequest request;
    request.verbose = flag_argument(values[kCloneVerbose], false);
    request.include_tests = flag_argument(values[kCloneIncludeTests], true);
    request.max_loc_per_file = optional_argument<std::uint64_t>(values[kCloneMaxLoc]);
    request.include_docs = flag_argument(values[kCloneIncludeDocs], false);
    std::atomic<bool> cancel{false};
    // The flag travels in `request` alone; `clone` carries no cancel pointer.
    request.cancel = &cancel;
    std::expected<tessel::graph::engine::Graph, std::string> built;
    // The whole of build_repo_tree runs on the worker, so signal handlers keep running until it
    // ends.
    const bool finished =
        run_interruptible([&] { built = ingest::repo_clone::build_repo_tree(clone, request); }, cancel);
    if (!finished || interrupted_before_saving()) return nullptr;
    if (!built) {
      raise_runtime_error(built.error());
      return nullptr;
    }
    // The table has no embed_skills row, so that option is fixed to false for cloned repositories.
    return finish_python_build(std::move(*built), optional_argument<std::filesystem::path>(values[kCloneSaveTo]),
                               false);
  });
}

}  // namespace vantrel::py
