#!/usr/bin/python3
"""Reads the accessible tree of a running Ketrun window over AT-SPI and checks
what a screen reader says for its controls. Ketrun was started with the MAIN
file given on its command line and nothing else chosen.

Usage: check_names.py PID MAIN_PATH SECONDS
Prints nothing and exits 0 when every name is right; otherwise one
"check-accessibility: ..." line per fault and exit 1."""

import os
import sys
import time

import pyatspi

# (role, name, description) of the controls that don't speak for themselves.
# %s is the MAIN file's name, %p its path.
EXPECTED = [
    ("push button", "Select MAIN file", "MAIN file: %s"),
    ("label", "MAIN file: %s", "%p"),
    ("push button", "Select V-CLEAN file", "V-CLEAN file: none"),
    ("label", "V-CLEAN file: none", ""),
    ("push button", "Select CLEAN file", "CLEAN file: none"),
    ("label", "CLEAN file: none", ""),
    ("push button", "Select START file", "START file: none"),
    ("label", "START file: none", ""),
    ("push button", "Select END file", "END file: none"),
    ("label", "END file: none", ""),
    ("push button", "Change file extension", "File extension: gcode"),
    ("label", "File extension: gcode", None),
    ("push button", "Change comment character", "Comment character: ;"),
    ("label", "Comment character: ;", None),
    ("push button", "Change tool change code", "Tool change code: M0 ==== TOOL CHANGE ===="),
    ("label", "Tool change code: M0 ==== TOOL CHANGE ====", None),
    ("check box", "Concatonate Files", None),
    ("list", "Messages", None),
    ("scroll bar", "Scroll the messages", None),
    ("frame", "Checklist", None),
    ("push button", "Exit", None),
    ("push button", "Start...", None),
]

# Controls a user reaches; each must have a name, and no two buttons the same.
CONTROLS = {"push button", "check box", "list", "scroll bar", "menu item"}


def fail(faults):
    for fault in faults:
        print("check-accessibility: " + fault)
    sys.exit(1)


def find_window(pid):
    """The application's window titled Ketrun, or None while it isn't there yet."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        for window in app:
            if window is not None and window.name == "Ketrun":
                return window
    return None


def running(pid):
    """False once the process has ended, also while it is a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_for_window(pid, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not running(pid):
            fail([f"ketrun (process {pid}) ended before its window was on the AT-SPI bus"])
        try:
            window = find_window(pid)
        except Exception:  # the registry may not answer yet
            window = None
        if window is not None and window.childCount > 0:
            return window
        time.sleep(0.2)
    fail([f"no accessible window 'Ketrun' of process {pid} on the AT-SPI bus within {seconds} s"])


def nodes(node):
    """(role, name, description) of `node` and everything under it."""
    found = [(node.getRoleName(), node.name, node.description)]
    for child in node:
        if child is not None:
            found.extend(nodes(child))
    return found


def check(tree, main_path):
    def filled(text):
        return text.replace("%s", os.path.basename(main_path)).replace("%p", main_path)

    faults = []
    for role, name, description in EXPECTED:
        name = filled(name)
        matches = [found for found in tree if found[0] == role and found[1] == name]
        if not matches:
            near = sorted({found[1] for found in tree if found[0] == role})
            faults.append(f"no {role} named '{name}'; the {role}s are named: {near}")
        elif description is not None and matches[0][2] != filled(description):
            faults.append(f"the {role} '{name}' is described as '{matches[0][2]}', not '{filled(description)}'")
    for role, name, _ in tree:
        if role in CONTROLS and not name:
            faults.append(f"a {role} has no name")
    buttons = [name for role, name, _ in tree if role == "push button"]
    for name in sorted({name for name in buttons if buttons.count(name) > 1}):
        faults.append(f"{buttons.count(name)} push buttons are named '{name}'")
    return faults


def main():
    pid, main_path, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    window = wait_for_window(pid, seconds)
    faults = check(nodes(window), main_path)
    if faults:
        fail(faults)


if __name__ == "__main__":
    main()
