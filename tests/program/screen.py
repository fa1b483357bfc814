"""A screen for the built program's windows: Xvfb with the openbox window manager, driven with
xdotool. Used by the journeys that press keys where a person would, and by scripts/try_guard.py."""
import os
import subprocess
import time

from program_world import seconds


class Display:
    """Xvfb with openbox (a real window manager) on the given display, its screen WIDTHxHEIGHTxDEPTH
    (`screen`, by default $TRY_GUARD_SCREEN or 1600x1000x24); xdotool presses keys and clicks
    there as a person would, and `import` takes screenshots into the folder `shots`."""

    def __init__(self, name, shots, screen=None):
        """`name` None: the first display free here, taken so that journeys started side by side
        never share one (Xvfb holds its display's lock: the one that loses tries the next)."""
        self.shots = shots
        screen = screen or os.environ.get("TRY_GUARD_SCREEN", "1600x1000x24")
        for candidate in [name] if name else [":%d" % number for number in range(71, 99)]:
            if self._start(candidate, screen, must=bool(name)):
                return
        raise RuntimeError("no free display")

    def _start(self, name, screen, must):
        """Xvfb and openbox on `name`; False when another server has it (an error if `must`)."""
        # Another server on the display (one left behind) would get the keys and clicks meant here.
        if subprocess.run(["xdpyinfo", "-display", name], capture_output=True).returncode == 0:
            if must:
                raise RuntimeError("the display %s is already in use" % name)
            return False
        server = subprocess.Popen(["Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + seconds(30)
        while subprocess.run(["xdpyinfo", "-display", name], capture_output=True).returncode != 0:
            if server.poll() is not None and not must:
                return False  # another journey's server took the display first
            if time.monotonic() > deadline:
                server.kill()
                raise RuntimeError("Xvfb did not start on " + name)
            time.sleep(0.2)
        if server.poll() is not None:  # the server answering is another's
            if must:
                raise RuntimeError("the display %s is already in use" % name)
            return False
        self.name = name
        self.processes = [server, subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=name),
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        time.sleep(1)
        return True

    def run(self, *arguments):
        done = subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True)
        return done.stdout.strip()

    def window_names(self):
        ids = self.run("search", "--onlyvisible", "--name", ".").split()
        return [self.run("getwindowname", window) for window in ids]

    def wait_for_window(self, text, limit=60):
        deadline = time.monotonic() + seconds(limit)
        while time.monotonic() < deadline:
            found = self.run("search", "--onlyvisible", "--name", text).split()
            if found:
                return found[0]
            time.sleep(0.3)
        return None

    def key(self, window, key):
        self.run("windowactivate", "--sync", window)
        self.run("key", "--window", window, key)

    def click_from_bottom_right(self, window, left, up):
        geometry = dict(line.split("=") for line in self.run("getwindowgeometry", "--shell", window).splitlines())
        self.run("windowactivate", "--sync", window)
        self.run("mousemove", "--window", window, str(int(geometry["WIDTH"]) - left),
                 str(int(geometry["HEIGHT"]) - up), "click", "1")

    def click_at(self, window, x, y):
        """A click at a place of the window, from its top left corner."""
        self.run("windowactivate", "--sync", window)
        self.run("mousemove", "--window", window, str(x), str(y), "click", "1")

    def keys(self, window, *keys):
        self.run("windowactivate", "--sync", window)
        for key in keys:
            self.run("key", "--window", window, key)
            time.sleep(0.3)

    def type_text(self, window, text):
        self.run("windowactivate", "--sync", window)
        self.run("type", "--window", window, "--delay", "20", text)

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-display", self.name, "-window", "root", path], capture_output=True)
        return path

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait()
