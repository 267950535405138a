// The GTK window shell: the application the program runs on (windows with web views, the event loop, the
// plug-ins, the local page origin) and the instance start-up runs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell_gtk/web_process_link.h"
#include "startup/builtin_settings.h"
#include "startup/shell_entry.h"
#include "startup/window_shell.h"

namespace vesk::shell_gtk {

class web_window;

class gtk_shell final : public shell::application, public shell::instance {
  public:
    gtk_shell(builtin_settings settings, shell::builder assembly);
    ~gtk_shell() override;

    // GTK, the web context with the local page scheme and the download handling, then the plug-ins in
    // registration order.
    status initialize();

    int run() override;

    status build_window(shell::window_settings settings) override;
    status run_with_engine(std::string_view label, shell::engine_step step) override;
    shell::window* find_window(std::string_view label) override;
    std::string_view local_page_origin() const override;
    shell::external_opener& opener() override;
    std::filesystem::path local_data_folder() const override;
    std::filesystem::path roaming_data_folder() const override;

    web_window* find(std::string_view label) const;
    std::vector<web_window*> windows() const;
    const builtin_settings& settings() const { return settings_; }
    WebKitWebContext* context() const { return context_; }
    // The program's extension runs in the web processes: they judge the top-level navigations before their
    // requests leave and report every frame's document. Until then the windows judge every navigation.
    bool web_processes_attached() const { return web_processes_ != nullptr && web_processes_->attached(); }
    web_process_link* web_processes() const { return web_processes_.get(); }

    // From the windows, on the UI thread.
    void window_created(web_window& window);
    void window_event(web_window& window, const shell::window_event& event);
    void window_destroyed(web_window& window);

  private:
    status create_window(shell::window_settings settings);
    void close_all_windows();
    static gboolean on_end_signal(gpointer data);
    void finish(int status);
    void load_web_process_extension();
    web_window* window_for_page(std::uint64_t page) const;

    builtin_settings settings_;
    shell::builder assembly_;
    WebKitWebContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::unique_ptr<web_process_link> web_processes_;
    std::map<std::string, std::unique_ptr<web_window>, std::less<>> windows_;
    std::vector<guint> signal_sources_;
    bool exiting_ = false;
    int exit_status_ = 0;
};

}  // namespace vesk::shell_gtk
