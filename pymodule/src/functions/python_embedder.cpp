/*
 * Adapts a Python object to the engine's text embedder interface and maps Python exceptions to
 * error strings. An object is checked for its shape first, then wrapped, and its dimension has to
 * be read before dimension() gives a usable value. One entry point wraps a ready object in a
 * holder; the other returns a constructor that asks a Python host for a new object on each call.
 * Engine calls may arrive without the interpreter lock, so each method that touches Python takes
 * it.
 */
#include "functions/python_embedder.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "binding/boundary.hpp"
#include "binding/interpreter_lock.hpp"
#include "binding/python_ref.hpp"

namespace vantrel::py {
namespace {

using tessel::graph::engine::TextEmbedder;
using Vectors = std::vector<std::vector<float>>;

// The pending Python exception as "python embedder failed: <type>: <message>", cleared.
std::string python_failure() { return "python embedder failed: " + describe_pending_exception(); }

// Calls `name` on the object when it has such a method; nothing when it has none.
std::expected<void, std::string> call_optional(PyObject* model, const char* name) {
  // A look-up that raises also counts as having no such method.
  if (PyObject_HasAttrString(model, name) == 0) return {};
  PythonRef result(PyObject_CallMethod(model, name, nullptr));
  if (!result) return std::unexpected(python_failure());
  return {};
}

// Owns one strong reference to the Python model. No exception is left pending when a method
// returns, since the engine learns of failures through the returned strings alone.
class PythonEmbedder final : public TextEmbedder {
 public:
  // Takes no lock itself, so the caller must hold the interpreter lock for the reference count
  // change.
  PythonEmbedder(PyObject* model, std::optional<std::string> name) : model_(model), name_(std::move(name)) {
    Py_INCREF(model_);
  }
  PythonEmbedder(const PythonEmbedder&) = delete;
  PythonEmbedder& operator=(const PythonEmbedder&) = delete;
  ~PythonEmbedder() override {
    // The last owner may let go on a thread that does not hold the lock, and dropping the
    // reference can run Python code.
    TakenInterpreterLock lock;
    Py_DECREF(model_);
  }

  std::expected<void, std::string> load() override {
    TakenInterpreterLock lock;
    if (auto loaded = call_optional(model_, "load"); !loaded) return loaded;
    // Read after the model's own load(), so a model may settle its dimension while loading. This
    // takes the lock a second time on the same thread, so the lock type has to nest.
    return read_dimension();
  }

  // The object's `dimension` (an int, or a method returning one), which must be positive.
  std::expected<void, std::string> read_dimension() {
    TakenInterpreterLock lock;
    PythonRef dimension(PyObject_GetAttrString(model_, "dimension"));
    if (!dimension) return std::unexpected(python_failure());
    if (PyCallable_Check(dimension.get())) {
      dimension = PythonRef(PyObject_CallNoArgs(dimension.get()));
      if (!dimension) return std::unexpected(python_failure());
    }
    // A value that is no int becomes -1 and is refused, so 384 passes while 384.0 fails with "got
    // float". An int too large for long long, such as 2**70, also yields -1 but leaves an
    // OverflowError pending, which is why the branch below clears the exception.
    const long long value = PyLong_Check(dimension.get()) ? PyLong_AsLongLong(dimension.get()) : -1;
    if (value <= 0) {
      PyErr_Clear();
      return std::unexpected("python embedder failed: its dimension must be a positive int, got " +
                             std::string(Py_TYPE(dimension.get())->tp_name));
    }
    dimension_ = static_cast<std::size_t>(value);
    return {};
  }

  std::size_t dimension() const override { return dimension_; }
  std::optional<std::string> model_name() const override { return name_; }

