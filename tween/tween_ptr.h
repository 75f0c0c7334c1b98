// TweenPtr<T>: the owning handle of a tween object.
//
// Tweens are reference counted (the count lives in the tween; main thread only, not atomic). The manager
// holds one reference while the tween is registered; scripts and components hold their own. A tween the
// manager has let go of stays a valid, inactive object for as long as anyone holds it, so a late call on a
// killed tween is ignored rather than touching freed memory. A raw `Tween*` can be wrapped again at any
// time: `TweenPtr<Tween>(raw)` takes a new reference.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Tweening {

template <typename T>
class TweenPtr {
 public:
  TweenPtr() noexcept = default;
  TweenPtr(std::nullptr_t) noexcept {}
  explicit TweenPtr(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  TweenPtr(const TweenPtr& o) noexcept : TweenPtr(o.p_) {}
  TweenPtr(TweenPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TweenPtr(const TweenPtr<U>& o) noexcept : TweenPtr(o.get()) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TweenPtr(TweenPtr<U>&& o) noexcept : p_(o.release()) {}
  ~TweenPtr() {
    if (p_) p_->ReleaseRef();
  }
  TweenPtr& operator=(TweenPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { TweenPtr().swap(*this); }
  void swap(TweenPtr& o) noexcept { std::swap(p_, o.p_); }
  // Gives up the reference without releasing it (for moves between handle types).
  T* release() noexcept { return std::exchange(p_, nullptr); }

  friend bool operator==(const TweenPtr& a, const TweenPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const TweenPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

template <typename T, typename U>
TweenPtr<T> StaticTweenCast(const TweenPtr<U>& p) {
  return TweenPtr<T>(static_cast<T*>(p.get()));
}
template <typename T, typename U>
TweenPtr<T> DynamicTweenCast(const TweenPtr<U>& p) {
  return TweenPtr<T>(dynamic_cast<T*>(p.get()));
}

}  // namespace Tweening
