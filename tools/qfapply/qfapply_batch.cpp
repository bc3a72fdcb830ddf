// qfapply's batch form: plans every output, then runs the pictures on a pool of workers and
// reports each result as it comes.
#include "tools/qfapply/qfapply_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "qf/qf_shader.h"
#include "qf/qf_shader_cpu.h"
#include "tk/tk_files.h"
#include "tk/tk_stream.h"
#include "tools/common/tool_options.h"
#include "tools/common/tool_pictures.h"
#include "tools/common/tool_progress.h"
#include "tools/common/tool_text.h"

namespace {

namespace fs = std::filesystem;

// One picture of the batch: where it comes from, where it goes, and what is already known to
// be wrong with it before it runs.
struct TPicture {
  std::string Input;
  std::string Output;
  std::string Format;
  std::string Problem;
};

struct TResult {
  std::optional<TkxImageSize> Size;  // of the written picture
  std::string Error;
  double Ms = 0;
};

// The file a path names (links followed), for telling whether two names are one file.
std::optional<std::pair<dev_t, ino_t>> file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// Every output's name and format, and the pictures that must not run: an output that would be
// one of the inputs, or the output of an earlier picture of the batch. Of all inputs; the
// shard's are taken afterwards.
std::vector<TPicture> plan(const TBatchJob& job) {
  std::map<std::pair<dev_t, ino_t>, const std::string*> inputs;
  for (const std::string& input : job.Inputs)
    if (const auto id = file_identity(input)) inputs.emplace(*id, &input);

  std::vector<TPicture> pictures;
  pictures.reserve(job.Inputs.size());
  std::map<std::string, const std::string*> outputs;  // output -> the input that writes it
  for (const std::string& input : job.Inputs) {
    TPicture& p = pictures.emplace_back();
    p.Input = input;
    fs::path name = fs::path(input).filename();
    // A NUL byte (from a list file) would cut the name short and open some other file.
    if (name.empty() || name == "." || name == ".." || input.find('\0') != std::string::npos) {
      p.Problem = input + ": names no file";
      continue;
    }
    if (!job.Format.empty()) name.replace_extension(job.Format);
    p.Output = (fs::path(job.OutputDir) / name).string();
    try {
      p.Format = PictureFormat(p.Output, job.Format);
    } catch (const EToolUsage& e) {
      p.Problem = e.what();
      continue;
    }
    if (const auto id = file_identity(p.Output)) {
      if (const auto it = inputs.find(*id); it != inputs.end()) {
        p.Problem = p.Output + " is the input picture " + *it->second +
                    ", which is never overwritten; choose another output folder";
        continue;
      }
    }
    if (const auto [it, added] = outputs.emplace(p.Output, &p.Input); !added)
      p.Problem = p.Output + " is also the output of " + *it->second + ", which comes first";
  }
  return pictures;
}

// The job's share of the planned pictures, in their order.
std::vector<TPicture> shard(std::vector<TPicture> pictures, const TBatchJob& job) {
  if (job.ShardCount <= 1) return pictures;
  std::vector<TPicture> share;
  for (size_t i = job.ShardIndex; i < pictures.size(); i += job.ShardCount)
    share.push_back(std::move(pictures[i]));
  return share;
}

// Lets small pictures run side by side and a big one alone; a big one waiting keeps new small
// ones from starting, so it is never starved by a long queue of small pictures.
class TPictureGate {
 public:
  // Holds the gate while it lives: shared for a small picture, alone for a big one.
  class TPass {
   public:
    TPass(TPictureGate& gate, bool alone) : gate_(gate), alone_(alone) { gate_.enter(alone_); }
    TPass(const TPass&) = delete;
    TPass& operator=(const TPass&) = delete;
    ~TPass() { gate_.leave(alone_); }

   private:
    TPictureGate& gate_;
    const bool alone_;
  };

