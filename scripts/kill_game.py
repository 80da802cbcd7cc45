#!/usr/bin/env python3
"""Kills the running game with SIGKILL at random moments, again and again, on
one writable folder, and checks after each kill that every stored file the
game had written is still there and still a whole property list (the game
saves its settings at every start and at every game over).

    scripts/kill_game.py [ROUNDS] [--binary build/zelvor]

Prints the number of kills and of torn, lost or kept-aside files; exits 1
when there was any.
"""

import argparse
import os
import plistlib
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STORED = ("UserDefault.xml", "zelvor_skins.plist")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", type=int, nargs="?", default=500)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "zelvor"))
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="zelvor-kill-")
    rng = random.Random(19)
    bad = 0
    written = set()
    aside = set()
    for round in range(args.rounds):
        game = subprocess.Popen(
            [args.binary, "--headless", "--frames", "1000000", "--writable", folder, "--seed",
             str(round), "--scene", rng.choice(["play", "shop", "splash"]), "--autopilot"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.random() * 0.4)
        game.send_signal(signal.SIGKILL)
        game.wait()
        for name in STORED:
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                if name in written:
                    bad += 1
                    print(f"kill {round}: {name} lost")
                continue
            written.add(name)
            try:
                with open(path, "rb") as f:
                    plistlib.loads(f.read())
            except Exception as e:  # noqa: BLE001 - any failure to read is a torn file
                bad += 1
                print(f"kill {round}: {name} torn ({e})")
        for name in os.listdir(folder):
            if ".damaged-" in name and name not in aside:
                aside.add(name)
                bad += 1
                print(f"kill {round}: {name} kept aside")
    shutil.rmtree(folder, ignore_errors=True)
    print(f"{args.rounds} kills of the running game, {bad} torn, lost or kept-aside files")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
