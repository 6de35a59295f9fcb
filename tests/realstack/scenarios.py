"""Drives the real program against stand-in synthesizers on the real ALSA sequencer and
tells, for each "Load from Synth", whether the answer was heard.

    /usr/bin/python3 scenarios.py BINARY OUTDIR [baseline|returns|two] ...

Needs an X display (DISPLAY) with no window manager, xdotool, ImageMagick's import and
convert, and aconnect. Each scenario starts the program anew and leaves in
OUTDIR/<scenario>/ a numbered screenshot and `aconnect -l` listing per step, the
console's text at the end (console.txt), the synthesizers' logs of what they received
and sent, the program's output and summary.txt; OUTDIR/summary.txt has one verdict line
per load:
    heard       the console logged "Loaded patch" with the name the synthesizer sent
    deaf        the synthesizer answered, the console still waits
    unlogged    the name box shows the answer, the console does not log it
    no-request / no-reply / unknown: the check itself went wrong
Exit code: 0 every load heard, 1 some load not heard, 2 the check itself went wrong
(no window, a request that never reached a synthesizer, an unheard baseline...).
"""

import os
import re
import signal
import subprocess
import sys
import time

from synth import Synth, sequencer_clients
from xclipboard import read_clipboard

# Positions inside the window's content, from the component layout: the tab bar is 48
# pixels deep and the patch page lies below it.
PATCH_TAB = (456, 24)
BANK_BOX = (84, 76)
SLOT_BOX = (168, 76)
LOAD_FROM_SYNTH = (232, 120)
# The captions' middles of "Load from Synth" and "Load File", clear of the button edges.
LOAD_CAPTION = (180, 112, 104, 16)
LOAD_FILE_CAPTION = (44, 112, 104, 16)
NAME_BOX = (323, 76)
CONSOLE = (300, 330)
CONSOLE_END = (560, 336)

BANK_LETTER, SLOT_TEXT = "C", "07"

# The program's own timers run in real time but everything else here is 15-20 times
# slower than on a host, so every wait for the program is generous.
WINDOW_TIMEOUT = float(os.environ.get("REALSTACK_WINDOW_TIMEOUT", "180"))
SUBSCRIBE_TIMEOUT = float(os.environ.get("REALSTACK_SUBSCRIBE_TIMEOUT", "60"))
REQUEST_TIMEOUT = float(os.environ.get("REALSTACK_REQUEST_TIMEOUT", "30"))
ANSWER_SETTLE = float(os.environ.get("REALSTACK_ANSWER_SETTLE", "10"))
# More than the detection interval plus half of it: at least one full scan sees the ports back.
AFTER_RETURN = float(os.environ.get("REALSTACK_AFTER_RETURN", "3"))


