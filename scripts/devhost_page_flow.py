#!/usr/bin/env python3
"""Clicks the development host's page through the whole verification flow in
headless Chromium, and keeps a screenshot.

  scripts/devhost_page_flow.py DEVHOST PLUGIN OUTPUT-DIR [OTHER-PLUGIN]

Starts DEVHOST on a free port of 127.0.0.1 with PLUGIN, opens its page, and as
a person would: signs in, enables the feature, sends a token, reads the token
the simulated service sent from the page, verifies it, sees is-verified turn
true (pushed over /events), invalidates, and sees is-verified turn false
again. On the way it checks that a signed-out load leaves the browser's console
free of errors, that the gates beside is-verified follow the configuration and
the session, that a summonerId that is not a whole number is refused in the
form, that a spent token is marked, and that the header fits 420 px. The host
watches a copy of PLUGIN (--watch): a rebuild that is no library, then a good
one, each show their notice on the page. OUTPUT-DIR receives page.png
(verified), invalidated.png, narrow.png, reloaded.png, the host's output
(devhost.log) and the browser's console (console.log). Exits non-zero on any
failure, naming the step.

With OTHER-PLUGIN (the greeting example), a second pass starts the host with
it alone, its profile found by its name, and checks that the page builds that
plug-in's resource and routes with nothing of account verification on show:
it signs in through the resource's card and sends a welcome through the
route's card (greeting.png, greeting-devhost.log, greeting-console.log).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

STEP_SECONDS = 20
# The page's marks of an answer's outcome (--good and --bad in style.css).
GOOD = "rgb(27, 138, 75)"
BAD = "rgb(192, 57, 43)"
IS_VERIFIED = "/qel-account-verification/v1/is-verified"
SESSION = "/qel-login/v1/session"
# Values of summonerId the form refuses rather than send as 0 or a fraction.
REFUSED_SUMMONER_IDS = ["", "12e", "1.5"]
NARROW_WIDTH = 420


class Host:
    """The development host as a child process; its output goes to a file."""

    def __init__(self, program, plugin, log_path):
        self.log = open(log_path, "w")
        # Standard input stays open: its end would stop the host.
        self.process = subprocess.Popen(
            [program, "--port", "0", "--plugin", plugin, "--watch"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.address = None
        found = threading.Event()

        def drain():
            for line in self.process.stdout:
                self.log.write(line)
                self.log.flush()
                match = re.search(r"http://127\.0\.0\.1:(\d+)", line)
                if match and self.address is None:
                    self.address = "http://127.0.0.1:" + match.group(1)
                    found.set()
            found.set()

        self.reader = threading.Thread(target=drain, daemon=True)
        self.reader.start()
        if not found.wait(30) or self.address is None:
            self.stop()
            raise RuntimeError("the development host printed no address (see devhost.log)")

    def stop(self):
        """SIGTERM, as a user's Ctrl-C; the exit code, which should be 0."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)
        self.log.close()
        return self.process.returncode


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1500,1050", "--hide-scrollbars"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def host_status(address, path):
    """The HTTP status the host answers a GET of path with."""
    try:
        with urllib.request.urlopen(address + path, timeout=STEP_SECONDS) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


class Flow:
    def __init__(self, driver, address):
        self.driver = driver
        self.address = address
        self.console = []

    def console_errors(self):
        """The browser console's errors since the last look; every entry is kept for console.log."""
        entries = self.driver.get_log("browser")
        self.console.extend(entries)
        return [entry["message"] for entry in entries if entry.get("level") == "SEVERE"]

    def gates(self):
        return tuple(self.attribute(gate, "data-state") for gate in ("gate-feature", "gate-password", "gate-session"))

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def until(self, what, condition, seconds=STEP_SECONDS):
        print("  " + what, flush=True)
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.1).until(lambda d: condition())
        except TimeoutException:
            raise AssertionError("timed out: " + what) from None

    def text(self, element_id):
        return self.element(element_id).text

    def attribute(self, element_id, name):
        return self.element(element_id).get_attribute(name)

    def outcome_mark(self, operation):
        """A route answer's outcome and the colour of its mark."""
        answer = self.element("answer-" + operation)
        colour = self.driver.execute_script("return getComputedStyle(arguments[0]).borderLeftColor", answer)
        return answer.get_attribute("data-outcome"), colour

    def event_lines(self):
        return [item.text for item in self.driver.find_elements(By.CSS_SELECTOR, "#events li")]

    def click(self, element_id):
        self.element(element_id).click()

    def open(self):
        """Loads the page and waits for its /events connection."""
        self.driver.get(self.address + "/")
        self.until("the page connects to /events", lambda: self.attribute("connection", "data-state") == "open")

    def call_route(self, operation):
        """Clicks a route's Send button and waits for its answer; the answer's text."""
        answer = "answer-" + operation
        # The page marks the answer done when it arrives; the mark is cleared first.
        self.driver.execute_script("document.getElementById(arguments[0]).dataset.state = 'sent'", answer)
        self.click("call-" + operation)
        self.until(operation + " answers", lambda: self.attribute(answer, "data-state") == "done")
        return self.text(answer)


