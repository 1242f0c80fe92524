#!/usr/bin/env python3
"""check_help.py SOURCE_DIR COPY_DIR VERSION [CHM]: every local link and anchor
of the help pages and of the table of contents resolves, every page is in the
CHM project, the copy beside the executable is the source with VERSION filled
in (and the pages that name a version name this one), and the CHM is a CHM."""
import configparser
import html.parser
import pathlib
import sys
import urllib.parse


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.ids = [], set()

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        for key in ("href", "src"):
            if key in a:
                self.links.append(a[key])
        if tag == "param" and a.get("name", "").lower() == "local":
            self.links.append(a["value"])


def parse(path):
    p = Links()
    p.feed(path.read_text(encoding="utf-8"))
    return p


def main():
    src, copy = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    version = sys.argv[3]
    chm = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None
    faults = []
    project = configparser.ConfigParser(allow_no_value=True, delimiters=("=",))
    project.optionxform = str
    project.read(src / "vantrel.hhp")
    listed = set(project["FILES"])
    pages = sorted(src.glob("*.html"))
    parsed = {p.name: parse(p) for p in pages}
    for name in [p.name for p in pages] + ["style.css"]:
        if name not in listed:
            faults.append(f"{name} is not in [FILES] of vantrel.hhp")
        made = (src / name).read_bytes().replace(b"@PROJECT_VERSION@", version.encode())
        if (copy / name).read_bytes() != made:
            faults.append(f"{copy / name} is not the source with version {version}")
    for name in ("about.html", "support.html"):
        if f"Vantrel 2004 v{version}" not in (copy / name).read_text(encoding="utf-8"):
            faults.append(f"{copy / name} does not name version {version}")
    sources = dict(parsed, **{"vantrel.hhc": parse(src / "vantrel.hhc")})
    for name, p in sources.items():
        for link in p.links:
            url = urllib.parse.urlsplit(link)
            if url.scheme or link.startswith("//"):
                continue
            target = url.path or name
            if not (src / target).is_file():
                faults.append(f"{name}: {link} names no file")
            elif url.fragment and url.fragment not in parsed.get(target, Links()).ids:
                faults.append(f"{name}: {link} names no anchor")
    if chm is not None and chm.read_bytes()[:4] != b"ITSF":
        faults.append(f"{chm} is not a compiled help file")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
