// Runs of the Python module: the steps qfapply takes for a file, over pictures held in memory.
#include "python/lumora_module_run.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kx/picture/kx_scene_bitmap.h"
#include "python/lumora_module_pictures.h"
#include "qf/qf_shader.h"
#include "qf/qf_shader_cpu.h"
#include "qf/qf_thread_pool.h"
#include "tools/common/tool_filters.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_text.h"

namespace {

// The names `device` accepts, in the order devices() lists them.
constexpr const char* kDeviceNames[] = {"cpu", "gl"};

void select_device(const std::string& name) {
  bool known = false;
  for (const char* device : kDeviceNames)
    known = known || name == device;
  if (!known) throw std::invalid_argument("device takes 'cpu' or 'gl', not '" + name + "'");
  // Switching devices costs a new render target and new shaders: only when asked for another.
  const TqfShaderDevice* current = ShaderDevice();
  if (current && name == current->DeviceName()) return;
  if (!SelectShaderDevice(name))
    throw std::runtime_error("the " + name + " device is not available on this machine");
}

const TqfFilterClass& find_filter(const std::string& name) {
  if (const TqfFilterClass* cls = FindFilterClass(name)) return *cls;
  throw std::invalid_argument(UnknownFilterMessage(name) + " (lumora.filters() lists them all)");
}

std::unique_ptr<TqfFilter> create_program_filter(const TLumoraRequest& request) {
  std::string diagnostic;
  std::unique_ptr<TqfShaderFilter> filter = CreateProgramFilter(*request.Program, diagnostic);
  if (!filter) throw std::invalid_argument("<program>:" + diagnostic);
  for (const auto& [index, text] : request.Locals) {
    const std::optional<std::vector<double>> values = ParseVector4(text);
    if (!values || index < 0 || index > 255)
      throw std::invalid_argument("locals take N: (x, y, z, w) with N from 0 to 255, not " +
                                  std::to_string(index) + ": (" + text + ")");
    SetProgramLocal(*filter, static_cast<int>(index), *values);
  }
  return filter;
}

}  // namespace

TLumoraRunner::TLumoraRunner()
    : pool_(std::make_unique<TqfThreadPool>()),
      input_(std::make_unique<TkxBitmap>()),
      target_(std::make_unique<TkxBitmap>()) {}

TLumoraRunner::~TLumoraRunner() = default;

TqfFilter& TLumoraRunner::filter_of(const TqfFilterClass& cls) {
  if (!filter_ || &filter_->ClassType() != &cls) {
    filter_.reset();  // its shaders and result go before the next filter's come
    filter_.reset(cls.Create());
    return *filter_;
  }
  // Every record keeps its default, so the parameters are set back by index.
  for (size_t i = 0; i < filter_->Values.size(); ++i) {
    const TqfValueRec& v = filter_->Values[i];
    if (v.ValueType != qvObject) filter_->SetValueAt(static_cast<int>(i), v.Default);
  }
  filter_->SetBitmapAt(filter_->IndexOf("Input"), nullptr);
  filter_->SetBitmapAt(filter_->IndexOf("Target"), nullptr);
  return *filter_;
}

void TLumoraRunner::prepare_device(const std::string& device, int threads) {
  if (const TqfShaderDevice* current = ShaderDevice();
      !current || device != current->DeviceName()) {
    filter_.reset();  // a filter's shaders belong to the device that made them
    threads_ = 0;     // a new device starts with one thread per core
  }
  select_device(device);
  if (auto* cpu = dynamic_cast<TqfShaderDeviceCPU*>(ShaderDevice())) {
    const int wanted = threads > 0 ? threads : 0;
    if (wanted != threads_) cpu->SetThreadCount(wanted);
    threads_ = wanted;
  }
}

TLumoraResult TLumoraRunner::Run(const TLumoraRequest& request) {
  // The order of qfapply: the name, the device, the pictures, the filter and its settings.
  const TqfFilterClass* cls = request.Program ? nullptr : &find_filter(request.Filter);
  prepare_device(request.Device, request.Threads);
  BitmapFromRGBA(request.Input.Rgba, request.Input.Width, request.Input.Height, *input_, *pool_);
  if (request.Target)
    BitmapFromRGBA(request.Target->Rgba, request.Target->Width, request.Target->Height, *target_,
                   *pool_);
  // A user's program is compiled for its run alone; a named filter is kept for the next run.
  std::unique_ptr<TqfFilter> program = request.Program ? create_program_filter(request) : nullptr;
  TqfFilter& filter = program ? *program : filter_of(*cls);

  TLumoraResult result;
  // Each keyword is looked up once, and its value set by the index it names.
  for (const auto& [param, text] : request.Settings) {
    std::string note = SetParameterText(filter, param, text);
    if (!note.empty()) result.Notes.push_back(std::move(note));
  }
  const int target = filter.IndexOf("Target");
  if (request.Target && target < 0)
    result.Notes.push_back(FilterName(filter.ClassType()) + " takes no target; it is ignored");

  filter.SetBitmapAt(filter.IndexOf("Input"), input_.get());
  if (request.Target) filter.SetBitmapAt(target, target_.get());
  if (std::string problem = OutputSizeProblem(filter); !problem.empty())
    throw std::invalid_argument(problem);
  return read_result(filter, std::move(result));
}

TLumoraResult TLumoraRunner::RunRecipe(const TLumoraRecipeRequest& request) {
  prepare_device(request.Device, request.Threads);
  const ToolRecipeTargets targets = LoadRecipeTargets(request.Recipe);
  BitmapFromRGBA(request.Input.Rgba, request.Input.Width, request.Input.Height, *input_, *pool_);
  TLumoraResult result;
  const std::unique_ptr<TqfChainFilter> chain =
      MakeRecipeChain(request.Recipe, targets, &result.Notes);
  chain->SetBitmapAt(chain->IndexOf("Input"), input_.get());
  return read_result(*chain, std::move(result));
}

TLumoraResult TLumoraRunner::read_result(TqfFilter& filter, TLumoraResult result) {
  const auto* output = dynamic_cast<const TkxBitmap*>(filter.GetBitmapAt(filter.IndexOf("Output")));
  if (!output || output->IsEmpty()) {
    // An empty result comes from the settings (a crop of no pixels), which is the caller's
    // mistake; anything else from the device.
    if (std::string reason = EmptyOutputReason(filter); !reason.empty())
      throw std::invalid_argument("the filter produced no picture: " + reason);
    throw std::runtime_error("the filter produced no picture");
  }

  result.Width = output->Width();
  result.Height = output->Height();
  result.Rgba = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(result.Width) *
                                                          static_cast<size_t>(result.Height) * 4);
  RGBAFromBitmap(*output, result.Rgba.get(), *pool_);
  return result;
}

std::vector<std::pair<std::string, TqfFilterRec>> DescribeFilters() {
  std::vector<std::pair<std::string, TqfFilterRec>> out;
  for (const auto& [category, name] : Catalogue()) {
    const TqfFilterClass* cls = FindFilterClass(name);
    if (!cls) continue;
    TqfFilterRec rec;
    cls->FilterAttr(rec);
    out.emplace_back(category, std::move(rec));
  }
  return out;
}

std::vector<std::string> AvailableDevices() {
  std::vector<std::string> out;
  for (const char* device : kDeviceNames)
    if (FindShaderDeviceClass(device)) out.emplace_back(device);
  return out;
}
