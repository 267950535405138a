// A COM event handler around a callable, for the engine's handler interfaces (one Invoke each). The callable
// holds whatever the handler needs; the object counts its references and ends with the last one.
#pragma once

#include <atomic>
#include <exception>
#include <new>
#include <utility>

#include "engine/com_ptr.h"
#include "engine/webview2.h"

namespace vesk {

template <typename Interface, typename Fn, typename Invoke = decltype(&Interface::Invoke)>
class com_callback;

template <typename Interface, typename Fn, typename... Args>
class com_callback<Interface, Fn, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public Interface {
  public:
    explicit com_callback(Fn fn) : fn_(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (vesk_iid_equal(riid, interface_id<Interface>::get()) ||
            vesk_iid_equal(riid, interface_id<IUnknown>::get())) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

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
    ~com_callback() = default;

    Fn fn_;
    std::atomic<ULONG> references_{1};
};

// The handler, holding its one reference; empty when memory runs out.
template <typename Interface, typename Fn>
com_ptr<Interface> make_com_callback(Fn fn) {
    return com_ptr<Interface>::adopt(new (std::nothrow) com_callback<Interface, Fn>(std::move(fn)));
}

}  // namespace vesk
