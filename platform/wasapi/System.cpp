// The endpoints of the system, their enumerator, property stores and notifications, and the
// test interface over them.
#include "platform/wasapi/Internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <thread>

namespace platform::wasapi {

// Keeps the process's one list of audio endpoints, ALSA and virtual, in System behind a mutex, and
// serves it through reference-counted objects. An Enumerator asks system() for endpoints and wraps
// them in Device or Collection objects, which share ownership, so an endpoint outlives its removal
// from the list while somebody still holds it. Changes come from the test functions or from
// NodeWatcher's thread, which calls rescan() once device nodes have settled. Most of them are
// recorded in a Change, which calls the notification receivers after the mutex is released. The
// test functions at the end work on the same System that the enumerator reads.
const wchar_t* const kVirtualOutputId = L"virtual:output";
const wchar_t* const kVirtualInputId = L"virtual:input";

void PropVariantInit(PROPVARIANT* value) {
  // All bytes zero means VT_EMPTY with null pointers, so a value that was only initialised can be
  // passed to PropVariantClear.
  if (value) std::memset(value, 0, sizeof *value);
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (value == nullptr) return E_POINTER;
  if (value->vt == VT_LPWSTR) com::CoTaskMemFree(value->pwszVal);
  if (value->vt == VT_BLOB) com::CoTaskMemFree(value->blob.pBlobData);
  // Emptying the value after the free makes a second clear harmless: vt is then VT_EMPTY and
  // neither free above runs.
  PropVariantInit(value);
  return S_OK;
}

namespace detail {

std::atomic<int> g_live_clients{0};

void Endpoint::add_session(SessionControl* s) {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  sessions_.push_back(s);
}

void Endpoint::remove_session(SessionControl* s) {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  // Takes out every entry equal to s; a session that is not in the list leaves it unchanged.
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), s), sessions_.end());
}

int Endpoint::disconnect_sessions(AudioSessionDisconnectReason reason) {
  // The receivers are gathered under the lock and called after it. A receiver may drop the last
  // reference to a session, whose remove_session takes the same non-recursive mutex and would
  // deadlock if the lock were still held.
  std::vector<ComPtr<IAudioSessionEvents>> receivers;
  int count = 0;
  {
    // A session that is being destroyed waits here in remove_session, so its members stay.
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    for (SessionControl* s : sessions_) {
      s->copy_receivers(&receivers);
      // Counts sessions, not receivers: a session without a receiver still adds one to the result.
      ++count;
    }
  }
  for (const auto& r : receivers) r->OnSessionDisconnected(reason);
  return count;
}

