#!/usr/bin/env python3
"""Bytes a prompt writes for each key, on a pseudo-terminal of 80 x 24.

Usage: prompt_bytes.py WAIT_FOR KEY COUNT -- PROGRAM ARGS...
Starts the program in a fresh terminal, waits until its output shows
WAIT_FOR and then stays quiet, and sends KEY (an escape such as "\\x1b[B" is
taken as written) COUNT times, each once the output of the one before has
ended (quiet for 150 ms). Prints the bytes written after each key as a JSON
list; the program is then killed.
"""

import fcntl
import json
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET = 0.15


def read_until_quiet(fd, deadline=10.0):
    got = bytearray()
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], QUIET)
        if not ready:
            return bytes(got)
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return bytes(got)
        if not chunk:
            return bytes(got)
        got += chunk
    return bytes(got)


def main():
    wait_for, key, count = sys.argv[1], sys.argv[2].encode().decode("unicode_escape"), int(sys.argv[3])
    argv = sys.argv[sys.argv.index("--") + 1 :]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    shown = bytearray()
    end = time.monotonic() + 20
    while wait_for.encode() not in shown and time.monotonic() < end:
        shown += read_until_quiet(fd, 1.0)
    if wait_for.encode() not in shown:
        sys.exit("never saw %r in %r" % (wait_for, bytes(shown[-300:])))
    read_until_quiet(fd)
    sizes = []
    for _ in range(count):
        os.write(fd, key.encode())
        sizes.append(len(read_until_quiet(fd)))
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    print(json.dumps(sizes))


main()
