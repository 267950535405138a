#include "shell_gtk/downloads.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "shell_gtk/download_destination.h"
#include "shell_gtk/web_window.h"
#include "startup/window_shell.h"

namespace vesk::shell_gtk {
namespace {

// One download: the hook of the window it started in, kept so the end is reported even when that window has
// closed meanwhile.
struct download_record {
    shell::download_hook hook;
    std::string address;  // as the engine gives it; every download is the program's, whether it parses or not
    std::optional<std::filesystem::path> reserved;  // the empty placeholder that holds the chosen name
    bool ended = false;
};

download_record* record_of(WebKitDownload* download) {
    return static_cast<download_record*>(g_object_get_data(G_OBJECT(download), "vesk-download"));
}

void end(download_record& record, std::optional<std::string> final_path, bool success) {
    if (record.ended) return;
    record.ended = true;
    if (record.hook.on_end) record.hook.on_end(record.address, final_path, success);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
    download_record* record = record_of(download);
    if (record == nullptr) return FALSE;
    result<std::filesystem::path> reserved =
        reserve_download_path(download_folder(), suggested_filename != nullptr ? suggested_filename : "");
    if (!reserved) {
        webkit_download_cancel(download);
        return TRUE;
    }
    std::string path = reserved->string();
    const std::string proposed = path;
    if (record->hook.on_start && !record->hook.on_start(record->address, path)) {
        std::error_code ignored;
        std::filesystem::remove(*reserved, ignored);
        webkit_download_cancel(download);
        return TRUE;
    }
    if (path != proposed) {
        // The hook chose another place: hold that name the same way, never over an existing file.
        std::error_code ignored;
        std::filesystem::remove(*reserved, ignored);
        const std::filesystem::path chosen(path);
        reserved = reserve_download_path(chosen.parent_path(), chosen.filename().string());
        if (!reserved) {
            webkit_download_cancel(download);
            return TRUE;
        }
    }
    record->reserved = *reserved;
    // The placeholder is ours, so the download may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    gchar* uri = g_filename_to_uri(reserved->c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
    download_record* record = record_of(download);
    if (record == nullptr) return;
    if (record->reserved) {
        // Only the placeholder, never a file with content: an interrupted download leaves no empty file
        // behind.
        std::error_code ignored;
        if (std::filesystem::file_size(*record->reserved, ignored) == 0)
            std::filesystem::remove(*record->reserved, ignored);
    }
    end(*record, std::nullopt, false);
}

void on_finished(WebKitDownload* download, gpointer) {
    download_record* record = record_of(download);
    if (record == nullptr || record->ended) return;
    std::optional<std::string> final_path;
    if (const char* destination = webkit_download_get_destination(download)) {
        if (gchar* file = g_filename_from_uri(destination, nullptr, nullptr)) {
            final_path = file;
            g_free(file);
        }
    }
    end(*record, final_path, final_path.has_value());
}

void free_record(gpointer data) {
    delete static_cast<download_record*>(data);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    auto* record = new download_record();
    if (web_window* window = window_of(webkit_download_get_web_view(download))) {
        record->hook = window->settings().on_download;
    }
    if (const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download))) {
        record->address = uri;
    }
    g_object_set_data_full(G_OBJECT(download), "vesk-download", record, free_record);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace vesk::shell_gtk