namespace {

LPWSTR task_string(const std::wstring& text) {
  // Room for the text and its terminator: five characters take 6 * 4 = 24 bytes where wchar_t has
  // four bytes, as on Linux. The caller owns the memory and frees it with CoTaskMemFree.
  auto* p = static_cast<LPWSTR>(com::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(p, text.c_str(), text.size() + 1);
  return p;
}

bool flow_matches(EDataFlow wanted, EDataFlow flow) { return wanted == eAll || wanted == flow; }

bool node_exists(const std::string& path) {
  struct stat st;
  // Each failure of stat counts as absent, not just a missing file. The node itself needs no read
  // permission for this.
  return ::stat(path.c_str(), &st) == 0;
}

// The folder that holds ALSA's device nodes, where cards appear and go.
constexpr const char* kSoundNodes = "/dev/snd";
// Quiet time after the last change of a node before the cards are listed again: udev creates a
// card's nodes one after another and sets their owner and mode afterwards.
constexpr int kSettleMs = 150;

// Watches the folders of the sound cards' device nodes and lists the endpoints again after each
// burst of changes, so that cards plugged in or pulled out are told to the receivers.
class NodeWatcher {
 public:
  // If either descriptor cannot be made, no thread starts and running() stays false;
  // System::endpoints() then lists the cards itself on each request.
  explicit NodeWatcher(std::function<void()> changed) : changed_(std::move(changed)) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || stop_ < 0) return;
    // /dev/snd appears with the first card: /dev is watched for it.
    ::inotify_add_watch(inotify_, "/dev", IN_CREATE | IN_ONLYDIR);
    // Fails without effect while /dev/snd does not exist; run() repeats it when an entry named
    // "snd" is reported.
    watch(kSoundNodes);
    thread_ = std::thread([this] { run(); });
  }
  ~NodeWatcher() {
    // The write makes the eventfd readable, which wakes poll even when it waits without a timeout;
    // an eventfd takes exactly eight bytes. The join comes before the closes so that the thread
    // never polls a closed descriptor, and it also waits for a changed_() call in progress.
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_ >= 0) ::close(stop_);
  }
  bool running() const { return thread_.joinable(); }
  // May be called from other threads while run() is polling: inotify_ keeps its value after the
  // constructor, and the kernel accepts new watches at any time. Watching the same folder again
  // updates the existing watch and adds no second one.
  void watch(const std::string& folder) {
    if (inotify_ >= 0) {
      ::inotify_add_watch(inotify_, folder.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO);
    }
  }

 private:
  // Waits without limit until something changes, then collects changes until kSettleMs pass
  // without another. Each event restarts the wait: with changes at 0, 100 and 200 ms, changed_()
  // runs once, at about 350 ms.
  void run() {
    bool pending = false;
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      const int n = ::poll(fds, 2, pending ? kSettleMs : -1);
      // After EINTR the loop goes on: revents still hold their initial zeros, and n is -1, so the
      // interruption is not taken for the end of the quiet time.
      if (n < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) return;
      if (fds[0].revents & POLLIN) {
        // Events are read in place through a cast, hence the alignment. An event carries a name of
        // variable length, and the buffer has room for many of them.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
          const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
          // The descriptor is non-blocking, so an empty queue ends the loop with -1 instead of
          // blocking the thread.
          if (got <= 0) break;
          for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Nodes made before this watch is set raise no event of their own, but the folder's
            // event has already led to a pending rescan, which lists the cards anew.
            if (e->len > 0 && std::strcmp(e->name, "snd") == 0) watch(kSoundNodes);
            // len counts the name with its padding zeros, so this step lands on the next event's
            // header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          }
        }
        pending = true;
        continue;
      }
      if (n == 0 && pending) {
        pending = false;
        changed_();
      }
    }
  }

  std::function<void()> changed_;
  int inotify_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

// An ALSA endpoint that a test adds, present while its device node exists.
struct NodeEndpoint {
  std::wstring id;
  std::wstring name;
  EDataFlow flow;
  std::string shared_pcm;
  std::string exclusive_pcm;
  std::string node;
};

// Methods ending in _locked expect the caller to hold the mutex. It is not recursive, so they must
// not call the public methods that lock it.
class System {
 public:
  // No lock is needed, as no other thread has the object yet. The watcher comes last because its
  // thread may call rescan() at once and needs a filled list.
  System() {
    add_virtual_locked();
    use_alsa_ = true;
    sync_alsa_locked();
    watcher_ = std::make_unique<NodeWatcher>([this] { rescan(); });
  }
  // The thread is stopped while all members are alive. Left to the implicit destruction,
  // receivers_ would go before watcher_, since it is declared after it, and a running rescan()
  // could still use it.
  ~System() { watcher_.reset(); }

  // Guards the lists and the default choices below. watcher_ is set in the constructor and cleared
  // in the destructor, so it is read without the lock in add_node_endpoint().
  std::mutex mutex;