def run(*args, check=True):
    result = subprocess.run(list(args), capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


class Trouble(Exception):
    """The check itself could not be carried out."""


class Program:
    def __init__(self, binary, outdir):
        self.binary = binary
        self.outdir = outdir
        self.process = None
        self.origin = (0, 0)
        self.window = None

    def start(self):
        log = open(os.path.join(self.outdir, "program.log"), "w")
        self.process = subprocess.Popen([self.binary], stdout=log, stderr=subprocess.STDOUT,
                                        cwd=self.outdir, start_new_session=True)

    def wait_for_window(self):
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Trouble("the program ended with %s before showing a window" % self.process.returncode)
            found = run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                        "--name", "ObrixUtil", check=False).split()
            if found:
                self.window = found[0]
                self.locate()
                return self.window
            time.sleep(0.5)
        raise Trouble("no window within %d s" % WINDOW_TIMEOUT)

    def locate(self):
        """Reads where the window stands now: it may still be moved into the middle of
        the screen after it first shows, most of all on a loaded machine."""
        geometry = dict(re.findall(r"(\w+)=(\d+)", run("xdotool", "getwindowgeometry", "--shell", self.window)))
        self.origin = (int(geometry["X"]), int(geometry["Y"]))

    def client(self):
        """The program's ALSA client number, or None."""
        listing = run("aconnect", "-l")
        m = re.search(r"client (\d+): '[^']*' \[type=user,pid=%d\]" % self.process.pid, listing)
        return int(m.group(1)) if m else None

    def midi_input_threads(self):
        """How many of the program's threads carry the name of JUCE's ALSA MIDI input
        thread, the one that reads every enabled input: with none, nothing is heard."""
        count = 0
        task = "/proc/%d/task" % self.process.pid
        for tid in os.listdir(task) if os.path.isdir(task) else []:
            try:
                with open(os.path.join(task, tid, "comm")) as f:
                    count += f.read().strip() == "JUCE MIDI Input"
            except OSError:
                pass
        return count

    def click(self, where):
        x, y = where
        run("xdotool", "mousemove", str(self.origin[0] + x), str(self.origin[1] + y), "click", "1")

    def type_into(self, where, text):
        self.click(where)
        time.sleep(1)
        run("xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace")
        run("xdotool", "type", "--delay", "200", text)

    def probe(self, *regions):
        """The brightest grey level (0 to 1) of each region (x, y, width, height) of the
        window as it is on screen now."""
        path = os.path.join(self.outdir, ".probe.png")
        run("import", "-window", "root", path)
        levels = []
        for x, y, w, h in regions:
            crop = "%dx%d+%d+%d" % (w, h, self.origin[0] + x, self.origin[1] + y)
            levels.append(float(run("convert", path, "-crop", crop, "+repage", "-colorspace", "Gray",
                                    "-format", "%[fx:maxima]", "info:")))
        os.remove(path)
        return levels

    def screenshot(self, name):
        path = os.path.join(self.outdir, name + ".png")
        run("import", "-window", "root", path)
        return path

    def box_text(self, where, previous=None, timeout=30):
        """Everything the text box at where holds, or None, copied through the clipboard.
        The program may take its time to copy: until then the clipboard has no owner,
        or still holds what was copied before."""
        self.click(where)
        time.sleep(0.5)
        run("xdotool", "key", "ctrl+a")
        time.sleep(0.5)
        run("xdotool", "key", "ctrl+c")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = read_clipboard(5)
            if text is not None and text != previous:
                return text
            time.sleep(1)
        return None

    def console_text(self):
        text = self.box_text(CONSOLE)
        # The program puts its next line in place of a selection; a click below the last
        # line clears it (a read-only editor ignores the caret keys).
        self.click(CONSOLE_END)
        time.sleep(1)
        return text

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def peers(listing, address):
    """The addresses connected to or from the port at address in an `aconnect -l` listing."""
    client, port = address.split(":")
    found, in_client, in_port = [], False, False
    for line in listing.splitlines():
        m = re.match(r"client (\d+):", line)
        if m:
            in_client, in_port = m.group(1) == client, False
            continue
        m = re.match(r"\s+(\d+) '", line)
        if m:
            in_port = in_client and m.group(1) == port
            continue
        m = re.match(r"\s+(Connecting To|Connected From): (.*)", line)
        if m and in_port:
            found += [p.split("[")[0].strip() for p in m.group(2).split(",")]
    return found


