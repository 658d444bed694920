#!/usr/bin/env python3
"""Runs one program on a fresh pseudo-terminal and plays a script at it.

The job comes as JSON on standard input:
  argv     the program and its arguments
  cwd, env where and with what environment it runs (env replaces ours)
  rows, cols  the terminal size (default 24 x 80)
  stdout, stderr  "pty" (default) or "pipe": a pipe is captured separately,
           which is how a test makes a stream "not a terminal"
  stdin    "pty" (default) or "pipe": the pipe gets `input` and is closed
  controlling  false to start the program without a controlling terminal
           (so that /dev/tty cannot be opened); default true
  jobControl  true to act as a job-control shell: the harness takes the
           terminal as its own controlling one and starts the program in a
           process group of its own in the foreground, so that it can stop
           (steps "stopped" and "fg" below)
  steps    in order: {"expect": text} waits until the terminal output shows
           text after everything matched so far; {"send": text} types it;
           {"signal": "SIGINT"} signals the program; {"pause": ms} waits;
           {"resize": [rows, cols]} changes the terminal's size (SIGWINCH);
           {"file": [path, text]}, {"symlink": [target, path]},
           {"mkdir": path} and {"rename": [from, to]} make a file, a link or
           a directory, or move one (paths relative to cwd), as another
           process would while the program waits;
           {"resize": [rows, cols]} changes the terminal's size (SIGWINCH)
           {"stopped": true} waits until the program stops, notes how and in
           which terminal mode, and takes the terminal back, as a shell does
           (later expects look only at what comes after the stop);
           {"fg": true} gives it the terminal again and continues it (SIGCONT)
  timeout  milliseconds for each expect and for the exit (default 10000)

The report comes as JSON on standard output: status (exit status or null),
signal (name of the signal that ended it, or null), screen (all terminal
output), stdout and stderr (the captured pipes), modeBefore and modeAfter
(the terminal's termios, in the manner of `stty -g`), stops (for each stop:
the signal, the terminal's mode while stopped, and the screen as it was
then), and error (null, or
what went wrong, e.g. an expected text that never came; the program is
then killed).
"""

import fcntl
import json
import os
import select
import signal
import struct
import sys
import termios
import time


def mode_of(fd):
    iflag, oflag, cflag, lflag, _, _, cc = termios.tcgetattr(fd)
    chars = [c if isinstance(c, int) else ord(c) for c in cc]
    return ":".join(["%x" % flag for flag in (iflag, oflag, cflag, lflag)] + ["%x" % c for c in chars])


