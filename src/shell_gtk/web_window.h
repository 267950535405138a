// One application window: a GTK window holding a WebKitGTK web view, with the program's hooks, the engine
// binding the program's engine steps receive, and the geometry the window-state store reads in physical
// pixels. Lives on the UI thread; the shell deletes it when its GTK window is destroyed.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell_gtk/background_memory_watch.h"
#include "shell_gtk/decided_navigations.h"
#include "shell_gtk/engine_binding.h"
#include "startup/window_shell.h"

namespace vesk::shell_gtk {

class gtk_shell;

// A server that accepts the connection and never answers would keep a load pending for minutes; the shell
// stops it after this long without a response and reports a time-out.
inline constexpr guint default_response_timeout_ms = 30000;

// The longest the loading page may take to paint whole before the program's engine steps run anyway. A shown
// window paints in a fraction of a second; a starved machine has been seen to take more than 5 s, and
// meanwhile the loading page is what the user should see.
inline constexpr guint first_paint_deadline_ms = 20000;

// How long after it is mapped a window waits for the window manager to grant its initial geometry. Window
// managers grant it within a fraction of a second; the wait ends early only for one that grants less, and
// meanwhile the user's moves are not heard of (the place at closing is saved all the same).
inline constexpr guint settle_deadline_ms = 5000;

class web_window final : public shell::window {
  public:
    web_window(gtk_shell& shell, WebKitWebContext* context, shell::window_settings settings);
    ~web_window();
    web_window(const web_window&) = delete;
    web_window& operator=(const web_window&) = delete;

    // Shows the window (unless a restore has shown it already) and opens its initial page (a local one at
    // once, a remote one after the first engine step). A restore runs between construction and open(), so
    // the window is first shown with the restored geometry.
    void open();

    std::string_view label() const override { return settings_.label; }
    status unminimize() override;
    status show() override;
    status set_focus() override;
    result<shell::size> inner_size() const override;
    result<shell::point> outer_position() const override;
    result<bool> is_maximized() const override;
    result<bool> is_minimized() const override;
    result<bool> is_visible() const override;
    result<bool> is_decorated() const override;
    result<bool> is_fullscreen() const override;
    std::vector<shell::monitor> monitors() const override;
    status set_position(shell::point outer) override;
    status set_size(shell::size inner) override;
    status set_decorations(bool decorated) override;
    status set_fullscreen(bool fullscreen) override;
    status maximize() override;

    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    int scale() const;

    // The top-level page's address as the engine reports it; while a failed load is reported, the address
    // that failed.
    std::string source() const;
    // The address of the document the top-level page shows now (set when a load commits).
    const std::string& committed_address() const { return committed_; }
    // A top-level load the shell starts (the initial page, the engine's Navigate).
    void navigate(const std::string& address);
    void run_engine_step(shell::engine_step step);

    // How long a top-level load may wait for its response.
    void set_response_timeout(guint milliseconds) { response_timeout_ms_ = milliseconds; }

    const shell::window_settings& settings() const { return settings_; }
    engine_binding& engine() const { return *engine_; }
    background_memory_watch& background_memory() const { return *memory_watch_; }

    // From the web process extension. A top-level document request is about to be sent: true lets it go.
    bool judge_top_level(const std::string& address);
    // A frame of the page (the top-level one included) shows `address`, as its web process reports it.
    void frame_reported(const std::string& address);

  private:
    // Lifetime and the window's own signals (web_window.cpp).
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
    static void on_destroy(GtkWidget*, gpointer);
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer);
    void engine_ready();

    // Top-level loads (web_window_navigation.cpp).
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*,
                                                   GTlsCertificateFlags, gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static gboolean on_response_timeout(gpointer);
    gboolean decide_navigation(WebKitNavigationPolicyDecision* decision);
    shell::navigation_answer judge(const std::string& address, const shell::request_origin& origin);
    void load_started();
    void arm_watchdog();
    void disarm_watchdog();

    // Permissions (web_window_permissions.cpp).
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer);
    gboolean decide_permission(WebKitPermissionRequest* request);
    void top_level_load_started();
    void top_level_load_committed();

    // The loading page's paint (web_window_paint_wait.cpp).
    void await_first_paint();
    bool can_paint() const;
    void paint_wait_out_of_sight();
    static void on_painted(GObject*, GAsyncResult*, gpointer);
    static gboolean on_paint_wait_over(gpointer);

    // Geometry (web_window_geometry.cpp).
    void place_initially();
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean on_frame_property(GtkWidget*, GdkEventProperty*, gpointer);
    static gboolean on_geometry_settled(gpointer);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean on_settle_deadline(gpointer);
    void geometry_changed();
    void report_geometry();
    void settle_if_placed();
    bool placement_is_granted() const;
    void stop_settling();
    bool returned_beside(shell::point corner) const;
    void leave_maximized();

    gtk_shell& shell_;
    shell::window_settings settings_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<engine_binding> engine_;
    std::unique_ptr<background_memory_watch> memory_watch_;

    bool engine_ready_ = false;
    GCancellable* paint_wait_ = nullptr;
    guint paint_deadline_ = 0;
    bool remote_initial_pending_ = false;
    std::deque<shell::engine_step> pending_steps_;

    unsigned shell_loads_ = 0;
    std::string refused_;  // the latest top-level address the extension refused
    decided_navigations decided_;
    std::vector<std::string> documents_;  // every document the page has shown since its top-level one loaded
    std::optional<std::vector<std::string>> arriving_documents_;  // since the top-level load under way began
    std::string loading_address_;  // the address the top-level load under way asks for
    std::string committed_;
    std::optional<std::string> failing_address_;
    bool load_failed_ = false;
    GTlsCertificateFlags certificate_flags_ = static_cast<GTlsCertificateFlags>(0);
    bool watchdog_expired_ = false;
    guint watchdog_ = 0;
    guint response_timeout_ms_ = default_response_timeout_ms;

    bool opened_ = false;
    bool wants_maximized_ = false;
    bool settling_ = true;
    bool mapped_ = false;
    bool placed_by_manager_ = false;
    bool moved_while_maximized_ = false;
    std::optional<shell::point> asked_corner_;  // the toolkit's pixels, as GTK takes them
    shell::size asked_size_;
    std::optional<shell::point> return_corner_;    // where a window restored maximised goes back to
    std::optional<shell::point> maximized_inset_;  // its frame's left and top while maximised
    guint settle_deadline_ = 0;
    guint geometry_report_ = 0;
    std::optional<shell::point> last_position_;
    std::optional<shell::size> last_size_;
};

// The window a web view belongs to, or nullptr.
web_window* window_of(WebKitWebView* view);

}  // namespace vesk::shell_gtk
