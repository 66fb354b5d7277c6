#include "core/engine/Core.h"

#include "common/logger/Logger.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/AudioCallback.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/Barrier.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/MidiClock.h"
#include "core/engine/Session.h"
#include "core/effect/ShaderCompiler.h"
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/model/AudioThreadWaits.h"

#include <boost/thread/lock_types.hpp>
#include <algorithm>
#include <cerrno>

#include <string>
#include <utility>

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

Core::Core(Config& config) : config_(&config) { sem_init(&work_, 0, 0); }

std::shared_ptr<Core> Core::create(Config& config) {
  // The song's shaders compile on the engine thread through the effect compiler.
  install_effect_compiler();
  std::shared_ptr<Core> core(new Core(config));
  core->camera_module_ = std::make_shared<module::Camera>();
  core->sampler_ = AudioSampler::create();
  core->midi_tracker_ = std::make_shared<MidiTracker>(true);
  if (!session_layer_makers().image_layer) install_image_layer_maker();
  if (!session_layer_makers().audio_recording) install_audio_recording_maker();
  Core* raw = core.get();
  config.changed.connect(
      Config::ChangedSignal::slot_type([raw](bool) { raw->wake(); }).track_foreign(std::weak_ptr<Core>(core)));
  return core;
}

Core::~Core() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) stop();
  // The session may outlive the engine; the tracker that its tempo slot points to does not.
  disconnect_session_tempo();
  release::drain();
  sem_destroy(&work_);
}

void Core::disconnect_session_tempo() {
  if (!session_) {
    session_tempo_connection_.disconnect();
    return;
  }
  Session::Lock session_lock(*session_);
  session_tempo_connection_.disconnect();
}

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
  sem_post(&work_);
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
  sem_post(&work_);
}

void Core::wake() {
  // A wake that finds a frame asked for already adds nothing: the count of that one is still to
  // be taken, and the frame it gives comes after this wake.
  if (!wake_.exchange(true, std::memory_order_acq_rel)) sem_post(&work_);
}

std::wstring Core::temp_dir() const { return config_->temp_dir; }

void Core::post_next() {
  post([this] {
    if (const std::shared_ptr<Session> session = GetSession()) {
      Session::Lock session_lock(*session);
      session->next(session_lock);
    }
  });
}

std::shared_ptr<Session> Core::GetSession() {
  boost::shared_lock<SessionLockMutex> lock(session_mutex_);
  return session_;
}

boost::signals2::connection Core::ConnectWithCurrent(const AudioInfoSignal::slot_type& slot) {
  boost::shared_lock<boost::shared_mutex> lock(audio_mutex_);
  if (!slot.expired()) slot(audio_info_);
  return audio_info_changed_.connect(slot);
}

// --- streams and callbacks ---------------------------------------------------------------------

void Core::setSession(ui_thread_tag tag, const std::shared_ptr<Session>& session) {
  // The session put out may have no other holder: it is freed once the lock is given back, not
  // while the audio thread waits for the exclusive hold.
  std::shared_ptr<Session> previous;
  boost::upgrade_lock<SessionLockMutex> lock(session_mutex_);
  if (session == session_) return;
  session_midi_connection_.disconnect();
  disconnect_session_tempo();
  if (session) {
    // Its layer's first buffers of a stream that plays already allocate nothing.
    const std::uint32_t frames = output_frames_.load(std::memory_order_relaxed);
    if (const auto& layer = session->audio_layer(); layer && frames != 0)
      layer->prepare_output(output_channels_.load(std::memory_order_relaxed), frames);
    {
      // Under the MIDI mutex, so that no new stream slips between handing over the current one
      // and following the changes.
      std::lock_guard<std::mutex> midi(midi_mutex_);
      session->set_midi_output(midi_stream_);
      const std::weak_ptr<Session> weak = session;
      session_midi_connection_ = midi_stream_changed_.connect(
          MidiStreamSignal::slot_type([raw = session.get()](device::midi::MidiStream* stream) {
            raw->set_midi_output(stream);
          }).track_foreign(weak));
    }
    // A new scene's tempo is emitted on the audio thread, with the session's mutex held: the slot
    // holds the tracker by plain pointer (a tracked slot would allocate at every emission) and is
    // connected and disconnected under that mutex, so that no call runs once it is disconnected.
    Session::Lock session_lock(*session);
    midi_tracker_->set_tempo(session->tempo());
    session_tempo_connection_ =
        session->connect_tempo([tracker = midi_tracker_.get()](float t) { tracker->set_tempo(t); });
  }
  {
    boost::upgrade_to_unique_lock<SessionLockMutex> exclusive(lock);
    previous = std::exchange(session_, session);
  }
  // Out of the audio thread's reach now: its sounding notes end rather than hang, and it
  // writes to no stream that the engine no longer hands it.
  if (previous) previous->leave_midi_output();
  session_changed_(tag, session);
  wake();
}

