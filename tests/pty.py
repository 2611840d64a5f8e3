#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Run a command with a pseudo-terminal, for the rows of tests/cli.sh.

usage: pty.py out|err STATUS SCREEN COMMAND...
       pty.py in STATUS COMMAND... <FILE

out, err: COMMAND runs in a session of its own, whose controlling terminal
is a new pseudo-terminal, with its standard input and that stream on it
(the other stream is this program's); what the terminal is sent goes to
the file SCREEN.

in: COMMAND runs in a session of its own without a controlling terminal,
with every argument that is {pty} replaced by the path of a new
pseudo-terminal in raw mode, which is no session's controlling terminal.
Once the command has opened it, FILE goes through it. A session leader
without a controlling terminal that opens a terminal without O_NOCTTY makes
it its own, and would then die of SIGHUP when the terminal closes; when the
command did, that is said on standard error. This mode reads /proc.

The command's exit status (128 + N for death by signal N) is written to the
file STATUS once it has ended, and is this program's; STATUS is not written
when this program fails on its own.
"""
import fcntl
import os
import select
import subprocess
import sys
import termios
import time
import tty


def on_terminal(stream, screen, command):
    master, slave = os.openpty()

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)  # standard input is the terminal

    streams = {"stdin": slave, "stdout": slave} if stream == "out" else {"stdin": slave, "stderr": slave}
    child = subprocess.Popen(command, preexec_fn=controlling_terminal, **streams)
    os.close(slave)
    sent = bytearray()
    ended = None
    # A command that waits on the terminal (a console name opened as the
    # console) is ended, and fails its row, rather than hang the table.
    deadline = time.monotonic() + 30
    while True:
        if child.poll() is None and time.monotonic() > deadline:
            child.kill()
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: every writer has closed the terminal
                data = b""
            if not data:
                break
            sent += data
        elif child.poll() is not None:
            # Ended, and nothing more arrived: a process it left behind
            # (wine's server) may hold the terminal open.
            if ended is not None and time.monotonic() - ended > 0.2:
                break
            ended = ended or time.monotonic()
    with open(screen, "wb") as out:
        out.write(sent)
    return child.wait()


def has_open(pid, path):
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


def through_terminal(command):
    master, slave = os.openpty()  # the slave is opened with O_NOCTTY
    tty.setraw(slave)
    path = os.ttyname(slave)
    command = [path if arg == "{pty}" else arg for arg in command]
    child = subprocess.Popen(command, start_new_session=True)
    deadline = time.monotonic() + 30
    while child.poll() is None and not has_open(child.pid, path) and time.monotonic() < deadline:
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
    return status


def main():
    mode, status_file = sys.argv[1], sys.argv[2]
    if mode == "in":
        status = through_terminal(sys.argv[3:])
    else:
        status = on_terminal(mode, sys.argv[3], sys.argv[4:])
    status = status if status >= 0 else 128 - status
    with open(status_file, "w", encoding="ascii") as out:
        print(status, file=out)
    return status


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as failure:  # pylint: disable=broad-except
        print(f"tests/pty.py: {failure!r}", file=sys.stderr)
        sys.exit(125)