  std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow) {
    std::lock_guard<std::mutex> lock(mutex);
    // Without a watcher the cards are listed on each request (and changes go untold).
    if (!watcher_ || !watcher_->running()) sync_alsa_locked();
    std::vector<std::shared_ptr<Endpoint>> out;
    for (const auto& e : endpoints_) {
      if (flow_matches(flow, e->flow())) out.push_back(e);
    }
    return out;
  }

  std::shared_ptr<Endpoint> find(const std::wstring& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return find_locked(id);
  }

  std::shared_ptr<Endpoint> default_endpoint(EDataFlow flow) {
    std::lock_guard<std::mutex> lock(mutex);
    return default_locked(flow);
  }

  // A client added twice is called twice for each change, and each remove_receiver() takes out one
  // entry.
  void add_receiver(IMMNotificationClient* r) {
    std::lock_guard<std::mutex> lock(mutex);
    receivers_.emplace_back(r);
  }

  bool remove_receiver(IMMNotificationClient* r) {
    // Declared before the lock guard and therefore destroyed after it. The copy keeps the erased
    // entry from being the last reference, so a receiver's destructor cannot run under the mutex.
    ComPtr<IMMNotificationClient> gone;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
      if (it->get() == r) {
        gone = *it;
        receivers_.erase(it);
        return true;
      }
    }
    return false;
  }

  // --- changes, each told to the receivers after the lock is released ---
  void reset() {
    // Holds the old endpoints so that they are unplugged outside the lock. No Change is made here:
    // the receivers stay registered and are told nothing of the swap.
    std::vector<std::shared_ptr<Endpoint>> old;
    {
      std::lock_guard<std::mutex> lock(mutex);
      old.swap(endpoints_);
      node_endpoints_.clear();
      use_alsa_ = false;
      explicit_default_[0] = explicit_default_[1] = false;
      add_virtual_locked();
    }
    for (const auto& e : old) e->unplug();
  }

  void use_alsa(bool on) {
    // Must come before the lock guard, here and in the methods below. Change locks the mutex in
    // its constructor and again in its destructor; destruction runs in reverse order, so the guard
    // has released it by then. The other way round would deadlock.
    Change change(*this);
    std::lock_guard<std::mutex> lock(mutex);
    use_alsa_ = on;
    if (!on) {
      for (auto it = endpoints_.begin(); it != endpoints_.end();) {
        // ALSA endpoints are recognised by the five characters "alsa:" at the start of their id.
        if ((*it)->id().compare(0, 5, L"alsa:") == 0) {
          change.removed.push_back(*it);
          it = endpoints_.erase(it);
        } else {
          ++it;
        }
      }
    }
    // When ALSA is switched off, sync_alsa_locked() returns at once and nothing counts as added.
    // When it is on, known devices keep their Endpoint object, so comparing pointers finds the new
    // ones.
    std::vector<std::shared_ptr<Endpoint>> before = endpoints_;
    sync_alsa_locked();
    for (const auto& e : endpoints_) {
      if (std::find(before.begin(), before.end(), e) == before.end()) change.added.push_back(e->id());
    }
  }

  void add(const std::shared_ptr<Endpoint>& endpoint) {
    Change change(*this);
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it) {
      // Ids are unique in the list: an endpoint with the same id is replaced. Receivers hear of
      // the old one's removal first and then of the new one's arrival.
      if ((*it)->id() == endpoint->id()) {
        change.removed.push_back(*it);
        endpoints_.erase(it);
        break;
      }
    }
    endpoints_.push_back(endpoint);
    change.added.push_back(endpoint->id());
  }

  // Adds an ALSA endpoint that exists while its node does; it is listed now when the node exists.
  void add_node_endpoint(const NodeEndpoint& spec) {
    {
      // The inner block releases the mutex before remove() and rescan(), which lock it themselves.
      std::lock_guard<std::mutex> lock(mutex);
      node_endpoints_.erase(std::remove_if(node_endpoints_.begin(), node_endpoints_.end(),
                                           [&](const NodeEndpoint& n) { return n.id == spec.id; }),
                            node_endpoints_.end());
      node_endpoints_.push_back(spec);
    }
    remove(spec.id);  // an endpoint of the same id goes; the new one comes with its node
    // "/dev/snd/x" gives "/dev/snd", while "/x" gives an empty string, for which "/" is watched.
    const std::string folder = spec.node.substr(0, spec.node.find_last_of('/'));
    // The watch is set before the rescan, so a node that appears between the two is reported by an
    // event and not missed.
    if (watcher_) watcher_->watch(folder.empty() ? "/" : folder);
    rescan();
  }

  // Lists ALSA's cards and the node endpoints again and tells what came and went.
  void rescan() {
    // Runs on the watcher's thread or on that of add_node_endpoint(), and the receivers are called
    // on the same thread when this object is destroyed.
    Change change(*this);
    std::lock_guard<std::mutex> lock(mutex);
    // The copies keep dropped endpoints alive, so a new endpoint cannot get the address of an old
    // one and the pointer comparisons below stay valid.
    std::vector<std::shared_ptr<Endpoint>> before = endpoints_;
    sync_alsa_locked();
    // The specs stay here while their nodes come and go. A node that returns gets a new Endpoint
    // object; the old one is not revived.
    for (const NodeEndpoint& n : node_endpoints_) {
      const bool present = node_exists(n.node);
      const auto it = std::find_if(endpoints_.begin(), endpoints_.end(), [&](const auto& e) { return e->id() == n.id; });
      if (present && it == endpoints_.end()) {
        endpoints_.push_back(make_alsa_endpoint(n.id, n.name, n.flow, n.shared_pcm, n.exclusive_pcm));
      } else if (!present && it != endpoints_.end()) {
        endpoints_.erase(it);
      }
    }
    for (const auto& e : before) {
      if (std::find(endpoints_.begin(), endpoints_.end(), e) == endpoints_.end()) change.removed.push_back(e);
    }
    for (const auto& e : endpoints_) {
      if (std::find(before.begin(), before.end(), e) == before.end()) change.added.push_back(e->id());
    }
  }

  // The receivers have been called by the time the caller gets the result. node_endpoints_ is left
  // alone, which add_node_endpoint() relies on: it stores the new spec first and removes the old
  // endpoint with this.
  bool remove(const std::wstring& id) {
    Change change(*this);
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it) {
      if ((*it)->id() == id) {
        change.removed.push_back(*it);
        endpoints_.erase(it);
        return true;
      }
    }
    return false;
  }

  void set_default(EDataFlow flow, const std::wstring& id) {
    Change change(*this);
    std::lock_guard<std::mutex> lock(mutex);
    // The id need not be listed. Until an endpoint with this id and flow exists, the flow has no
    // default at all, as default_locked() does not fall back from an explicit choice.
    explicit_default_[flow == eCapture] = true;
    default_id_[flow == eCapture] = id;
  }

 private:
  // Collects what a change did and tells the receivers when it ends, outside the lock.
  struct Change {
    // Remembers the defaults of both flows before the change, for comparison in the destructor.
    explicit Change(System& s) : system(s) {
      std::lock_guard<std::mutex> lock(s.mutex);
      for (int f = 0; f < 2; ++f) before[f] = s.default_locked(static_cast<EDataFlow>(f));
    }
    ~Change() {
      // Copies, so that a receiver can register or unregister from within its callback without
      // deadlock and without disturbing the loops below.
      std::vector<ComPtr<IMMNotificationClient>> receivers;
      std::shared_ptr<Endpoint> after[2];
      {
        std::lock_guard<std::mutex> lock(system.mutex);
        receivers = system.receivers_;
        for (int f = 0; f < 2; ++f) after[f] = system.default_locked(static_cast<EDataFlow>(f));
      }
      // Streams of a gone endpoint fail from now on and their sessions are disconnected.
      for (const auto& e : removed) e->unplug();
      // Removals are told before additions, so that a replaced id ends up as active for the
      // receivers.
      for (const auto& e : removed) {
        for (const auto& r : receivers) r->OnDeviceStateChanged(e->id().c_str(), DEVICE_STATE_NOTPRESENT);
        for (const auto& r : receivers) r->OnDeviceRemoved(e->id().c_str());
      }
      for (const auto& id : added) {
        for (const auto& r : receivers) r->OnDeviceAdded(id.c_str());
        for (const auto& r : receivers) r->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_ACTIVE);
      }
      for (int f = 0; f < 2; ++f) {
        // Compares objects, not ids: replacing the default endpoint by another with the same id is
        // also told as a change of default.
        if (before[f] == after[f]) continue;
        // The string outlives the calls that use its pointer. A flow left without a default is
        // told with a null id.
        const std::wstring id = after[f] ? after[f]->id() : std::wstring();
        for (const auto& r : receivers) {
          r->OnDefaultDeviceChanged(static_cast<EDataFlow>(f), eMultimedia, after[f] ? id.c_str() : nullptr);
        }
      }
      // Comes last, when the endpoints are already unplugged and the receivers have been told of
      // their removal.
      for (const auto& e : removed) e->disconnect_sessions(DisconnectReasonDeviceRemoval);
    }
    System& system;
    // Holding the old defaults keeps their addresses from being reused, which the comparison of
    // pointers depends on.
    std::shared_ptr<Endpoint> before[2];
    std::vector<std::shared_ptr<Endpoint>> removed;
    std::vector<std::wstring> added;
  };

  void add_virtual_locked() {
    endpoints_.push_back(make_virtual_endpoint(testing::virtual_output_spec()));
    endpoints_.push_back(make_virtual_endpoint(testing::virtual_input_spec()));
  }

  // ALSA's devices as endpoints, ahead of the others; devices that went are dropped.
  void sync_alsa_locked() {
    if (!use_alsa_) return;
    const std::vector<AlsaDevice> devices = list_alsa_devices();
    std::vector<std::shared_ptr<Endpoint>> listed;
    for (const auto& d : devices) {
      // A device that is still there keeps its Endpoint object, and with it whatever holds on to
      // that object.
      std::shared_ptr<Endpoint> e = find_locked(d.id);
      if (!e) e = make_alsa_endpoint(d.id, d.name, d.flow, d.shared_pcm, d.exclusive_pcm);
      listed.push_back(e);
    }
    // All ALSA entries leave the list and the current ones go back in front, in ALSA's order. With
    // [alsa:a, alsa:b, virtual:output] and ALSA now listing b and c, a is unplugged and the list
    // becomes [alsa:b, alsa:c, virtual:output].
    for (auto it = endpoints_.begin(); it != endpoints_.end();) {
      if ((*it)->id().compare(0, 5, L"alsa:") == 0) {
        if (std::find(listed.begin(), listed.end(), *it) == listed.end()) (*it)->unplug();
        it = endpoints_.erase(it);
      } else {
        ++it;
      }
    }
    endpoints_.insert(endpoints_.begin(), listed.begin(), listed.end());
  }

  std::shared_ptr<Endpoint> find_locked(const std::wstring& id) const {
    for (const auto& e : endpoints_) {
      if (e->id() == id) return e;
    }
    return nullptr;
  }

  // The chosen default; else ALSA's default device, else the virtual endpoint, else the first.
  std::shared_ptr<Endpoint> default_locked(EDataFlow flow) const {
    // Index 1 stands for capture and 0 for every other flow, as in set_default().
    const int f = flow == eCapture;
    if (explicit_default_[f]) {
      auto e = find_locked(default_id_[f]);
      // An explicit choice that is missing or has the other flow yields no default, which the
      // enumerator reports as E_NOTFOUND.
      return e && e->flow() == flow ? e : nullptr;
    }
    for (const wchar_t* id : {f ? L"alsa:in:default" : L"alsa:out:default", f ? kVirtualInputId : kVirtualOutputId}) {
      if (auto e = find_locked(id)) return e;
    }
    // Takes the first match in list order, so an ALSA endpoint wins over one that a test added.
    for (const auto& e : endpoints_) {
      if (e->flow() == flow) return e;
    }
    return nullptr;
  }

  // The order matters: EnumAudioEndpoints shows it to callers, and the last step of
  // default_locked() searches by it.
  std::vector<std::shared_ptr<Endpoint>> endpoints_;
  std::vector<NodeEndpoint> node_endpoints_;
  std::unique_ptr<NodeWatcher> watcher_;
  std::vector<ComPtr<IMMNotificationClient>> receivers_;
  bool use_alsa_ = false;
  bool explicit_default_[2] = {false, false};
  std::wstring default_id_[2];
};

