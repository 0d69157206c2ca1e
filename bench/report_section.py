"""One section of bench/results.md, written in place of the section of an
earlier run (from its title to the next "## " title), or appended."""
import os


def replace_section(report, title, section):
    text = open(report, encoding="utf-8").read() if os.path.exists(report) else "# Benchmark results\n\n"
    start = text.find(title)
    if start >= 0:
        end = text.find("\n## ", start + len(title))
        text = text[:start] + section + (text[end + 1:] if end >= 0 else "")
    else:
        text = text.rstrip("\n") + "\n\n" + section
    open(report, "w", encoding="utf-8").write(text)