 private:
  void enter(bool alone) {
    std::unique_lock lock(mutex_);
    if (!alone) {
      changed_.wait(lock, [&] { return !alone_ && waiting_ == 0; });
      ++shared_;
      return;
    }
    ++waiting_;
    changed_.wait(lock, [&] { return !alone_ && shared_ == 0; });
    --waiting_;
    alone_ = true;
  }
  void leave(bool alone) {
    std::lock_guard lock(mutex_);
    if (alone)
      alone_ = false;
    else
      --shared_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int shared_ = 0;   // small pictures running
  int waiting_ = 0;  // big pictures waiting to run
  bool alone_ = false;
};

// Writes each result as it comes: the JSON line, the failure on standard error, the bar.
class TReporter {
 public:
  TReporter(const TBatchJob& job, size_t total) : json_(job.Json), progress_("qfapply", total) {}

  void Report(const TPicture& p, const TResult& r) {
    std::lock_guard lock(mutex_);
    ++done_;
    if (!r.Error.empty()) ++failed_;
    if (json_) {
      const auto size = [&](int TkxImageSize::*side) {
        return r.Size ? std::to_string((*r.Size).*side) : std::string("null");
      };
      char ms[32];
      std::snprintf(ms, sizeof ms, "%.1f", r.Ms);
      const std::string line =
          "{\"name\":" + JsonString(p.Input) +
          ",\"output\":" + (p.Output.empty() ? std::string("null") : JsonString(p.Output)) +
          ",\"width\":" + size(&TkxImageSize::Width) +
          ",\"height\":" + size(&TkxImageSize::Height) + ",\"ms\":" + ms +
          ",\"error\":" + (r.Error.empty() ? std::string("null") : JsonString(r.Error)) + "}\n";
      // A line at a time, so that a reader of the pipe sees each picture as soon as it is done.
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
    }
    if (!r.Error.empty()) {
      // The message names the picture; the few that cannot (a filter with no result) get it.
      const bool named = r.Error.find(p.Input) != std::string::npos;
      progress_.Message("qfapply: " + (named ? r.Error : p.Input + ": " + r.Error));
    }
    progress_.Update(done_, failed_);
  }

  size_t Failed() const { return failed_; }

 private:
  std::mutex mutex_;
  const bool json_;
  TToolProgress progress_;
  size_t done_ = 0;
  size_t failed_ = 0;
};

// The calling thread's device while the guard lives
// (null: the process's), and `then` after it.
class TThreadDevice {
 public:
  TThreadDevice(TqfShaderDevice* device, TqfShaderDevice* then) : then_(then) {
    SetThreadShaderDevice(device);
  }
  TThreadDevice(const TThreadDevice&) = delete;
  TThreadDevice& operator=(const TThreadDevice&) = delete;
  ~TThreadDevice() { SetThreadShaderDevice(then_); }

 private:
  TqfShaderDevice* then_;
};

// One worker: with a device of its own (and a filter made on it) when pictures run side by
// side, otherwise the process's device for everything.
class TWorker {
 public:
  TWorker(const TBatchJob& job, TPictureGate* gate, std::unique_ptr<TqfShaderDevice> device)
      : job_(job), gate_(gate), device_(std::move(device)) {}

  TResult Process(const TPicture& p) {
    TResult r;
    auto start = std::chrono::steady_clock::now();
    if (!p.Problem.empty()) {
      r.Error = p.Problem;
    } else {
      try {
        r.Size = run(p, start);
      } catch (const std::exception& e) {
        r.Error = e.what();
      }
    }
    r.Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return r;
  }

  // Runs every picture the counter hands out; called on the worker's own thread.
  void Loop(const std::vector<TPicture>& pictures, std::atomic<size_t>& next, TReporter& reporter) {
    const TThreadDevice own(device_.get(), nullptr);
    for (size_t i = next++; i < pictures.size(); i = next++)
      reporter.Report(pictures[i], Process(pictures[i]));
    filter_.reset();  // its shaders belong to the worker's device
  }

