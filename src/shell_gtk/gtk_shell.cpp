/*
 * Runs the program on GTK and WebKitGTK. initialize opens the display, runs the plug-ins' set-up,
 * builds one web context with per-user data and cache folders, the local scheme, downloads and the
 * web-process extension, and installs the end-signal handlers. run queues the assembly's setup
 * step and turns the main loop until finish quits it with a status. Windows live in a map keyed by
 * label and report their creation, events and destruction back here; when the map empties, the
 * plug-ins' exit work runs and the loop ends. exiting_ stops new windows, plug-in events and
 * repeated exit work once closing has begun.
 */
#include "shell_gtk/gtk_shell.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <string>
#include <utility>

#include "shell_gtk/downloads.h"
#include "shell_gtk/external_opener_gio.h"
#include "shell_gtk/local_scheme.h"
#include "shell_gtk/ui_thread.h"
#include "shell_gtk/web_process_protocol.h"
#include "shell_gtk/web_window.h"
#include "startup/identity.h"
#include "startup/local_page_origin.h"
#include "startup/plugin_calls.h"

namespace vesk::shell_gtk {
namespace {

// Joins an XDG base folder with the application identifier, so each folder returned is the
// program's own under that base.
std::filesystem::path per_user(const char* base) {
    return std::filesystem::path(base) / std::string(identity::application_identifier);
}

void set_default_icon(const std::optional<rgba_image>& icon) {
    // A missing icon, a zero side, or a pixel buffer that is not exactly width × height × 4 bytes
    // (8-bit RGBA) is skipped; for example, a 16×16 icon needs 1024 bytes.
    if (!icon || icon->width == 0 || icon->height == 0 ||
        icon->pixels.size() != static_cast<std::size_t>(icon->width) * icon->height * 4) {
        return;
    }
    GBytes* pixels = g_bytes_new(icon->pixels.data(), icon->pixels.size());
    // Rows are packed with a stride of width × 4. The pixbuf holds the bytes and the default icon
    // holds the pixbuf, so both local references are dropped afterwards.
    GdkPixbuf* image =
        gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                  static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
    gtk_window_set_default_icon(image);
    g_object_unref(image);
    g_bytes_unref(pixels);
}

}  // namespace

gtk_shell::gtk_shell(builtin_settings settings, shell::builder assembly)
    : settings_(std::move(settings)), assembly_(std::move(assembly)) {}

// The signal sources go first so no handler reaches a shell being destroyed. The windows are
// destroyed before the link and the context they use, and the context and loop come last.
gtk_shell::~gtk_shell() {
    for (guint source : signal_sources_)
        g_source_remove(source);
    windows_.clear();
    web_processes_.reset();
    if (context_ != nullptr) g_object_unref(context_);
    if (loop_ != nullptr) g_main_loop_unref(loop_);
}

status gtk_shell::initialize() {
    // Without a display nothing else can be set up, so initialisation stops here.
    if (!gtk_init_check(nullptr, nullptr)) return error{"no se pudo abrir la pantalla (display)"};
    adopt_ui_thread();
    g_set_prgname(std::string(identity::package_name).c_str());
    g_set_application_name(settings_.product_name.c_str());
    set_default_icon(settings_.default_window_icon);

    // The plug-ins run before the web context exists; the first failing status stops
    // initialisation.
    if (status plugins = shell::initialize_plugins(*this, assembly_.plugins); !plugins) return plugins;

    // The engine keeps cookies and site storage per user under the application identifier.
    const std::string data = local_data_folder().string();
    const std::string cache = per_user(g_get_user_cache_dir()).string();
    WebKitWebsiteDataManager* data_manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr));
    // The context keeps its own reference to the data manager, so the local one is released.
    context_ = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    // One site: its scripts and images are worth a disk cache between runs, but a web browser's large memory
    // cache of many sites' resources and its back/forward pages are not (README, start-up and memory).
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    register_local_scheme(context_);
    handle_downloads(context_);
    load_web_process_extension();
    loop_ = g_main_loop_new(nullptr, FALSE);
    // The session ending (log-out, a service manager, Ctrl+C) closes the windows as the user would, so the
    // exit work runs and the window state is kept.
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        signal_sources_.push_back(g_unix_signal_add(signal_number, on_end_signal, this));
    return {};
}

