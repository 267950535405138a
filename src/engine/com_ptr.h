// An owning reference to a COM object: released when the holder ends, so every path out of a step or a
// handler gives back what it obtained.
#pragma once

#include <utility>

#include "engine/webview2.h"

namespace vesk {

template <typename T>
class com_ptr {
  public:
    com_ptr() = default;
    com_ptr(const com_ptr& other) : ptr_(other.ptr_) {
        if (ptr_ != nullptr) ptr_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~com_ptr() { reset(); }

    // Takes over a reference the caller already owns (an out-parameter, a fresh object).
    static com_ptr adopt(T* owned) {
        com_ptr holder;
        holder.ptr_ = owned;
        return holder;
    }

    void reset() {
        if (T* old = std::exchange(ptr_, nullptr)) old->Release();
    }
    // For out-parameters: drops the current reference and lends the slot.
    T** put() {
        reset();
        return &ptr_;
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // The object's Target interface, or an empty holder when the object does not offer it (the query fails
    // or yields no object).
    template <typename Target>
    com_ptr<Target> query() const {
        if (ptr_ == nullptr) return {};
        void* out = nullptr;
        if (FAILED(ptr_->QueryInterface(interface_id<Target>::get(), &out)) || out == nullptr) return {};
        return com_ptr<Target>::adopt(static_cast<Target*>(out));
    }

  private:
    T* ptr_ = nullptr;
};

}  // namespace vesk
