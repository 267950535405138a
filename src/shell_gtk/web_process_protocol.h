// What the program's web process extension and the window shell say to each other. Judging a top-level
// request goes over a private D-Bus connection from each web process to the program, on a socket only the
// same user may connect to; the first call on it must present the secret the program made for this run and
// handed to the extension in its initialisation data, so no other process of the user's can use it. Every
// call is synchronous on the web process's side and bounded. What a frame shows goes over the engine's own
// channel between the web process and its web view, which keeps it in order with the engine's own news of the
// page and cannot fail while the page lives.
#pragma once

namespace vesk::shell_gtk::web_process_protocol {

inline constexpr const char* object_path = "/cl/kolvarine/vesk/WebProcess";
inline constexpr const char* interface_name = "cl.kolvarine.vesk.WebProcess";

// Attach(secret): a web process announces itself, first, before it loads anything; a connection whose first
// call is anything else, or presents another secret, is closed unanswered.
// JudgeNavigation(page, address, given_up_at) -> allowed: a top-level document request about to be sent; the
// web process stops waiting for the verdict at `given_up_at` (the monotonic clock, microseconds), and a
// verdict that could only arrive later is not given at all.
inline constexpr const char* introspection = R"(<node>
  <interface name="cl.kolvarine.vesk.WebProcess">
    <method name="Attach">
      <arg type="s" name="secret" direction="in"/>
    </method>
    <method name="JudgeNavigation">
      <arg type="t" name="page" direction="in"/>
      <arg type="s" name="address" direction="in"/>
      <arg type="x" name="given_up_at" direction="in"/>
      <arg type="b" name="allowed" direction="out"/>
    </method>
  </interface>
</node>)";

// The extension's initialisation data: the link's address, the secret, and how long a call may wait (ms).
inline constexpr const char* initialization_type = "(ssu)";

// How long the web process waits for the program's verdict on a request, as the program waits for anything
// another process's UI thread must answer. A program that has not answered by then is not answering.
inline constexpr unsigned verdict_wait_ms = 10000;
// A verdict is given only while this long remains before the web process gives up, so that it can still
// arrive: one that could not would act (hand an address to the system) for a request already failed.
inline constexpr long long verdict_reply_margin_us = 500000;

// The engine's message from the web process to its web view: a frame (the top-level one included) shows a new
// document, (address).
inline constexpr const char* frame_document_message = "vesk-frame-document";

// The addresses a request is sent on instead, when it is refused and when it got no verdict: schemes no one
// handles, so the load fails in the web process before anything reaches the network. A refused request leaves
// the page that was showing; one without a verdict fails as a load the program could not make.
inline constexpr const char* refused_address = "vesk-refused:";
inline constexpr const char* unjudged_address = "vesk-unjudged:";

// The extension module's folder, beside the executable.
inline constexpr const char* extension_folder = "web-process";

}  // namespace vesk::shell_gtk::web_process_protocol
