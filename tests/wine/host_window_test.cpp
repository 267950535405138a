// The shell's own window without a web view, on Wine's monitor: placement at creation, the minimum size, and
// the window-state store driven by the window's real WM_MOVE and WM_SIZE through the program's plug-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "shell_win32/dpi.h"
#include "shell_win32/host_window.h"
#include "shell_win32/known_folders.h"
#include "shell_win32/window_placement.h"
#include "startup/window_state_plugin.h"

namespace vesk::test {
namespace {

// Baseline options shaped like the program's main window: 1280 by 800 logical, never smaller than
// 800 by 560, centred and opened maximised. The label "main" is also the key the window-state file
// is checked under.
win32::host_window_options main_window_options() {
    win32::host_window_options options;
    options.label = "main";
    options.title = "Kolvarine Vesk";
    options.inner_size = shell::logical_size{1280, 800};
    options.min_inner_size = shell::logical_size{800, 560};
    options.centered = true;
    options.maximized = true;
    options.background = shell::rgba{245, 245, 247, 255};
    return options;
}

// Outer rectangle in screen coordinates, frame included; the placement checks compare its corner
// with expected positions.
RECT window_rect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Client area only, frame excluded; the size checks use this because the requested sizes are inner
// sizes.
SIZE client_size(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

TEST(host_window, the_main_window_opens_maximised_and_restores_to_1280_by_800_centred) {
    auto created = win32::host_window::create(main_window_options(), {});
    ASSERT_TRUE(created.has_value()) << created.err().message;
    win32::host_window& window = **created;
    const HWND handle = window.handle();
    // At the default DPI one logical unit is one pixel, which is what lets the 1280 and 800 below
    // be compared directly with client pixels.
    ASSERT_EQ(win32::dpi_of_window(handle), win32::default_dpi);  // Wine's monitor
    const auto centred = win32::centred_position_on_primary_monitor(SIZE{1280, 800});
    ASSERT_TRUE(centred.has_value());

    window.open();
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_TRUE(IsZoomed(handle));
    EXPECT_NE(GetWindowLongPtrW(handle, GWL_STYLE) & WS_CLIPCHILDREN, 0);
    EXPECT_EQ(FindWindowW(win32::app_window_class, L"Kolvarine Vesk"), handle);

    // Leaving the maximised state exposes the normal placement the window was created with.
    ShowWindow(handle, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(handle));
    const RECT placed = window_rect(handle);
    EXPECT_EQ(placed.left, centred->x);
    EXPECT_EQ(placed.top, centred->y);
    EXPECT_EQ(client_size(handle).cx, 1280);
    EXPECT_EQ(client_size(handle).cy, 800);

    // No smaller than 800 by 560, however it is asked.
    SetWindowPos(handle, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    // The 200 by 100 outer request is raised so the client area stays at the 800 by 560 minimum.
    EXPECT_EQ(client_size(handle).cx, 800);
    EXPECT_EQ(client_size(handle).cy, 560);
    window.destroy();
    EXPECT_FALSE(window.is_open());
}

TEST(host_window, a_window_without_centring_takes_the_default_position_and_its_own_size) {
    win32::host_window_options options = main_window_options();
    options.label = "ventana-1";
    options.inner_size = shell::logical_size{1100, 780};
    options.centered = false;
    options.maximized = false;
    const auto placement = win32::plan_placement(options, win32::default_dpi);
    ASSERT_TRUE(placement.has_value());
    EXPECT_FALSE(placement->position.has_value());

    // An inner size below the minimum is raised to it; the logical size scales with the DPI.
    options.inner_size = shell::logical_size{400, 300};
    // Worked case: 400 by 300 is below the minimum, so 800 by 560 is used; at 192 DPI the expected
    // 1600 by 1120 is that minimum doubled.
    const auto small = win32::plan_placement(options, 192);
    ASSERT_TRUE(small.has_value());
    // The rectangle's width and height differences are the frame thickness at 192 DPI, added to
    // the scaled client size to give the outer size.
    const RECT frame = win32::frame_at_dpi(WS_OVERLAPPEDWINDOW, 0, 192);
    EXPECT_EQ(small->outer.cx, 1600 + frame.right - frame.left);
    EXPECT_EQ(small->outer.cy, 1120 + frame.bottom - frame.top);
}

// The smallest application the plug-in needs: its roaming folder, and the window it is told about.
class state_app final : public shell::application {
  public:
    explicit state_app(std::filesystem::path roaming) : roaming_(std::move(roaming)) {}
    // Any call returns an error, so the only window in these tests is the one tracked_window
    // creates.
    status build_window(shell::window_settings) override { return error{"not here"}; }
    status run_with_engine(std::string_view, shell::engine_step) override { return error{"not here"}; }
    // Returns the tracked window only while it is open and its label matches; after the close it
    // returns null.
    shell::window* find_window(std::string_view label) override {
        return window != nullptr && window->is_open() && window->label() == label ? window : nullptr;
    }
    std::string_view local_page_origin() const override { return "http://vesk.localhost"; }
    shell::external_opener& opener() override { std::abort(); }
    // Both folders are the same test folder, so whichever one the plug-in writes to, the file
    // lands under the test's own base.
    std::filesystem::path local_data_folder() const override { return roaming_; }
    std::filesystem::path roaming_data_folder() const override { return roaming_; }
    // Not owned: tracked_window's unique_ptr owns the window, and this pointer is set from it.
    win32::host_window* window = nullptr;

  private:
    std::filesystem::path roaming_;
};

// A window of the shell wired to the plug-in as the shell wires it: its events go to the plug-in, its
// destruction ends the run with the plug-in's exit work.
struct tracked_window {
    std::unique_ptr<win32::host_window> window;
    tracked_window(state_app& app, shell::plugin& plugin) {
        win32::host_window_listener listener;
        // Captures app and plugin by reference and dereferences app.window, so both must outlive
        // the window, and app.window must be assigned before events are enabled.
        listener.on_event = [&app, &plugin](const shell::window_event& event) {
            plugin.window_event(app, *app.window, event);
        };
        auto created = win32::host_window::create(main_window_options(), std::move(listener));
        EXPECT_TRUE(created.has_value());
        window = std::move(*created);
        app.window = window.get();
        window->open();
        window->enable_events();
        // The second run reads the window's place right after this constructor, so the saved state
        // is already applied by the time it returns.
        plugin.window_created(app, *window);
    }
};

// Parsing with exceptions off gives a discarded value on malformed or missing text, so the
// contains checks fail instead of throwing.
nlohmann::json read_json(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

TEST(host_window, the_window_state_store_follows_a_real_window_and_restores_it) {
    auto roaming = win32::roaming_app_data();
    ASSERT_TRUE(roaming.has_value()) << roaming.err().message;
    // A folder per process id keeps parallel runs apart; removing it first drops anything left by
    // an earlier run with the same id.
    const std::filesystem::path base =
        *roaming / ("vesk-host-window-test-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(base);
    const std::filesystem::path file = base / "cl.kolvarine.vesk" / ".window-state.json";
    state_app app(base / "cl.kolvarine.vesk");

    {
        // First run, no file: opened maximised; restored and moved by the user; closed.
        shell::plugin plugin = window_state_plugin();
        ASSERT_TRUE(plugin.initialize(app).has_value());
        tracked_window first(app, plugin);
        const HWND handle = first.window->handle();
        ShowWindow(handle, SW_RESTORE);
        SetWindowPos(handle, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Turns the wanted 1000 by 700 client area into an outer size for the window's own style,
        // no menu and no extended style, so the client ends up exactly 1000 by 700.
        RECT outer{0, 0, 1000, 700};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)), FALSE, 0);
        SetWindowPos(handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        // Closing destroys the window; the file is read only after exit, so the checks below see
        // what the exit work wrote.
        first.window->request_close();
        EXPECT_FALSE(first.window->is_open());
        plugin.exit(app);
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << file.string();
    const nlohmann::json saved = read_json(file);
    ASSERT_TRUE(saved.contains("main")) << saved.dump();
    const nlohmann::json& record = saved["main"];
    // x and y are the outer corner set with SetWindowPos, while width and height are the 1000 by
    // 700 client size, not the outer size.
    EXPECT_EQ(record["x"], 100);
    EXPECT_EQ(record["y"], 50);
    EXPECT_EQ(record["width"], 1000);
    EXPECT_EQ(record["height"], 700);
    EXPECT_EQ(record["maximized"], false);
    EXPECT_EQ(record["visible"], true);
    EXPECT_EQ(record["decorated"], true);
    EXPECT_EQ(record["fullscreen"], false);

    {
        // Second run: the saved place and size come back; closed while maximised this time.
        shell::plugin plugin = window_state_plugin();
        ASSERT_TRUE(plugin.initialize(app).has_value());
        tracked_window second(app, plugin);
        const HWND handle = second.window->handle();
        EXPECT_FALSE(IsZoomed(handle));
        EXPECT_EQ(window_rect(handle).left, 100);
        EXPECT_EQ(window_rect(handle).top, 50);
        EXPECT_EQ(client_size(handle).cx, 1000);
        EXPECT_EQ(client_size(handle).cy, 700);
        // Maximising after the restore: the store must still keep the earlier normal size and
        // position.
        ShowWindow(handle, SW_MAXIMIZE);
        second.window->request_close();
        plugin.exit(app);
    }
    const nlohmann::json maximised = read_json(file);
    ASSERT_TRUE(maximised.contains("main")) << maximised.dump();
    EXPECT_EQ(maximised["main"]["maximized"], true);
    EXPECT_EQ(maximised["main"]["width"], 1000);  // the size from before maximising
    EXPECT_EQ(maximised["main"]["prev_x"], 100);
    EXPECT_EQ(maximised["main"]["prev_y"], 50);

    // The file was replaced whole each time: nothing else is left in its folder.
    int entries = 0;
    // Any temporary file left beside the state file would show up here as a second entry with
    // another name.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), file.filename());
    }
    EXPECT_EQ(entries, 1);
    // Leaves nothing behind in the roaming folder.
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace vesk::test
