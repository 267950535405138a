/*
 * Turns one web message from a page into one JSON reply. It parses the message, checks the call
 * against the page grant for the window and the page's origin, runs a granted operation through
 * the runner, and wraps the value or error with the caller's id.
 */
#include "shell_win32/command_bridge.h"

#include <optional>

#include "startup/page_grant.h"
#include "url/url.h"

namespace vesk::win32 {
namespace {

using json = nlohmann::json;

// An address that does not parse gets the origin "null", and that is the text the grant check sees
// for it.
std::string page_origin(std::string_view page_address) {
    const std::optional<url::url_record> parsed = url::parse(page_address);
    return parsed ? url::origin(*parsed) : std::string("null");
}

// Text that is not valid UTF-8 is replaced, never thrown about.
std::string encode(const json& reply) {
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string refusal(const json& id, std::string message) {
    return encode(json{{"id", id}, {"ok", false}, {"error", std::move(message)}});
}

}  // namespace

std::string answer_page_message(std::string_view window_label, std::string_view page_address,
                                std::string_view local_page_origin, std::string_view message_json,
                                const page_operation_runner& run) {
    // The parse throws nothing: text that is not JSON gives a value that is not an object, so it
    // is refused below with a null id.
    const json message = json::parse(message_json, nullptr, false);
    // The id goes back in whatever JSON type the page sent it.
    const json id = message.is_object() && message.contains("id") ? message["id"] : json(nullptr);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        return refusal(id, "a call needs {cmd: \"<group>:<operation>\", args}");
    }
    const std::string name = message["cmd"].get<std::string>();
    const json args = message.contains("args") ? message["args"] : json::object();

    const std::string origin = page_origin(page_address);
    if (!page_call_allowed(window_label, origin, local_page_origin, name)) {
        return refusal(id, "not allowed: " + name + " from " + origin + " in the window \"" +
                               std::string(window_label) + "\"");
    }
    // With no runner, every granted call is answered as unsupported.
    result<json> answer =
        run ? run(name, args) : result<json>(error{"not supported on this platform: " + name});
    if (!answer) return refusal(id, answer.err().message);
    return encode(json{{"id", id}, {"ok", true}, {"value", std::move(*answer)}});
}

}  // namespace vesk::win32