class Scenario:
    def __init__(self, name, binary, outroot):
        self.name = name
        self.outdir = os.path.join(outroot, name)
        os.makedirs(self.outdir, exist_ok=True)
        self.program = Program(binary, self.outdir)
        self.synths = []
        self.step = 0
        self.loads = []   # what each "Load from Synth" brought, and in the end its verdict
        self.notes = []

    def note(self, text):
        line = "[%s] %s" % (self.name, text)
        print(line, flush=True)
        self.notes.append(text)

    def snapshot(self, label):
        self.step += 1
        stem = "%02d-%s" % (self.step, label)
        listing = run("aconnect", "-l")
        with open(os.path.join(self.outdir, stem + ".aconnect.txt"), "w") as f:
            f.write(listing)
        self.program.screenshot(stem)
        return listing

    def synth(self, port_name, tag):
        synth = Synth(port_name, tag, os.path.join(self.outdir, "synth-%s.log" % tag))
        self.synths.append(synth)
        return synth

    def program_listens_to(self, synth):
        client = self.program.client()
        return client is not None and any(p.startswith("%d:" % client)
                                          for p in peers(run("aconnect", "-l"), synth.addresses["readable"]))

    def program_sends_to(self, synth):
        client = self.program.client()
        return client is not None and any(p.startswith("%d:" % client)
                                          for p in peers(run("aconnect", "-l"), synth.addresses["writable"]))

    def wait_until(self, condition, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.25)
        return condition()

    def open_patch_page(self):
        """Starts the program, opens "Patch Manager" and fills in bank and slot, which
        enables "Load from Synth". A window can be up before it takes clicks, so each
        step is checked on screen and tried again."""
        self.program.start()
        self.program.wait_for_window()
        self.note("window up, program's ALSA client %s" % self.program.client())
        for attempt in range(1, 11):
            self.program.locate()
            self.program.click(PATCH_TAB)
            time.sleep(2)
            # The current tab is underlined; the line lies just above the tab bar's edge.
            patch_line, firmware_line, background = self.program.probe(
                (PATCH_TAB[0] - 40, 45, 80, 3), (150 - 40, 45, 80, 3), (PATCH_TAB[0] - 40, 36, 80, 3))
            if patch_line > background and firmware_line <= background:
                break
        else:
            self.snapshot("tab-never-opened")
            raise Trouble("the Patch Manager tab never opened (window at %s)" % (self.program.origin,))
        for attempt in range(1, 6):
            self.program.type_into(BANK_BOX, BANK_LETTER)
            self.program.type_into(SLOT_BOX, SLOT_TEXT)
            time.sleep(2)
            # A disabled button's caption is drawn dimmer than the always enabled "Load File".
            load, load_file = self.program.probe(LOAD_CAPTION, LOAD_FILE_CAPTION)
            if abs(load - load_file) < 0.05:
                return
            self.note("Load from Synth still disabled (caption %.2f, Load File's %.2f); typing again" % (load, load_file))
        raise Trouble("Load from Synth never became enabled")

    def load(self, label):
        """Clicks "Load from Synth" and notes what the synthesizers got and sent. Whether
        the answer was heard is told once the console is read, at the end: selecting and
        copying its text while the program runs can itself change what it shows later."""
        before = {s.tag: s.counts() for s in self.synths}
        threads = self.program.midi_input_threads()
        self.program.click(LOAD_FROM_SYNTH)
        clicked = time.monotonic()
        requested = self.wait_until(lambda: any(s.counts()[0] > before[s.tag][0] for s in self.synths),
                                    REQUEST_TIMEOUT)
        self.wait_until(lambda: any(s.counts()[1] > before[s.tag][1] for s in self.synths), 5)
        time.sleep(ANSWER_SETTLE)
        self.snapshot(label)

        got, names = [], []
        for s in self.synths:
            with s.lock:
                new_requests = s.requests[before[s.tag][0]:]
                new_replies = s.replies[before[s.tag][1]:]
            got += ["%s received %s" % (s.tag, " ".join("%02X" % b for b in m)) for _, m in new_requests]
            got += ["%s replied %s" % (s.tag, name) for _, _, name in new_replies]
            names += [name for _, _, name in new_replies]
        self.loads.append({"label": label, "requested": requested, "names": names, "threads": threads,
                           "synth": "; ".join(got) or "nothing received",
                           "seconds": time.monotonic() - clicked})
        self.note("load %s: synth: %s | MIDI input threads at the click: %d" % (
            label, "; ".join(got) or "nothing received", threads))

    def judge(self):
        """Reads the console and the name box once, then gives each load its verdict:
        the k-th "Waiting for response..." the console shows belongs to the k-th load."""
        if not self.loads:
            return
        console = self.program.console_text()
        # An empty box copies nothing and leaves the console's text on the clipboard.
        name_box = self.program.box_text(NAME_BOX, console, 10)
        with open(os.path.join(self.outdir, "console.txt"), "w") as f:
            f.write(console if console is not None else "(clipboard unreadable)\n")
        self.note("console at the end: %s" % (" / ".join(l for l in (console or "").splitlines() if l.strip())
                                              if console is not None else "unreadable"))
        self.note("name box at the end: %s" % (repr(name_box) if name_box is not None else "empty or unreadable"))

        waiting = "Waiting for response..."
        segments = (console or "").split(waiting)[1:]
        if console is not None and len(segments) != len(self.loads):
            self.note("the console shows %d waits for %d loads" % (len(segments), len(self.loads)))
        for k, load in enumerate(self.loads):
            segment = segments[k] if k < len(segments) and len(segments) == len(self.loads) else None
            expected = ["Loaded patch %s%s:%s" % (BANK_LETTER, SLOT_TEXT, n) for n in load["names"]]
            last = k == len(self.loads) - 1
            if not load["requested"]:
                verdict = "no-request"
            elif not expected:
                verdict = "no-reply"
            elif segment is None:
                verdict = "unknown"
            elif any(e in segment for e in expected):
                verdict = "heard"
            elif last and name_box in load["names"]:
                # Taken, for the boxes show it, yet not logged.
                verdict = "unlogged"
            else:
                verdict = "deaf"
            shown = " / ".join(l for l in segment.splitlines() if l.strip()) if segment is not None else "?"
            load["verdict"] = verdict
            load["detail"] = "console after its wait: %s | synth: %s | MIDI input threads at the click: %d" % (
                shown or "(nothing)", load["synth"], load["threads"])
            self.note("load %s: %s; %s" % (load["label"], verdict, load["detail"]))

    def finish(self):
        try:
            if self.program.process is not None and self.program.process.poll() is None:
                self.judge()
        finally:
            self.program.stop()
        for s in self.synths:
            if s.to_program is not None:
                s.unplug()
        with open(os.path.join(self.outdir, "summary.txt"), "w") as f:
            for n in self.notes:
                f.write(n + "\n")


