"""Rounds that start the C program and Quenvale in turn, 300 runs each, and
report the median ratios of their wall and CPU times, as JSON: one long run
of each drifts with the machine, rounds taken in turn see the same machine.

usage: process_rounds.py C_PROGRAM QUENVALE
"""
import json
import os
import statistics
import sys
import time


def batch(argv, n=300):
    cpu, start = 0.0, time.perf_counter()
    for _ in range(n):
        pid = os.posix_spawn(argv[0], argv, {},
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
        cpu += sum(os.wait4(pid, 0)[2][:2])
    return (time.perf_counter() - start) / n, cpu / n


c_program = [sys.argv[1]]
quenvale = [sys.argv[2], "my master password", "github.com"]
wall, cpu = [], []
for _ in range(20):
    (c_wall, c_cpu), (q_wall, q_cpu) = batch(c_program), batch(quenvale)
    wall.append(q_wall / c_wall)
    cpu.append(q_cpu / c_cpu)
json.dump({"wall": statistics.median(wall), "cpu": statistics.median(cpu),
           "wall_range": [min(wall), max(wall)], "cpu_range": [min(cpu), max(cpu)]}, sys.stdout)