void Core::setCameraStream(device::camera::CameraStream* stream) {
  camera_module_->set_stream(stream);
  gesture_.set_stream(dynamic_cast<device::camera::HandTrackingStream*>(stream));
}

void Core::setAudioStream(device::audio::AudioStream* stream) {
  boost::upgrade_lock<boost::shared_mutex> lock(audio_mutex_);
  if (stream == audio_stream_) return;
  if (audio_stream_) audio_stream_->SetCallback(nullptr);
  AudioInfo info;
  {
    boost::upgrade_to_unique_lock<boost::shared_mutex> exclusive(lock);
    audio_stream_ = stream;
    if (stream) {
      const AudioInfo& format = stream->GetInfo();
      audio_info_ = AudioInfo(format.input_channels, format.output_channels, format.input_sample_rate,
                              format.output_sample_rate);
      performance_events_->set_output_latency(stream->GetOutputLatency());
      stream->SetCallback(this);
    }
    info = audio_info_;
  }
  if (!stream) return;

  boost::shared_lock<SessionLockMutex> session_lock(session_mutex_);
  const std::shared_ptr<Session> session = session_;
  bool was_playing = false;
  if (session) {
    Session::Lock hold(*session);
    was_playing = session->GetStatus() == Status::Play;
    if (was_playing) session->command_stop();
  }
  audio_info_changed_(info);
  if (session && was_playing) {
    Session::Lock hold(*session);
    session->command_play(hold);
  }
}

void Core::setMidiStream(device::midi::MidiStream* stream) {
  std::lock_guard<std::mutex> lock(midi_mutex_);
  if (midi_stream_) {
    midi_input_connection_.disconnect();
    midi_stream_ = nullptr;
    midi_tracker_->set_output(nullptr);
    midi_stream_changed_(nullptr);
  }
  if (stream) {
    midi_stream_ = stream;
    midi_input_connection_ =
        stream->ConnectInput([this](const std::vector<unsigned char>& message) { midiInCallback(message); });
    midi_tracker_->set_output(stream);
    midi_stream_changed_(stream);
  }
}

void Core::audioInputCallback(const AudioInfo& info, const AudioInterleavedBuffer& input) {
  // An input-only stream's thread calls no output callback.
  log::defer_on_this_thread();
  if (input.frames == 0) return;
  boost::shared_lock<SessionLockMutex> lock(session_mutex_);
  if (!session_) return;
  if (const auto& recording = session_->audio_recording()) recording->on_audio_input(info, input);
}