def baseline(sc):
    sim = sc.synth("Obrix Sim", "Sim")
    sim.plug()
    sc.note("Obrix Sim: %s" % sim.describe())
    sc.open_patch_page()
    if not sc.wait_until(lambda: sc.program_listens_to(sim), SUBSCRIBE_TIMEOUT):
        sc.note("the program never connected to Obrix Sim's readable port")
    sc.snapshot("ready")
    sc.load("baseline")
    sc.load("baseline-again")


def returns(sc):
    sim = sc.synth("Obrix Sim", "Sim")
    sim.plug()
    sc.open_patch_page()
    if not sc.wait_until(lambda: sc.program_listens_to(sim), SUBSCRIBE_TIMEOUT):
        sc.note("the program never connected to Obrix Sim's readable port")
    sc.snapshot("ready")
    sc.load("before-gone")
    before = dict(sim.addresses)
    listing_before = run("aconnect", "-i", "-o")

    gap = sim.replug()
    back = time.monotonic()
    listing_after = run("aconnect", "-i", "-o")
    with open(os.path.join(sc.outdir, "ports-before-and-after.txt"), "w") as f:
        f.write("before:\n%s\nafter:\n%s" % (listing_before, listing_after))
    same = before == sim.addresses
    sc.note("ports gone and back in %.1f ms: before %s, after %s: %s" % (
        gap * 1000, before, sim.addresses, "same numbers" if same else "NUMBERS DIFFER"))
    if not same:
        raise Trouble("the ports came back under other numbers")

    time.sleep(AFTER_RETURN)
    reconnected = sc.wait_until(lambda: sc.program_listens_to(sim), SUBSCRIBE_TIMEOUT)
    sc.note("%.1f s after the return the program %s connected to the readable port again" % (
        time.monotonic() - back, "is" if reconnected else "is NOT"))
    sc.snapshot("back")
    sc.load("after-return")


def two(sc):
    sim = sc.synth("Obrix Sim", "Sim")
    sim.plug()
    other = sc.synth("Obrix Two", "Two")
    other.plug()
    sc.note("Obrix Sim: %s; Obrix Two: %s" % (sim.describe(), other.describe()))
    sc.open_patch_page()
    if not sc.wait_until(lambda: sc.program_listens_to(sim), SUBSCRIBE_TIMEOUT):
        sc.note("the program never connected to Obrix Sim's readable port")
    sc.note("before the unplug the program listens to Sim: %s, to Two: %s; sends to Sim: %s, to Two: %s" % (
        sc.program_listens_to(sim), sc.program_listens_to(other),
        sc.program_sends_to(sim), sc.program_sends_to(other)))
    sc.snapshot("ready")

    sim.unplug()
    gone = time.monotonic()
    time.sleep(AFTER_RETURN)
    switched = sc.wait_until(lambda: sc.program_listens_to(other), SUBSCRIBE_TIMEOUT)
    sc.note("%.1f s after the unplug the program listens to Two: %s, sends to Two: %s" % (
        time.monotonic() - gone, switched, sc.program_sends_to(other)))
    sc.snapshot("unplugged")
    sc.load("after-unplug")


SCENARIOS = {"baseline": baseline, "returns": returns, "two": two}


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    binary, outroot = argv[1], argv[2]
    names = argv[3:] or list(SCENARIOS)
    unknown = [n for n in names if n not in SCENARIOS]
    if unknown:
        sys.stderr.write("unknown scenario(s): %s; known: %s\n" % (", ".join(unknown), ", ".join(SCENARIOS)))
        return 2

    worst = 0
    lines = []
    for name in names:
        sc = Scenario(name, binary, outroot)
        try:
            SCENARIOS[name](sc)
        except Trouble as e:
            sc.note("CHECK FAILED: %s" % e)
            worst = 2
        finally:
            sc.finish()
        for load in sc.loads:
            verdict = load.get("verdict", "unjudged")
            lines.append("%-9s %-14s %-10s %s" % (name, load["label"], verdict, load.get("detail", load["synth"])))
            if verdict != "heard":
                trouble = name == "baseline" or load["label"] == "before-gone" or verdict not in ("deaf", "unlogged")
                worst = max(worst, 2 if trouble else 1)
        if not sc.loads:
            worst = 2
        # Nothing of the program may be left to hold a client number the next scenario expects.
        leftovers = [c for c, (n, _) in sequencer_clients().items() if n.startswith("Obrix")]
        if leftovers:
            sc.note("clients still listed after the scenario: %s" % leftovers)

    with open(os.path.join(outroot, "summary.txt"), "w") as f:
        for line in lines:
            f.write(line + "\n")
    print("\n".join(["", "scenario  load           verdict    detail"] + lines), flush=True)
    return worst


if __name__ == "__main__":
    sys.exit(main(sys.argv))
