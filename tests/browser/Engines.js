// The browser engines the page is tested in, behind one small interface, so the same checks
// run in each: Chromium through playwright-core, Firefox through puppeteer-core over WebDriver
// BiDi. Both drive the browsers Debian installs; neither downloads one.
//
// Launch(engine, modules) gives { name, sharedFocus, NewPage(view), Close() }, or throws with the reason
// when the browser cannot start. A view is { width, height, ratio (device pixels a CSS pixel,
// 1 unless given), focused (the page needs focus and blur events) }. With `sharedFocus` the
// pages share the system's focus: a page that is `focused` is then to be the only page open. A page: Goto, Evaluate(fn, arg), WaitFor(fn, arg, ms),
// Sleep(ms), Press/Down/Up(key), Click(selector), SetViewport(width, height), Visible(selector),
// Text(selector), SetInputFile(selector, path), Screenshot() (PNG bytes of the viewport in
// device pixels), AriaSnapshot() (the accessibility tree as text, or null where the driver has
// none), AriaFind(role, name) (whether the accessibility tree has a node of that role and
// name), Close(), and `errors`, the page's errors and console errors.
'use strict';

const fs = require('fs');
const path = require('path');

// The first of `names` found as an executable on PATH (absolute names as they are).
function FindProgram(names) {
  for (const name of names) {
    const places = path.isAbsolute(name) ? [name]
      : (process.env.PATH || '').split(':').filter(Boolean).map((dir) => path.join(dir, name));
    for (const place of places) {
      try {
        fs.accessSync(place, fs.constants.X_OK);
        return place;
      } catch (error) {
        // not here
      }
    }
  }
  return null;
}

const LaunchMs = 30000;

function WatchErrors(page, on) {
  page.errors = [];
  on('pageerror', (error) => page.errors.push(error.message || String(error)));
  on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
}

async function LaunchChromium(modules) {
  const executable = FindProgram(['/usr/bin/chromium', 'chromium', 'chromium-browser']);
  if (!executable) throw new Error('no chromium on PATH');
  const { chromium } = require(path.join(modules, 'playwright-core'));
  const browser = await chromium.launch({ executablePath: executable, timeout: LaunchMs,
                                          args: ['--no-sandbox', '--disable-gpu'] });
  return {
    name: 'Chromium',
    sharedFocus: false,
    // Each page in a context of its own: Playwright gives each the focus it would have alone.
    async NewPage({ width, height, ratio = 1 }) {
      const context = await browser.newContext({ viewport: { width, height },
                                                 deviceScaleFactor: ratio });
      const page = await context.newPage();
      const it = {
        Goto: (url) => page.goto(url),
        Evaluate: (fn, arg) => page.evaluate(fn, arg),
        WaitFor: (fn, arg, ms) => page.waitForFunction(fn, arg, { timeout: ms, polling: 50 }),
        Sleep: (ms) => page.waitForTimeout(ms),
        Press: (key) => page.keyboard.press(key),
        Down: (key) => page.keyboard.down(key),
        Up: (key) => page.keyboard.up(key),
        Click: (selector) => page.click(selector),
        SetViewport: (w, h) => page.setViewportSize({ width: w, height: h }),
        Visible: (selector) => page.isVisible(selector),
        Text: (selector) => page.textContent(selector),
        SetInputFile: (selector, file) => page.setInputFiles(selector, file),
        Screenshot: () => page.screenshot({ scale: 'device' }),
        AriaSnapshot: () => page.locator('body').ariaSnapshot(),
        AriaFind: async (role, name) => await page.getByRole(role, { name, exact: true }).count() > 0,
        Close: () => context.close(),
      };
      WatchErrors(it, (event, handler) => page.on(event, handler));
      return it;
    },
    Close: () => browser.close(),
  };
}

async function LaunchFirefox(modules) {
  const executable = FindProgram(['firefox-esr', 'firefox']);
  if (!executable) throw new Error('neither firefox-esr nor firefox on PATH');
  const puppeteer = require(path.join(modules, 'puppeteer-core'));
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: executable,
                                           headless: true, protocol: 'webDriverBiDi',
                                           timeout: LaunchMs });
  return {
    name: 'Firefox',
    sharedFocus: true,
    async NewPage({ width, height, ratio = 1, focused = false }) {
      // A window of its own: Firefox hides a tab that is not the front one in its window (which
      // holds the page's clock and its animation frames). Opened behind the others, unless the
      // page needs the focus: a window behind never has it (no focus or blur events), and any
      // window opened takes it from the others for a moment.
      const context = await browser.createBrowserContext();
      const page = await context.newPage({ type: 'window', background: !focused });
      let view = { width, height, deviceScaleFactor: ratio };
      // Keys by their WebDriver values where puppeteer's name means another key: its Enter is
      // WebDriver's keypad Enter (E007h), the main Enter is Return (E006h); Space is its key.
      const key = (name) => ({ Enter: '\uE006', Space: ' ' })[name] || name;
      await page.setViewport(view);
      const it = {
        Goto: (url) => page.goto(url),
        Evaluate: (fn, arg) => page.evaluate(fn, arg),
        WaitFor: (fn, arg, ms) => page.waitForFunction(fn, { timeout: ms, polling: 50 }, arg),
        Sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        Press: (name) => page.keyboard.press(key(name)),
        Down: (name) => page.keyboard.down(key(name)),
        Up: (name) => page.keyboard.up(key(name)),
        Click: (selector) => page.click(selector),
        SetViewport: (w, h) => {
          view = { ...view, width: w, height: h };
          return page.setViewport(view);
        },
        Visible: async (selector) => !!(await page.$(`${selector}:not([hidden])`)) &&
          page.$eval(selector, (e) => e.checkVisibility()),
        Text: (selector) => page.$eval(selector, (e) => e.textContent),
        SetInputFile: async (selector, file) => (await page.$(selector)).uploadFile(file),
        Screenshot: () => page.screenshot({ type: 'png' }),
        // puppeteer's accessibility tree needs the DevTools protocol, which Firefox lacks.
        AriaSnapshot: async () => null,
        // Found through the browser's accessibility tree (WebDriver BiDi's locateNodes).
        AriaFind: async (role, name) =>
          !!(await page.$(`::-p-aria([name=${JSON.stringify(name)}][role="${role}"])`)),
        Close: () => context.close(),
      };
      WatchErrors(it, (event, handler) => page.on(event, handler));
      return it;
    },
    Close: () => browser.close(),
  };
}

const Engines = { chromium: LaunchChromium, firefox: LaunchFirefox };

function Launch(engine, modules) {
  const launch = Engines[engine];
  if (!launch) throw new Error(`unknown engine ${engine} (chromium or firefox)`);
  return launch(modules);
}

module.exports = { Launch, Engines: Object.keys(Engines) };
