#!/usr/bin/python3
"""Start-up and memory of the program against a bare GTK + WebKitGTK window, inside the private network of the
end-to-end tests (a stand-in HTTPS service, no internet). Run through bench/startup/run.sh.

Usage: measure.py <program> <bare window> <page folder> <service host> <runs>
For each subject and run: start to window mapped, start to the service's /dashboard request, start to the
local page loaded (the bare window reports it; the program is observed only from outside, where the /dashboard
request bounds it), the process tree's RSS, PSS and unique pages two seconds after the dashboard loaded, and the
UI process's context switches in 5 idle seconds (wake-ups). Prints medians and ranges."""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e  # noqa: E402

program, bare, page, host, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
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
    d.close(window)
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        e2e.stop(process)
    return {"window mapped (ms)": mapped * 1e3, "/dashboard request (ms)": request * 1e3,
            "local page loaded (ms)": local * 1e3 if local is not None else None, "RSS (MiB)": rss,
            "PSS (MiB)": pss, "unique (MiB)": uss, "UI context switches in 5 s idle": idle}


def main():
    cert, key = e2e.make_network()
    svc = e2e.service(cert, key)
    svc.start()
    d = e2e.desktop()
    d.start()
    subjects = {"program": ([program], False),
                "bare GTK+WebKitGTK": ([bare, page, f"https://{host}/dashboard"], True)}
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