 private:
  // Restarts the clock once the picture has its turn: its time is its own work, not the wait for
  // a big picture to finish.
  TkxImageSize run(const TPicture& p, std::chrono::steady_clock::time_point& start) {
    TMemoryStream stream(ReadFileBytes(p.Input));
    if (!device_) return job_.Run(filter(), DecodePicture(stream, p.Input), p.Output, p.Format);
    // The header says how big the picture is before its pixels take any memory. One whose
    // header cannot be read goes the big way, where decoding says what is wrong with it.
    bool big = true;
    try {
      const TkxImageSize size = PictureSize(stream, p.Input);
      big = static_cast<int64_t>(size.Width) * size.Height >= kBatchBigPixels;
    } catch (const std::exception&) {
    }
    stream.Seek(0, TSeekOrigin::Begin);
    const TPictureGate::TPass pass(*gate_, big);
    start = std::chrono::steady_clock::now();
    if (!big) return job_.Run(filter(), DecodePicture(stream, p.Input), p.Output, p.Format);
    // Alone now: the process's device and all its threads, with a filter made on it for this
    // picture and destroyed before the worker's own device comes back.
    const TThreadDevice process_device(nullptr, device_.get());
    std::unique_ptr<TqfFilter> filter = job_.MakeFilter();
    return job_.Run(*filter, DecodePicture(stream, p.Input), p.Output, p.Format);
  }

  TqfFilter& filter() {
    if (!filter_) filter_ = job_.MakeFilter();
    return *filter_;
  }

  const TBatchJob& job_;
  TPictureGate* gate_;
  std::unique_ptr<TqfShaderDevice> device_;
  std::unique_ptr<TqfFilter> filter_;
};

// A single-threaded CPU device for a worker; null when the process's device is not the CPU
// device, whose pictures then run one at a time on it.
std::unique_ptr<TqfShaderDevice> worker_device() {
  const TqfShaderDevice* process = ShaderDevice();
  const TqfShaderDeviceClass* cls = FindShaderDeviceClass("cpu");
  if (!process || !cls || std::string_view(process->DeviceName()) != cls->Name) return nullptr;
  std::unique_ptr<TqfShaderDevice> device = cls->Create(512, 512);
  if (auto* cpu = dynamic_cast<TqfShaderDeviceCPU*>(device.get())) cpu->SetThreadCount(1);
  return device;
}

}  // namespace

size_t RunBatch(const TBatchJob& job) {
  std::error_code ec;
  fs::create_directories(job.OutputDir, ec);
  if (ec) throw std::runtime_error(job.OutputDir + ": cannot make the folder: " + ec.message());
  if (!fs::is_directory(job.OutputDir, ec))
    throw std::runtime_error(job.OutputDir + ": is not a folder");

  const std::vector<TPicture> pictures = shard(plan(job), job);
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t jobs =
      std::min(job.Jobs > 0 ? static_cast<size_t>(job.Jobs) : cores, pictures.size());
  TReporter reporter(job, pictures.size());
  std::atomic<size_t> next{0};

  std::unique_ptr<TqfShaderDevice> first = jobs > 1 ? worker_device() : nullptr;
  if (!first) {
    // One at a time on the process's device, with all its threads for each picture.
    TWorker worker(job, nullptr, nullptr);
    worker.Loop(pictures, next, reporter);
    return reporter.Failed();
  }

  TPictureGate gate;
  std::vector<std::unique_ptr<TWorker>> workers;
  workers.push_back(std::make_unique<TWorker>(job, &gate, std::move(first)));
  while (workers.size() < jobs)
    workers.push_back(std::make_unique<TWorker>(job, &gate, worker_device()));
  std::vector<std::thread> threads;
  std::exception_ptr failure;
  std::mutex failure_mutex;
  for (auto& worker : workers)
    threads.emplace_back([&, w = worker.get()] {
      try {
        w->Loop(pictures, next, reporter);
      } catch (...) {
        // Only making a filter can fail outside a picture; the job cannot go on without it.
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = pictures.size();
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  if (failure) std::rethrow_exception(failure);
  return reporter.Failed();
}