def run(flow, address, output):
    driver = flow.driver
    flow.open()
    flow.until("the route cards are built from /openapi.json",
               lambda: len(driver.find_elements(By.ID, "call-PostQelAccountVerificationV1Verify")) == 1)
    flow.until("is-verified shows the disabled feature's answer",
               lambda: flow.attribute("verified-card", "data-state") == "true"
               and "toggle disabled" in flow.text("is-verified-detail"))
    # The green answer with the feature off makes sense next to the gates.
    flow.until("the gates show feature off, password off, signed out (read at load without a 404)",
               lambda: flow.gates() == ("off", "off", "off") and flow.text("gate-session") == "signed out")
    errors = flow.console_errors()
    if errors:
        raise AssertionError("a signed-out load left errors in the browser console: %s" % errors)

    summoner = flow.element("session-summonerId")
    for value in REFUSED_SUMMONER_IDS:
        summoner.clear()
        summoner.send_keys(value)
        driver.execute_script("document.getElementById('session-value').textContent = ''")
        flow.click("session-put")
        flow.until("summonerId %r is refused in the form" % value,
                   lambda: flow.text("session-value").startswith("Not sent: summonerId"))
        if summoner.get_attribute("aria-invalid") != "true":
            raise AssertionError("summonerId %r is refused but the field is not marked" % value)
        if host_status(flow.address, SESSION) != 404:
            raise AssertionError("summonerId %r was sent: the host has a session" % value)
    summoner.clear()
    summoner.send_keys("1001")

    flow.click("session-put")
    flow.until("the session is signed in", lambda: '"SUCCEEDED"' in flow.text("session-value"))
    flow.until("the session's gate shows signed in", lambda: flow.gates()[2] == "on")
    if summoner.get_attribute("aria-invalid") is not None:
        raise AssertionError("the accepted summonerId is still marked")

    if not flow.element("config-Enabled").is_selected():
        flow.click("config-Enabled")
    flow.click("config-put")
    flow.until("the feature is enabled", lambda: '"Enabled": true' in flow.text("config-value"))
    flow.until("the feature's gate shows on", lambda: flow.gates() == ("on", "off", "on"))

    # authenticate gives its default answer (no message, status 500) while
    # the password gate is off; the page names the gate.
    answer = flow.call_route("PostQelAccountVerificationV1Authenticate")
    if '"status": 500' not in answer or "PasswordEnabled is false" not in flow.text(
            "note-PostQelAccountVerificationV1Authenticate"):
        raise AssertionError("authenticate with the password gate off is not explained: %s / %s" % (
            answer, flow.text("note-PostQelAccountVerificationV1Authenticate")))

    answer = flow.call_route("PostQelAccountVerificationV1SendToken")
    if not answer.startswith("HTTP 200") or '"success": true' not in answer:
        raise AssertionError("send-token answered: " + answer)
    flow.until("the simulated service's token shows on the page",
               lambda: re.fullmatch(r"\d{6}", flow.attribute("sim-token", "data-token") or "") is not None)
    token = flow.attribute("sim-token", "data-token")
    print("  token " + token, flush=True)

    flow.click("use-token")
    field = flow.element("field-PostQelAccountVerificationV1Verify-token")
    if field.get_attribute("value") != token:
        raise AssertionError("the verify form did not take the token: " + field.get_attribute("value"))
    before = len(flow.event_lines())
    answer = flow.call_route("PostQelAccountVerificationV1Verify")
    if not answer.startswith("HTTP 200") or '"success": true' not in answer:
        raise AssertionError("verify answered: " + answer)
    if flow.outcome_mark("PostQelAccountVerificationV1Verify") != ("success", GOOD):
        raise AssertionError("a verified token is not marked as a success: %s" % (
            flow.outcome_mark("PostQelAccountVerificationV1Verify"),))
    flow.until("the spent token is marked used", lambda: flow.attribute("sim-token", "data-state") == "used")
    flow.until("/events announces is-verified true after the verification",
               lambda: any(IS_VERIFIED in line and '"success":true' in line
                           for line in flow.event_lines()[before:]))
    # The announcements after a verification may arrive out of order (the
    # fresh answer before the one of the cache it replaces), so the page's
    # state is read again once, as a user would.
    flow.call_route("GetQelAccountVerificationV1IsVerified")
    flow.until("is-verified shows true",
               lambda: flow.attribute("verified-card", "data-state") == "true"
               and "toggle disabled" not in flow.text("is-verified-detail"))
    flow.until("the plug-in's log lines show with their levels",
               lambda: any(line.text.startswith("ALWAYS ") and "service proxy request" in line.text
                           for line in driver.find_elements(By.CSS_SELECTOR, "#log li.level-always")))
    driver.save_screenshot(os.path.join(output, "page.png"))

    answer = flow.call_route("PostQelAccountVerificationV1Invalidate")
    if not answer.startswith("HTTP 200") or '"success": true' not in answer:
        raise AssertionError("invalidate answered: " + answer)
    # Invalidation is not announced: the badge says its value is from before,
    # and the next is-verified request asks the service again and announces
    # its answer.
    if flow.attribute("verified-card", "data-stale") != "true" or not flow.element("invalidate-hint").is_displayed():
        raise AssertionError("after invalidate the badge does not say it is from before")
    flow.click("refresh-verified")
    flow.until("is-verified turns false after the invalidation",
               lambda: flow.attribute("verified-card", "data-state") == "false"
               and flow.attribute("verified-card", "data-stale") is None)
    # The invalidated token is refused with HTTP 200 and "success": false in
    # the body: the answer is marked as a failure all the same.
    answer = flow.call_route("PostQelAccountVerificationV1Verify")
    if not answer.startswith("HTTP 200") or '"success": false' not in answer:
        raise AssertionError("verify of an invalidated token answered: " + answer)
    if flow.outcome_mark("PostQelAccountVerificationV1Verify") != ("failure", BAD):
        raise AssertionError("a refused token is not marked as a failure: %s" % (
            flow.outcome_mark("PostQelAccountVerificationV1Verify"),))
    driver.save_screenshot(os.path.join(output, "invalidated.png"))

    flow.call_route("PostQelAccountVerificationV1SendToken")
    flow.until("a new token shows as valid", lambda: flow.attribute("sim-token", "data-state") == "valid")
    flow.call_route("PostQelAccountVerificationV1Invalidate")
    flow.until("the outstanding token is marked invalidated",
               lambda: flow.attribute("sim-token", "data-state") == "invalidated")

    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": NARROW_WIDTH, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    flow.until("the page is %d px wide" % NARROW_WIDTH,
               lambda: driver.execute_script("return window.innerWidth") == NARROW_WIDTH)
    overflow = driver.execute_script("""
        // Squeezed into the width, an item's content spills out of its own
        // box over its neighbours: every element stays inside its parent.
        const header = document.querySelector("header");
        const outside = [...header.querySelectorAll("*")].filter((e) => {
          const box = e.getBoundingClientRect(), parent = e.parentElement.getBoundingClientRect();
          return box.left < parent.left - 0.5 || box.right > parent.right + 0.5 || box.right > innerWidth + 0.5;
        });
        return {header: header.scrollWidth - header.clientWidth,
                page: document.documentElement.scrollWidth - innerWidth,
                outside: outside.map((e) => e.id || e.className || e.tagName)};""")
    if overflow["header"] > 0 or overflow["page"] > 0 or overflow["outside"]:
        raise AssertionError("at %d px the page overflows: %s" % (NARROW_WIDTH, overflow))
    driver.save_screenshot(os.path.join(output, "narrow.png"))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def run_greeting(flow, address, output):
    """The greeting plug-in's page, built from its profile and API document."""
    driver = flow.driver
    flow.open()
    flow.until("the routes are built",
               lambda: len(driver.find_elements(By.CSS_SELECTOR, "#routes article.route")) == 2)
    flow.until("the profile's resource has a card", lambda: flow.text("session-value") == "(none)")
    for hidden in ("verified-card", "gates", "simulated-service"):
        if flow.element(hidden).is_displayed():
            raise AssertionError(hidden + " shows for a plug-in without is-verified")
    if "/vexaclient/region-locale" in flow.text("resources"):
        raise AssertionError("a resource of account verification shows")
    if flow.element("plugin-name").text != "greeting":
        raise AssertionError("the header names " + flow.element("plugin-name").text)
    if flow.element("session-username").get_attribute("value") != "ann":
        raise AssertionError("the session's form does not start with the profile's value")

    flow.click("session-put")
    flow.until("the session is signed in", lambda: '"SUCCEEDED"' in flow.text("session-value"))
    card = driver.find_element(By.XPATH, "//article[contains(@class,'route')][.//code[text()='/greeting/v1/welcome']]")
    for field, value in (("name", "bob"), ("language", "en")):
        box = card.find_element(By.CSS_SELECTOR, "[data-field='%s']" % field)
        box.clear()
        box.send_keys(value)
    answer = card.find_element(By.CSS_SELECTOR, "pre.value")
    card.find_element(By.CSS_SELECTOR, "button").click()
    flow.until("the welcome is answered", lambda: "Welcome, bob!" in answer.text)
    flow.until("the published greeting shows on /events",
               lambda: any("/greeting/v1/last-welcome" in line for line in flow.event_lines()))
    errors = flow.console_errors()
    if errors:
        raise AssertionError("the browser's console has errors: %s" % errors)
    driver.save_screenshot(os.path.join(output, "greeting.png"))


