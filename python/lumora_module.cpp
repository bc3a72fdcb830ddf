// The Python module "lumora": the effects library's filters over numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "python/lumora_module_pictures.h"
#include "python/lumora_module_run.h"
#include "python/lumora_module_worker.h"
#include "qf/qf_shader.h"
#include "tools/common/tool_filters.h"
#include "tools/common/tool_recipe.h"

namespace py = pybind11;

namespace {

const char kModuleDoc[] =
    "Image effects over numpy arrays.\n"
    "\n"
    "Pictures are numpy arrays of shape (height, width, 4) and dtype uint8: red, green, blue\n"
    "and alpha, alpha straight (not premultiplied), as picture files hold them. Arrays of\n"
    "another layout in memory are copied first; other dtypes and shapes are refused. The\n"
    "result is a new array of the same form, of the size the filter gives.\n"
    "\n"
    "Parameters are given by name (any case) as the command-line tools take them: numbers,\n"
    "points as (x, y) in pixels of the input picture, colours as '#AARRGGBB', '#RRGGBB' or a\n"
    "CSS colour keyword; a text in the tools' form (\"12.5\", \"10,20\") is read as they read\n"
    "it. A number outside its parameter's range is clamped, with a LumoraWarning.\n"
    "\n"
    "Bad names and values raise ValueError, and device failures RuntimeError, with the\n"
    "tools' messages. Filters run with the interpreter lock released, one at a time.\n"
    "\n"
    "apply_recipe runs a chain of filters kept as a recipe (a JSON file, its text, or the\n"
    "same as dicts and lists); Recipe builds one step by step and saves it.";

// Made at import and stopped at interpreter exit; never freed, so that no static destructor
// joins a thread after the interpreter is gone.
TLumoraWorker* g_worker = nullptr;
PyObject* g_warning = nullptr;
int g_threads = 0;  // lumora.set_threads; 0: one per core
// The process g_worker's thread runs in. A child forked after the import has none of the
// parent's threads (the worker, the CPU device's pool) and a GL context that is not its own.
pid_t g_worker_pid = 0;
// Whether this process is such a child: its GL device would share the parent's context.
bool g_forked = false;

// The worker of this process; the first call in a forked child starts one of its own, leaving
// the parent's as it was copied. Called with the interpreter lock held, which keeps two threads
// of the child from both starting one.
TLumoraWorker& worker() {
  if (getpid() != g_worker_pid) {
    g_worker = new TLumoraWorker(TLumoraWorker::TAfterFork{});
    g_worker_pid = getpid();
    g_forked = true;
  }
  return *g_worker;
}

// A context cannot cross a fork, and the EGL library's state in the child is the parent's:
// rather than a device that may hang, a clear refusal.
void check_device_usable(const std::string& device) {
  if (g_forked && device == "gl")
    throw std::runtime_error(
        "the gl device cannot run in a process forked after lumora was imported (a GL context "
        "cannot cross a fork); use device='cpu' there, or start the process with the 'spawn' "
        "or 'forkserver' method");
}

// Whether the value is a truth value (Python's or numpy's): a number to Python, but never what
// someone means by a strength or a position.
bool is_truth_value(py::handle value) {
  if (py::isinstance<py::bool_>(value)) return true;
  static const py::handle numpy_bool =
      py::module_::import("numpy").attr("bool_").cast<py::object>().release();
  return py::isinstance(value, numpy_bool);
}

// What a value is, for messages: the type's name, or the array's shape.
std::string kind_of(py::handle value) {
  if (py::isinstance<py::array>(value))
    return "a numpy array of shape " + py::str(value.attr("shape")).cast<std::string>();
  return Py_TYPE(value.ptr())->tp_name;
}

// A value as the tools would read it: numbers in their shortest exact form, sequences as their
// items joined by commas ("x,y"), texts as they are. A parameter's sequence is a point and needs
// at least two items (a single number in a list is a mistake, not a number); a local's may hold
// one to four. One-dimensional numpy arrays are sequences, and arrays of no dimension numbers.
std::string value_text(py::handle value, const std::string& name, bool local = false) {
  const std::string takes =
      local ? " takes up to four numbers" : " takes a number, an (x, y) pair or a text";
  if (is_truth_value(value)) throw py::type_error(name + takes + ", not " + kind_of(value));
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::float_>(value)) return py::repr(value).cast<std::string>();
  if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>();
  if (py::isinstance<py::array>(value)) {
    const auto array = py::reinterpret_borrow<py::array>(value);
    if (array.ndim() > 1) throw py::type_error(name + takes + ", not " + kind_of(value));
    if (array.ndim() == 0) return value_text(array.attr("item")(), name, local);
    return value_text(array.attr("tolist")(), name, local);
  }
  // numpy scalars and other numbers: through a Python float, which keeps their value.
  if (PyNumber_Check(value.ptr()) && py::hasattr(value, "__float__"))
    return py::repr(py::float_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
  if (py::isinstance<py::sequence>(value) && !py::isinstance<py::bytes>(value)) {
    const auto items = value.cast<py::sequence>();
    if (!local && items.size() == 1)
      throw py::type_error(name + takes + ", not a sequence of one item");
    std::string text;
    for (py::handle item : items) {
      if (py::isinstance<py::str>(item) || py::isinstance<py::sequence>(item) ||
          py::isinstance<py::array>(item) || is_truth_value(item))
        throw py::type_error(name + " takes numbers in its sequence, not " +
                             py::repr(item).cast<std::string>());
      text += (text.empty() ? "" : ",") + value_text(item, name, local);
    }
    return text;
  }
  throw py::type_error(name + takes + ", not " + kind_of(value));
}

// Says how to hand over a picture given as a parameter keyword: the pictures of a run are
// arguments of their own, never parameters.
void check_not_a_picture(const std::string& param) {
  auto is = [&](const char* name) {
    return param.size() == std::strlen(name) &&
           std::equal(param.begin(), param.end(), name, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (is("Input"))
    throw py::value_error(param + " is the picture itself: pass it as the array argument");
  if (is("Target"))
    throw py::value_error(param + " is a picture: pass it as target=, not as a parameter");
  if (is("Output")) throw py::value_error(param + " is the result the call returns; it is not set");
}

// A picture argument checked and made contiguous (a copy only when it is not).
py::array_t<uint8_t, py::array::c_style> picture_array(py::handle value, const char* what) {
  const std::string form = " must be a numpy array of shape (height, width, 4) and dtype uint8";
  if (!py::isinstance<py::array>(value))
    throw py::type_error(what + form + ", not " + Py_TYPE(value.ptr())->tp_name);
  const auto array = py::reinterpret_borrow<py::array>(value);
  if (array.dtype().kind() != 'u' || array.itemsize() != 1)
    throw py::type_error(what + form + ", not dtype " + py::str(array.dtype()).cast<std::string>());
  if (array.ndim() != 3 || array.shape(2) != 4)
    throw py::value_error(what + form + ", not shape " +
                          py::str(array.attr("shape")).cast<std::string>());
  if (std::string problem = PictureSizeProblem(array.shape(0), array.shape(1)); !problem.empty())
    throw py::value_error(what + std::string(": ") + problem);
  return py::array_t<uint8_t, py::array::c_style>::ensure(array);
}

TLumoraPicture picture_of(const py::array_t<uint8_t, py::array::c_style>& array) {
  return {array.data(), static_cast<int>(array.shape(1)), static_cast<int>(array.shape(0))};
}

// Runs `job` (given the runner, giving a result) on the worker with the interpreter lock
// released, says what the tools would have noted, and hands the result over to numpy without a
// copy.
template <class Job>
py::array_t<uint8_t> run_on_worker(const std::string& device, Job job) {
  TLumoraWorker& w = worker();
  check_device_usable(device);
  TLumoraResult result;
  {
    py::gil_scoped_release release;
    result = w.Call([&job, &w] { return job(w.Runner()); });
  }
  for (const std::string& note : result.Notes)
    if (PyErr_WarnEx(g_warning, note.c_str(), 2) < 0) throw py::error_already_set();
  uint8_t* pixels = result.Rgba.release();
  py::capsule owner(pixels, [](void* p) { delete[] static_cast<uint8_t*>(p); });
  return py::array_t<uint8_t>({result.Height, result.Width, 4}, pixels, owner);
}

py::array_t<uint8_t> run(TLumoraRequest& request) {
  request.Threads = g_threads;
  return run_on_worker(request.Device,
                       [&request](TLumoraRunner& runner) { return runner.Run(request); });
}

// The pictures of a request; the arrays stay referenced by the caller while it runs.
struct TRequestPictures {
  py::array_t<uint8_t, py::array::c_style> Input;
  py::object Target;  // None or a contiguous array
};

TRequestPictures request_pictures(TLumoraRequest& request, py::handle array, py::handle target) {
  TRequestPictures pictures{picture_array(array, "array"), py::none()};
  request.Input = picture_of(pictures.Input);
  if (!target.is_none()) {
    auto checked = picture_array(target, "target");
    request.Target = picture_of(checked);
    pictures.Target = std::move(checked);
  }
  return pictures;
}

py::array_t<uint8_t> apply(const std::string& name, py::handle array, py::handle target,
                           const std::string& device, const py::kwargs& params) {
  TLumoraRequest request;
  request.Filter = name;
  request.Device = device;
  for (auto [key, value] : params) {
    const std::string param = key.cast<std::string>();
    check_not_a_picture(param);
    request.Settings.emplace_back(param, value_text(value, param));
  }
  const TRequestPictures pictures = request_pictures(request, array, target);
  return run(request);
}

py::array_t<uint8_t> apply_program(const std::string& text, py::handle array,
                                   const py::object& locals, py::handle target,
                                   const std::string& device) {
  TLumoraRequest request;
  request.Program = text;
  request.Device = device;
  if (!locals.is_none()) {
    if (!py::isinstance<py::dict>(locals))
      throw py::type_error("locals must be a dict of N: (x, y, z, w), not " +
                           std::string(Py_TYPE(locals.ptr())->tp_name));
    for (auto [key, value] : locals.cast<py::dict>()) {
      if (!py::isinstance<py::int_>(key) || is_truth_value(key))
        throw py::type_error("locals take whole numbers N from 0 to 255 as keys, not " +
                             py::repr(key).cast<std::string>());
      const std::string name = py::str(key).cast<std::string>();
      // Compared as Python integers, which have no bounds.
      if (key < py::int_(0) || key > py::int_(255))
        throw py::value_error("locals take N: (x, y, z, w) with N from 0 to 255, not " + name);
      request.Locals.emplace_back(key.cast<int64_t>(), value_text(value, "local " + name, true));
    }
  }
  const TRequestPictures pictures = request_pictures(request, array, target);
  return run(request);
}

// A parameter's default, minimum or maximum as a Python value of its kind.
py::object parameter_value(uint8_t kind, const TVariant& value) {
  if (value.IsNull()) return py::none();
  switch (kind) {
    case qvFloat:
      return py::float_(value.AsDouble());
    case qvPoint: {
      if (!IsPointVariant(value)) return py::none();
      const TqfPoint p = VariantToPoint(value);
      return py::make_tuple(p.X, p.Y);
    }
    case qvColor:
      return py::str(ParameterValueText(kind, value));
    default:
      return py::none();
  }
}

py::list filters() {
  std::vector<std::pair<std::string, TqfFilterRec>> catalogue;
  {
    TLumoraWorker& w = worker();
    py::gil_scoped_release release;
    catalogue = w.Call([] { return DescribeFilters(); });
  }
  py::list out;
  for (const auto& [category, rec] : catalogue) {
    py::list parameters;
    for (const TqfValueRec& v : rec.Values) {
      // The bounds of a colour play no part; only numbers and points are bounded.
      const bool bounded = v.ValueType == qvFloat || v.ValueType == qvPoint;
      py::dict parameter;
      parameter["name"] = v.Name;
      parameter["kind"] = ParameterKindName(v.ValueType);
      parameter["default"] = parameter_value(v.ValueType, v.Default);
      parameter["min"] = bounded ? parameter_value(v.ValueType, v.Min) : py::none();
      parameter["max"] = bounded ? parameter_value(v.ValueType, v.Max) : py::none();
      parameter["description"] = v.Desc;
      parameters.append(std::move(parameter));
    }
    py::dict filter;
    filter["name"] = rec.Name;
    filter["category"] = category;
    filter["description"] = rec.Desc;
    filter["parameters"] = std::move(parameters);
    out.append(std::move(filter));
  }
  return out;
}

// A recipe built step by step from Python, or read from a file, a text or Python structures.
struct TPyRecipe {
  ToolRecipe Recipe;
};

// Runs `job` on the worker (the filter registry lives there) with the interpreter lock released.
template <class Job>
auto on_worker(Job job) {
  TLumoraWorker& w = worker();
  py::gil_scoped_release release;
  return w.Call(std::move(job));
}

// What a recipe argument describes: a Recipe, a JSON text (it starts with "{"), a file's path,
// or the JSON form as Python dicts and lists. Targets of a text or of structures are relative to
// the working folder; those of a file to the file's folder.
ToolRecipe recipe_of(py::handle recipe) {
  if (py::isinstance<TPyRecipe>(recipe)) return recipe.cast<const TPyRecipe&>().Recipe;
  std::string text;
  if (py::isinstance<py::dict>(recipe) || py::isinstance<py::list>(recipe)) {
    // numpy numbers and arrays in the structure go over as the Python values they hold.
    const py::cpp_function plain([](py::handle value) -> py::object {
      if (py::hasattr(value, "tolist")) return value.attr("tolist")();
      throw py::type_error("a recipe holds numbers, texts, lists and dicts, not " + kind_of(value));
    });
    text = py::module_::import("json")
               .attr("dumps")(recipe, py::arg("default") = plain)
               .cast<std::string>();
    return on_worker([&text] { return ParseRecipe(text, "."); });
  }
  const bool is_text = py::isinstance<py::str>(recipe);
  if (!is_text && !py::hasattr(recipe, "__fspath__"))
    throw py::type_error("a recipe is a Recipe, a path, a JSON text or its dicts and lists, not " +
                         kind_of(recipe));
  text = py::module_::import("os").attr("fspath")(recipe).cast<std::string>();
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (is_text && first != std::string::npos && text[first] == '{')
    return on_worker([&text] { return ParseRecipe(text, "."); });
  // A missing file is what Python programs expect it to be, not a failure of the library.
  if (!py::module_::import("os.path").attr("exists")(text).cast<bool>()) {
    errno = ENOENT;
    PyErr_SetFromErrnoWithFilename(PyExc_FileNotFoundError, text.c_str());
    throw py::error_already_set();
  }
  return on_worker([&text] { return ReadRecipeFile(text); });
}

py::array_t<uint8_t> apply_recipe(py::handle recipe, py::handle array, const std::string& device) {
  TLumoraRecipeRequest request;
  request.Recipe = recipe_of(recipe);
  request.Device = device;
  request.Threads = g_threads;
  const auto input = picture_array(array, "array");
  request.Input = picture_of(input);
  return run_on_worker(device,
                       [&request](TLumoraRunner& runner) { return runner.RunRecipe(request); });
}

TPyRecipe& add_step(TPyRecipe& self, const std::string& filter, py::handle target,
                    const py::kwargs& params) {
  std::vector<std::pair<std::string, std::string>> settings;
  for (auto [key, value] : params) {
    const std::string param = key.cast<std::string>();
    settings.emplace_back(param, value_text(value, param));
  }
  std::string target_path;
  if (!target.is_none())
    target_path = py::module_::import("os.path").attr("abspath")(target).cast<std::string>();
  // Checked on the worker in a copy, and kept under the interpreter lock, so that another
  // thread never sees the recipe half changed.
  ToolRecipe updated = self.Recipe;
  on_worker([&] { AddRecipeStep(updated, filter, settings, target_path, ""); });
  self.Recipe = std::move(updated);
  return self;
}

void define_recipe(py::module_& m) {
  py::class_<TPyRecipe>(m, "Recipe",
                        "A chain of effects, built step by step and saved as a recipe file.")
      .def(py::init([](py::handle source) {
             TPyRecipe recipe;
             if (!source.is_none()) recipe.Recipe = recipe_of(source);
             return recipe;
           }),
           py::arg("source") = py::none(),
           "An empty recipe, or the steps of `source`: a path, a JSON text, or its dicts and\n"
           "lists.")
      .def("add", &add_step, py::arg("filter"), py::kw_only(), py::arg("target") = py::none(),
           py::return_value_policy::reference,
           "Adds a step running `filter` with the parameters given as keywords (values as\n"
           "lumora.apply takes them); `target` is the picture file of a transition or blend.\n"
           "Mistakes raise ValueError at once. Returns the recipe, so that calls chain.")
      .def_property_readonly(
          "steps",
          [](const TPyRecipe& self) {
            const py::object whole =
                py::module_::import("json").attr("loads")(RecipeJson(self.Recipe));
            return py::object(whole["steps"]);
          },
          "The steps as dicts of filter, set and target, as the recipe file holds them.")
      .def(
          "to_json", [](const TPyRecipe& self) { return RecipeJson(self.Recipe); },
          "The recipe file's text.")
      .def(
          "save",
          [](const TPyRecipe& self, py::handle path) {
            const std::string name =
                py::module_::import("os").attr("fspath")(path).cast<std::string>();
            SaveRecipeFile(self.Recipe, name);
          },
          py::arg("path"),
          "Writes the recipe file; targets are named relative to its folder. A failure leaves\n"
          "the previous file as it was.")
      .def("__len__", [](const TPyRecipe& self) { return self.Recipe.Steps.size(); })
      .def("__repr__", [](const TPyRecipe& self) {
        std::string names;
        for (const ToolRecipeStep& step : self.Recipe.Steps)
          names += (names.empty() ? "" : ", ") + step.Filter;
        return "lumora.Recipe([" + names + "])";
      });
}

std::vector<std::string> devices() {
  TLumoraWorker& w = worker();
  py::gil_scoped_release release;
  std::vector<std::string> names = w.Call([] { return AvailableDevices(); });
  if (g_forked) std::erase(names, "gl");
  return names;
}

}  // namespace

PYBIND11_MODULE(lumora, m) {
  m.doc() = kModuleDoc;
  m.attr("__version__") = LUMORA_VERSION;
  g_warning = PyErr_NewExceptionWithDoc(
      "lumora.LumoraWarning",
      "A setting the run went on without: a value clamped to its range, an ignored target.",
      PyExc_UserWarning, nullptr);
  if (!g_warning) throw py::error_already_set();
  m.attr("LumoraWarning") = py::handle(g_warning);
  {
    py::gil_scoped_release release;
    g_worker = new TLumoraWorker();
  }
  g_worker_pid = getpid();
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    // A forked child that never used the module has only the parent's copy: nothing to stop.
    if (getpid() != g_worker_pid) return;
    py::gil_scoped_release release;
    g_worker->Stop();
  }));
  // A fork waits for the running filter, so that the child copies no lock the worker holds.
  // The worker needs no interpreter lock to finish its job.
  py::module_::import("os").attr("register_at_fork")(
      py::arg("before") = py::cpp_function([] {
        if (getpid() == g_worker_pid) g_worker->HoldForFork();
      }),
      py::arg("after_in_parent") = py::cpp_function([] {
        if (getpid() == g_worker_pid) g_worker->ReleaseAfterFork();
      }));

  m.def("filters", &filters,
        "Every filter as a dict: name, category, description and parameters (each a dict of\n"
        "name, kind ('float', 'point', 'color' or 'object'), default, min, max and\n"
        "description), in the order of the catalogue.");
  m.def(
      "set_threads",
      [](int threads) {
        if (threads < 0 || threads > 1024)
          throw py::value_error("set_threads takes 0 (one per core) to 1024, not " +
                                std::to_string(threads));
        g_threads = threads;
      },
      py::arg("threads"),
      "Sets how many threads the CPU device runs a filter on (0, the default: one per core).\n"
      "Worker processes that share a machine each want 1.");
  m.def("devices", &devices, "The devices this machine can run filters on: 'cpu', and 'gl'.");
  m.def("apply", &apply, py::arg("name"), py::arg("array"), py::kw_only(),
        py::arg("target") = py::none(), py::arg("device") = "cpu",
        "Runs the filter `name` over `array` and returns the result as a new array.\n"
        "`target` is the second picture of transitions and blends; `device` is 'cpu' or 'gl';\n"
        "every other keyword sets the parameter of that name.");
  m.def("apply_program", &apply_program, py::arg("text"), py::arg("array"), py::kw_only(),
        py::arg("locals") = py::none(), py::arg("target") = py::none(), py::arg("device") = "cpu",
        "Runs a fragment program written as ARB_fragment_program 1.0 text over `array`: the\n"
        "input on texture[0], `target` on texture[1]. `locals` maps N to program.local[N] as\n"
        "up to four numbers (missing ones are 0).");
  define_recipe(m);
  m.def("apply_recipe", &apply_recipe, py::arg("recipe"), py::arg("array"), py::kw_only(),
        py::arg("device") = "cpu",
        "Runs a recipe's steps one after another over `array` and returns the last step's\n"
        "result. `recipe` is a Recipe, a recipe file's path, its JSON text, or the same as\n"
        "dicts and lists. Mistakes raise ValueError naming their place (steps[1].set.Strength).");
}
