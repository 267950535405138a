// What the program's web process extension and the window shell say to each other: a private D-Bus
// connection from each web process to the program, on a socket only the same user may connect to. Every call
// is synchronous on the web process's side, so the program has its answer (and its record of a frame) before
// the web process goes on.
#pragma once

namespace vesk::shell_gtk::web_process_protocol {

inline constexpr const char* object_path = "/cl/kolvarine/vesk/WebProcess";
inline constexpr const char* interface_name = "cl.kolvarine.vesk.WebProcess";

// Attach(): a web process announces itself before it loads anything.
// JudgeNavigation(page, address) -> allowed: a top-level document request about to be sent.
// FrameDocument(page, frame, top_level, address): a frame (or the top-level page) shows a new document.
inline constexpr const char* introspection = R"(<node>
  <interface name="cl.kolvarine.vesk.WebProcess">
    <method name="Attach"/>
    <method name="JudgeNavigation">
      <arg type="t" name="page" direction="in"/>
      <arg type="s" name="address" direction="in"/>
      <arg type="b" name="allowed" direction="out"/>
    </method>
    <method name="FrameDocument">
      <arg type="t" name="page" direction="in"/>
      <arg type="t" name="frame" direction="in"/>
      <arg type="b" name="top_level" direction="in"/>
      <arg type="s" name="address" direction="in"/>
    </method>
  </interface>
</node>)";

// The address a refused request is sent on instead: a scheme no one handles, so the load fails in the web
// process before anything reaches the network, and the page that was showing stays.
inline constexpr const char* refused_address = "vesk-refused:";

// The extension module's folder, beside the executable.
inline constexpr const char* extension_folder = "web-process";

}  // namespace vesk::shell_gtk::web_process_protocol
