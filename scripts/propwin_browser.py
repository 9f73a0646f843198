"""Headless Chromium driven over WebDriver (python3-selenium), and propwin serve started on a
free port: what the browser tests and the screenshot script share.

Chromium is found on PATH (chromium, chromium-browser, google-chrome) or in the environment
variable PROPWIN_CHROMIUM; its driver likewise (chromedriver, or PROPWIN_CHROMEDRIVER).
"""
import os
import re
import shutil
import subprocess
import tempfile

# Chromium's own traffic (updates, sync, lookups) stays off: the page is all it needs.
CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
]


def find_chromium():
    """The paths of Chromium and its WebDriver, or None for what is missing."""
    browser = os.environ.get("PROPWIN_CHROMIUM") or next(
        (shutil.which(n) for n in ("chromium", "chromium-browser", "google-chrome") if shutil.which(n)), None)
    driver = os.environ.get("PROPWIN_CHROMEDRIVER") or shutil.which("chromedriver")
    return browser, driver


def start_browser(width=1280, height=900):
    """A new headless Chromium with an empty profile of its own; (driver, profile folder)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    browser, driver_path = find_chromium()
    if not browser or not driver_path:
        raise RuntimeError("Chromium or its driver is not installed (Debian: chromium, chromium-driver)")
    profile = tempfile.mkdtemp(prefix="propwin-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)]:
        options.add_argument(flag)
    # Chromium does not start as root with its sandbox; no one else needs it turned off.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
    return driver, profile


def set_viewport(driver, width, height, mobile=False):
    """Lays the page out in a viewport of `width` x `height` CSS pixels, as a phone of that width
    shows it with `mobile` (the window of headless Chromium is kept wider than a phone's)."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def clear_viewport(driver):
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def stop_browser(driver, profile):
    try:
        driver.quit()
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def start_serve(propwin, arguments, timeout=30, environment=None):
    """Starts `propwin serve ARGUMENTS --port 0` and reads the URL it prints, which carries the
    run's token (the first visit exchanges it for a cookie); (process, url)."""
    process = subprocess.Popen([propwin, "serve", *arguments, "--port", "0"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, env=environment)
    line = process.stdout.readline()
    found = re.search(r"(http://\S+:\d+/\?token=[0-9a-f]+)", line)
    if not found:
        rest = process.communicate(timeout=timeout)[0] if process.poll() is not None else ""
        process.kill()
        raise RuntimeError("propwin serve did not start: " + line + rest)
    return process, found.group(1)


def stop_serve(process, timeout=30):
    """Ends the server as Ctrl-C does; its exit code and the rest of its output."""
    process.terminate()
    output = process.communicate(timeout=timeout)[0]
    return process.returncode, output
