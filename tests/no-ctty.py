#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Feed a file to a command through a terminal that no session controls.

usage: no-ctty.py COMMAND... <FILE

Makes a new pseudo-terminal in raw mode, which is no session's controlling
terminal, and runs COMMAND in a session of its own, with every argument
that is {pty} replaced by the terminal's path. Once the command has opened
the terminal, FILE goes through it. A session leader without a controlling
terminal that opens a terminal without O_NOCTTY makes it its own, and
would then die of SIGHUP when the terminal closes; when the command did,
that is said on standard error. The exit status is the command's.
"""
import os
import subprocess
import sys
import time
import tty

master, slave = os.openpty()  # the slave is opened with O_NOCTTY
tty.setraw(slave)
path = os.ttyname(slave)
command = [path if arg == "{pty}" else arg for arg in sys.argv[1:]]
child = subprocess.Popen(command, start_new_session=True)


def has_open(pid):
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                return True
        except OSError:
            pass
    return False


deadline = time.monotonic() + 30
while child.poll() is None and not has_open(child.pid) and time.monotonic() < deadline:
    time.sleep(0.01)
controlling = 0
if child.poll() is None:
    with open(f"/proc/{child.pid}/stat", encoding="ascii") as stat:
        # The seventh field, after the command's name in parentheses.
        controlling = int(stat.read().rsplit(")", 1)[1].split()[4])
os.write(master, sys.stdin.buffer.read())
status = child.wait()
if controlling != 0:
    print(f"{command[0]} made {path} its controlling terminal", file=sys.stderr)
sys.exit(status if status >= 0 else 128 - status)
