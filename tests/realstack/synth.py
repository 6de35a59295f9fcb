"""A stand-in synthesizer on real ALSA sequencer ports, made with python3-rtmidi.

Each synthesizer is two ALSA clients of the same name (rtmidi gives every MidiIn and
MidiOut object a client of its own): a readable port the program lists as an input and a
writable port it lists as an output. It answers every patch request, for any bank and
slot, with a patch message for that bank and slot whose name says which synthesizer
answered and how many times it has ("Sim#1", "Two#3"), so the console line tells both.

Run alone it plugs one synthesizer in and answers until interrupted:
    /usr/bin/python3 synth.py "Obrix Sim" Sim [LOGFILE]
"""

import re
import subprocess
import sys
import threading
import time

import rtmidi

HEADER = [0x7D, 0x00, 0x7F]
PATCH_REQUEST = 0x50
PATCH_MESSAGE = 0x40


def hexbytes(message):
    return " ".join("%02X" % b for b in message)


def patch_request_of(message):
    """(bank, slot) when the message is a patch request, else None."""
    if (len(message) == 7 and message[0] == 0xF0 and list(message[1:4]) == HEADER
            and message[4] & 0xF0 == PATCH_REQUEST and message[6] == 0xF7):
        return message[4] & 0x0F, message[5]
    return None


def patch_message(bank, slot, name):
    """F0, header, command with the bank, slot, sixteen name characters as nibble pairs,
    a few parameter bytes, F7."""
    pairs = []
    for c in name[:16].ljust(16).encode("latin-1"):
        pairs += [c >> 4, c & 0x0F]
    parameters = [0x11, 0x22, 0x33, 0x44]
    return [0xF0] + HEADER + [PATCH_MESSAGE | (bank & 0x0F), slot & 0x7F] + pairs + parameters + [0xF7]


def sequencer_clients(which="-l"):
    """{client number: (client name, [port numbers])} from `aconnect -l` (every port),
    `aconnect -i` (readable ports) or `aconnect -o` (writable ports)."""
    listing = subprocess.run(["aconnect", which], capture_output=True, text=True).stdout
    clients, current = {}, None
    for line in listing.splitlines():
        m = re.match(r"client (\d+): '([^']*)'", line)
        if m:
            current = int(m.group(1))
            clients[current] = (m.group(2), [])
            continue
        m = re.match(r"\s+(\d+) '", line)
        if m and current is not None:
            clients[current][1].append(int(m.group(1)))
    return clients


class Synth:
    def __init__(self, port_name, tag, log_path=None):
        self.port_name = port_name
        self.tag = tag
        self.log_file = open(log_path, "a", buffering=1) if log_path else None
        self.lock = threading.Lock()
        self.requests = []   # (time, bytes) of every message received
        self.replies = []    # (time, bytes, patch name) of every reply sent
        self.to_program = None    # MidiOut: the program's input
        self.from_program = None  # MidiIn: the program's output
        self.addresses = None

    def log(self, text):
        line = "%.3f %s %s" % (time.monotonic(), self.tag, text)
        print(line, flush=True)
        if self.log_file:
            self.log_file.write(line + "\n")

    def plug(self):
        """Makes both clients and their ports; returns their 'client:port' addresses."""
        before = set(sequencer_clients())
        self._make()
        self.addresses = self._find_addresses(before)
        self.log("plugged in: %s" % self.describe())
        return self.addresses

    def unplug(self):
        """Deletes both clients, which takes their ports and every connection with them."""
        self._delete()
        self.log("unplugged")

    def replug(self):
        """Unplugs and plugs in again at once; returns how long the ports were gone, in
        seconds. Nothing slow may run in between, listing clients least of all: the
        gap has to stay far shorter than the program's detection interval. The sequencer
        gives a new client the lowest free number, so ours come back under their old
        numbers unless another client takes one meanwhile."""
        others = set(sequencer_clients())
        gone = time.monotonic()
        self._delete()
        self._make()
        back = time.monotonic()
        self.log("unplugged and plugged in again, gone for %.1f ms" % ((back - gone) * 1000))
        self.addresses = self._find_addresses(others - self._own_clients())
        self.log("plugged in: %s" % self.describe())
        return back - gone

    def _own_clients(self):
        if not self.addresses:
            return set()
        return {int(a.split(":")[0]) for a in self.addresses.values()}

    def _make(self):
        self.to_program = rtmidi.MidiOut(rtmidi.API_LINUX_ALSA, self.port_name)
        self.to_program.open_virtual_port(self.port_name)
        self.from_program = rtmidi.MidiIn(rtmidi.API_LINUX_ALSA, self.port_name)
        self.from_program.ignore_types(sysex=False, timing=True, active_sense=True)
        self.from_program.set_callback(self._received)
        self.from_program.open_virtual_port(self.port_name)

    def _delete(self):
        for obj in (self.to_program, self.from_program):
            if obj is not None:
                obj.close_port()
                obj.delete()
        self.to_program = self.from_program = None

    def describe(self):
        if not self.addresses:
            return "not plugged in"
        return "readable %s (program's input), writable %s (program's output)" % (
            self.addresses["readable"], self.addresses["writable"])

    def _find_addresses(self, before):
        # rtmidi does not tell its client number: ours are the new clients of our name.
        found = {}
        for role, flag in (("readable", "-i"), ("writable", "-o")):
            new = [(c, ports) for c, (name, ports) in sequencer_clients(flag).items()
                   if c not in before and name == self.port_name]
            if len(new) != 1 or len(new[0][1]) != 1:
                raise RuntimeError("no single new %s port named %r: %r" % (role, self.port_name, new))
            found[role] = "%d:%d" % (new[0][0], new[0][1][0])
        return found

    def _received(self, event, _data=None):
        message, _delta = event
        now = time.monotonic()
        with self.lock:
            self.requests.append((now, list(message)))
        self.log("received %s" % hexbytes(message))
        request = patch_request_of(message)
        if request is None:
            return
        bank, slot = request
        with self.lock:
            name = "%s#%d" % (self.tag, len(self.replies) + 1)
        reply = patch_message(bank, slot, name)
        out = self.to_program
        if out is None:
            self.log("no port to answer on")
            return
        out.send_message(reply)
        with self.lock:
            self.replies.append((time.monotonic(), reply, name))
        self.log("replied bank %d slot %d name %r: %s" % (bank, slot, name, hexbytes(reply)))

    def counts(self):
        with self.lock:
            return len(self.requests), len(self.replies)


if __name__ == "__main__":
    synth = Synth(sys.argv[1] if len(sys.argv) > 1 else "Obrix Sim",
                  sys.argv[2] if len(sys.argv) > 2 else "Sim",
                  sys.argv[3] if len(sys.argv) > 3 else None)
    synth.plug()
    try:
        while True:
            time.sleep(1)
    except KeyboardInterrupt:
        synth.unplug()
