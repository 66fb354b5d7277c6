#pragma once
// The root interface of every object of the platform layers, a counted reference to one, and a
// base that counts references for an object's class.
#include "platform/com/Com.h"

#include <atomic>
#include <utility>

namespace platform::com {

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Every interface names its identifier as a static member `iid`.
struct IUnknown {
  static constexpr const IID& iid = IID_IUnknown;
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

template <class T>
inline constexpr const IID& iid_of = T::iid;

// One counted reference to an object, released when the holder goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference of its own.
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Release(); }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Adopts a reference that the caller already holds.
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Releases what is held and gives the slot for an out parameter.
  T** operator&() {
    Release();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }

  template <class U>
  HRESULT QueryInterface(U** out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid_of<U>, reinterpret_cast<void**>(out));
  }

 private:
  T* p_ = nullptr;
};

// The reference count of an object: it starts at 0, and the object deletes itself when the
// last reference goes. A class lists its interfaces for QueryInterface through FindInterface.
class RefCounted {
 public:
  ULONG AddRefImpl() { return ++refs_; }
  ULONG ReleaseImpl() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  std::atomic<ULONG> refs_{0};
};

// Answers QueryInterface from a list of (identifier, interface pointer) pairs.
template <class First, class... Rest>
HRESULT QueryFrom(REFIID iid, void** object, First* first, Rest*... rest) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == iid_of<First>) {
    *object = first;
  } else {
    ((*object == nullptr && iid == iid_of<Rest> ? (void)(*object = rest) : (void)0), ...);
  }
  if (!*object) return E_NOINTERFACE;
  first->AddRef();
  return S_OK;
}

// The reference-counting slots of an interface implemented on a RefCounted class.
#define PLATFORM_COM_REFCOUNT                                     \
  ::platform::com::ULONG AddRef() override { return AddRefImpl(); } \
  ::platform::com::ULONG Release() override { return ReleaseImpl(); }

}  // namespace platform::com
