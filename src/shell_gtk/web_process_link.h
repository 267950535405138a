// The program's end of the private connection its web process extension makes from every web process (see
// web_process_protocol.h): it accepts connections from the same user only, answers nothing on a connection
// until it has presented this run's secret, and hands each call to the window shell on the UI thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace vesk::shell_gtk {

struct web_process_calls {
    // A top-level document request of `page` is about to be sent: true lets it go.
    std::function<bool(std::uint64_t page, const std::string& address)> judge_navigation;
};

class web_process_link {
  public:
    static result<std::unique_ptr<web_process_link>> start(web_process_calls calls);
    ~web_process_link();
    web_process_link(const web_process_link&) = delete;
    web_process_link& operator=(const web_process_link&) = delete;

    // The address the extension connects to.
    std::string address() const;
    // The secret a connection presents first, made fresh for this run.
    const std::string& secret() const { return secret_; }
    // A web process has attached: the extension runs, and judges the top-level requests.
    bool attached() const { return attached_; }
    // Closes every connection made so far, as a link that fails would; the web processes connect again.
    void drop_connections();

  private:
    explicit web_process_link(web_process_calls calls) : calls_(std::move(calls)) {}
    struct peer {
        GDBusConnection* connection;
        guint registration;
        bool admitted;
        guint admission_deadline;
    };
    static gboolean on_new_connection(GDBusServer*, GDBusConnection*, gpointer);
    static void on_closed(GDBusConnection*, gboolean, GError*, gpointer);
    static gboolean on_admission_deadline(gpointer);
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant*, GDBusMethodInvocation*, gpointer);
    peer* find(GDBusConnection* connection);
    void forget(GDBusConnection* connection);

    web_process_calls calls_;
    std::string secret_;
    GDBusServer* server_ = nullptr;
    GDBusNodeInfo* interface_ = nullptr;
    std::vector<peer> peers_;
    bool attached_ = false;
};

}  // namespace vesk::shell_gtk