System& system() {
  // Built at the first call, by one thread even if several arrive together. That call lists the
  // cards and starts the watcher, so nothing in the constructor may call system() itself.
  static System s;
  return s;
}

class PropertyStore : public Object<IPropertyStore> {
 public:
  explicit PropertyStore(std::shared_ptr<Endpoint> e) : endpoint_(std::move(e)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return answer<IPropertyStore>(this, iid, IID_IPropertyStore, object); }
  HRESULT GetCount(DWORD* count) override {
    // The count covers the three keys that GetValue() can answer, whether or not the endpoint has
    // a value for each.
    if (!count) return E_POINTER;
    *count = 3;
    return S_OK;
  }
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    // Overwrites the old content without freeing it, so the caller must pass an empty or cleared
    // value. An unknown key, or a format the endpoint lacks, thus returns S_OK with VT_EMPTY.
    PropVariantInit(value);
    if (key == PKEY_Device_FriendlyName) {
      value->vt = VT_LPWSTR;
      value->pwszVal = task_string(endpoint_->name());
      return S_OK;
    }
    std::vector<BYTE> bytes;
    if ((key == PKEY_AudioEngine_OEMFormat || key == PKEY_AudioEngine_DeviceFormat) &&
        endpoint_->format_property(key, &bytes)) {
      value->vt = VT_BLOB;
      value->blob.cbSize = static_cast<ULONG>(bytes.size());
      value->blob.pBlobData = static_cast<BYTE*>(com::CoTaskMemAlloc(bytes.size()));
      std::memcpy(value->blob.pBlobData, bytes.data(), bytes.size());
    }
    return S_OK;
  }

 private:
  std::shared_ptr<Endpoint> endpoint_;
};