class Session:
    def __init__(self, job):
        self.cwd = job.get("cwd", ".")
        self.timeout = job.get("timeout", 10000) / 1000
        self.master, self.slave = os.openpty()
        size = struct.pack("HHHH", job.get("rows", 24), job.get("cols", 80), 0, 0)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, size)
        self.mode_before = mode_of(self.slave)
        self.pipes = {}
        for name in ("stdout", "stderr"):
            if job.get(name, "pty") == "pipe":
                self.pipes[name] = os.pipe()
        self.stdin = os.pipe() if job.get("stdin", "pty") == "pipe" else None
        self.output = {"screen": bytearray(), "stdout": bytearray(), "stderr": bytearray()}
        self.matched = 0
        self.status = None
        self.closed = set()
        self.stops = []
        self.job_control = job.get("jobControl", False)
        if self.job_control:
            # The harness is the shell: the session's leader, with the
            # terminal as its controlling one, never stopped by taking the
            # terminal's foreground back.
            os.setsid()
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        self.pid = self.start(job)
        if self.job_control:
            # Both sides set the group, as shells do; once the child has
            # exec'd, its own call has done it (EACCES here).
            try:
                os.setpgid(self.pid, self.pid)
            except PermissionError:
                pass

    def start(self, job):
        pid = os.fork()
        if pid == 0:
            try:
                if self.job_control:
                    os.setpgid(0, 0)
                    os.tcsetpgrp(self.slave, os.getpid())
                    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                else:
                    os.setsid()
                    if job.get("controlling", True):
                        fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                os.dup2(self.stdin[0] if self.stdin else self.slave, 0)
                os.dup2(self.pipes["stdout"][1] if "stdout" in self.pipes else self.slave, 1)
                os.dup2(self.pipes["stderr"][1] if "stderr" in self.pipes else self.slave, 2)
                os.closerange(3, 256)
                os.chdir(job.get("cwd", "."))
                os.execvpe(job["argv"][0], job["argv"], job.get("env", dict(os.environ)))
            except OSError as error:
                os.write(2, ("cannot start %s: %s\n" % (job["argv"][0], error)).encode())
            os._exit(127)
        for read_end, write_end in self.pipes.values():
            os.close(write_end)
        if self.stdin:
            os.close(self.stdin[0])
            os.write(self.stdin[1], job.get("input", "").encode())
            os.close(self.stdin[1])
        # The slave stays open here so that the terminal outlives the
        # program and its mode can be read after the exit.
        return pid

    def sources(self):
        fds = {self.master: "screen"}
        for name, (read_end, _) in self.pipes.items():
            fds[read_end] = name
        return {fd: name for fd, name in fds.items() if fd not in self.closed}

    def drain(self, wait):
        """Reads whatever arrives within `wait` seconds."""
        fds = self.sources()
        ready, _, _ = select.select(list(fds), [], [], wait)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.closed.add(fd)
            self.output[fds[fd]] += chunk

    def poll_exit(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def expect(self, text):
        wanted = text.encode()
        deadline = time.monotonic() + self.timeout
        while True:
            found = self.output["screen"].find(wanted, self.matched)
            if found >= 0:
                self.matched = found + len(wanted)
                return None
            if time.monotonic() > deadline:
                return "timed out waiting for %r" % text
            if self.poll_exit():
                self.drain(0.05)
                if self.output["screen"].find(wanted, self.matched) < 0:
                    return "the program ended before %r appeared" % text
            self.drain(0.05)

    def send(self, data):
        """Types `data`, taking the program's output meanwhile, so that a
        long input cannot stall against a full output buffer."""
        deadline = time.monotonic() + self.timeout
        sent = 0
        os.set_blocking(self.master, False)
        try:
            while sent < len(data):
                if time.monotonic() > deadline:
                    return "timed out typing %d of %d bytes" % (sent, len(data))
                if self.poll_exit():
                    return "the program ended after %d of %d typed bytes" % (sent, len(data))
                _, writable, _ = select.select([], [self.master], [], 0.05)
                if writable:
                    try:
                        sent += os.write(self.master, data[sent:])
                    except BlockingIOError:
                        pass
                self.drain(0)
        finally:
            os.set_blocking(self.master, True)
        return None

    def stopped(self):
        deadline = time.monotonic() + self.timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG | os.WUNTRACED)
            if pid == self.pid and os.WIFSTOPPED(status):
                break
            if pid == self.pid:
                self.status = status
                return "the program ended instead of stopping"
            if time.monotonic() > deadline:
                return "timed out waiting for the program to stop"
            self.drain(0.05)
        # What it wrote just before it stopped may still be in transit.
        for _ in range(3):
            self.drain(0.05)
        os.tcsetpgrp(self.slave, os.getpgrp())
        # Later expects look only at what comes after the stop.
        self.matched = len(self.output["screen"])
        self.stops.append({
            "signal": signal.Signals(os.WSTOPSIG(status)).name,
            "mode": mode_of(self.slave),
            "screen": self.output["screen"].decode("utf-8", "replace"),
        })
        return None

    def fg(self):
        os.tcsetpgrp(self.slave, self.pid)
        os.killpg(self.pid, signal.SIGCONT)

    def wait_exit(self):
        deadline = time.monotonic() + self.timeout
        while not self.poll_exit():
            if time.monotonic() > deadline:
                return "timed out waiting for the program to end"
            self.drain(0.05)
        # What the program wrote just before it ended may still be in transit.
        for _ in range(3):
            self.drain(0.05)
        return None

    def run(self, steps):
        for step in steps:
            error = None
            if "expect" in step:
                error = self.expect(step["expect"])
            elif "send" in step:
                error = self.send(step["send"].encode())
            elif "signal" in step:
                os.kill(self.pid, getattr(signal, step["signal"]))
            elif "stopped" in step:
                error = self.stopped()
            elif "fg" in step:
                self.fg()
            elif "resize" in step:
                rows, cols = step["resize"]
                fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            elif "file" in step:
                path, text = step["file"]
                with open(os.path.join(self.cwd, path), "w") as made:
                    made.write(text)
            elif "symlink" in step:
                target, path = step["symlink"]
                os.symlink(target, os.path.join(self.cwd, path))
            elif "mkdir" in step:
                os.mkdir(os.path.join(self.cwd, step["mkdir"]))
            elif "rename" in step:
                source, path = step["rename"]
                os.rename(os.path.join(self.cwd, source), os.path.join(self.cwd, path))
            elif "pause" in step:
                end = time.monotonic() + step["pause"] / 1000
                while time.monotonic() < end:
                    self.drain(max(0.0, end - time.monotonic()))
            if error:
                return error
        return self.wait_exit()

    def report(self, error):
        if error and not self.poll_exit():
            # The program leads a session of its own: its whole group goes,
            # while the unreaped leader keeps the group's id from reuse.
            os.killpg(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.status = None
        status = self.status
        text = {name: data.decode("utf-8", "replace") for name, data in self.output.items()}
        return {
            "status": os.WEXITSTATUS(status) if status is not None and os.WIFEXITED(status) else None,
            "signal": signal.Signals(os.WTERMSIG(status)).name
            if status is not None and os.WIFSIGNALED(status)
            else None,
            "screen": text["screen"],
            "stdout": text["stdout"],
            "stderr": text["stderr"],
            "modeBefore": self.mode_before,
            "modeAfter": mode_of(self.slave),
            "stops": self.stops,
            "error": error,
        }


def main():
    job = json.load(sys.stdin)
    session = Session(job)
    error = session.run(job.get("steps", []))
    json.dump(session.report(error), sys.stdout)


if __name__ == "__main__":
    main()
