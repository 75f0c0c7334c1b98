// TweenFunction<R(Args...)>: the callable a tween holds as its getter and setter.
//
// Like std::function, but two pointers wide, so a tween's setter fits on the cache line that the update
// pass reads for every tween each frame. A callable that is trivially copyable and at most one pointer in
// size (a lambda capturing one pointer, the usual case) is stored inline; anything bigger is copied to the
// heap. An empty std::function or null function pointer gives an empty TweenFunction; calling an empty one
// throws std::bad_function_call.
//
//   TweenSetter<float> set = [v](float x) { *v = x; };   // inline, no allocation
//   if (set) set(1.0f);
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Tweening {

template <typename Sig>
class TweenFunction;

template <typename R, typename... Args>
class TweenFunction<R(Args...)> {
 public:
  TweenFunction() noexcept = default;
  TweenFunction(std::nullptr_t) noexcept {}
  template <typename F, typename D = std::decay_t<F>,
            typename = std::enable_if_t<!std::is_same_v<D, TweenFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  TweenFunction(F&& f) {  // NOLINT: implicit, as std::function
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> || IsStdFunction<D>::value) {
      if (!f) return;
    }
    if constexpr (kInline<D>) {
      ::new (static_cast<void*>(&storage_)) D(std::forward<F>(f));
      invoke_ = &InvokeInline<D>;
    } else {
      storage_ = new HeapBlock<D>(std::forward<F>(f));
      invoke_ = &InvokeHeap;
    }
  }
  TweenFunction(const TweenFunction& o) : storage_(o.storage_), invoke_(o.invoke_) {
    if (IsHeap()) storage_ = static_cast<const HeapBase*>(o.storage_)->Clone();
  }
  TweenFunction(TweenFunction&& o) noexcept : storage_(o.storage_), invoke_(std::exchange(o.invoke_, nullptr)) {}
  TweenFunction& operator=(TweenFunction o) noexcept {
    std::swap(storage_, o.storage_);
    std::swap(invoke_, o.invoke_);
    return *this;
  }
  ~TweenFunction() {
    if (IsHeap()) delete static_cast<HeapBase*>(storage_);
  }

  explicit operator bool() const noexcept { return invoke_ != nullptr; }

  [[gnu::always_inline]] R operator()(Args... args) const {
    if (!invoke_) [[unlikely]] ThrowEmpty();
    return invoke_(&storage_, std::forward<Args>(args)...);
  }

 private:
  template <typename T>
  struct IsStdFunction : std::false_type {};
  template <typename S>
  struct IsStdFunction<std::function<S>> : std::true_type {};

  // Small plain arguments travel by value (in registers), the rest by reference.
  template <typename A>
  using Pass = std::conditional_t<std::is_trivially_copyable_v<A> && sizeof(A) <= 2 * sizeof(void*), A, A&&>;
  using Invoke = R (*)(const void* storage, Pass<Args>... args);

  // A callable too big or not trivially copyable lives on the heap and knows how to copy and call itself.
  struct HeapBase {
    virtual ~HeapBase() = default;
    virtual HeapBase* Clone() const = 0;
    virtual R Call(Pass<Args>... args) = 0;
  };
  template <typename D>
  struct HeapBlock final : HeapBase {
    template <typename F>
    explicit HeapBlock(F&& f) : fn(std::forward<F>(f)) {}
    HeapBase* Clone() const override { return new HeapBlock(fn); }
    R Call(Pass<Args>... args) override { return std::invoke(fn, std::forward<Pass<Args>>(args)...); }
    D fn;
  };

  template <typename D>
  static constexpr bool kInline = sizeof(D) <= sizeof(void*) && alignof(D) <= alignof(void*) &&
                                  std::is_trivially_copyable_v<D> && std::is_trivially_destructible_v<D>;

  template <typename D>
  static R InvokeInline(const void* s, Pass<Args>... args) {
    // Called as non-const, as std::function does.
    return std::invoke(*const_cast<D*>(static_cast<const D*>(s)), std::forward<Pass<Args>>(args)...);
  }
  static R InvokeHeap(const void* s, Pass<Args>... args) {
    return (*static_cast<HeapBase* const*>(s))->Call(std::forward<Pass<Args>>(args)...);
  }
  bool IsHeap() const noexcept { return invoke_ == &InvokeHeap; }

  [[noreturn, gnu::noinline, gnu::cold]] static void ThrowEmpty() { throw std::bad_function_call(); }

  // The callable itself when inline (copied as plain bytes), else its HeapBlock.
  void* storage_ = nullptr;
  Invoke invoke_ = nullptr;
};

}  // namespace Tweening
