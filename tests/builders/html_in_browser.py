#!/usr/bin/env python3
"""Builds a browser preview page with tolvex-cli for a project and a page whose names hold a space and a
"<", opens it in headless Chromium and checks on the screenshot that the picture is shown, whole and at
its size. Exit 77 (skipped) when no Chromium is installed.

usage: html_in_browser.py TOLVEX-CLI [SCREENSHOT-COPY]"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

W, H = 120, 80


def chromium():
    for name in (os.environ.get("TVX_CHROMIUM", ""), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def chromium_command(browser, profile, *extra):
    """The flags every headless start here takes (no network, no first-run work, its own profile)."""
    args = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--hide-scrollbars", "--user-data-dir=" + str(profile)]
    # Chromium refuses to start as root with its sandbox; people run it as themselves.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    return args + list(extra)


def main():
    cli = sys.argv[1]
    browser = chromium()
    if browser is None:
        print("no Chromium on PATH: skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="tvx-html-") as tmp:
        tmp = pathlib.Path(tmp)
        env = dict(os.environ, XDG_CONFIG_HOME=str(tmp / "config"), TMPDIR=str(tmp))
        # Red with a blue square in its top-left corner, so the shot shows which way up it is.
        picture = Image.new("RGB", (W, H), (255, 0, 0))
        picture.paste((0, 0, 255), (0, 0, 20, 20))
        picture.save(tmp / "pic.bmp")
        project = tmp / "my <odd> name.tvx"
        page = tmp / "my page.html"
        subprocess.run([cli, "new", "-o", str(project), str(tmp / "pic.bmp")], check=True, env=env)
        subprocess.run([cli, "build", str(project), "--html", str(page)], check=True, env=env)

        shot = tmp / "shot.png"
        args = chromium_command(browser, tmp / "profile", "--window-size=400,300", "--screenshot=" + str(shot),
                                page.as_uri())
        subprocess.run(args, check=True, env=env, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if len(sys.argv) > 2:
            shutil.copy(shot, sys.argv[2])

        image = Image.open(shot).convert("RGB")
        red = [(x, y) for y in range(image.height) for x in range(image.width)
               if image.getpixel((x, y)) == (255, 0, 0)]
        if not red:
            print("the picture is not on the page")
            return 1
        left = min(x for x, _ in red)
        top = min(y for _, y in red)
        right = max(x for x, _ in red) + 1
        bottom = max(y for _, y in red) + 1
        problems = []
        if (right - left, bottom - top) != (W, H):
            problems.append(f"picture shown at {right - left} x {bottom - top}, not {W} x {H}")
        if abs((left + right) / 2 - image.width / 2) > 2:
            problems.append(f"picture not centred: {left}..{right} of {image.width}")
        if image.getpixel((left + 5, top + 5)) != (0, 0, 255):
            problems.append("the blue corner is not at the top left")
        for p in problems:
            print(p)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
