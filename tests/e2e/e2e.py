#!/usr/bin/python3
"""End-to-end tests of the Linux build: the unmodified program under Xvfb with a window manager (openbox), and
under a Wayland compositor (weston), against a stand-in HTTPS service.

Runs as root inside private mount and network namespaces (tests/suites/80-e2e starts it through unshare): the
service host resolves to 127.0.0.1 through a bind-mounted /etc/hosts, a test CA made here is added to the
bind-mounted system CA bundle, and nothing else is reachable, so "offline" is real. The program is observed
from outside only: the service's request log (the stand-in pages report their state with small beacon
requests), the X server (windows, geometry, stacking, screenshots), a recorder that GIO starts as the default
handler of web and mail addresses, and a stand-in file manager on a private session bus.

Usage: e2e.py <program> <service host> [test name ...]
Prints one line per test and ends with "N passed, M failed".
       e2e.py --demo <program> <service host>: the same setting with a demonstration dashboard, on the
           desktop's display when there is one (else Xvfb, with screenshots), for a person to try.
       e2e.py --screenshots <program> <folder>: the program as it is, under Xvfb with openbox: screenshots of the
           window when it first shows and a few seconds later, then it is closed as a user would.
"""
import contextlib
import ctypes
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_network import make_private_network  # noqa: E402
from waiting import wait_until  # noqa: E402

MODE = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1].startswith("--") else "--test"
ARGS = sys.argv[2:] if MODE != "--test" else sys.argv[1:]
PROGRAM = os.path.abspath(ARGS[0]) if ARGS else None  # also imported as a module by bench/startup
HOST = ARGS[1] if len(ARGS) > 1 else None
ONLY = set(ARGS[2:])
HERE = os.path.dirname(os.path.abspath(__file__))
WORK = tempfile.mkdtemp(prefix="vesk-e2e-")
SHOTS = os.environ.get("VESK_E2E_SHOTS", os.path.join(WORK, "screenshots"))
TOKEN = " KolvarineDesktop/1.0"
TITLE = "Kolvarine Vesk"
FOREIGN_HOST = "foreign.example"
FOREIGN = f"https://{FOREIGN_HOST}"
UNREADABLE_HOST = f"xn--a.{FOREIGN_HOST}"  # an invalid Punycode label: engines load it