class Device : public Object<IMMDevice> {
 public:
  explicit Device(std::shared_ptr<Endpoint> e) : endpoint_(std::move(e)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return answer<IMMDevice>(this, iid, IID_IMMDevice, object); }
  // Ignores the context and the parameters. *object is null on each failure past the first check,
  // and an endpoint that is gone is refused even though this Device still holds it.
  HRESULT Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT hr;
    if (injected("IMMDevice::Activate", &hr)) return hr;
    if (iid != IID_IAudioClient) return E_NOINTERFACE;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    *object = make_audio_client(endpoint_);
    return S_OK;
  }
  HRESULT OpenPropertyStore(DWORD, IPropertyStore** store) override {
    if (!store) return E_POINTER;
    *store = nullptr;
    HRESULT hr;
    if (injected("IMMDevice::OpenPropertyStore", &hr)) return hr;
    *store = new PropertyStore(endpoint_);
    (*store)->AddRef();
    return S_OK;
  }
  HRESULT GetId(LPWSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    HRESULT hr;
    if (injected("IMMDevice::GetId", &hr)) return hr;
    *id = task_string(endpoint_->id());
    return S_OK;
  }
  HRESULT GetState(DWORD* state) override {
    // Asks the endpoint at each call, so a Device obtained earlier reports NOTPRESENT once its
    // endpoint is unplugged.
    if (!state) return E_POINTER;
    *state = endpoint_->present() ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT;
    return S_OK;
  }

 private:
  std::shared_ptr<Endpoint> endpoint_;
};

