// A COM event handler around a callable, for the engine's handler interfaces (one Invoke each). The callable
// holds whatever the handler needs.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "engine/com_object.h"
#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk {

template <typename Interface, typename Fn, typename Invoke = decltype(&Interface::Invoke)>
class com_callback;

template <typename Interface, typename Fn, typename... Args>
class com_callback<Interface, Fn, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public com_object<Interface, Interface> {
  public:
    explicit com_callback(Fn fn) : fn_(std::move(fn)) {}

    // Nothing may unwind into the engine: an exception becomes the HRESULT the engine gets back.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return fn_(args...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    ~com_callback() override = default;

    Fn fn_;
};

// The handler, holding its one reference; empty when memory runs out.
template <typename Interface, typename Fn>
com_ptr<Interface> make_com_callback(Fn fn) {
    return com_ptr<Interface>::adopt(new (std::nothrow) com_callback<Interface, Fn>(std::move(fn)));
}

}  // namespace vesk