started = []  # every process this run started, ended at exit


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def spawn(args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    started.append(process)
    return process


def stop(process, grace=5.0):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# ---- the private network ---------------------------------------------------------------------------------------


def make_network():
    # The foreign site and an address under it that the program cannot read are served here too, so the service's
    # log shows whether any of their requests was ever sent.
    return make_private_network(WORK, [HOST, FOREIGN_HOST, UNREADABLE_HOST],
                                [HOST, FOREIGN_HOST, f"*.{FOREIGN_HOST}"], "Vesk e2e")


def private_x_sockets():
    """The X servers started here listen in a socket folder of this mount namespace only. Their abstract sockets
    are this network namespace's already, but the folder is the machine's: a server here given the number of
    one outside (whose lock file had gone) replaced its socket there, and clients reached either server."""
    run("mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix")


# ---- the stand-in service --------------------------------------------------------------------------------------

PAGE = """<!doctype html><meta charset="utf-8"><title>{title}</title>
<style>html,body{{margin:0;height:100%}} #target{{display:block;position:fixed;inset:0;border:0;
background:#dde;font:40px sans-serif}}</style>
{body}
<script>
function beacon(name, data) {{
  fetch('/beacon?' + new URLSearchParams({{name: name, data: JSON.stringify(data || {{}})}}));
}}
beacon('loaded', {{page: location.pathname, ua: navigator.userAgent, w: innerWidth, h: innerHeight}});
document.addEventListener('click', function () {{ setTimeout(function () {{ beacon('alive'); }}, 1500); }});
{script}
</script>"""

# Asks for the camera and to read the clipboard on the first click, and reports both outcomes ("granted" or
# the error's name) as the beacon "<name>-permissions" to the service host.
PERMISSIONS_ASKED = """
document.addEventListener('click', function () {{
  var camera = navigator.mediaDevices ? navigator.mediaDevices.getUserMedia({{video: true}}).then(
    function () {{ return 'granted'; }}, function (e) {{ return e.name; }}) : Promise.resolve('no mediaDevices');
  var clipboard = navigator.clipboard.readText().then(
    function () {{ return 'granted'; }}, function (e) {{ return e.name; }});
  Promise.all([camera, clipboard]).then(function (outcomes) {{
    new Image().src = 'https://' + {host!r} + '/beacon?name={name}-permissions&data=' +
      encodeURIComponent(JSON.stringify({{camera: outcomes[0], clipboard: outcomes[1]}}));
    {next}
  }});
}}, {{once: true}});"""

SCENARIOS = {
    "plain": ("", ""),
    "foreign": (f'<a id="target" href="{FOREIGN}/page?x=1">foreign</a>', ""),
    # Side by side: a mail link, a link to a scheme never handed over, and another application's link. The
    # page's own script first tries that application's link and the never-handed-over scheme, then a text
    # message, which goes to the system as the page's links always did.
    "links": ("""<style>a{position:fixed;top:0;bottom:0;width:33%}</style>
<a href="mailto:soporte@example.com" style="left:0">mail</a>
<a href="ms-msdt:/id PCWDiagnostic /skip force" style="left:33%">ms-msdt</a>
<a href="whatsapp://send?text=clic" style="left:66%">whatsapp</a>""", """
setTimeout(function () { location.href = 'whatsapp://send?text=temporizador'; }, 200);
setTimeout(function () { location.href = 'ms-msdt:/id PCWDiagnostic /skip force'; }, 700);
setTimeout(function () { location.href = 'sms:+56912345678'; beacon('scripted'); }, 1200);"""),
    # A host with a Punycode label that does not decode: the engine refuses it before any request.
    "unreadable": (f'<a id="target" href="https://{UNREADABLE_HOST}/page">unreadable</a>', ""),
    "redirect": ('<a id="target" href="/redirect-out">redirect</a>', ""),
    "popup": ('<a id="target" href="/popup" target="_blank">pop-up</a>', ""),
    "foreign-popup": (f"<button id=\"target\" onclick=\"window.open('{FOREIGN}/popup')\">pop-up</button>", ""),
    "download": ('<a id="target" href="/download/report.pdf">download</a>', ""),
    "next": ('<a id="target" href="/dashboard/next">next</a>', ""),
    # One click opens a pop-up; the page then starts a download and leaves for a foreign site.
    "wayland": ('<a id="target" href="/popup" target="_blank">pop-up</a>', f"""
document.addEventListener('click', function () {{
  setTimeout(function () {{ location.href = '/download/report.pdf'; }}, 800);
  setTimeout(function () {{ location.href = '{FOREIGN}/page?x=1'; }}, 2000);
  setTimeout(function () {{ beacon('alive'); }}, 3000);
}});"""),
    "keys": ("", "addEventListener('resize', function () { beacon('resized', {w: innerWidth, h: innerHeight}); });"),
    "demo": ("""<div style="font:16px sans-serif;padding:40px;max-width:720px">
<h1>Panel de demostraci&oacute;n</h1><p>Servicio de prueba local: nada sale de esta m&aacute;quina.</p><ul>
<li><a href="https://foreign.example/page">Un sitio externo</a> (va al programa predeterminado del sistema)</li>
<li><a href="mailto:soporte@example.com">Un correo</a></li>
<li><a href="/popup" target="_blank">Una ventana emergente de la app</a></li>
<li><a href="/download/report.pdf">Descargar un informe</a> (se muestra en el administrador de archivos)</li>
<li><a href="/pause">Cortar el servicio 15 s</a>, luego pulsar &laquo;Reintentar&raquo;</li></ul></div>""", ""),
    # A third-party frame covering the page: a click follows a link inside it and, a moment later (once the
    # link's request has left), moves the whole page to the foreign site with that gesture. Under it, an in-app
    # card frame posts to the foreign site's bank. A click into a frame takes the focus from the page, which
    # then reports it is still there.
    "frames": (f'<iframe id="target" src="{FOREIGN}/third-party" style="width:100%;height:100%"></iframe>'
               '<iframe src="/card"></iframe>', """
window.addEventListener('blur', function () { setTimeout(function () { beacon('alive'); }, 1500); });"""),
    # Script moves of the whole page: to a host with an invalid Punycode label, then to the foreign site.
    "script-away": ("", f"""
setTimeout(function () {{ location.href = 'https://{UNREADABLE_HOST}/unreadable'; }}, 300);
setTimeout(function () {{ location.href = '{FOREIGN}/script-target'; }}, 900);
setTimeout(function () {{ beacon('alive'); }}, 2500);"""),
    # The service page asks for the camera and to read the clipboard on a click, then leaves for a page of its
    # own with no script at all, covered by a third-party widget that does the same.
    "permissions": ('<div id="target" style="position:fixed;inset:0"></div>', PERMISSIONS_ASKED.format(
        host=HOST, name="service", next="location.href = '/widget-host';")),
    "bridge": ("", """
window.webkit.messageHandlers.vesk.postMessage({cmd: 'window:inner_size', args: {}}).then(
  function (v) { beacon('bridge', {ok: true, value: v}); },
  function (e) { beacon('bridge', {ok: false, error: String(e && e.message || e)}); });"""),
}

DOWNLOAD_BODY = b"%PDF-1.4 stand-in report\n"

CARD = f"""<!doctype html><form method="post" action="{FOREIGN}/bank"><input name="card" value="4111"></form>
<script>document.forms[0].submit();</script>"""

# A service page with no script of its own, covered by a third-party widget that talks to its host page.
WIDGET_HOST = f"""<!doctype html><body style="margin:0">
<iframe src="{FOREIGN}/widget" allow="camera; clipboard-read" style="position:fixed;inset:0;width:100%;height:100%;
border:0"></iframe>"""

WIDGET = """<!doctype html><body style="margin:0;height:100vh">
<script>
parent.postMessage('ready', '*');
onload = function () {{ new Image().src = 'https://{host}/beacon?name=widget-ready'; }};
{asked}
</script>"""

THIRD_PARTY = """<!doctype html><body style="margin:0">
<a id="inside" href="/frame-clicked" style="display:block;position:fixed;inset:0">inside</a>
<script>
onload = function () {{ new Image().src = 'https://{host}/beacon?name=frame-ready'; }};
setTimeout(function () {{ location.href = 'sms:+56900000000?body=marco'; }}, 100);  // never reaches anyone
document.getElementById('inside').addEventListener('click', function () {{
  setTimeout(function () {{ top.location = '{foreign}/foreign-top'; }}, 300);
}});
</script>"""


class service:
    def __init__(self, cert, key):
        self.cert, self.key = cert, key
        self.scenario = "plain"
        # A held service keeps /dashboard unanswered until the test opens the gate (or a minute passes), so a
        # test can look at what the program shows meanwhile however slow the machine is.
        self.gate = threading.Event()
        self.gate.set()
        # /frame-clicked is held until the test has seen the page's judged move: the clicked frame keeps its
        # document (and its timer that moves the page) however slow the machine is.
        self.frame_click_gate = threading.Event()
        self.log = []
        self.changed = threading.Condition()
        self.server = None

    def start(self):
        owner = self

        class handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self.do_GET()

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                host = self.headers.get("Host", "").split(":")[0]
                entry = {"path": url.path, "query": query, "ua": self.headers.get("User-Agent", ""),
                         "time": time.monotonic(), "host": host, "method": self.command}
                with owner.changed:
                    owner.log.append(entry)
                    owner.changed.notify_all()
                if host != HOST:
                    if url.path == "/frame-clicked":
                        owner.frame_click_gate.wait(60)
                        try:  # the page's move cancels the frame's load: no one may be left to answer
                            self.reply(200, "text/html", b"<!doctype html><p>/frame-clicked")
                        except OSError:
                            self.close_connection = True
                        return
                    page = (THIRD_PARTY.format(host=HOST, foreign=FOREIGN) if url.path == "/third-party"
                            else WIDGET.format(host=HOST, asked=PERMISSIONS_ASKED.format(host=HOST, name="widget",
                                                                                        next=""))
                            if url.path == "/widget" else f"<!doctype html><p>{url.path}")
                    self.reply(200, "text/html", page.encode())
                elif url.path.startswith("/dashboard"):
                    owner.gate.wait(60)
                    body, script = SCENARIOS[owner.scenario]
                    self.reply(200, "text/html", PAGE.format(title="Panel", body=body, script=script).encode())
                elif url.path == "/pause":
                    self.reply(200, "text/html", b"<meta http-equiv=refresh content='1;url=/dashboard'>Cortando...")
                    threading.Thread(target=owner.pause, args=(15,), daemon=True).start()
                elif url.path == "/widget-host":
                    self.reply(200, "text/html", WIDGET_HOST.encode())
                elif url.path == "/card":
                    self.reply(200, "text/html", CARD.encode())
                elif url.path == "/popup":
                    self.reply(200, "text/html", PAGE.format(title="Ventana", body="", script="").encode())
                elif url.path == "/redirect-out":
                    self.reply(302, "text/plain", b"", [("Location", f"{FOREIGN}/redirected")])
                elif url.path == "/download/report.pdf":
                    self.reply(200, "application/pdf", DOWNLOAD_BODY,
                               [("Content-Disposition", 'attachment; filename="report.pdf"')])
                else:
                    self.reply(204, "text/plain", b"")

            def reply(self, status, content_type, body, headers=()):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

        class server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            # Open connections are tracked so that stopping the service also ends the keep-alive ones: the
            # engine would otherwise send its next request down a connection that still answers.
            def __init__(self, *args):
                super().__init__(*args)
                self.connections = set()
                self.connections_lock = threading.Lock()

            def process_request(self, request, client_address):
                with self.connections_lock:
                    self.connections.add(request)
                super().process_request(request, client_address)

            def shutdown_request(self, request):
                with self.connections_lock:
                    self.connections.discard(request)
                super().shutdown_request(request)

            def close_connections(self):
                with self.connections_lock:
                    open_now, self.connections = self.connections, set()
                for connection in open_now:
                    try:
                        connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    connection.close()

        self.server = server(("127.0.0.1", 443), handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, self.key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def pause(self, seconds):
        time.sleep(0.5)
        self.stop()
        time.sleep(seconds)
        self.start()

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server.close_connections()
            self.server = None

    def reset(self, scenario="plain", held=False):
        with self.changed:
            self.scenario, self.log = scenario, []
        self.frame_click_gate.clear()
        if held:
            self.gate.clear()
        else:
            self.gate.set()

    def release(self):
        self.gate.set()
        self.frame_click_gate.set()

    def beacons(self, name):
        with self.changed:
            return [json.loads(e["query"].get("data", "{}")) for e in self.log
                    if e["path"] == "/beacon" and e["query"].get("name") == name]

    def requests(self, path, host=None):
        with self.changed:
            return [e for e in self.log if e["path"] == path and e["host"] == (host or HOST)]

    def requests_to(self, host):
        with self.changed:
            return [e["method"] + " " + e["path"] for e in self.log if e["host"] == host]

    def wait(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = predicate()
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
                self.changed.wait(left)

    def wait_beacon(self, name, timeout=30, where=None):
        def found():
            hits = [json.loads(e["query"].get("data", "{}")) for e in self.log
                    if e["path"] == "/beacon" and e["query"].get("name") == name]
            return [h for h in hits if where is None or where(h)]
        return self.wait(found, timeout, f"the beacon '{name}'")[-1]


# ---- the desktop -----------------------------------------------------------------------------------------------


# The X11 window managers people run, each as its desktop starts it (the defaults: frames, compositing where it
# composites), with what it needs beside the display.
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], {}),
    "mutter": (["mutter", "--x11", "--replace", "--sm-disable"], {}),
    "kwin_x11": (["kwin_x11", "--replace"], {"QT_QPA_PLATFORM": "xcb"}),
    "xfwm4": (["xfwm4", "--replace"], {}),
    "metacity": (["metacity", "--replace", "--sm-disable"], {}),
}


