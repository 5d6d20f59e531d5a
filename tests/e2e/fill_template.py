#!/usr/bin/env python3
"""Fills a translation template as a translator would: the empty translation of each named entry
is replaced. Usage: fill_template.py TEMPLATE OUT [GROUP ENTRY TRANSLATION]...
GROUP is a header as written ("[strings]", "[dialog STARTDLG]", "[layout]"), ENTRY the left side
as written ('"Install"', 'size', 'direction'), TRANSLATION the text as it goes between the quotes
(escapes written out). An entry that is not in the template is an error."""
import sys

src, dst, *rest = sys.argv[1:]
wanted = {(rest[i], rest[i + 1]): rest[i + 2] for i in range(0, len(rest), 3)}
done = set()
out = []
group = None
with open(src, encoding="utf-8") as f:
    for line in f:
        line = line.rstrip("\n")
        if line.startswith("["):
            group = line
        for (g, entry), text in wanted.items():
            if g == group and line == entry + ' = ""':
                line = entry + ' = "' + text + '"'
                done.add((g, entry))
        out.append(line)
missing = set(wanted) - done
if missing:
    sys.exit("not in the template: %s" % sorted(missing))
with open(dst, "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