IMMDevice* new_device(const std::shared_ptr<Endpoint>& e) {
  IMMDevice* d = new Device(e);
  // This reference belongs to the caller, who ends it with Release.
  d->AddRef();
  return d;
}

// A snapshot taken at enumeration: endpoints that come or go later change neither the count nor
// the items.
class Collection : public Object<IMMDeviceCollection> {
 public:
  explicit Collection(std::vector<std::shared_ptr<Endpoint>> list) : list_(std::move(list)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return answer<IMMDeviceCollection>(this, iid, IID_IMMDeviceCollection, object); }
  HRESULT GetCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<UINT>(list_.size());
    return S_OK;
  }
  HRESULT Item(UINT index, IMMDevice** device) override {
    if (!device) return E_POINTER;
    *device = nullptr;
    if (index >= list_.size()) return E_INVALIDARG;
    *device = new_device(list_[index]);
    return S_OK;
  }

 private:
  std::vector<std::shared_ptr<Endpoint>> list_;
};

class Enumerator : public Object<IMMDeviceEnumerator> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override { return answer<IMMDeviceEnumerator>(this, iid, IID_IMMDeviceEnumerator, object); }
  HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** devices) override {
    if (!devices) return E_POINTER;
    *devices = nullptr;
    HRESULT hr;
    if (injected("IMMDeviceEnumerator::EnumAudioEndpoints", &hr)) return hr;
    // Only endpoints that are present are listed: they are all active.
    std::vector<std::shared_ptr<Endpoint>> list;
    // A mask without DEVICE_STATE_ACTIVE gives an empty collection and S_OK, not an error.
    if (mask & DEVICE_STATE_ACTIVE) list = system().endpoints(flow);
    *devices = new Collection(std::move(list));
    (*devices)->AddRef();
    return S_OK;
  }
  HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) override {
    if (!device) return E_POINTER;
    *device = nullptr;
    HRESULT hr;
    if (injected("IMMDeviceEnumerator::GetDefaultAudioEndpoint", &hr)) return hr;
    // eAll is refused because a default exists per flow. The role is ignored: all roles share one
    // default.
    if (flow != eRender && flow != eCapture) return E_INVALIDARG;
    auto e = system().default_endpoint(flow);
    if (!e) return E_NOTFOUND;
    *device = new_device(e);
    return S_OK;
  }
  HRESULT GetDevice(LPCWSTR id, IMMDevice** device) override {
    if (!device || !id) return E_POINTER;
    *device = nullptr;
    HRESULT hr;
    if (injected("IMMDeviceEnumerator::GetDevice", &hr)) return hr;
    auto e = system().find(id);
    if (!e) return E_NOTFOUND;
    *device = new_device(e);
    return S_OK;
  }
  HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    if (!client) return E_POINTER;
    system().add_receiver(client);
    return S_OK;
  }
  HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    if (!client) return E_POINTER;
    return system().remove_receiver(client) ? S_OK : E_NOTFOUND;
  }
};

}  // namespace
}  // namespace detail

