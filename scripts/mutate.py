#!/usr/bin/env python3
"""Feeds mutated copies of the shipped files to the game binary, as a damaged
disk or a hostile designer would, and counts what goes wrong.

    scripts/mutate.py READER COUNT [--jobs N] [--minutes M] [--binary build/zelvor]

READER is library, store, skins, atlas or input. Each mutated file goes to one
short headless run (a library through --library, a store or skin list in the
writable folder, an atlas in a copy of the resources, an input script through
--input). A run that dies of a signal or ends with a status other than 0 or 2
is a crash, one that takes over 10 s a hang; their inputs are kept under
build/mutate/. Stops after COUNT files or M minutes, whichever comes first; prints
the counts every 1000 files and at the end; exits 1 when anything crashed or hung.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SEEDS = {
    "library": ["resources/plists/zelvor_levelDict.plist"],
    "store": ["tests/fuzz/seeds/any/numbers.plist"],
    "skins": ["resources/plists/zelvor_skins.plist"],
    "atlas": ["build/resources/ipad/allSkins.plist"],
    "input": [],
}

# Pieces that reach the readers' corners more often than random bytes do.
TOKENS = [b"<dict>", b"</dict>", b"<array>", b"</array>", b"<key>", b"</key>", b"<string>",
          b"</string>", b"<true/>", b"<dict/>", b"<![CDATA[", b"]]>", b"<!--", b"-->", b"&amp;",
          b"&#0;", b"&#xFFFE;", b"\xef\xbf\xbe", b"\xff", b"\x00", b"99999999999",
          b"-2147483648", b"2147483647", b"-1", b"1e309", b"nan", b" x=\"\"", b"<?xml ?>",
          b"<!DOCTYPE x [<!ENTITY a \"b\">]>", b"\r\n", b"\t"]

INPUT_LINES = [b"1 touch down 480 320", b"2 touch up 480 320", b"3 key down ESC",
               b"4 key up ESC", b"5 text name", b"6 wheel 0 1 480 320", b"7 hover 10 10",
               b"8 key down CTRL", b"9 key down Z"]


def mutate(data: bytes, rng: random.Random) -> bytes:
    b = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        op = rng.randrange(7)
        at = rng.randrange(len(b) + 1)
        if op == 0 and b:
            b[min(at, len(b) - 1)] = rng.randrange(256)
        elif op == 1:
            b[at:at] = bytes([rng.randrange(256)])
        elif op == 2 and b:
            del b[at:at + rng.randint(1, 64)]
        elif op == 3 and b:
            start = rng.randrange(len(b))
            piece = b[start:start + rng.randint(1, 256)]
            b[at:at] = piece * rng.randint(1, 16)
        elif op == 4:
            b[at:at] = rng.choice(TOKENS) * rng.choice([1, 1, 1, 2, 64, 1000])
        elif op == 5:
            # A number in place of a number.
            digits = [i for i in range(len(b)) if 48 <= b[i] <= 57]
            if digits:
                i = rng.choice(digits)
                b[i:i + 1] = rng.choice(TOKENS[19:24])
        else:
            b = b[:at]  # a file cut short, as a full disk leaves it
    return bytes(b)


def run(args, reader, data, work, index):
    tmp = tempfile.mkdtemp(prefix="zelvor-mutate-", dir=work)
    writable = os.path.join(tmp, "writable")
    os.mkdir(writable)
    cmd = [args.binary, "--headless", "--frames", "90", "--writable", writable, "--seed", "1"]
    target = os.path.join(tmp, "input")
    if reader == "library":
        cmd += ["--library", target, "--scene", "play", "--autopilot"]
    elif reader == "store":
        target = os.path.join(writable, "UserDefault.xml")
        cmd += ["--scene", "shop"]
    elif reader == "skins":
        target = os.path.join(writable, "zelvor_skins.plist")
        cmd += ["--scene", "shop"]
    elif reader == "atlas":
        # The built resources, linked, with the atlas in place of each one's.
        built = os.path.join(ROOT, "build", "resources")
        resources = os.path.join(tmp, "resources")
        for folder, dirs, files in os.walk(built):
            here = os.path.join(resources, os.path.relpath(folder, built))
            os.makedirs(here, exist_ok=True)
            for name in files:
                if name == "allSkins.plist":
                    with open(os.path.join(here, name), "wb") as f:
                        f.write(data)
                else:
                    os.symlink(os.path.join(folder, name), os.path.join(here, name))
        cmd += ["--resources", resources, "--scene", "play"]
    else:
        cmd += ["--input", target, "--scene", "editor"]
    if reader != "atlas":
        with open(target, "wb") as f:
            f.write(data)
    verdict = "ok"
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=10)
        if p.returncode not in (0, 2):
            verdict = "crash"
    except subprocess.TimeoutExpired:
        verdict = "hang"
    if verdict != "ok":
        keep = os.path.join(ROOT, "build", "mutate")
        os.makedirs(keep, exist_ok=True)
        with open(os.path.join(keep, f"{reader}-{verdict}-{index}"), "wb") as f:
            f.write(data)
    shutil.rmtree(tmp, ignore_errors=True)
    return verdict


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reader", choices=sorted(SEEDS))
    parser.add_argument("count", type=int)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "zelvor"))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--minutes", type=float, default=0)
    args = parser.parse_args()
    seeds = []
    for name in SEEDS[args.reader]:
        with open(os.path.join(ROOT, name), "rb") as f:
            seeds.append(f.read())
    if args.reader == "input":
        seeds.append(b"\n".join(INPUT_LINES) + b"\n")
    work = tempfile.mkdtemp(prefix="zelvor-mutate-")
    counts = {"ok": 0, "crash": 0, "hang": 0}

    def one(index):
        # Each input from its own seed: a kept input can be made again.
        rng = random.Random(f"{args.seed}-{index}")
        return run(args, args.reader, mutate(rng.choice(seeds), rng), work, index)

    deadline = time.monotonic() + args.minutes * 60 if args.minutes else None

    def report():
        done = sum(counts.values())
        print(f"{args.reader}: {done} mutated files, {counts['crash']} crashes, "
              f"{counts['hang']} hangs over 10 s", flush=True)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        running = set()
        index = 0
        while running or index < args.count:
            while (index < args.count and len(running) < 2 * args.jobs and
                   (deadline is None or time.monotonic() < deadline)):
                running.add(pool.submit(one, index))
                index += 1
            if not running:
                break
            finished, running = wait(running, return_when=FIRST_COMPLETED)
            for f in finished:
                counts[f.result()] += 1
                if sum(counts.values()) % 1000 == 0:
                    report()
            if deadline is not None and time.monotonic() >= deadline:
                index = args.count
    shutil.rmtree(work, ignore_errors=True)
    report()
    return 1 if counts["crash"] or counts["hang"] else 0


if __name__ == "__main__":
    sys.exit(main())
