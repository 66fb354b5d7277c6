#pragma once
// The objects of the drags in progress, known by token. A drag payload that refers to a live
// object of this process carries an 8-byte token instead of an address: the drag source
// registers the object before its drag loop starts and releases the token when the loop has
// returned, and a receiver looks the token up. A token that this process did not hand out, or
// that stands for an object of another type, finds nothing, so a payload made elsewhere (another
// program, another instance) is never read as an address. Any thread; the table has its own lock.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>

namespace yoreva::app {

using DragToken = std::uint64_t;

namespace detail {
DragToken RegisterDragObject(std::shared_ptr<void> object, std::type_index type, std::string format);
std::shared_ptr<void> FindDragObject(DragToken token, std::type_index type);
}  // namespace detail

// A new token (never 0) for `object` until it is released; the table shares ownership of it. An
// object that the table must not keep alive is registered through a shared pointer that owns
// nothing (the aliasing constructor over an empty pointer). `format` names the payload's format.
template <class T>
DragToken RegisterDragObject(std::shared_ptr<T> object, std::string format = {}) {
  return detail::RegisterDragObject(std::shared_ptr<void>(std::move(object)), std::type_index(typeid(T)),
                                    std::move(format));
}

// The object registered under `token` as a T; empty for an unknown token, a released one, or one
// registered for another type.
template <class T>
std::shared_ptr<T> FindDragObject(DragToken token) {
  return std::static_pointer_cast<T>(detail::FindDragObject(token, std::type_index(typeid(T))));
}

// Forgets the token; nothing for an unknown one.
void ReleaseDragObject(DragToken token);

// The newest token out under `format`; 0 for none. A drop target asks for it while a drag is over
// it and the toolkit has no data yet (see GetDropData).
DragToken CurrentDragToken(const std::string& format);

// How many tokens are handed out and not yet released.
std::size_t DragObjectCount();

// A registration released with the holder.
class ScopedDragToken {
 public:
  ScopedDragToken() = default;
  template <class T>
  explicit ScopedDragToken(std::shared_ptr<T> object, std::string format = {})
      : token_(RegisterDragObject(std::move(object), std::move(format))) {}
  ~ScopedDragToken() { reset(); }
  ScopedDragToken(const ScopedDragToken&) = delete;
  ScopedDragToken& operator=(const ScopedDragToken&) = delete;
  ScopedDragToken(ScopedDragToken&& other) noexcept : token_(other.token_) { other.token_ = 0; }
  ScopedDragToken& operator=(ScopedDragToken&& other) noexcept {
    if (this != &other) {
      reset();
      token_ = other.token_;
      other.token_ = 0;
    }
    return *this;
  }

  void reset() {
    if (token_ != 0) ReleaseDragObject(token_);
    token_ = 0;
  }
  DragToken get() const { return token_; }

 private:
  DragToken token_ = 0;
};

}  // namespace yoreva::app