def check_reload(flow, library, build, output):
    """Rebuilds of the watched library: one that is no library, then a good one."""
    with open(library, "w") as broken:
        broken.write("not a library\n")
    flow.until("a rebuild that does not load shows a notice with the reason",
               lambda: flow.attribute("reload-notice", "data-state") == "failed"
               and "did not load" in flow.text("reload-notice") and library in flow.text("reload-notice"))
    if host_status(flow.address, IS_VERIFIED) != 503:
        raise AssertionError("with no plug-in loaded is-verified does not answer 503")
    shutil.copyfile(build, library)
    flow.until("the next good build is reloaded and says from which file and build",
               lambda: flow.attribute("reload-notice", "data-state") == "loaded"
               and re.search(r"plug-in reloaded from %s built \d{4}-\d\d-\d\d \d\d:\d\d:\d\d" % re.escape(library),
                             flow.text("reload-notice")) is not None)
    flow.until("its routes answer again", lambda: host_status(flow.address, IS_VERIFIED) == 200)
    flow.driver.save_screenshot(os.path.join(output, "reloaded.png"))


def run_pass(program, plugin, output, prefix, steps):
    """One host, one browser, the steps; the failure, or None."""
    host = Host(program, plugin, os.path.join(output, prefix + "devhost.log"))
    print("page flow against " + host.address + " (" + os.path.basename(plugin) + ")", flush=True)
    driver = None
    flow = None
    failure = None
    try:
        driver = browser()
        flow = Flow(driver, host.address)
        steps(flow, host.address, output)
    except Exception as error:  # every failure ends the test with its step named
        failure = error
        if driver is not None:
            driver.save_screenshot(os.path.join(output, prefix + "failure.png"))
    finally:
        if driver is not None:
            with open(os.path.join(output, prefix + "console.log"), "w") as console:
                for entry in (flow.console if flow else []) + driver.get_log("browser"):
                    console.write("%s %s\n" % (entry.get("level"), entry.get("message")))
            driver.quit()
        code = host.stop()
    if failure is None and code != 0:
        failure = "the development host exited with %s after SIGTERM" % code
    return failure


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program, plugin, output = argv[1:4]
    os.makedirs(output, exist_ok=True)
    started = time.monotonic()
    # The host watches a copy, which the reload check writes over.
    folder = tempfile.mkdtemp(prefix="vexa-page-flow-")
    library = os.path.join(folder, os.path.basename(plugin))
    shutil.copyfile(plugin, library)

    def run_and_reload(flow, address, output):
        run(flow, address, output)
        check_reload(flow, library, plugin, output)

    try:
        failure = run_pass(program, library, output, "", run_and_reload)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failure is None and len(argv) == 5:
        failure = run_pass(program, argv[4], output, "greeting-", run_greeting)
    if failure is not None:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("page flow passed in %.1f s; screenshot %s" % (time.monotonic() - started, os.path.join(output, "page.png")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