  std::expected<Vectors, std::string> embed(std::span<const std::string> texts) override {
    TakenInterpreterLock lock;
    PythonRef list(PyList_New(static_cast<Py_ssize_t>(texts.size())));
    if (!list) return std::unexpected(python_failure());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Invalid UTF-8 becomes replacement characters, so one bad byte does not fail the whole
      // batch.
      PyObject* text = PyUnicode_DecodeUTF8(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()), "replace");
      if (text == nullptr) return std::unexpected(python_failure());
      // The list takes over the reference to the string. If a later text fails, the slots still
      // empty are null, which list destruction tolerates.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
    }
    PythonRef answer(PyObject_CallMethod(model_, "embed", "O", list.get()));
    if (!answer) return std::unexpected(python_failure());
    // Lists and tuples are used as they are and other iterables, such as a generator, are copied
    // into a list. Anything else raises a TypeError with this message.
    PythonRef rows(PySequence_Fast(answer.get(), "embed() must return a sequence of vectors"));
    if (!rows) return std::unexpected(python_failure());
    Vectors out;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(rows.get());
    out.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t r = 0; r < count; ++r) {
      PythonRef row(PySequence_Fast(PySequence_Fast_GET_ITEM(rows.get(), r), "each vector must be a sequence of numbers"));
      if (!row) return std::unexpected(python_failure());
      std::vector<float> vector;
      const Py_ssize_t width = PySequence_Fast_GET_SIZE(row.get());
      vector.reserve(static_cast<std::size_t>(width));
      for (Py_ssize_t c = 0; c < width; ++c) {
        const double component = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(row.get(), c));
        // -1.0 is a valid component as well as the error return, so only a pending exception tells
        // the two apart.
        if (component == -1.0 && PyErr_Occurred()) return std::unexpected(python_failure());
        vector.push_back(static_cast<float>(component));
      }
      out.push_back(std::move(vector));
    }
    return out;
  }

  void release() override {
    TakenInterpreterLock lock;
    // The interface has no way to report an error here, so a failing release() in Python is
    // dropped.
    if (auto released = call_optional(model_, "release"); !released) PyErr_Clear();
  }

 private:
  PyObject* model_;
  std::optional<std::string> name_;
  // Stays 0 until read_dimension() succeeds.
  std::size_t dimension_ = 0;
};

// Whether `model` has a callable `embed` and a `dimension`; clears what the look-up raised.
bool looks_like_embedder(PyObject* model) {
  // A null result short-circuits the checks that follow, so a missing `embed` is never tested for
  // being callable.
  PythonRef embed(PyObject_GetAttrString(model, "embed"));
  const bool fits = embed && PyCallable_Check(embed.get()) && PyObject_HasAttrString(model, "dimension") != 0;
  PyErr_Clear();
  return fits;
}

// The object's `model_name` when it is a string.
std::optional<std::string> model_name_of(PyObject* model) {
  std::optional<std::string> name;
  PythonRef model_name(PyObject_GetAttrString(model, "model_name"));
  if (model_name && PyUnicode_Check(model_name.get())) {
    // The text belongs to the Python string, so it is copied into `name` before that reference
    // goes. A string that has no UTF-8 form, such as one with a lone surrogate, gives no name.
    if (const char* text = PyUnicode_AsUTF8(model_name.get())) name = text;
  }
  PyErr_Clear();
  return name;
}

}  // namespace

std::shared_ptr<tessel::graph::engine::EmbedderHolder> python_embedder_holder(PyObject* model) {
  if (!looks_like_embedder(model)) {
    PyErr_Format(PyExc_TypeError, "embedder must have a 'dimension' and an 'embed' method, not %.200s",
                 Py_TYPE(model)->tp_name);
    return nullptr;
  }
  auto holder = std::make_shared<tessel::graph::engine::EmbedderHolder>();
  holder->register_embedder(std::make_shared<PythonEmbedder>(model, model_name_of(model)));
  return holder;
}

tessel::graph::engine::EmbedderConstructor python_embedder_constructor(PyObject* host) {
  Py_INCREF(host);
  // The last copy of the constructor may go on any thread; the reference is dropped under the interpreter lock.
  std::shared_ptr<PyObject> held(host, [](PyObject* object) {
    TakenInterpreterLock lock;
    Py_DECREF(object);
  });
  // Each copy of the constructor shares the one reference to the host through `held`, so copying
  // it needs no interpreter lock.
  return [held](const std::string& settings) -> std::expected<std::shared_ptr<TextEmbedder>, std::string> {
    TakenInterpreterLock lock;
    PythonRef text(PyUnicode_DecodeUTF8(settings.data(), static_cast<Py_ssize_t>(settings.size()), "strict"));
    if (!text) return std::unexpected(describe_pending_exception());
    PythonRef made(PyObject_CallOneArg(held.get(), text.get()));
    if (!made) return std::unexpected(describe_pending_exception());
    if (!looks_like_embedder(made.get())) {
      return std::unexpected(std::string("the host returned a ") + Py_TYPE(made.get())->tp_name +
                             ", which has no 'dimension' and 'embed' method");
    }
    auto embedder = std::make_shared<PythonEmbedder>(made.get(), model_name_of(made.get()));
    // The dimension is read right away because load() is not called here. A bad dimension thus
    // fails the construction and not a later embed.
    if (auto read = embedder->read_dimension(); !read) return std::unexpected(std::move(read.error()));
    return embedder;
  };
}

}  // namespace vantrel::py
