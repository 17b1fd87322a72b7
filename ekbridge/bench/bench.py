"""Times ekbridge on a store of 10,000 reminders next to todoman.

Prints the wall time of `ekbridge tasks` and of `todoman --porcelain list`
on the same list, their ratio, and the CPU time of one `ekbridge
update-status` on that store. Targets: tasks at least 10 times faster than
todoman, one update under 5 ms of CPU.
"""

import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

REMINDERS = 10_000
TASKS_RUNS = 10
TODOMAN_RUNS = 5
UPDATE_RUNS = 30


def make_store(root):
    work = os.path.join(root, "work")
    os.makedirs(work)
    with open(os.path.join(work, "displayname"), "w") as f:
        f.write("Work")
    for i in range(REMINDERS):
        uid = str(uuid.uuid4())
        lines = [
            "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Vorn Do bench//EN", "BEGIN:VTODO",
            "UID:" + uid,
            "CREATED:2024%02d%02dT%02d%02d00Z" % (1 + i % 12, 1 + i % 28, i % 24, i % 60),
            "DTSTAMP:20240601T120000Z", "LAST-MODIFIED:20240601T120000Z",
            "SUMMARY:Reminder number %d with a few words" % i,
        ]
        if i % 3 == 0:
            lines.append("DESCRIPTION:Notes for reminder %d\\nwith a second line" % i)
        if i % 4 == 0:
            lines += ["STATUS:COMPLETED", "COMPLETED:20240602T120000Z", "PERCENT-COMPLETE:100"]
        else:
            lines.append("STATUS:NEEDS-ACTION")
        lines += ["END:VTODO", "END:VCALENDAR", ""]
        with open(os.path.join(work, uid + ".ics"), "w", newline="") as f:
            f.write("\r\n".join(lines))


def timed(argv, env):
    """Runs argv; answers (wall seconds, CPU seconds, stdout)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (argv[0], done.stderr.decode(errors="replace")))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.stdout


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def verdict(ok):
    return "target met" if ok else "TARGET MISSED"


def main():
    ekbridge = os.path.abspath(sys.argv[1])
    todoman = shutil.which("todoman") or shutil.which("todo")
    base = tempfile.mkdtemp(prefix="ekbridge-bench-")
    try:
        root = os.path.join(base, "reminders")
        make_store(root)
        os.makedirs(os.path.join(base, "config", "todoman"))
        with open(os.path.join(base, "config", "todoman", "config.py"), "w") as f:
            f.write('path = "%s/*"\ndate_format = "%%Y-%%m-%%d"\ntime_format = "%%H:%%M"\n' % root)
        env = dict(os.environ, VORN_REMINDERS_DIR=root, HOME=os.path.join(base, "home"),
                   XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_CACHE_HOME=os.path.join(base, "cache"),
                   XDG_DATA_HOME=os.path.join(base, "data"), LC_ALL="C.UTF-8")

        print("Store: %d reminders in one list; %d CPUs, load average %.1f"
              % (REMINDERS, os.cpu_count() or 1, os.getloadavg()[0]))
        print("Figures are the best of several runs (other programs only ever slow a run down), "
              "with the median beside them.")

        timed([ekbridge, "tasks", "work"], env)  # warms the page cache, as for todoman below
        runs = [timed([ekbridge, "tasks", "work"], env) for _ in range(TASKS_RUNS)]
        answer = json.loads(runs[-1][2])
        if not isinstance(answer, list) or len(answer) != REMINDERS:
            sys.exit("ekbridge tasks answered %r instead of %d reminders" % (str(answer)[:200], REMINDERS))
        tasks_wall = min(r[0] for r in runs)
        print("ekbridge tasks:               %s wall (median %s), %s CPU (%d runs)"
              % (ms(tasks_wall), ms(statistics.median(r[0] for r in runs)),
                 ms(min(r[1] for r in runs)), TASKS_RUNS))

        if todoman is None:
            print("todoman list:                 todoman is not installed; no ratio")
        else:
            # Both list every reminder, completed ones included.
            command = [todoman, "--porcelain", "list", "--status", "ANY"]
            first = timed(command, env)
            runs = [timed(command, env) for _ in range(TODOMAN_RUNS)]
            listed = json.loads(runs[-1][2])
            if len(listed) != REMINDERS:
                sys.exit("todoman listed %d reminders instead of %d" % (len(listed), REMINDERS))
            todoman_wall = min(r[0] for r in runs)
            print("todoman --porcelain list --status ANY: %s wall with its cache (median %s); "
                  "first run, building its cache: %s" % (ms(todoman_wall), ms(statistics.median(r[0] for r in runs)),
                                                         ms(first[0])))
            ratio = todoman_wall / tasks_wall
            print("ratio: ekbridge tasks is %.1fx faster than todoman list (target >= 10x: %s); "
                  "%.1fx against todoman's first run" % (ratio, verdict(ratio >= 10), first[0] / tasks_wall))

        floor = min(timed(["/bin/true"], env)[1] for _ in range(UPDATE_RUNS))
        target = answer[len(answer) // 2]["id"]
        cpu = []
        for i in range(UPDATE_RUNS):
            wall, used, out = timed([ekbridge, "update-status", target, "true" if i % 2 == 0 else "false"], env)
            if json.loads(out) != {"success": True}:
                sys.exit("update-status answered %s" % out)
            cpu.append(used)
        print("ekbridge update-status:       %s CPU (median %s; %d runs; target < 5 ms: %s); "
              "starting /bin/true alone costs %s CPU here"
              % (ms(min(cpu)), ms(statistics.median(cpu)), UPDATE_RUNS, verdict(min(cpu) < 0.005), ms(floor)))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
