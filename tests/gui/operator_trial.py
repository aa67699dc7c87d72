#!/usr/bin/python3
"""The passport as a Russian operator with a screen reader meets it: the real
program on a virtual screen, read through AT-SPI, driven by physical keys
alone under the Russian layout.

  operator_trial.py <demo folder> <tree dump file>

The program runs already (channel DI_5, view H) in the same session bus. It
checks what a screen reader reads, unlocks the write buttons with their chord,
switches on the incompatibility mask and sets its bit 15 by keyboard, saves,
answers the information box and closes; the caller checks the files."""

import sys
import time

import pyatspi
from Xlib import X, display
from Xlib.ext import xtest

folder, dump_path = sys.argv[1], sys.argv[2]

# Physical keys (evdev key codes + 8), whatever the layout types for them.
KEY = {"Tab": 23, "space": 65, "Return": 36, "Control": 37, "Alt": 64, "Shift": 50,
       "K": 45}

x = display.Display()


def press(*names):
    for name in names:
        xtest.fake_input(x, X.KeyPress, KEY[name])
    for name in reversed(names):
        xtest.fake_input(x, X.KeyRelease, KEY[name])
    x.sync()
    time.sleep(0.25)


def fail(message):
    print("operator_trial: " + message, file=sys.stderr)
    sys.exit(1)


def find_app():
    deadline = time.time() + 20
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "chanspect":
                frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
                if frames:
                    return app
        time.sleep(0.3)
    fail("the program never showed up on the accessibility bus")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def states(node):
    return set(node.getState().getStates())


def by_name(app, role, name):
    for node in walk(app):
        if node.getRoleName() == role and node.name == name:
            return node
    fail("no %s named %r" % (role, name))


def text_of(node):
    return node.queryText().getText(0, -1)


def focused(app):
    for node in walk(app):
        if pyatspi.STATE_FOCUSED in states(node):
            return node
    return None


def tab_to(app, role, name, limit=150):
    seen = []
    for _ in range(limit):
        node = focused(app)
        seen.append(None if node is None else node.name)
        if node is not None and node.getRoleName() == role and node.name == name:
            return node
        press("Tab")
    fail("Tab never reached the %s %r; focus went %s" % (role, name, " > ".join(map(str, seen[:30]))))


app = find_app()
time.sleep(1)

# What a screen reader reads: the tree with every name, description and state.
with open(dump_path, "w", encoding="utf-8") as out:
    def dump(node, depth):
        line = "%s%s [%s] %s" % ("  " * depth, node.getRoleName(), node.name, node.description)
        if pyatspi.STATE_CHECKED in states(node):
            line += " (отмечен)"
        if pyatspi.STATE_ENABLED not in states(node):
            line += " (недоступен)"
        try:
            line += " = " + text_of(node)
        except NotImplementedError:
            pass
        out.write(line.rstrip() + "\n")
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1)
    dump(app, 0)

window = app.getChildAtIndex(0)
if window.getRoleName() != "frame" or window.name != "Паспорт канала":
    fail("the window reads as %s %r" % (window.getRoleName(), window.name))
expected = {"Имя канал": "DI_5", "Вид": "Вид: H", "Комментарий": "Насос 1: работа / авария",
            "Реальное": "1"}
for name, text in expected.items():
    labels = [n for n in walk(app) if n.getRoleName() == "label" and n.name == name and n.description]
    if not labels or labels[0].description != text:
        fail("label %r reads %r, not %r" % (name, labels[0].description if labels else None, text))
start = by_name(app, "push button", "Состояние при старте")
if start.description not in ("ON", "OFF"):
    fail("the start state reads %r" % start.description)
tabs = [n for n in walk(app) if n.getRoleName() == "page tab list"]
if not tabs or tabs[0].name != "Страницы паспорта" or tabs[0].childCount != 2:
    fail("the tab list reads %r" % ([(t.name, t.childCount) for t in tabs],))

# Keyboard alone from here. With no window manager on the virtual screen the
# window is given the input focus, as a click on its title would.
def x_window(node, title):
    name = node.get_full_property(x.intern_atom("_NET_WM_NAME"), x.intern_atom("UTF8_STRING"))
    if name is not None and name.value.decode("utf-8", "replace") == title:
        return node
    for child in node.query_tree().children:
        found = x_window(child, title)
        if found is not None:
            return found
    return None


passport = x_window(x.screen().root, "Паспорт канала")
if passport is None:
    fail("no X window titled 'Паспорт канала'")
passport.set_input_focus(X.RevertToParent, X.CurrentTime)
x.sync()
time.sleep(0.5)

save = by_name(app, "push button", "Сохранить (DBB)")
if pyatspi.STATE_ENABLED in states(save):
    fail("the write buttons are unlocked before the chord")
tab_to(app, "text", "Период")
press("Control", "Alt", "Shift", "K")
if pyatspi.STATE_ENABLED not in states(save):
    fail("the chord left the write buttons locked under this layout")
period = by_name(app, "text", "Период")
if text_of(period) != "1":
    fail("the chord's letter reached the period edit: %r" % text_of(period))

# The masks page, then the incompatibility switch and its bit 15.
press("Control", "Tab")
switch = tab_to(app, "check box", "Несовместимость, включена")
press("space")
if pyatspi.STATE_CHECKED not in states(switch):
    fail("space did not switch the incompatibility mask on")
tab_to(app, "check box", "Несовместимость, бит 15")
press("space")
value = text_of(by_name(app, "text", "Несовместимость, значение"))
if value != "80FF":
    fail("the mask reads %r after bit 15 by keyboard, not 80FF" % value)

tab_to(app, "push button", "Сохранить (DBB)")
press("space")

# The box that ends the save: focused as a window manager would, answered by
# Return, and its words kept for the log of this trial.
box = None
deadline = time.time() + 20
while box is None and time.time() < deadline:
    time.sleep(0.3)
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None and top.getRoleName() in ("dialog", "alert"):
            box = top
if box is None:
    fail("no message box after the save")
words = [n.name or n.description for n in walk(box) if n.getRoleName() == "label"]
print("operator_trial: the save said: %s" % " | ".join(w for w in words if w))
box_window = x_window(x.screen().root, box.name)
if box_window is None:
    fail("no X window for the box %r" % box.name)
box_window.set_input_focus(X.RevertToParent, X.CurrentTime)
x.sync()
time.sleep(0.3)
press("Return")
time.sleep(0.5)
passport.set_input_focus(X.RevertToParent, X.CurrentTime)
x.sync()
time.sleep(0.3)
tab_to(app, "push button", "Закрыть")
press("space")
print("operator_trial: read, unlocked, edited by keyboard and saved")
