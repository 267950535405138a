/*
 * Watches the network through iphlpapi functions looked up at run time, and calls the shell's
 * callback when connectivity comes back. start prefers the connectivity-hint notification and
 * falls back to interface-change notification; both keep their registration in handle_, which stop
 * cancels. Hint reports go through last_level_, which holds -1 until the first report, so the
 * starting state never counts as regained.
 */
#include "shell_win32/connectivity_watch.h"

namespace vesk::win32 {
namespace {

// AF_UNSPEC: IPv4 and IPv6 interfaces alike.
constexpr unsigned short any_address_family = 0;

using hint_callback = void(WINAPI*)(void*, connectivity_hint);
using hint_notify_fn = DWORD(WINAPI*)(hint_callback, void*, BOOLEAN, HANDLE*);
using interface_callback = void(WINAPI*)(void*, void*, int);
using interface_notify_fn = DWORD(WINAPI*)(unsigned short, interface_callback, void*, BOOLEAN, HANDLE*);
using cancel_fn = DWORD(WINAPI*)(HANDLE);

// The module is loaded once, from the system directory only, and never freed. A null module makes
// every lookup below return null.
HMODULE ip_helper() {
    static const HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module;
}

template <typename Fn>
Fn ip_helper_function(const char* name) {
    const HMODULE module = ip_helper();
    if (module == nullptr) return nullptr;
    // Casting through void* turns the FARPROC into the wanted function type; a missing export
    // gives null.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Constrained access counts as internet, so a move between the two internet levels is not a
// regain.
bool internet(connectivity_level level) {
    return level == connectivity_level::internet_access ||
           level == connectivity_level::constrained_internet_access;
}

}  // namespace

// For example, none (1) then internet_access (3) is a regain. Internet_access then
// constrained_internet_access is not, and neither is any first report.
bool connectivity_regained(std::optional<connectivity_level> before, connectivity_level now) {
    return before.has_value() && internet(now) && !internet(*before);
}

connectivity_watch::~connectivity_watch() {
    stop();
}

status connectivity_watch::start(std::function<void()> regained) {
    // Stopping first means a restarted watch never leaves the earlier registration calling the new
    // callback.
    stop();
    regained_ = std::move(regained);
    // -1 marks that no report has come yet; on_hint turns it into an empty before.
    last_level_ = -1;
    // The first report (requested at once) only gives the state the watch starts from.
    if (const auto notify = ip_helper_function<hint_notify_fn>("NotifyNetworkConnectivityHintChange")) {
        if (notify(on_hint, this, TRUE, &handle_) == NO_ERROR) return {};
        // Clearing the handle after a failed registration keeps stop from cancelling a handle that
        // is not registered.
        handle_ = nullptr;
    }
    if (const auto notify = ip_helper_function<interface_notify_fn>("NotifyIpInterfaceChange")) {
        // FALSE asks for no initial report, so this path calls back only on real interface
        // changes.
        if (notify(any_address_family, on_interface_change, this, FALSE, &handle_) == NO_ERROR) return {};
        handle_ = nullptr;
    }
    return error{"the system reports no network changes"};
}

void connectivity_watch::stop() {
    if (handle_ == nullptr) return;
    // Returns once a notification in progress has ended.
    if (const auto cancel = ip_helper_function<cancel_fn>("CancelMibChangeNotify2")) cancel(handle_);
    handle_ = nullptr;
}

void WINAPI connectivity_watch::on_hint(void* context, connectivity_hint hint) {
    auto* self = static_cast<connectivity_watch*>(context);
    // exchange reads the previous level and stores the new one in one atomic step, because reports
    // come on system threads.
    const int previous = self->last_level_.exchange(hint.level);
    const std::optional<connectivity_level> before =
        previous < 0 ? std::nullopt : std::optional(static_cast<connectivity_level>(previous));
    if (connectivity_regained(before, static_cast<connectivity_level>(hint.level)) && self->regained_)
        self->regained_();
}

void WINAPI connectivity_watch::on_interface_change(void* context, void*, int) {
    auto* self = static_cast<connectivity_watch*>(context);
    // Interface changes carry no level, so every one of them calls back.
    if (self->regained_) self->regained_();
}

}  // namespace vesk::win32
