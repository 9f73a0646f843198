#!/usr/bin/python3
"""Makes docs/window.png and docs/window-phone.png: the page of propwin serve on the embedded
sample movie in headless Chromium, at desktop width and at a phone's, its video track chosen.

    /usr/bin/python3 scripts/window-screenshot.py [--propwin build/native/bin/propwin]
        [--out docs/window.png] [--phone-out docs/window-phone.png] [--target 1]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import propwin_browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def shoot(driver, url, target, width, mobile, out):
    """The whole page at `width` CSS pixels, the target chosen in its list, into `out`."""
    propwin_browser.set_viewport(driver, width, 900, mobile=mobile)
    driver.get(url)
    WebDriverWait(driver, 20).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
    driver.find_element(By.CSS_SELECTOR, '[data-select="%d"]' % target).click()
    time.sleep(0.5)  # the pictures
    height = driver.execute_script("return document.documentElement.scrollHeight")
    propwin_browser.set_viewport(driver, width, height, mobile=mobile)
    time.sleep(0.3)
    driver.save_screenshot(out)
    print("window-screenshot.py: wrote %s (%d x %d)" % (out, width, height))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--propwin", default=os.path.join(root, "build", "native", "bin", "propwin"))
    parser.add_argument("--out", default=os.path.join(root, "docs", "window.png"))
    parser.add_argument("--phone-out", default=os.path.join(root, "docs", "window-phone.png"))
    parser.add_argument("--width", type=int, default=1200)
    parser.add_argument("--phone-width", type=int, default=390)
    parser.add_argument("--target", type=int, default=1, help="the target shown: 0 the movie, N track N")
    args = parser.parse_args()

    server, url = propwin_browser.start_serve(args.propwin, [])
    driver, profile = propwin_browser.start_browser(args.width, 900)
    try:
        # The token is exchanged for a cookie at the first visit; later visits open the bare URL.
        shoot(driver, url, args.target, args.width, False, args.out)
        shoot(driver, url.split("?")[0], args.target, args.phone_width, True, args.phone_out)
    finally:
        propwin_browser.stop_browser(driver, profile)
        propwin_browser.stop_serve(server)


if __name__ == "__main__":
    main()