// The extension module sits in a folder beside the executable (the build tree), or in the package's own
// library folder next to the executable's (an installed program). Without it, or without the link it talks
// over, nothing tells a frame's navigation from the top-level page's: every window then judges every
// navigation, frames included, and grants no permission.
void gtk_shell::load_web_process_extension() {
    // /proc/self/exe names the running executable; if it cannot be read, no extension is loaded.
    // For example, an executable in /usr/bin looks first in /usr/bin and then in /usr/lib/<package
    // name>.
    gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (executable == nullptr) return;
    const std::filesystem::path beside = std::filesystem::path(executable).parent_path();
    g_free(executable);
    const std::filesystem::path candidates[] = {
        beside / web_process_protocol::extension_folder,
        beside.parent_path() / "lib" / std::string(identity::package_name) /
            web_process_protocol::extension_folder,
    };
    std::filesystem::path folder;
    for (const std::filesystem::path& candidate : candidates) {
        // The error_code overload makes an unreadable candidate count as absent instead of
        // throwing.
        std::error_code failure;
        if (std::filesystem::is_directory(candidate, failure)) {
            folder = candidate;
            break;
        }
    }
    if (folder.empty()) {
        g_printerr(
            "%s: no web process extension in %s: every navigation is judged, no permission is granted\n",
            g_get_prgname(), candidates[0].c_str());
        return;
    }
    // The callback answers a web process asking about a top-level navigation. A page id that
    // matches no window gets false; otherwise that window's judge_top_level decides.
    result<std::unique_ptr<web_process_link>> link =
        web_process_link::start({[this](std::uint64_t page, const std::string& address) {
            web_window* window = window_for_page(page);
            return window != nullptr && window->judge_top_level(address);
        }});
    if (!link) {
        g_printerr("%s: %s: every navigation is judged, no permission is granted\n", g_get_prgname(),
                   link.err().message.c_str());
        return;
    }
    web_processes_ = std::move(*link);
    // The extension folder and its initialisation data (the link's address and secret, and the
    // verdict wait) are handed to the context only after the link has started. As a result, web
    // processes never load the extension without a link to talk to.
    webkit_web_context_set_web_extensions_directory(context_, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context_, g_variant_new(web_process_protocol::initialization_type, web_processes_->address().c_str(),
                                web_processes_->secret().c_str(), web_process_protocol::verdict_wait_ms));
}

// Compares each window's page id in turn and returns nullptr when none matches.
web_window* gtk_shell::window_for_page(std::uint64_t page) const {
    for (const auto& [label, window] : windows_) {
        if (webkit_web_view_get_page_id(window->view()) == page) return window.get();
    }
    return nullptr;
}

gboolean gtk_shell::on_end_signal(gpointer data) {
    static_cast<gtk_shell*>(data)->close_all_windows();
    // The source stays installed; a later signal calls close_all_windows again, which returns at
    // once when exiting_ is set.
    return G_SOURCE_CONTINUE;
}

void gtk_shell::close_all_windows() {
    if (exiting_) return;
    // With no windows open, no window_destroyed will come to run the exit work, so it runs here.
    // Otherwise each window is closed as a user would close it, and the last one's destruction
    // ends the loop.
    if (windows_.empty()) {
        exiting_ = true;
        close_ui_thread_calls();
        shell::tell_exit(*this, assembly_.plugins);
        finish(0);
        return;
    }
    // windows() returns a copy of the pointers, so a window erased from the map during its close
    // does not break this iteration.
    for (web_window* window : windows()) {
        if (GtkWindow* native = window->gtk_window()) gtk_window_close(native);
    }
}

