// The Python module's worker thread: the system's start-up, the queued jobs, the shut-down.
#include "python/lumora_module_worker.h"

#include <stdexcept>

#include "kx/kx_startup.h"
#include "python/lumora_module_run.h"
#include "qf/qf_shader.h"

TLumoraWorker::TLumoraWorker() : TLumoraWorker(kxStartup) {}

TLumoraWorker::TLumoraWorker(TAfterFork) : TLumoraWorker(AbandonShaderDevice) {}

TLumoraWorker::TLumoraWorker(void (*prepare)()) : thread_([this] { loop(); }) {
  try {
    Call([this, prepare] {
      prepare();
      runner_ = std::make_unique<TLumoraRunner>();
    });
  } catch (...) {
    Stop();
    throw;
  }
}

TLumoraWorker::~TLumoraWorker() {
  Stop();
}

void TLumoraWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw std::runtime_error("the lumora module has been shut down");
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TLumoraWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // The shut-down is the last job: whatever was queued before it still runs. Nobody is left
    // to hear of a failure this late, and the process is about to end anyway.
    jobs_.push_back([this] {
      runner_.reset();  // its filter before the device goes
      try {
        kxShutdown();
      } catch (...) {
      }
    });
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void TLumoraWorker::loop() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    {
      std::lock_guard gate(gate_);
      job();
    }
    std::lock_guard lock(mutex_);
    if (stopping_ && jobs_.empty()) return;
  }
}
