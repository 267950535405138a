/*
 * Builds each window's settings and hooks, asks the shell to create the window, then hands over
 * the engine configuration step under the same label. The hooks hold references into the
 * application, so it must outlive every window built here. Whether an address is given decides
 * main versus secondary window.
 */
#include "windows/window_factory.h"

#include <utility>

#include "engine/download_handler.h"
#include "engine/engine_configuration.h"
#include "startup/app_record.h"
#include "windows/navigation_policy.h"
#include "windows/popup_policy.h"

namespace vesk {
namespace {

shell::download_hook download_handler(shell::external_opener& opener) {
    shell::download_hook hook;
    hook.on_start = engine::on_download_starting;
    // The opener is captured by reference and used only when a download finishes, so it must still
    // exist then.
    hook.on_end = [&opener](std::string_view address, const std::optional<std::string>& final_path,
                            bool success) {
        engine::on_download_finished(address, final_path, success, opener);
    };
    return hook;
}

// Runs on the UI thread once the window's engine exists, with the start navigation for the main window only.
shell::engine_step engine_configuration_step(bool start_navigation, std::string_view local_page_origin) {
    // The origin is copied into the closure because the step runs later on the UI thread, after
    // the caller's string_view may be gone.
    return [start_navigation, origin = std::string(local_page_origin)](
               ICoreWebView2Controller* controller, ICoreWebView2Environment* environment) {
        engine::configure_engine(controller, environment, builtin_app_record(), start_navigation, origin);
    };
}

}  // namespace

shell::window_settings app_window_settings(shell::application& app, std::string label,
                                           const std::optional<url::url_record>& address) {
    shell::window_settings settings;
    // The flag marks the bundled local page (true, "index.html") apart from an absolute address
    // serialised from the record.
    settings.page = address ? shell::initial_page{false, url::serialize(*address)}
                            : shell::initial_page{true, "index.html"};
    settings.label = std::move(label);
    settings.title = std::string(builtin_app_record().product_name);
    settings.min_inner_size = minimum_window_size;
    settings.background = window_background;
    settings.drag_drop_handler = false;
    settings.on_navigation = navigation_policy(app);
    settings.on_new_window = popup_policy(app);
    settings.on_download = download_handler(app.opener());
    if (address) {
        settings.inner_size = secondary_window_size;
    } else {
        settings.inner_size = main_window_size;
        settings.centered = true;
        settings.maximized = true;
    }
    return settings;
}

status build_app_window(shell::application& app, std::string label, std::optional<url::url_record> address) {
    // Taken before the reset below. With no address, start_navigation is true and the settings
    // give index.html at 1280 by 800, centred and maximised.
    const bool start_navigation = !address.has_value();
    // The label is copied here, not moved, because run_with_engine needs it again to reach the
    // same window.
    shell::window_settings settings = app_window_settings(app, label, address);
    address.reset();  // the page carries the address from here on

    // On a failed build nothing more is attempted, so no step is queued for a window that does not
    // exist.
    if (status built = app.build_window(std::move(settings)); !built) return built;

    return app.run_with_engine(label, engine_configuration_step(start_navigation, app.local_page_origin()));
}

}  // namespace vesk