int gtk_shell::run() {
    // The set-up step runs once the loop turns.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<gtk_shell*>(data);
            // With no setup step there is nothing to check, and the loop keeps running.
            if (!self->assembly_.setup) return G_SOURCE_REMOVE;
            if (status outcome = self->assembly_.setup(*self); !outcome) {
                const int code = shell::report_setup_failure(outcome.err());
                self->exiting_ = true;  // what the failed step opened closes without the exit work
                // Each destroy is expected to reach window_destroyed, which erases the entry. With
                // exiting_ set, that path skips the exit work. A window without a GTK window
                // breaks out instead of destroying the same entry forever.
                while (!self->windows_.empty()) {
                    GtkWindow* window = self->windows_.begin()->second->gtk_window();
                    if (window == nullptr) break;
                    gtk_widget_destroy(GTK_WIDGET(window));
                }
                self->finish(code);
            } else if (self->windows_.empty()) {
                self->finish(0);
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_main_loop_run(loop_);
    return exit_status_;
}

// The status is stored before the loop is told to quit; run returns it after g_main_loop_run
// unwinds.
void gtk_shell::finish(int status) {
    exit_status_ = status;
    close_ui_thread_calls();
    g_main_loop_quit(loop_);
}

status gtk_shell::create_window(shell::window_settings settings) {
    // Refusals come in order: the shell is closing, the label is empty, the label is taken, or a
    // remote target does not parse as an absolute URL. Local pages skip the URL check.
    if (exiting_) return error{"the window shell is closing"};
    if (settings.label.empty()) return error{"a window needs a label"};
    if (windows_.contains(settings.label)) {
        return error{"a window with the label \"" + settings.label + "\" already exists"};
    }
    if (!settings.page.local && !url::parse(settings.page.target)) {
        return error{"the initial address \"" + settings.page.target + "\" is not an absolute URL"};
    }
    // The label is copied because settings is moved into the window on the next line.
    const std::string label = settings.label;
    auto window = std::make_unique<web_window>(*this, context_, std::move(settings));
    web_window& created = *window;
    windows_.emplace(label, std::move(window));
    // The plug-ins first: a restored geometry is then the one the window is first shown with.
    window_created(created);
    // A plug-in may close the window during window_created. It is opened only if its label still
    // maps to this same object.
    if (find(label) == &created) created.open();
    return {};
}

status gtk_shell::build_window(shell::window_settings settings) {
    // Off the UI thread, creation is handed to call_on_ui_thread, and its status is returned.
    if (on_ui_thread()) return create_window(std::move(settings));
    return call_on_ui_thread(
        [this, settings = std::move(settings)]() mutable { return create_window(std::move(settings)); });
}

status gtk_shell::run_with_engine(std::string_view label, shell::engine_step step) {
    // The closure holds its own copy of the label. The window is looked up only when the step is
    // delivered on the UI thread, so a window closed in the meantime gives an error rather than a
    // stale pointer.
    auto deliver = [this, label = std::string(label), step = std::move(step)]() mutable -> status {
        web_window* window = find(label);
        if (window == nullptr) return error{"no window has the label \"" + label + "\""};
        window->run_engine_step(std::move(step));
        return {};
    };
    if (on_ui_thread()) return deliver();
    return call_on_ui_thread(std::move(deliver));
}

shell::window* gtk_shell::find_window(std::string_view label) {
    return find(label);
}

// windows_ uses std::less<>, so a string_view is looked up without building a string.
web_window* gtk_shell::find(std::string_view label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

std::vector<web_window*> gtk_shell::windows() const {
    std::vector<web_window*> list;
    for (const auto& [label, window] : windows_)
        list.push_back(window.get());
    return list;
}

std::string_view gtk_shell::local_page_origin() const {
    return linux_local_page_origin;
}

shell::external_opener& gtk_shell::opener() {
    return gio_opener();
}

std::filesystem::path gtk_shell::local_data_folder() const {
    return per_user(g_get_user_data_dir());
}

std::filesystem::path gtk_shell::roaming_data_folder() const {
    return per_user(g_get_user_config_dir());
}

void gtk_shell::window_created(web_window& window) {
    shell::tell_window_created(*this, window, assembly_.plugins);
}

void gtk_shell::window_event(web_window& window, const shell::window_event& event) {
    // Events that arrive after closing has begun are not passed to the plug-ins.
    if (exiting_) return;
    shell::tell_window_event(*this, window, event, assembly_.plugins);
}

void gtk_shell::window_destroyed(web_window& window) {
    const auto found = windows_.find(window.label());
    if (found == windows_.end()) return;
    // The entry is erased before the window is destroyed, so anything that runs during the
    // destruction can no longer find it by label.
    std::unique_ptr<web_window> gone = std::move(found->second);
    windows_.erase(found);
    gone.reset();
    if (!windows_.empty() || exiting_) return;
    // The last window has closed: the plug-ins' exit work, then the loop ends with status 0.
    exiting_ = true;
    close_ui_thread_calls();
    shell::tell_exit(*this, assembly_.plugins);
    finish(0);
}

}  // namespace vesk::shell_gtk

namespace vesk::shell {

// A failed initialize returns its error; on success the shell is handed back as a plain instance.
result<std::unique_ptr<instance>> build_shell(builtin_settings settings, builder assembly) {
    auto shell = std::make_unique<shell_gtk::gtk_shell>(std::move(settings), std::move(assembly));
    if (status outcome = shell->initialize(); !outcome) return outcome.err();
    return std::unique_ptr<instance>(std::move(shell));
}

}  // namespace vesk::shell
