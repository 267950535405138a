// The Windows window shell: the application the program runs on (Win32 windows hosting WebView2 web views,
// the event loop, the plug-ins, the local page origin, the command bridge) and the instance start-up runs.
// One engine environment serves the windows at a time; its data folder is the local application-data folder
// named after the application identifier. When the engine's browser process exits, a new environment is made
// and every window is brought back on it; a window whose controller cannot be made is tried once more on a
// fresh environment before it counts as failed. After a page has been shown an engine failure never ends the
// program: an environment that cannot be made again gets one more try after a short delay, then the windows
// say so and wait for the user to try again or close them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/com_ptr.h"
#include "shell_win32/connectivity_watch.h"
#include "shell_win32/host_window.h"
#include "shell_win32/shell_plugins.h"
#include "shell_win32/ui_thread.h"
#include "shell_win32/web_view.h"
#include "shell_win32/webview2_loader.h"
#include "startup/builtin_settings.h"
#include "startup/shell_entry.h"
#include "startup/window_shell.h"

namespace vesk::win32 {

inline constexpr UINT recovery_retry_delay_ms = 2000;

class win32_shell final : public shell::application, public shell::instance {
  public:
    // How environments are made: the installed runtime's, unless a test hands in its own engine.
    using environment_maker =
        std::function<status(const std::filesystem::path& data_folder, environment_ready ready)>;

    win32_shell(builtin_settings settings, shell::builder assembly,
                environment_maker make_environment = create_environment);
    ~win32_shell() override;

    // COM, the UI thread's queue, the default icon, then the plug-ins in registration order.
    status initialize();
    int run() override;

    status build_window(shell::window_settings settings) override;
    status run_with_engine(std::string_view label, shell::engine_step step) override;
    shell::window* find_window(std::string_view label) override;
    std::string_view local_page_origin() const override;
    shell::external_opener& opener() override;
    std::filesystem::path local_data_folder() const override;
    std::filesystem::path roaming_data_folder() const override;

    std::vector<host_window*> windows() const;

  private:
    struct app_window {
        std::unique_ptr<host_window> host;
        std::unique_ptr<web_view> view;
        bool retried = false;  // its controller has had its second chance
    };
    enum class engine_state { not_started, creating, ready, failed };
    // Bringing the windows back after the browser process has gone: the first try, the one more try after
    // recovery_retry_delay_ms, then given up until the user asks again.
    enum class recovery_state { none, first_try, second_try, given_up, user_try };

    status create_window(shell::window_settings settings);
    status ensure_environment();
    void environment_arrived(result<com_ptr<ICoreWebView2Environment>> environment);
    void engine_failed(const std::string& label, const error& failure);
    void retry_window(const std::string& label);
    void give_up_window(const std::string& label, const error& failure);
    void browser_exited();
    void restart_engine();
    void start_recovery();
    void recovery_failed();
    void retry_engine();
    app_window* entry(std::string_view label) const;
    std::string page_message(const std::string& label, std::string_view page_address,
                             std::string_view message_json);
    void window_event(const std::string& label, const shell::window_event& event);
    void window_destroyed(const std::string& label);
    void network_regained();
    void fatal_stop(const error& failure);
    void finish(int status);

    builtin_settings settings_;
    shell::builder assembly_;
    ui_thread ui_;
    system_opener opener_{ui_};
    bool com_ready_ = false;
    HICON icon_ = nullptr;
    HICON small_icon_ = nullptr;
    std::map<std::string, std::unique_ptr<app_window>, std::less<>> windows_;
    engine_state engine_ = engine_state::not_started;
    error engine_error_;
    com_ptr<ICoreWebView2Environment> environment_;
    environment_maker make_environment_;
    bool restart_posted_ = false;
    recovery_state recovery_ = recovery_state::none;
    bool any_engine_up_ = false;
    connectivity_watch network_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool exiting_ = false;
    int exit_status_ = 0;
};

}  // namespace vesk::win32