def start_xvfb(window_manager="openbox", env=None):
    """A virtual X display with a real EWMH window manager managing it, as on a desktop: windows get frames,
    maximising happens, and placing and stacking are the window manager's. `env` is the session the manager
    joins (mutter and kwin_x11 need its bus); None for a manager without one. Returns the display name."""
    read_fd, write_fd = os.pipe()
    spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
          pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        display = ":" + pipe.readline().strip()
    if not window_manager:
        return display
    command, extra = WINDOW_MANAGERS[window_manager]
    env = dict(env or {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": WORK}, DISPLAY=display, **extra)
    log = open(os.path.join(WORK, f"{window_manager}-{display[1:]}.log"), "w")
    spawn(command, env=env, stdout=log, stderr=subprocess.STDOUT)
    wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                                      capture_output=True, text=True).stdout,
               30, f"the window manager {window_manager}")
    return display


class desktop:
    """Xvfb with a window manager, a private session bus with the stand-in file manager, and a home with GIO's
    default handlers pointed at a recorder."""

    def __init__(self):
        self.home = os.path.join(WORK, "home")
        self.opened_log = os.path.join(WORK, "opened.log")
        self.revealed_log = os.path.join(WORK, "revealed.log")
        self.downloads = os.path.join(self.home, "Descargas")

    def start(self, display=None):
        self.display = display or start_xvfb()

        config, data = os.path.join(self.home, ".config"), os.path.join(self.home, ".local/share")
        runtime = os.path.join(WORK, "runtime")
        for folder in (config, data, os.path.join(data, "applications"), self.downloads, runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(runtime, 0o700)
        recorder = os.path.join(WORK, "recorder.sh")
        with open(recorder, "w") as out:
            out.write(f'#!/bin/sh\nfor a in "$@"; do echo "$a" >> {self.opened_log}; done\n')
        os.chmod(recorder, 0o755)
        schemes = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                   "x-scheme-handler/sms", "x-scheme-handler/whatsapp", "x-scheme-handler/ms-msdt", "inode/directory"]
        with open(os.path.join(data, "applications", "vesk-recorder.desktop"), "w") as out:
            out.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                      f"Exec={recorder} %u\nMimeType={';'.join(schemes)};\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\n" + "".join(f"{s}=vesk-recorder.desktop\n" for s in schemes))
        with open(os.path.join(config, "user-dirs.dirs"), "w") as out:
            out.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')

        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": config,
            "XDG_DATA_HOME": data,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": self.display,
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "LANG": "C.UTF-8",
        }
        if display and os.environ.get("XAUTHORITY"):
            self.env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        bus = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        spawn(["/usr/bin/python3", os.path.join(HERE, "file_manager_stub.py"), self.revealed_log], env=self.env)
        wait_until(lambda: os.path.exists(self.revealed_log + ".ready"), 15, "the stand-in file manager")

    def program(self, *args, executable=None, env=None):
        self.runs = getattr(self, "runs", 0) + 1
        self.program_log = os.path.join(WORK, f"program-{self.runs}.log")
        log = open(self.program_log, "w")
        return spawn([executable or PROGRAM, *args], env=env or self.env, stdout=subprocess.DEVNULL, stderr=log)

    def wayland_env(self):
        """The desktop's settings with a Wayland compositor (weston) instead of the X display, started at the
        first call. Weston's headless back end has no input devices, and a pop-up needs the user's click, so
        weston runs on an X display of its own (its X11 back end, a full-screen output there without a window
        manager) and takes the pointer from it: `wayland_click` clicks in its output."""
        if not hasattr(self, "wayland_socket"):
            runtime = os.path.join(WORK, "wayland")
            os.makedirs(runtime, mode=0o700, exist_ok=True)
            self.wayland_socket = os.path.join(runtime, "vesk-e2e")
            self.wayland_output = start_xvfb(window_manager=False)
            spawn(["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=vesk-e2e", "--width=1600",
                   "--height=1000", "--idle-time=0", "--no-config"],
                  env={"PATH": self.env["PATH"], "HOME": self.home, "XDG_RUNTIME_DIR": runtime,
                       "DISPLAY": self.wayland_output},
                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "weston.log"), "w"))
            wait_until(lambda: os.path.exists(self.wayland_socket), 15, "the Wayland compositor")
        env = dict(self.env, WAYLAND_DISPLAY=self.wayland_socket, GDK_BACKEND="wayland")
        del env["DISPLAY"]
        return env

    @contextlib.contextmanager
    def under_mutter_on_wayland(self):
        """GNOME's compositor on Wayland, headless with one 1600x1000 monitor, for the block: yields the program's
        environment there and a keyboard that types into it through the compositor's remote-desktop service, as
        the user's keyboard would (it has no other input, and nothing outside a Wayland session can see or
        drive its windows)."""
        runtime = os.path.join(WORK, "mutter-wayland")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        first = len(started)
        spawn(["mutter", "--wayland", "--headless", "--no-x11", "--wayland-display=vesk-e2e", "--virtual-monitor",
               "1600x1000", "--sm-disable"], env={k: v for k, v in dict(self.env, XDG_RUNTIME_DIR=runtime).items() if k != "DISPLAY"},
              stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "mutter-wayland.log"), "w"))
        socket_path = os.path.join(runtime, "vesk-e2e")
        try:
            wait_until(lambda: os.path.exists(socket_path), 30, "GNOME's compositor on Wayland")
            env = dict(self.env, WAYLAND_DISPLAY=socket_path, GDK_BACKEND="wayland")
            del env["DISPLAY"]
            with remote_keyboard(self.env["DBUS_SESSION_BUS_ADDRESS"]) as keyboard:
                yield env, keyboard
        finally:
            for process in reversed(started[first:]):
                stop(process)
            del started[first:]

    def wayland_click(self):
        """A click in the middle of the compositor's output, where any window of 1000x700 or more lies."""
        subprocess.run(["xdotool", "mousemove", "800", "500", "click", "1"],
                       env=dict(self.env, DISPLAY=self.wayland_output), check=True, capture_output=True)

    def windows(self):
        """Top-level windows titled with the product name, top of the stacking order first (the window manager's
        frames are the root's children, in stacking order, each with its window inside)."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout
        found = []
        for line in out.splitlines():
            line = line.strip()
            if f'"{TITLE}"' in line and line.startswith("0x"):
                # "0x400003 "Kolvarine Vesk": ("kolvarine-desktop" ...)  1280x800+160+100  +160+100"; GTK's
                # small helper windows carry the title too.
                size = line.rsplit(")", 1)[1].split()[0].split("+")[0]
                width, height = (int(v) for v in size.split("x"))
                if width >= 400 and height >= 400:
                    found.append(int(line.split()[0], 16))
        return found

    def geometry(self, window):
        done = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True, text=True)
        out = done.stdout
        if "Width:" not in out:
            raise AssertionError(f"xwininfo -id {window}: {done.stderr.strip() or out.strip()}")
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def frame(self, window):
        """The visible frame's top-left corner and the client area's size: what the window-state file keeps. The
        frame is what the window manager draws around the window (_NET_FRAME_EXTENTS), less the shadow a
        window that draws its own frame keeps inside its window (_GTK_FRAME_EXTENTS)."""
        x, y, w, h = self.geometry(window)
        left, top = self.extents(window, "_NET_FRAME_EXTENTS")
        inner_left, inner_top = self.extents(window, "_GTK_FRAME_EXTENTS")
        return x - left + inner_left, y - top + inner_top, w, h

    def extents(self, window, name, sides=2):
        """The window's frame extents `name` as its left and top (`sides` 2), or its left, top, right and bottom."""
        out = subprocess.run(["xprop", "-id", str(window), name], env=self.env, capture_output=True,
                             text=True).stdout
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(",")) if "=" in out else (0, 0, 0, 0)
        return (left, top) if sides == 2 else (left, top, right, bottom)

    def drag_title(self, window, to):
        """Drags the window by its title bar, as the user does, until its frame's corner is at `to`."""
        x, y, w, h = self.frame(window)
        _, top = self.extents(window, "_NET_FRAME_EXTENTS")
        grab_x, grab_y = x + w // 2, y + max(top // 2, 1)
        dx, dy = to[0] - x, to[1] - y
        self.xdotool("mousemove", "--sync", str(grab_x), str(grab_y))
        self.xdotool("mousedown", "1")
        for step in range(1, 6):
            self.xdotool("mousemove", "--sync", str(grab_x + dx * step // 5), str(grab_y + dy * step // 5))
        time.sleep(0.2)  # a window manager moves the frame on its own clock while the button is held
        self.xdotool("mouseup", "1")
        wait_until(lambda: self.frame(window)[:2] == tuple(to), 10, f"the window dragged to {to}")

    @contextlib.contextmanager
    def under(self, manager):
        """The desktop on a display of its own managed by `manager` for the block (openbox: the desktop's own)."""
        if manager == "openbox":
            yield
            return
        saved, first = (self.display, self.env), len(started)
        self.display = start_xvfb(manager, env=self.env)
        self.env = dict(self.env, DISPLAY=self.display)
        try:
            yield
        finally:
            for process in reversed(started[first:]):
                stop(process)
            del started[first:]
            self.display, self.env = saved

    def maximized(self, window):
        """Maximised as the user sees it: so marked by the window manager (a window asking to open maximised marks
        itself so before the window manager has acted), and its frame as wide as the screen."""
        out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE"], env=self.env, capture_output=True,
                             text=True).stdout
        if "_NET_WM_STATE_MAXIMIZED_VERT" not in out or "_NET_WM_STATE_MAXIMIZED_HORZ" not in out:
            return False
        x, _, width, _ = self.frame(window)
        left, _, right, _ = self.extents(window, "_NET_FRAME_EXTENTS", 4)
        return x == 0 and left + width + right == 1600

    def set_maximized(self, window, on):
        """Asks the window manager to maximise or restore the window, as its title-bar button does."""
        send_client_message(self.display, window, "_NET_WM_STATE",
                            [1 if on else 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 1],
                            to_root=True)
        wait_until(lambda: self.maximized(window) == on, 10, "maximised" if on else "restored")

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True)

    def click_window(self, window, across=0.5):
        """A click at mid-height, `across` of the way from the window's left edge."""
        x, y, w, h = self.geometry(window)
        self.xdotool("mousemove", str(x + int(w * across)), str(y + h // 2), "click", "1")

    def press(self, window, key):
        """A key typed by the user: the window manager gives the window the focus, then the key goes to it."""
        x, y, w, h = self.geometry(window)
        self.xdotool("mousemove", str(x + w // 2), str(y + h // 2))
        self.xdotool("windowactivate", "--sync", str(window))
        self.xdotool("key", "--clearmodifiers", key)

    def close(self, window):
        """Asks the window to close, as the window manager does for the user (WM_DELETE_WINDOW)."""
        send_client_message(self.display, window, "WM_PROTOCOLS", ["WM_DELETE_WINDOW"])

    def screenshot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       capture_output=True)
        return path

    def opened(self):
        return open(self.opened_log).read().split() if os.path.exists(self.opened_log) else []

    def revealed(self):
        return open(self.revealed_log).read().splitlines() if os.path.exists(self.revealed_log) else []


def send_client_message(display_name, window, message_type, data, to_root=False):
    """A client message about `window`; names in `data` are sent as atoms. To the window itself, or to the root
    window where the window manager listens for requests (to_root)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class client_message(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class event(ctypes.Union):
        _fields_ = [("xclient", client_message), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise AssertionError("cannot open the X display")
    message = event()
    message.xclient.type = 33  # ClientMessage
    message.xclient.window = window
    message.xclient.message_type = x11.XInternAtom(display, message_type.encode(), 0)
    message.xclient.format = 32
    for i, value in enumerate(data):
        message.xclient.data[i] = x11.XInternAtom(display, value.encode(), 0) if isinstance(value, str) else value
    if to_root:
        substructure = (1 << 19) | (1 << 20)  # SubstructureNotifyMask | SubstructureRedirectMask
        x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, substructure, ctypes.byref(message))
    else:
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(message))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


@contextlib.contextmanager
def remote_keyboard(bus_address):
    """Keys typed through mutter's remote-desktop service: `press("Alt_L", "F4")` holds the keys in order and
    lets them go in reverse. The session lasts as long as the connection that made it."""
    from gi.repository import Gio, GLib  # only here: the other tests do without the bindings

    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(bus_address, flags, None, None)
    service, interface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop.Session"

    def call(path, interface, method, args=None):
        return bus.call_sync(service, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 10000, None)

    def new_session():
        try:
            return call("/org/gnome/Mutter/RemoteDesktop", service, "CreateSession").unpack()[0]
        except GLib.Error:  # the compositor has not offered the service yet
            return None

    path = wait_until(new_session, 30, "a remote-desktop session")
    call(path, interface, "Start")

    class keyboard:
        @staticmethod
        def press(*names):
            syms = [{"Alt_L": 0xffe9, "F4": 0xffc1, "F8": 0xffc5, "F10": 0xffc7, "Right": 0xff53,
                     "Return": 0xff0d}[name] for name in names]
            for sym in syms:
                call(path, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, True)))
            for sym in reversed(syms):
                call(path, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, False)))

    try:
        yield keyboard
    finally:
        call(path, interface, "Stop")
        bus.close_sync(None)


# ---- the tests -------------------------------------------------------------------------------------------------

TESTS = []


def test(function):
    TESTS.append(function)
    return function


def state_file_of(d):
    return os.path.join(d.env["XDG_CONFIG_HOME"], "cl.kolvarine.vesk", ".window-state.json")


class session:
    """One run of the program in a test: started against the service, ended by closing its windows."""

    def __init__(self, d, svc, scenario="plain", held=False, state=None, executable=None, env=None):
        self.d, self.svc = d, svc
        svc.reset(scenario, held)
        state_file = state_file_of(d)
        if state is None and os.path.exists(state_file):
            os.remove(state_file)
        self.state_file = state_file
        for log in (d.opened_log, d.revealed_log):
            if os.path.exists(log):
                os.remove(log)
        self.process = d.program(executable=executable, env=env)

    def main_window(self, timeout=30):
        return wait_until(lambda: (self.d.windows() or [None])[0], timeout, "the main window")

    def loaded(self, page="/dashboard"):
        return self.svc.wait_beacon("loaded", where=lambda b: b.get("page") == page)

    def close_all(self, timeout=20):
        began = time.monotonic()
        for window in self.d.windows():
            self.d.close(window)
        try:
            code = self.process.wait(timeout)
            if "VESK_E2E_VERBOSE" in os.environ:
                print(f"  the program ended {time.monotonic() - began:.1f} s after its windows were closed")
        except subprocess.TimeoutExpired:
            stop(self.process)
            raise AssertionError("the program did not end after its windows were closed")
        return code

    def end(self):
        stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.end()
        # A test that held the service or took it down leaves it answering again for the next one.
        self.svc.release()
        if self.svc.server is None:
            self.svc.start()
        return False


@test
def start_shows_loading_page_then_dashboard_with_product_token(d, svc):
    with session(d, svc, held=True) as s:
        main = s.main_window()
        svc.wait(lambda: svc.requests("/dashboard"), 30, "the /dashboard request")

        # The service holds its answer: the loading page is what shows meanwhile. The geometry is read each time
        # because the window may still be settling into its maximised size.
        # The logo is the only white on the page: about 1,200 of its 96x96 pixels.
        def loading_page_shown():
            x, y, w, h = d.geometry(main)
            shot = d.screenshot("loading")
            return pixel(shot, x + 5, y + 5) == (245, 245, 247) and \
                pixels_of_colour(shot, x, y, w, h, "#FFFFFF") > 900

        wait_until(loading_page_shown, 20, "the loading page (#F5F5F7 with the logo) while the service is slow")
        time.sleep(1.0)
        shot = d.screenshot("loading-later")
        x, y, w, h = d.geometry(main)
        assert pixels_of_colour(shot, x, y, w, h, "#FFFFFF") > 900, "the logo went from the loading page"
        svc.release()
        ua = svc.requests("/dashboard")[0]["ua"]
        assert ua.endswith(TOKEN), f"User-Agent {ua!r} lacks the product token"
        loaded = s.loaded()
        assert TOKEN in loaded["ua"], "navigator.userAgent lacks the product token"
        d.screenshot("dashboard")
        assert d.windows() == [main], "exactly one window"
        assert s.close_all() == 0, "exit status"


@test
def foreign_mailto_and_unreadable_links_go_to_the_default_handler_once(d, svc):
    for scenario, expected in (("foreign", f"{FOREIGN}/page?x=1"),
                               ("unreadable", f"https://{UNREADABLE_HOST}/page")):
        with session(d, svc, scenario) as s:
            main = s.main_window()
            s.loaded()
            d.click_window(main)
            wait_until(lambda: expected in d.opened(), 15, f"{expected} at the default handler")
            svc.wait_beacon("alive", timeout=10)  # the page survived the click: the window stayed on it
            assert d.opened() == [expected], f"handed over: {d.opened()}"
            assert len(svc.requests("/dashboard")) == 1
            assert svc.requests_to(FOREIGN_HOST) == [], f"the foreign site got {svc.requests_to(FOREIGN_HOST)}"
            assert svc.requests_to(UNREADABLE_HOST) == [], "the unreadable address was loaded"
            assert s.close_all() == 0

    # Mail goes to the system, clicked or scripted; another application's link only when the user clicks it;
    # ms-msdt never, though the system has a handler for each of them.
    with session(d, svc, "links") as s:
        main = s.main_window()
        s.loaded()
        svc.wait_beacon("scripted", timeout=15)
        wait_until(lambda: "sms:+56912345678" in d.opened(), 15, "the page's scripted text message")
        for across, expected in ((0.15, "mailto:soporte@example.com"), (0.5, None),
                                 (0.85, "whatsapp://send?text=clic")):
            d.click_window(main, across)
            if expected:
                wait_until(lambda: expected in d.opened(), 15, f"{expected} at the default handler")
        svc.wait_beacon("alive", timeout=10)
        assert d.opened() == ["sms:+56912345678", "mailto:soporte@example.com", "whatsapp://send?text=clic"], \
            f"handed over: {d.opened()}"
        assert len(svc.requests("/dashboard")) == 1
        assert s.close_all() == 0


@test
def moves_of_the_page_to_a_foreign_site_are_handed_over_before_any_request_reaches_it(d, svc):
    # A server redirect after a click; script moves, the first to a host with an invalid Punycode label, which
    # engines load while a parser may reject it.
    for scenario, click, expected in (("redirect", True, f"{FOREIGN}/redirected"),
                                      ("script-away", False, f"{FOREIGN}/script-target")):
        with session(d, svc, scenario) as s:
            main = s.main_window()
            s.loaded()
            if click:
                d.click_window(main)
            wait_until(lambda: expected in d.opened(), 15, f"{expected} at the default handler")
            svc.wait_beacon("alive", timeout=10)
            assert svc.requests_to(FOREIGN_HOST) == [], f"the foreign site got {svc.requests_to(FOREIGN_HOST)}"
            assert svc.requests_to(UNREADABLE_HOST) == [], "the unreadable address was loaded"
            unreadable = f"https://{UNREADABLE_HOST}/unreadable"
            assert set(d.opened()) <= {expected, unreadable}, f"handed over: {d.opened()}"
            assert s.close_all() == 0


@test
def frames_load_unjudged_and_a_frame_moving_the_page_away_is_judged_before_its_request(d, svc):
    with session(d, svc, "frames") as s:
        main = s.main_window()
        s.loaded()
        svc.wait(lambda: "POST /bank" in svc.requests_to(FOREIGN_HOST), 15, "the card frame's post to the bank")
        svc.wait_beacon("frame-ready", timeout=15)
        d.click_window(main)
        svc.wait(lambda: "GET /frame-clicked" in svc.requests_to(FOREIGN_HOST), 15, "the link inside the frame")
        wait_until(lambda: f"{FOREIGN}/foreign-top" in d.opened(), 15, "the page's move at the default handler")
        svc.frame_click_gate.set()
        svc.wait_beacon("alive", timeout=10)
        assert "GET /foreign-top" not in svc.requests_to(FOREIGN_HOST), "the page's move reached the foreign site"
        assert d.opened() == [f"{FOREIGN}/foreign-top"], f"handed over: {d.opened()}"
        assert len(svc.requests("/dashboard")) == 1
        assert s.close_all() == 0


@test
def a_third_party_widget_on_a_service_page_without_script_gets_no_permission_the_service_page_alone_does(d, svc):
    with session(d, svc, "permissions") as s:
        main = s.main_window()
        s.loaded()
        d.click_window(main)
        alone = svc.wait_beacon("service-permissions", timeout=20)
        svc.wait_beacon("widget-ready", timeout=20)

        def widget_asked():  # the frame may not take a click yet on a loaded machine: clicked again
            d.click_window(main)
            return svc.beacons("widget-permissions")
        widget = wait_until(widget_asked, 30, "the widget's permission outcomes", every=2)[-1]
        # No capture device exists here, so the engine refuses the camera before anyone is asked (the GTK engine
        # test shows the camera with the engine's stand-in devices); reading the clipboard is the program's call.
        assert alone["clipboard"] == "granted", f"the service page alone: {alone}"
        assert widget["clipboard"] == "NotAllowedError" and widget["camera"] != "granted", f"the widget: {widget}"
        assert s.close_all() == 0


@test
def without_its_web_process_module_the_program_judges_every_navigation_frames_included(d, svc):
    bare = os.path.join(WORK, "bare", os.path.basename(PROGRAM))
    os.makedirs(os.path.dirname(bare), exist_ok=True)
    shutil.copy2(PROGRAM, bare)  # the executable alone, without the folder of its module
    with session(d, svc, "frames", executable=bare) as s:
        s.main_window()
        s.loaded()
        wait_until(lambda: f"{FOREIGN}/third-party" in d.opened(), 15, "the third-party frame at the default handler")
        assert svc.requests_to(FOREIGN_HOST) == [], f"the foreign site got {svc.requests_to(FOREIGN_HOST)}"
        assert "no web process extension" in open(d.program_log).read(), "no word of the missing module"
        assert s.close_all() == 0


@test
def in_app_popup_opens_a_second_window(d, svc):
    with session(d, svc, "popup") as s:
        main = s.main_window()
        s.loaded()
        d.click_window(main)
        popup = s.svc.wait_beacon("loaded", where=lambda b: b.get("page") == "/popup")
        assert TOKEN in popup["ua"], "the pop-up window's requests lack the product token"
        assert (popup["w"], popup["h"]) == (1100, 780), f"pop-up window size {popup['w']}x{popup['h']}"
        wait_until(lambda: len(d.windows()) == 2, 10, "a second window")
        assert not d.opened()
        assert s.close_all() == 0


@test
def foreign_popup_opens_no_window_and_reaches_the_default_handler(d, svc):
    with session(d, svc, "foreign-popup") as s:
        main = s.main_window()
        s.loaded()
        d.click_window(main)
        wait_until(lambda: f"{FOREIGN}/popup" in d.opened(), 15, "the pop-up address at the default handler")
        svc.wait_beacon("alive", timeout=10)
        assert d.windows() == [main], "no second window"
        assert s.close_all() == 0


@test
def download_lands_in_the_download_folder_beside_an_existing_file_and_is_revealed(d, svc):
    existing = os.path.join(d.downloads, "report.pdf")
    with open(existing, "w") as out:
        out.write("the user's own file")
    with session(d, svc, "download") as s:
        main = s.main_window()
        s.loaded()
        d.click_window(main)
        fresh = os.path.join(d.downloads, "report (1).pdf")
        wait_until(lambda: any("report%20(1).pdf" in line for line in d.revealed()), 20, "the reveal of the download")
        assert open(fresh, "rb").read() == DOWNLOAD_BODY, "downloaded content"
        assert open(existing).read() == "the user's own file", "the existing file was touched"
        assert d.revealed()[-1].startswith("ShowItems file://")
        svc.wait_beacon("alive", timeout=10)
        assert s.close_all() == 0


@test
def offline_page_then_retry_reaches_the_dashboard(d, svc):
    svc.stop()
    with session(d, svc) as s:
        main = s.main_window()
        wait_until(lambda: offline_page_shown(d, main), 30, "the offline page for the refused start address")
        svc.start()
        d.press(main, "Return")  # "Reintentar" has the focus
        s.loaded()
        assert s.close_all() == 0


@test
def service_stopped_while_in_use_shows_offline_page_and_retry_returns(d, svc):
    with session(d, svc, "next") as s:
        main = s.main_window()
        s.loaded()
        svc.stop()
        d.click_window(main)
        wait_until(lambda: offline_page_shown(d, main), 30, "the offline page for the refused link")
        svc.start()
        d.press(main, "Return")
        s.loaded("/dashboard/next")
        assert s.close_all() == 0


def window_state_kept_exactly(d, svc):
    """The main window's state through the starts a user makes, the window driven through the window manager as
    the user drives it: the file holds the visible frame's corner, and a start the user leaves alone writes the
    file back byte for byte."""
    placed = (210, 130, 1000, 700)  # the visible frame's corner and the client area's size

    def normal_at(place):
        return lambda main: d.frame(main) == place and not d.maximized(main)

    def wait_for(shown, main, what):
        try:
            wait_until(lambda: shown(main), 10, what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the frame is at {d.frame(main)}") from None

    def run(shown, what, touch=None, state="keep"):
        """One start: waits until the window shows as `shown` says, lets `touch` act on it as the user (or, without
        one, leaves it alone a moment for the window manager's late answers), closes it, and returns the file's
        bytes."""
        with session(d, svc, state=state) as s:
            # The window is in its restored state before it first shows: the page need not have come.
            main = s.main_window()
            wait_for(shown, main, what)
            if touch:
                touch(main)
            else:
                time.sleep(1.0)
                assert shown(main), f"the window left its restored state: {d.frame(main)}"
            assert s.close_all() == 0
        return open(s.state_file, "rb").read()

    def untouched(shown, what, expected, starts):
        for start in range(starts):
            again = run(shown, what)
            assert again == expected, f"untouched start {start + 1} changed the file: {again!r}, was {expected!r}"

    def record(data):
        return json.loads(data)["main"]

    # A first start opens maximised; the user restores the window, sizes it, drags it by its title bar and
    # closes it.
    def place_it(main):
        d.set_maximized(main, False)
        d.xdotool("windowsize", "--sync", str(main), str(placed[2]), str(placed[3]))
        d.drag_title(main, placed[:2])
        wait_for(normal_at(placed), main, f"the window at {placed}")

    normal = run(d.maximized, "the first start maximised", place_it, state=None)
    saved = record(normal)
    assert (saved["x"], saved["y"], saved["width"], saved["height"], saved["maximized"]) == \
        (*placed, False), f"saved {normal!r}"
    untouched(normal_at(placed), "the restored place and size", normal, 2)

    # Maximised by the user: the file keeps the place from before as prev_*; untouched, it stays as it was.
    maximized = run(normal_at(placed), "the restored place and size", lambda main: d.set_maximized(main, True))
    saved = record(maximized)
    assert (saved["prev_x"], saved["prev_y"], saved["width"], saved["height"], saved["maximized"]) == \
        (*placed, True), f"saved {maximized!r}"
    untouched(d.maximized, "the window restored maximised", maximized, 3)

    # Un-maximising the restored window returns it to its place from before and its size.
    def restore_it(main):
        d.set_maximized(main, False)
        wait_for(normal_at(placed), main, "the place from before maximising")

    saved = record(run(d.maximized, "the window restored maximised", restore_it))
    assert (saved["x"], saved["y"], saved["maximized"]) == (*placed[:2], False), f"saved {saved}"

    # A place on no monitor (one that was unplugged): the window shows whole where the window manager puts it,
    # at its size, and the file then holds that place.
    with open(state_file_of(d), "w") as out:
        json.dump({"main": dict(saved, x=4000, y=3000, prev_x=4000, prev_y=3000)}, out)
    seen = {}

    def on_the_screen(main):
        x, y, w, h = seen["frame"] = d.frame(main)
        return not d.maximized(main) and (w, h) == placed[2:] and 0 <= x and x + w <= 1600 and 0 <= y and \
            y + h <= 1000

    saved = record(run(on_the_screen, "the window whole on the screen"))
    assert (saved["x"], saved["y"], saved["width"], saved["height"]) == seen["frame"], f"saved {saved}"


@test
def window_state_kept_on_wayland_under_mutter(d, svc):
    """Under GNOME's compositor on Wayland, driven by the user's keys: the size and the maximised state are kept,
    the place (which a Wayland window can neither learn nor ask for) is left as it was, and a start the user
    leaves alone writes the file back byte for byte."""
    with d.under_mutter_on_wayland() as (env, keyboard):
        def run(touch=None, state="keep"):
            with session(d, svc, "keys", state=state, env=env) as s:
                shown = s.loaded()
                if touch:
                    touch(shown)
                else:
                    time.sleep(1.0)
                keyboard.press("Alt_L", "F4")
                assert s.process.wait(20) == 0, "exit status"
            return shown, open(state_file_of(d), "rb").read()

        def record(data):
            return json.loads(data)["main"]

        def untouched(expected, width, starts):
            for start in range(starts):
                shown, again = run()
                assert shown["w"] == width, f"start {start + 1} shown {shown['w']} wide, not {width}"
                assert record(again) == record(expected), \
                    f"untouched start {start + 1} changed the record: {again!r}, was {expected!r}"
                if start == 0:
                    expected = again  # written by the test, the file's bytes were the test's
                assert again == expected, f"untouched start {start + 1} changed the file: {again!r}, was {expected!r}"

        shown, first = run(state=None)
        assert shown["w"] == 1600 and record(first)["maximized"], f"the first start not maximised: {shown}, {first!r}"

        # Restored by the user (Alt+F10): the normal size it comes back at is kept, and so is the state. (Sizing
        # it further with the compositor's keyboard resize, Alt+F8, is left out: headless, mutter passed over
        # the arrow keys of its remote-desktop keyboard in two runs of three.)
        def size_it(shown):
            keyboard.press("Alt_L", "F10")
            svc.wait_beacon("resized", where=lambda b: b["w"] < 1600)

        _, sized = run(size_it)
        saved = record(sized)
        assert (saved["width"], saved["height"], saved["maximized"]) == \
            (record(first)["width"], record(first)["height"], False), f"saved {sized!r}"
        seen = {"width": saved["width"]}

        # With a place on no monitor (kept from an X11 session): the place stays, the size comes back.
        with open(state_file_of(d), "w") as out:
            json.dump({"main": dict(saved, x=4000, y=3000, prev_x=4000, prev_y=3000)}, out)
        elsewhere = open(state_file_of(d), "rb").read()
        untouched(elsewhere, seen["width"], 3)

        _, maximized = run(lambda shown: (keyboard.press("Alt_L", "F10"),
                                          svc.wait_beacon("resized", where=lambda b: b["w"] == 1600)))
        saved = record(maximized)
        assert (saved["width"], saved["maximized"], saved["x"]) == (seen["width"], True, 4000), f"saved {maximized!r}"
        untouched(maximized, 1600, 2)


def window_state_test(manager):
    def kept(d, svc):
        with d.under(manager):
            window_state_kept_exactly(d, svc)
    kept.__name__ = f"window_state_kept_exactly_under_{manager}"
    return test(kept)


for _manager in WINDOW_MANAGERS:
    window_state_test(_manager)


@test
def closing_the_main_window_keeps_a_popup_running_until_it_closes_too(d, svc):
    with session(d, svc, "popup") as s:
        main = s.main_window()
        s.loaded()
        d.click_window(main)
        svc.wait_beacon("loaded", where=lambda b: b.get("page") == "/popup")
        wait_until(lambda: len(d.windows()) == 2, 10, "a second window")
        popup = next(w for w in d.windows() if w != main)
        d.close(main)
        wait_until(lambda: d.windows() == [popup], 10, "the main window gone")
        time.sleep(1.0)
        assert s.process.poll() is None, f"the program ended with {s.process.poll()} while a window was open"
        assert d.windows() == [popup]
        d.close(popup)
        assert s.process.wait(20) == 0, "exit status after the last window"


@test
def engine_keys_reload_and_zoom_the_page(d, svc):
    with session(d, svc, "keys") as s:
        main = s.main_window()
        s.loaded()
        d.press(main, "F5")
        svc.wait(lambda: len(svc.requests("/dashboard")) == 2, 15, "the reload's /dashboard request")
        shown = s.loaded()
        width = shown["w"]
        d.press(main, "ctrl+plus")
        zoomed = svc.wait_beacon("resized", where=lambda b: b["w"] < width)
        assert abs(zoomed["w"] - width / 1.1) <= 2, f"width {zoomed['w']} at 110 % of {width}"
        d.press(main, "ctrl+0")
        svc.wait_beacon("resized", where=lambda b: b["w"] == width)
        assert len(svc.requests("/dashboard")) == 2, "a zoom key reloaded the page"
        assert s.close_all() == 0


@test
def second_start_exits_zero_and_raises_the_first_window(d, svc):
    with session(d, svc, "popup") as s:
        main = s.main_window()
        s.loaded()
        d.click_window(main)
        # xwininfo lists the top of the stacking order first
        wait_until(lambda: len(d.windows()) == 2 and d.windows()[0] != main, 15, "the pop-up window on top")
        second = d.program("--a|b")
        assert second.wait(20) == 0, "the second start's exit status"
        wait_until(lambda: d.windows()[0] == main, 10, "the main window raised to the top")
        assert len(d.windows()) == 2, "the second start opened no window"
        assert len(svc.requests("/dashboard")) == 1
        assert s.close_all() == 0


@test
def service_page_calling_the_command_bridge_is_refused(d, svc):
    with session(d, svc, "bridge") as s:
        s.main_window()
        answer = svc.wait_beacon("bridge")
        assert answer["ok"] is False and "not allowed" in answer["error"], f"bridge answer {answer}"
        assert s.close_all() == 0


# ---- screenshots -----------------------------------------------------------------------------------------------


@test
def on_wayland_it_runs_whole_and_keeps_size_and_maximised_state_but_never_the_place(d, svc):
    env = d.wayland_env()
    state_file = state_file_of(d)
    os.makedirs(os.path.dirname(state_file), exist_ok=True)

    def saved_on_x11(maximized):
        record = {"width": 1000, "height": 700, "x": 210, "y": 130, "prev_x": 210, "prev_y": 130,
                  "maximized": maximized, "visible": True, "decorated": True, "fullscreen": False}
        with open(state_file, "w") as out:
            json.dump({"main": record}, out)
        return record

    def ended_by_the_session(s):
        # Nothing outside a Wayland session can close its windows; the session's end (SIGTERM) closes them as
        # the user would.
        s.process.terminate()
        return s.process.wait(20)

    # A window restored at its size, un-maximised: the page, the hand-over, a pop-up and a download all work.
    before = saved_on_x11(False)
    with session(d, svc, "wayland", state="keep", env=env) as s:
        loaded = s.loaded()
        assert (loaded["w"], loaded["h"]) == (1000, 700), f"restored size {loaded['w']}x{loaded['h']}"
        d.wayland_click()
        svc.wait_beacon("loaded", where=lambda b: b.get("page") == "/popup")
        wait_until(lambda: f"{FOREIGN}/page?x=1" in d.opened(), 15, "the foreign address at the default handler")
        wait_until(lambda: any("report" in line and ".pdf" in line for line in d.revealed()), 20,
                   "the reveal of the download")
        svc.wait_beacon("alive", timeout=10)
        assert len(svc.requests("/dashboard")) == 1, "the page was left"
        assert ended_by_the_session(s) == 0, "exit status"
    after = json.load(open(state_file))["main"]
    assert after == before, f"the record changed on Wayland: {after}, was {before}"

    # A maximised record opens maximised (larger than its normal size) and keeps its place for X11.
    before = saved_on_x11(True)
    with session(d, svc, state="keep", env=env) as s:
        loaded = s.loaded()
        assert loaded["w"] > 1000 and loaded["h"] > 700, f"not maximised: {loaded['w']}x{loaded['h']}"
        assert ended_by_the_session(s) == 0, "exit status"
    after = json.load(open(state_file))["main"]
    assert after == before, f"the record changed on Wayland: {after}, was {before}"


def pixel(path, x, y):
    out = run("convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
    rgb = out.splitlines()[-1].split("(")[1].split(")")[0].split(",")
    return tuple(int(float(v)) for v in rgb[:3])


def pixels_of_colour(path, x, y, w, h, colour):
    out = run("convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-fill", "black", "+opaque", colour,
              "-fill", "white", "-opaque", colour, "-format", "%[fx:mean]", "info:")
    return round(float(out.strip()) * w * h)


def offline_page_shown(d, window):
    """The local page in its offline state: its blue "Reintentar" button (plain or under the pointer) is
    there, which the loading page's thin spinner arc in the same blue could never fill."""
    x, y, w, h = d.geometry(window)
    shot = d.screenshot("offline")
    button = sum(pixels_of_colour(shot, x, y, w, h, c) for c in ("#0066CC", "#004C99"))
    return button > 2000


# ---- main ------------------------------------------------------------------------------------------------------


def main():
    passed = failed = 0
    try:
        cert, key = make_network()
        private_x_sockets()
        svc = service(cert, key)
        svc.start()
        d = desktop()
        d.start()
        for function in TESTS:
            if ONLY and function.__name__ not in ONLY:
                continue
            began = time.monotonic()
            try:
                function(d, svc)
                passed += 1
                print(f"PASS {function.__name__} ({time.monotonic() - began:.1f} s)", flush=True)
            except Exception as problem:  # noqa: BLE001 - every failure is reported and the run goes on
                failed += 1
                print(f"FAIL {function.__name__}: {problem}", flush=True)
                print("service log: " + ", ".join(e["path"] + ("?" + e["query"].get("name", "") if e["query"] else "") for e in svc.log))
                print("program exit statuses: " + ", ".join(str(p.poll()) for p in started if p.args[0] == PROGRAM))
                traceback.print_exc()
                d.screenshot("failed-" + function.__name__)
            for window in d.windows():
                d.close(window)
    except Exception:  # noqa: BLE001
        traceback.print_exc()
        failed += 1
    finally:
        for process in reversed(started):
            stop(process)
        if "VESK_E2E_KEEP" not in os.environ:
            shutil.rmtree(WORK, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


def demo():
    try:
        cert, key = make_network()
        svc = service(cert, key)
        svc.start()
        svc.reset("demo")
        d = desktop()
        shown = os.environ.get("DISPLAY")
        d.start(display=shown)
        process = d.program()
        print(f"demo: the program runs against https://{HOST} (stand-in); addresses handed to the system are "
              f"listed in {d.opened_log}, reveals in {d.revealed_log}", flush=True)
        if shown:
            code = process.wait()
        else:
            main = wait_until(lambda: (d.windows() or [None])[0], 60, "the main window")
            print("demo:", d.screenshot("demo-1-start"), flush=True)
            svc.wait_beacon("loaded", timeout=60)
            time.sleep(1.5)  # the page has asked for its beacon; let it paint
            print("demo:", d.screenshot("demo-2-dashboard"), flush=True)
            d.close(main)
            code = process.wait(30)
        print(f"demo: the program ended with status {code}; opened: {d.opened()}; revealed: {d.revealed()}")
        return code
    finally:
        for process in reversed(started):
            stop(process)
        shutil.rmtree(WORK, ignore_errors=True)


def screenshots():
    """The program as it is, under Xvfb: a screenshot when its window first shows and one a few seconds later."""
    folder = os.path.abspath(ARGS[1])
    os.makedirs(folder, exist_ok=True)
    display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    d = desktop()
    d.env, d.display = env, display
    process = spawn([PROGRAM], env=env)
    try:
        main = wait_until(lambda: (d.windows() or [None])[0], 60, "the program's window")
        time.sleep(1.0)
        first = os.path.join(folder, "1-start.png")
        subprocess.run(["import", "-display", display, "-window", "root", first], check=True)
        time.sleep(5.0)
        later = os.path.join(folder, "2-after-5s.png")
        subprocess.run(["import", "-display", display, "-window", "root", later], check=True)
        print(f"screenshots: {first} {later}")
        d.close(main)
        code = process.wait(30)
        print(f"the program ended with status {code}")
        return code
    finally:
        for started_process in reversed(started):
            stop(started_process)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))
    sys.exit({"--demo": demo, "--screenshots": screenshots}.get(MODE, main)())
