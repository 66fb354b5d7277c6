#include "core/Core.h"

#include "common/logger/Logger.h"
#include "core/Barrier.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"

#include <boost/thread/lock_types.hpp>

#include <unistd.h>
#include <xmmintrin.h>

namespace yoreva::core {
namespace {

// The flush-to-zero (bit 15) and denormals-are-zero (bit 6) bits of the SSE control register.
constexpr unsigned kFlushZeroBit = 1u << 15;
constexpr unsigned kDenormalsZeroBit = 1u << 6;

void log_float_modes() {
  const unsigned csr = _mm_getcsr();
  LOG(log::Debug, "_MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON => %d", (csr & kFlushZeroBit) ? 1 : 0);
  LOG(log::Debug, "_MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON => %d", (csr & kDenormalsZeroBit) ? 1 : 0);
}

}  // namespace

void MidiSyncProperty::set_sync_receive(bool on) {
  if (sync_receive_ == on) return;
  sync_receive_ = on;
  sync_receive_changed_(on);
}

void MidiSyncProperty::set_sync_send(bool on) {
  if (sync_send_ == on) return;
  sync_send_ = on;
  sync_send_changed_(on);
}

Core::Core(Config& config) : config_(&config) {}

std::shared_ptr<Core> Core::create(Config& config) {
  std::shared_ptr<Core> core(new Core(config));
  core->sampler_ = AudioSampler::create();
  core->midi_tracker_ = std::make_shared<MidiTracker>(true);
  Core* raw = core.get();
  config.changed.connect(
      Config::ChangedSignal::slot_type([raw](bool) { raw->wake(); }).track_foreign(std::weak_ptr<Core>(core)));
  return core;
}

Core::~Core() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) stop();
}

std::uint32_t Core::current_thread_id() { return static_cast<std::uint32_t>(::gettid()); }

std::uint32_t Core::engine_thread_id() {
  std::lock_guard<std::mutex> lock(task_mutex_);
  return engine_thread_id_;
}

void Core::start() {
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    if (running_) return;
    running_ = true;
  }
  Barrier ready(1);
  thread_ = std::thread([this, &ready] { run(ready); });
  ready.Wait();
}

void Core::stop() {
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    if (!running_) return;
    running_ = false;
  }
  task_condition_.notify_all();
  thread_.join();
}

void Core::setRenderer(IRenderer* renderer) {
  std::lock_guard<std::mutex> lock(render_mutex_);
  renderer_ = renderer;
}

void Core::setShared(std::shared_ptr<ITextureManager> manager) { texture_manager_ = std::move(manager); }

std::shared_ptr<ITextureManager> Core::getShared() { return texture_manager_; }

void Core::post(const std::function<void()>& task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    tasks_.push_back(task);
  }
  task_condition_.notify_all();
}

void Core::wake() {
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    wake_ = true;
  }
  task_condition_.notify_all();
}

std::shared_ptr<Session> Core::GetSession() {
  boost::shared_lock<boost::shared_mutex> lock(session_mutex_);
  return session_;
}

boost::signals2::connection Core::ConnectWithCurrent(const AudioInfoSignal::slot_type& slot) {
  boost::shared_lock<boost::shared_mutex> lock(audio_mutex_);
  if (!slot.expired()) slot(audio_info_);
  return audio_info_changed_.connect(slot);
}

void Core::run(Barrier& ready) {
  {
    std::lock_guard<std::mutex> lock(task_mutex_);
    engine_thread_id_ = current_thread_id();
  }
  log_float_modes();
  _mm_setcsr(_mm_getcsr() | kFlushZeroBit | kDenormalsZeroBit);
  LOG(log::Debug, "");
  log_float_modes();

  {
    std::lock_guard<std::mutex> lock(render_mutex_);
    if (renderer_) {
      renderer_->Initialize();
      wake();
    }
  }
  ready.CountDown();

  std::unique_lock<std::mutex> lock(task_mutex_);
  for (;;) {
    task_condition_.wait(lock, [this] { return !running_ || !tasks_.empty() || wake_; });
    while (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      // Destroyed before the mutex is taken again, so that whatever the task held may post.
      task = nullptr;
      lock.lock();
    }
    if (!running_) break;
    if (wake_) {
      wake_ = false;
      lock.unlock();
      draw_frame();
      lock.lock();
    }
  }
  lock.unlock();

  ReleaseGL();
  lock.lock();
  engine_thread_id_ = 0;
}

void Core::draw_frame() {
  std::lock_guard<std::mutex> render(render_mutex_);
  boost::shared_lock<boost::shared_mutex> session(session_mutex_);
  // A current session draws its frames through its own image layer; the idle picture is the
  // background alone.
  if (session_ || !renderer_) return;
  if (IGraphicsContext* context = renderer_->BeginFrame(0)) {
    context->draw_background(config_->mirror.main);
    renderer_->EndFrame(0);
  }
}

void Core::ReleaseGL() {
  std::lock_guard<std::mutex> lock(render_mutex_);
  if (renderer_) renderer_->ReleaseGL();
}

}  // namespace yoreva::core
