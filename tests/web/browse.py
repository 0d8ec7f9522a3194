#!/usr/bin/python3
# Drives a real browser (Debian's chromium, headless, through chromedriver)
# over karvelon-web as tst_web asks: the steps come as JSON on stdin, what the
# browser saw goes back as JSON on stdout. Downloads (CSV, PDF) are fetched
# with the browser's own session cookie, which scripts cannot read (HttpOnly)
# but the driver can.
import base64
import json
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--user-data-dir=" + profile, "--no-first-run", "--lang=ru"):
        options.add_argument(a)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def tables(driver):
    out = []
    for t in driver.find_elements(By.TAG_NAME, "table"):
        rows = []
        for tr in t.find_elements(By.CSS_SELECTOR, "tbody tr"):
            rows.append([td.text for td in tr.find_elements(By.TAG_NAME, "td")])
        out.append(rows)
    return out


def images(driver):
    # naturalWidth is 0 for a picture the browser could not show.
    return [{"alt": i.get_attribute("alt"), "src": i.get_attribute("src"), "width": i.get_property("naturalWidth")}
            for i in driver.find_elements(By.TAG_NAME, "img")]


def page(driver):
    alert = None
    try:
        alert = driver.switch_to.alert.text
    except NoAlertPresentException:
        pass
    return {"url": driver.current_url, "title": driver.title, "text": driver.find_element(By.TAG_NAME, "body").text,
            "source": driver.page_source, "tables": tables(driver), "images": images(driver), "alert": alert}


def fetch(base, path, cookie=None, fields=None):
    # A GET with the session's cookie, or a form POSTed as a script would.
    request = urllib.request.Request(base + path, headers={"Cookie": "kvsession=" + cookie} if cookie else {},
                                     data=urllib.parse.urlencode(fields).encode() if fields is not None else None)
    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(request) as r:
            return {"status": r.status, "headers": dict(r.headers), "body": base64.b64encode(r.read()).decode()}
    except urllib.error.HTTPError as e:
        return {"status": e.code, "headers": dict(e.headers), "body": base64.b64encode(e.read()).decode()}


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def login(driver, base, user, password):
    driver.get(base + "/login")
    driver.find_element(By.NAME, "user").send_keys(user)
    driver.find_element(By.NAME, "password").send_keys(password)
    submit(driver, "button[type=submit]")
    return page(driver)


def submit(driver, button):
    # A click sends the form; the page it leads to may come later (a refused
    # log-in is answered late), and is read only once the old one is gone.
    old = driver.find_element(By.CSS_SELECTOR, button)
    old.click()
    WebDriverWait(driver, 60).until(expected_conditions.staleness_of(old))


def session_cookie(driver):
    for c in driver.get_cookies():
        if c["name"] == "kvsession":
            return c
    return None


def main():
    ask = json.load(sys.stdin)
    base = ask["base"]
    result = []
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        try:
            for step in ask["steps"]:
                kind = step["do"]
                if kind == "login":
                    driver.delete_all_cookies()
                    seen = login(driver, base, step["user"], step["password"])
                    seen["cookie"] = session_cookie(driver)
                elif kind == "get":
                    driver.get(base + step["path"])
                    seen = page(driver)
                elif kind == "fetch":
                    c = session_cookie(driver)
                    seen = fetch(base, step["path"], c["value"] if c else None)
                elif kind == "post":
                    # A form sent at once, as fast as a script would send it.
                    seen = fetch(base, step["path"], fields=step["fields"])
                elif kind == "forge":
                    # A cookie of our own making in place of the server's.
                    driver.get(base + "/login")
                    driver.delete_all_cookies()
                    driver.add_cookie({"name": "kvsession", "value": step["value"], "path": "/"})
                    driver.get(base + step["path"])
                    seen = page(driver)
                elif kind == "logout":
                    submit(driver, "header form button")
                    seen = page(driver)
                    seen["cookie"] = session_cookie(driver)
                else:
                    raise ValueError(kind)
                result.append(seen)
        finally:
            driver.quit()
    json.dump(result, sys.stdout, ensure_ascii=False)


main()