// The enumerator class is made through CoCreateInstance once this file is linked in, which every
// user of the class id is, as the id lives here.
const CLSID CLSID_MMDeviceEnumerator = {0x59A0D101u, 0x7A3E, 0x4C21, {0x9B, 0x1F, 0x3D, 0x52, 0x68, 0xE4, 0x0A, 0x17}};

namespace detail {
namespace {
// The initialiser runs with the file's other static ones, and its value serves no purpose but to
// make the registration happen.
const bool g_registered = [] {
  com::RegisterClassCreator(CLSID_MMDeviceEnumerator, [](REFIID iid, void** object) -> HRESULT {
    HRESULT hr;
    if (injected("CoCreateInstance", &hr)) return hr;
    // e holds the object during QueryInterface. If iid is not supported, its release destroys the
    // object; otherwise the caller's reference keeps it alive.
    ComPtr<IMMDeviceEnumerator> e(new Enumerator);
    return e->QueryInterface(iid, object);
  });
  return true;
}();

}  // namespace
}  // namespace detail

namespace testing {

namespace {
// The virtual endpoints prefer 32-bit float stereo at 48 kHz in exclusive mode too.
EndpointSpec virtual_spec(const wchar_t* id, const wchar_t* name, EDataFlow flow) {
  EndpointSpec s;
  s.id = id;
  s.name = name;
  s.flow = flow;
  // Two channels of four bytes make a frame of 8 bytes, or 384000 bytes a second at 48 kHz.
  const WAVEFORMATEXTENSIBLE f = make_wave_format(2, 48000, 32, 32, true);
  const auto* p = reinterpret_cast<const BYTE*>(&f);
  s.oem_format.assign(p, p + sizeof f);
  return s;
}
}  // namespace

EndpointSpec virtual_output_spec() { return virtual_spec(kVirtualOutputId, L"Virtual Output", eRender); }
EndpointSpec virtual_input_spec() { return virtual_spec(kVirtualInputId, L"Virtual Input", eCapture); }

void reset() {
  clear_failures();
  detail::set_stepped_clock(false);
  // Leaves two fresh virtual endpoints and ALSA switched off; objects that still hold the old
  // endpoints find them unplugged.
  detail::system().reset();
}
void use_alsa(bool on) { detail::system().use_alsa(on); }
void add_endpoint(const EndpointSpec& spec) { detail::system().add(detail::make_virtual_endpoint(spec)); }
void add_alsa_endpoint(const std::wstring& id, const std::wstring& name, EDataFlow flow, const std::string& shared_pcm,
                       const std::string& exclusive_pcm, const std::string& node) {
  // Without a node the endpoint is listed at once and stays until it is removed; with one, it is
  // listed while the node exists.
  if (node.empty()) {
    detail::system().add(detail::make_alsa_endpoint(id, name, flow, shared_pcm, exclusive_pcm));
  } else {
    detail::system().add_node_endpoint({id, name, flow, shared_pcm, exclusive_pcm, node});
  }
}
bool remove_endpoint(const std::wstring& id) { return detail::system().remove(id); }
void set_default(EDataFlow flow, const std::wstring& id) { detail::system().set_default(flow, id); }
int disconnect_session(const std::wstring& id, AudioSessionDisconnectReason reason) {
  auto e = detail::system().find(id);
  // 0 means either an unknown id or an endpoint without sessions. The endpoint itself stays listed
  // and usable.
  return e ? e->disconnect_sessions(reason) : 0;
}
void set_paused(const std::wstring& id, bool paused) {
  if (auto e = detail::system().find(id)) e->set_paused(paused);
}

void set_stepped_clock(bool stepped) { detail::set_stepped_clock(stepped); }

int step(const std::wstring& id, int periods) {
  auto e = detail::system().find(id);
  return e ? detail::step_virtual_endpoint(*e, periods) : 0;
}

Received take_output(const std::wstring& id) {
  auto e = detail::system().find(id);
  // An unknown id gives an empty result, not an error.
  if (!e) return {};
  return detail::take_virtual_output(*e);
}

// A zero block size gives 0 instead of a division by zero. With 8-byte frames, 3840 bytes are 480
// frames; an incomplete frame at the end is not counted.
UINT64 Received::frames() const { return format.Format.nBlockAlign ? bytes.size() / format.Format.nBlockAlign : 0; }

float Received::sample(UINT64 frame, UINT channel) const {
  // Samples are interleaved: with 8-byte frames of 32-bit samples, frame 2 of channel 1 starts at
  // 2 * 8 + 1 * 4 = 20. The caller keeps frame below frames() and channel below the channel count,
  // as neither is checked here.
  const std::size_t at = frame * format.Format.nBlockAlign + channel * (format.Format.wBitsPerSample / 8);
  return detail::read_sample(bytes.data() + at, format);
}

int live_clients() { return detail::g_live_clients.load(); }

}  // namespace testing
}  // namespace platform::wasapi