void Core::audioOutputCallback(const AudioInfo& info, AudioBuffer& output) {
  audio_waits::mark_audio_thread();
  const std::uint32_t channels = output.channels;
  const std::uint32_t frames = output.frames;
  output_channels_.store(channels, std::memory_order_relaxed);
  output_frames_.store(frames, std::memory_order_relaxed);
  layer_mix_.Resize(channels, frames);
  sampler_mix_.Resize(channels, frames);
  layer_mix_.clear();
  sampler_mix_.clear();
  performance_events_->begin_output_buffer(MidiTracker::steady_now(), frames,
                                           static_cast<std::uint32_t>(std::max(info.output_sample_rate, 0)));
  {
    boost::shared_lock<SessionLockMutex> lock(session_mutex_);
    if (session_ && frames != 0) {
      Session::Lock hold(*session_);
      session_->begin_audio_buffer(frames, static_cast<std::uint32_t>(std::max(info.output_sample_rate, 0)));
      if (const auto& layer = session_->audio_layer()) layer->process(layer_mix_);
    }
  }
  sampler_->process(sampler_mix_);
  mix_output_buffer(output, sampler_mix_, layer_mix_);
}

void Core::midiInCallback(const std::vector<unsigned char>& message) {
  log::defer_on_this_thread();
  // Each byte in hexadecimal and a space, made here without formatting; 64 bytes at most.
  static constexpr char kDigits[] = "0123456789abcdef";
  char bytes[3 * 64 + 1];
  std::size_t size = 0;
  for (const unsigned char b : message) {
    if (size + 3 >= sizeof bytes) break;
    if (b >= 16) bytes[size++] = kDigits[b >> 4];
    bytes[size++] = kDigits[b & 15];
    bytes[size++] = ' ';
  }
  bytes[size] = '\0';
  LOG(log::Verbose, "[midiin] %s", bytes);

  boost::shared_lock<SessionLockMutex> lock(session_mutex_);
  const std::shared_ptr<Session> session = session_;
  if (!session) return;
  Session::Lock hold(*session);
  if (session->receive_clock()) session->clock_receiver()->midi_in_callback(message);
  if (message.size() == 3) {
    const unsigned status = message[0];
    if ((status >= 0x90 && status <= 0x9F) || (status >= 0xB0 && status <= 0xBF))
      session->midi_event(static_cast<MidiEvent>(status * 256 + message[1]));
  }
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
      // The renderer made the stage's context current on this thread.
      if (renderer_->Initialize() && load_gl_entry_points()) {
        core_renderer_.initialize();
        camera_module_->initialize_gl();
        wave_.initialize();
      }
      wake();
    }
  }
  ready.CountDown();

  std::unique_lock<std::mutex> lock(task_mutex_);
  for (;;) {
    lock.unlock();
    while (sem_wait(&work_) == -1 && errno == EINTR) {
    }
    lock.lock();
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
    if (wake_.exchange(false, std::memory_order_acq_rel)) {
      lock.unlock();
      draw_frame();
      // What the audio thread let go of meanwhile is freed here.
      release::drain();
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
  boost::shared_lock<SessionLockMutex> session(session_mutex_);
  // A current session draws its frames through its own image layer; the idle picture is the
  // background alone.
  if (session_) {
    TickData tick;
    {
      Session::Lock hold(*session_);
      tick = session_->position(hold).tick_data;
    }
    if (const auto& layer = session_->image_layer()) layer->frame_process(core_thread_tag{}, renderer_, tick);
    report_item_levels(core_thread_tag{}, *performance_events_, *session_);
    session_->after_frame(core_thread_tag{});
    return;
  }
  if (!renderer_) return;
  if (IGraphicsContext* context = renderer_->BeginFrame(0)) {
    context->draw_background(config_->settings().mirror.main);
    renderer_->EndFrame(0);
  }
}

void Core::ReleaseGL() {
  std::lock_guard<std::mutex> lock(render_mutex_);
  if (!renderer_) return;
  // The camera module leaves its stream; objects that the set-up did not make are not deleted.
  camera_module_->finalize_gl();
  wave_.release_gl();
  core_renderer_.release();
  renderer_->ReleaseGL();
}

}  // namespace yoreva::core
