// The command bridge on WebView2: page scripts call shell operations with web messages,
//   window.chrome.webview.postMessage({id: 7, cmd: "window:inner_size", args: {}})
// and get one message back for each call, carrying the call's id:
//   {id: 7, ok: true, value: {width: 1280, height: 800}}   or   {id: 7, ok: false, error: "..."}
// The call itself ({cmd, args}) is the one the Linux shell's bridge takes, so pages stay portable. A call
// runs only when the page grant covers the calling window, the calling page's origin and the operation; every
// other call is refused with the shell's error and has no effect.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vesk::win32 {

using page_operation_runner =
    std::function<result<nlohmann::json>(std::string_view name, const nlohmann::json& args)>;

// The reply (JSON text) to one web message from the page at `page_address` in the window `window_label`.
// `run` is asked only for a granted call; it answers "not supported on this platform: <name>" for an
// operation this shell does not have.
std::string answer_page_message(std::string_view window_label, std::string_view page_address,
                                std::string_view local_page_origin, std::string_view message_json,
                                const page_operation_runner& run);

}  // namespace vesk::win32
