#!/usr/bin/python3
"""Makes docs/window.png: the page of propwin serve on the embedded sample movie, in headless
Chromium.

    /usr/bin/python3 scripts/window-screenshot.py [--propwin build/native/bin/propwin] [--out docs/window.png]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import propwin_browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--propwin", default=os.path.join(root, "build", "native", "bin", "propwin"))
    parser.add_argument("--out", default=os.path.join(root, "docs", "window.png"))
    parser.add_argument("--width", type=int, default=1200)
    parser.add_argument("--height", type=int, default=2100)
    args = parser.parse_args()

    server, url = propwin_browser.start_serve(args.propwin, [])
    driver, profile = propwin_browser.start_browser(args.width, args.height)
    try:
        driver.get(url)
        WebDriverWait(driver, 20).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
        time.sleep(0.5)  # the pictures
        driver.save_screenshot(args.out)
    finally:
        propwin_browser.stop_browser(driver, profile)
        propwin_browser.stop_serve(server)
    print("window-screenshot.py: wrote " + args.out)


if __name__ == "__main__":
    main()
