"""Writes doc/performance.md from the figures that bench/run measured into
FIGURES (a folder of JSON files), with the date, the machine and its load:
the figures are never typed by hand.

usage: write_performance.py FIGURES OUT
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

figures, out_path = sys.argv[1], sys.argv[2]


def load(name):
    path = os.path.join(figures, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def first_line(command):
    try:
        return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        return "unknown"


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.machine()


with open("/etc/debian_version") if os.path.exists("/etc/debian_version") else open(os.devnull) as f:
    debian = f.read().strip() or "unknown"

benchmarks = {b["run_name"]: b["cpu_time"] for b in load("bench.json")["benchmarks"]
              if b.get("aggregate_name") == "median"}
alternating = load("alternating.json")  # one object per run
start = load("start.json")["results"]
rounds = load("rounds.json")
sizes = load("sizes.json")
counts = load("instructions.json")
page = load("page.json")
load_before = load("load_before.json")
with open("/proc/loadavg") as f:
    load_after = [float(x) for x in f.read().split()[:3]]
loaded = max(load_before[0], load_after[0]) >= 1.0


def alt(key):
    values = [run[key] for run in alternating]
    return statistics.median(values), min(values), max(values)


def alt_text(key):
    mid, low, high = alt(key)
    return "%.2f (%.2f to %.2f)" % (mid, low, high)


block = benchmarks["OpensslMd5OneBlock"]
floor = 12 * block
password_ratio = alt("password")[0]
password_goal = 1.00 if loaded else 0.85
process_goal = 1.05
c_run, q_run = start[0], start[1]

lines = []
say = lines.append
say("# Performance")
say("")
say("Written by `bash bench/run` on %s UTC: run it again rather than edit the figures."
    % datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"))
say("")
say("- Machine: %s, %d cores; Linux %s; Debian %s." % (cpu_model(), os.cpu_count(), platform.release(), debian))
say("- Tools: %s; %s." % (first_line(["g++", "--version"]), first_line(["openssl", "version"])))
say("- Load average (1, 5, 15 minutes): %s before, %s after: a %s machine." % (
    ", ".join("%.2f" % x for x in load_before), ", ".join("%.2f" % x for x in load_after),
    "loaded" if loaded else "quiet"))
say("")
say("## Goals")
say("")
say("| what | goal | measured | |")
say("|---|---|---|---|")
say("| `Password` / 12 OpenSSL compressions, alternating | ≤ %.2f on a %s machine (≤ 0.85 quiet, ≤ 1.00 loaded) | %.2f | %s |" % (
    password_goal, "loaded" if loaded else "quiet", password_ratio, "met" if password_ratio <= password_goal else "**not met**"))
say("| two-argument process / static C program writing three lines, CPU, rounds in turn | ≤ %.2f | %.2f | %s |" % (
    process_goal, rounds["cpu"], "met" if rounds["cpu"] <= process_goal else "**not met**"))
two = alt("two_over_one")[0]
say("")
say("Two compressions side by side cost %.2f × one here: near 1.0 when this machine has its" % two)
say("physical cores to itself, more when another machine's work shares them, which the load")
say("average does not show; the `Password` ratio rises with it.")
say("")
say("## The derivation")
say("")
say("A derivation needs at least 12 MD5 compressions, so 12 of OpenSSL's (assembly) compressions")
say("are the floor it is compared with. Times are the benchmark library's CPU-time medians of 5")
say("repetitions (`quenvale_bench`); \"alternating\" ratios come from `quenvale_alternating`, which")
say("times both sides of a ratio in turn in 6000 short rounds and takes the median, run %d times"
    % len(alternating))
say("(median, and lowest to highest): the steadier figures on a shared machine.")
say("")
say("| what | time | against the limit |")
say("|---|---|---|")
say("| one MD5 compression, OpenSSL `MD5_Transform` | %.1f ns | reference |" % block)
say("| one MD5 compression, Quenvale | %.1f ns | %s × OpenSSL's, alternating |" % (
    benchmarks["Md5CompressOneLane"], alt_text("ours_over_openssl")))
say("| two independent compressions side by side | %.1f ns | %s × one compression, alternating |" % (
    benchmarks["Md5CompressTwoLanes"], alt_text("two_over_one")))
say("| `hmacMd5`, short key and message | %.0f ns | |" % benchmarks["HmacMd5"])
say("| `chainHash` | %.0f ns | %s × 12 compressions, alternating |" % (benchmarks["ChainHash"], alt_text("chain")))
say("| `Password`, all four classes | %.0f ns | %s × 12 compressions, alternating; %.2f from the medians |" % (
    benchmarks["PasswordAllClasses"], alt_text("password"), benchmarks["PasswordAllClasses"] / floor))
say("| `Password`, digits only | %.0f ns | %.2f × 12 compressions, from the medians |" % (
    benchmarks["PasswordDigitsOnly"], benchmarks["PasswordDigitsOnly"] / floor))
if counts:
    say("")
    say("Counted by cachegrind in the release build (the figures that `tests/instruction_budget.sh`")
    say("holds to the budgets in `tests/data/instruction_budgets.tsv`): %s instructions per `Password`"
        % format(counts["password_call"], ","))
    say("call, %s for a whole two-argument run." % format(counts["two_argument_run"], ","))
say("")
say("## A whole run")
say("")
say("| what | mean | median |")
say("|---|---|---|")
say("| minimal static C program writing three lines | %.0f µs | %.0f µs |" % (c_run["mean"] * 1e6, c_run["median"] * 1e6))
say("| `quenvale 'my master password' github.com` | %.0f µs | %.0f µs |" % (q_run["mean"] * 1e6, q_run["median"] * 1e6))
say("")
say("From `hyperfine -N --warmup 300 --runs 5000` (ratio of the means %.2f, of the medians %.2f)."
    % (q_run["mean"] / c_run["mean"], q_run["median"] / c_run["median"]))
say("Single long runs drift with the machine by more than the difference, so the goal is judged on")
say("20 rounds of 300 runs that take the two in turn: median ratio %.2f of CPU time (%.2f to %.2f),"
    % (rounds["cpu"], *rounds["cpu_range"]))
say("%.2f of wall time (%.2f to %.2f)." % (rounds["wall"], *rounds["wall_range"]))
say("")
say("| binary | size | peak memory |")
say("|---|---|---|")
say("| `quenvale`, static, with debug information | %s bytes | %s KiB |" % (format(sizes["binary"], ","), sizes["peak"]))
say("| the same, stripped (as packaged) | %s bytes | |" % format(sizes["stripped"], ","))
say("| minimal static C program | | %s KiB |" % sizes["c_peak"])
if page:
    native_us = benchmarks["PasswordAllClasses"] / 1000
    say("")
    say("## The page")
    say("")
    say("| what | figure |")
    say("|---|---|")
    say("| page size | %s bytes |" % format(page["size"], ","))
    say("| ready to derive after opening (aim: under 1 s) | %.0f ms in a fresh headless Chromium, %.0f ms again (median of 4) |"
        % (page["ready_first_ms"], page["ready_again_ms"]))
    say("| one derivation in the page, CPU | %.2f µs through the binding, %.2f µs the bare export |"
        % (page["binding_us"], page["bare_us"]))
    say("| against the native `Password` | %.1f × (binding), %.1f × (bare export) |"
        % (page["binding_us"] / native_us, page["bare_us"] / native_us))
say("")
say("## What limits it")
say("")
say("Of the 12 compressions only 7 depend on one another: the key's two padded blocks, which run")
say("side by side; the message block; the outer block; then the two links of chains A and B, each")
say("link's inner and outer compressions with the chains side by side. One compression is 64")
say("dependent steps that leave most of the core idle, so two in lock-step cost little more than")
say("one while doing twice the work; how much more depends on what else the host runs on the same")
say("physical core, which a guest cannot see, and that is why the ratios differ between a quiet and")
say("a loaded machine. The rest is the work between compressions, on the same chain of")
say("dependencies: the key pads, the padding and hexadecimal text of every link, the draw of the 16")
say("characters and the wiping of the work areas.")
say("")
say("The secrets' memory is locked once, at the start (two `mlock` calls: the arena of the secrets'")
say("storage and the stack), so a derivation makes no system call; a test holds it to none under a")
say("seccomp filter. A run costs what starting a process costs: the derivation is about a thousandth")
say("of it. That is why the binary is linked statically: linked dynamically, most of a run goes to")
say("loading the C++ runtime.")

with open(out_path, "w") as f:
    f.write("\n".join(lines) + "\n")
