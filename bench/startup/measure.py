#!/usr/bin/python3
"""Start-up and memory of the program against a bare GTK + WebKitGTK window, inside the private network of the
end-to-end tests (a stand-in HTTPS service, no internet). Run through bench/startup/run.sh.

Usage: measure.py <program> <bare window> <page folder> <service host> <runs>
For each subject and run: start to window mapped, start to the service's /dashboard request, start to the
local page loaded (the bare window reports it; the program is observed only from outside, where the /dashboard
request bounds it), the process tree's RSS, PSS and unique pages two seconds after the dashboard loaded, the UI
process's context switches in 5 idle seconds (wake-ups), and the distinct physical pages of the whole process tree
(a page mapped by several of its processes counted once) while the window is shown and after 30 s minimised.
Prints medians and ranges.

Without a window manager under Xvfb, minimising is an unmap from outside, which GTK takes for iconified.

Usage with --cache-models: the bare window once with each WebKitGTK cache model, without the minimised part."""
import array
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e  # noqa: E402

cache_models = "--cache-models" in sys.argv
arguments = [a for a in sys.argv[1:] if a != "--cache-models"]
program, bare, page, host, runs = arguments[0], arguments[1], arguments[2], arguments[3], int(arguments[4])
e2e.HOST = host


def tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory(root):
    rss = pss = uss = 0
    for pid in tree(root):
        try:
            for line in open(f"/proc/{pid}/smaps_rollup"):
                key, _, value = line.partition(":")
                kb = int(value.split()[0]) if value.strip() and value.split()[0].isdigit() else 0
                if key == "Rss":
                    rss += kb
                elif key == "Pss":
                    pss += kb
                elif key in ("Private_Clean", "Private_Dirty"):
                    uss += kb
        except OSError:
            pass
    return rss / 1024, pss / 1024, uss / 1024


PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
SWAPPED = 1 << 62
FRAME = (1 << 55) - 1


def distinct(root):
    """MiB of distinct physical pages (resident, or in swap) mapped by the process tree: a page shared by
    several of its processes (libraries, shared memory between the UI and web processes) counts once. The page
    frame numbers in /proc/<pid>/pagemap need root."""
    frames, swapped = set(), set()
    for pid in tree(root):
        try:
            ranges, current = [], None
            with open(f"/proc/{pid}/smaps") as smaps:
                for line in smaps:
                    first = line.split(None, 1)[0]
                    if not first.endswith(":"):
                        low, high = first.split("-")
                        current = (int(low, 16), int(high, 16))
                    elif first in ("Rss:", "Swap:") and int(line.split()[1]) > 0 and current:
                        ranges.append(current)
                        current = None
            with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                for low, high in ranges:
                    pagemap.seek(low // PAGE * 8)
                    entries = array.array("Q")
                    entries.frombytes(pagemap.read((high - low) // PAGE * 8))
                    for entry in entries:
                        if entry & PRESENT:
                            frames.add(entry & FRAME)
                        elif entry & SWAPPED:
                            swapped.add(entry & FRAME)
        except OSError:
            pass
    return (len(frames) + len(swapped)) * PAGE / 2**20


def switches(pid):
    total = 0
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
            total += int(line.split()[1])
    return total


def one_run(d, svc, args, reports_local):
    svc.reset("plain")
    began = time.monotonic()
    process = e2e.spawn(args, env=d.env, stdout=subprocess.PIPE if reports_local else subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, text=True)
    window = e2e.wait_until(lambda: (d.windows() or [None])[0], 60, "the window")
    mapped = time.monotonic() - began
    request = svc.wait(lambda: svc.requests("/dashboard"), 60, "the /dashboard request")[0]["time"] - began
    local = float(process.stdout.readline().split()[1]) / 1e3 if reports_local else None
    svc.wait_beacon("loaded", timeout=60)
    time.sleep(2.0)
    rss, pss, uss = memory(process.pid)
    before = switches(process.pid)
    time.sleep(5.0)
    idle = switches(process.pid) - before
    shown = minimised = None
    if not cache_models:
        shown = distinct(process.pid)
        d.xdotool("windowunmap", "--sync", str(window))
        time.sleep(30.0)
        minimised = distinct(process.pid)
        d.xdotool("windowmap", "--sync", str(window))
    d.close(window)
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        e2e.stop(process)
    figures = {"window mapped (ms)": mapped * 1e3, "/dashboard request (ms)": request * 1e3,
               "local page loaded (ms)": local * 1e3 if local is not None else None, "RSS (MiB)": rss,
               "PSS (MiB)": pss, "unique (MiB)": uss, "UI context switches in 5 s idle": idle}
    if not cache_models:
        figures.update({"distinct pages, shown (MiB)": shown, "distinct pages, 30 s minimised (MiB)": minimised})
    return figures


def main():
    cert, key = e2e.make_network()
    svc = e2e.service(cert, key)
    svc.start()
    d = e2e.desktop()
    d.start()
    dashboard = f"https://{host}/dashboard"
    if cache_models:
        subjects = {f"bare, cache model {model}": ([bare, page, dashboard, model], True)
                    for model in ("web-browser", "document-browser", "document-viewer")}
    else:
        subjects = {"program": ([program], False), "bare GTK+WebKitGTK": ([bare, page, dashboard], True)}
    results = {name: [] for name in subjects}
    try:
        for _ in range(runs):
            for name, (args, reports_local) in subjects.items():
                results[name].append(one_run(d, svc, args, reports_local))
    finally:
        for process in reversed(e2e.started):
            e2e.stop(process)
    for name, samples in results.items():
        print(f"{name} ({len(samples)} runs): median [min - max]")
        for metric in samples[0]:
            values = [s[metric] for s in samples if s[metric] is not None]
            if values:
                print(f"  {metric:34} {statistics.median(values):8.1f}  [{min(values):.1f} - {max(values):.1f}]")
            else:
                print(f"  {metric:34}      n/a  (not observable from outside)")


main()
