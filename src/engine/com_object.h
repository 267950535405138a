// Reference counting and QueryInterface for the program's own COM objects: Top is the most derived engine
// interface the object implements; it answers every interface in Offered (all bases of Top, so one pointer
// serves them all). The object starts with one reference, held by its maker, and ends with the last one.
#pragma once

#include <atomic>

#include "engine/webview2.h"

namespace vesk {

// QueryInterface for an object whose most derived interface is Top and which answers IUnknown and every
// interface in Offered; also for test doubles that count references their own way.
template <typename Top, typename... Offered>
HRESULT query_interface(Top* self, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (vesk_iid_equal(riid, interface_id<IUnknown>::get()) ||
        (vesk_iid_equal(riid, interface_id<Offered>::get()) || ...)) {
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

template <typename Top, typename... Offered>
class com_object : public Top {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return query_interface<Top, Offered...>(this, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~com_object() = default;

  private:
    std::atomic<ULONG> references_{1};
};

}  // namespace vesk
