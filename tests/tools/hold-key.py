#!/usr/bin/env python3
"""hold-key.py KEYSYM MODIFIER...: another program's global shortcut, a key
grabbed on the root window of $DISPLAY with the modifiers named (control,
mod1, shift, mod4). Prints "holding" once the grab is in place and
"pressed" at each press of the key, until killed."""
import sys

from Xlib import X, XK, display
from Xlib.error import CatchError

masks = {"control": X.ControlMask, "mod1": X.Mod1Mask, "shift": X.ShiftMask, "mod4": X.Mod4Mask}
d = display.Display()
root = d.screen().root
code = d.keysym_to_keycode(XK.string_to_keysym(sys.argv[1]))
modifiers = 0
for name in sys.argv[2:]:
    modifiers |= masks[name]
error = CatchError()
root.grab_key(code, modifiers, True, X.GrabModeAsync, X.GrabModeAsync, onerror=error)
d.sync()
if error.get_error():
    sys.exit("the key is held by another program")
print("holding", flush=True)
while True:
    event = d.next_event()
    if event.type == X.KeyPress:
        print("pressed", flush=True)
