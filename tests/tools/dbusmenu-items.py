#!/usr/bin/env python3
"""Reads com.canonical.dbusmenu GetLayout as gdbus prints it (stdin) and
prints the top-level items a host would draw, one a line:
LABEL on|off (separators and hidden items left out)."""
import re
import sys

text = sys.stdin.read()
# Children of the root: (id, {properties}, [children]) inside <...>.
for props in re.findall(r"<\(\d+, \{([^}]*)\}, @?a?v? ?\[\]\)>", text):
    values = dict(re.findall(r"'([a-z-]+)': <([^>]*)>", props))
    if values.get("type") == "'separator'" or values.get("visible") == "false":
        continue
    label = values.get("label", "''").strip("'")
    print(label, "off" if values.get("enabled") == "false" else "on")
