#!/usr/bin/env python3
"""Installs a build into a temporary prefix with `cmake --install` and checks what lands
there: exactly the expected files, icons of the size their folder names, and the desktop
entry, AppStream metainfo and manual page as the desktop's own tools read them."""
import pathlib
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
APP_ID = "example.qinglan.orrindal"
EXPECTED = {
    "bin/orrindal",
    "bin/orrindal-lookup",
    "share/bash-completion/completions/orrindal-lookup",
    "share/man/man1/orrindal-lookup.1.gz",
    "share/stardict/dic/orrindal/orrindal.ifo",
    "share/stardict/dic/orrindal/orrindal.idx",
    "share/stardict/dic/orrindal/orrindal.dict.dz",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/icons/hicolor/scalable/apps/orrindal.svg",
    "share/man/man1/orrindal.1.gz",
    "share/doc/orrindal/copyright",
    "share/doc/orrindal/changelog.gz",
} | {f"share/icons/hicolor/{n}x{n}/apps/orrindal.png" for n in ICON_SIZES}

failures = []


def run(args, warnings_fail=False):
    """Runs a tool; a failure, or with warnings_fail any word on stderr, is recorded."""
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0 or (warnings_fail and result.stderr.strip()):
        output = result.stderr if warnings_fail else result.stdout + result.stderr
        failures.append(f"{' '.join(map(str, args))} (exit {result.returncode}):\n{output}")
    return result


def png_size(path):
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        prefix = pathlib.Path(tmp)
        if run(["cmake", "--install", build, "--prefix", prefix]).returncode != 0:
            return report()
        landed = {str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file()}
        expected = set(EXPECTED)
        # Synonyms only when the dictionary has alias titles.
        if (pathlib.Path(build) / "stardict/orrindal/orrindal.syn").exists():
            expected.add("share/stardict/dic/orrindal/orrindal.syn")
        if landed != expected:
            failures.append(f"missing: {sorted(expected - landed)}\n"
                            f"unexpected: {sorted(landed - expected)}")
        for n in ICON_SIZES:
            png = prefix / f"share/icons/hicolor/{n}x{n}/apps/orrindal.png"
            if png.exists() and png_size(png) != (n, n):
                failures.append(f"{png.name} in {n}x{n} is {png_size(png)}")

        run(["desktop-file-validate", prefix / f"share/applications/{APP_ID}.desktop"])
        # Validates the metainfo and that its desktop entry and icon are in the tree.
        run(["appstreamcli", "validate-tree", "--no-net", prefix])
        for page in ("orrindal", "orrindal-lookup"):
            run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                 prefix / f"share/man/man1/{page}.1.gz"], warnings_fail=True)
        # The installed lookup reads the dictionary carried in itself.
        lookup = run([prefix / "bin/orrindal-lookup", "--list", "蛇"])
        if "蛇" not in lookup.stdout.splitlines():
            failures.append(f"orrindal-lookup --list 蛇 printed {lookup.stdout!r}")
    return report()


def report():
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
