// The browser reader in headless Chromium, against the virtual PC: the sample site is served
// from 127.0.0.1 by this script, keys go in through Playwright, and the canvas must show the
// very pixels that textzine-sim --png draws for the same keys.
//
// node BrowserTests.js --site DIR --sim TEXTZINE_SIM --modules NODE_MODULES
// Exit status: 0 passed, 1 failed, 77 skipped (no Chromium could start). With
// TEXTZINE_DEBUG_SHOT=FILE.png, a picture that never comes leaves a screenshot of the page.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const Skipped = 77;
const TimeLimitMs = 200000;
const PictureWaitMs = 10000;

function Arguments() {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of ['site', 'sim', 'modules']) {
    if (!args[name]) {
      console.error(`usage: node BrowserTests.js --site DIR --sim TEXTZINE_SIM --modules DIR`);
      process.exit(2);
    }
  }
  return args;
}

// --- the virtual PC's pictures -----------------------------------------------------------------

// Every key is followed by time for the screens' fades; each screen the browser waits for has
// a shot. The farewell screens show the cursor, which blinks: they have a shot in each phase.
const ReaderScript = `
frames 200
shot intro
tap Enter
frames 300
shot main-menu
tap Down
frames 300
tap Enter
frames 300
shot texts-menu
tap Down
frames 300
tap Enter
frames 300
shot text-article
tap Enter
frames 300
shot texts-menu-again
tap Esc
frames 300
shot main-menu-texts
tap Down
frames 300
tap Down
frames 300
tap Enter
frames 300
shot gallery
tap Enter
frames 300
shot ranked-list
tap Esc
frames 300
shot gallery-again
tap Esc
frames 300
shot main-menu-ansi
tap Esc
frames 300
shot farewell-article
tap Enter
frames 300
shot farewell-screen
frames 8
shot farewell-screen-blink
tap Enter
frames 300
shot farewell-line
frames 8
shot farewell-line-blink
`;

// An issue whose news article is cut short: reading it is run-time error 100, whose line DOS
// prints under the farewell line.
const BrokenIssueScript = `
frames 200
tap Enter
frames 300
tap Enter
frames 300
shot broken-farewell-screen
frames 8
shot broken-farewell-screen-blink
tap Enter
frames 300
shot broken-end
frames 8
shot broken-end-blink
`;

function BrokenIssue() {
  const record = Buffer.alloc(84);
  Buffer.from([0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56]).copy(record, 0);
  record[9] = 4;
  record.write('NEWS', 10, 'latin1');
  record[75] = 2;              // the category of the fixed articles
  record.writeInt32LE(84, 76); // the body right after the index...
  record.writeInt32LE(1600, 80); // ...ten rows, of which the file holds one
  return Buffer.concat([record, Buffer.alloc(160, 0x41)]);
}

function RunSim(simPath, issuePath, script, dir, exitCode = 0) {
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(issuePath, path.join(dir, 'ARTICLES.DAT'));
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const run = childProcess.spawnSync(simPath, ['--script', 'script.txt', '--out', 'out', '--png'],
                                     { cwd: dir, timeout: 60000 });
  if (run.status !== exitCode) {
    throw new Error(`textzine-sim failed (${run.error || run.status}): ${run.stderr}`);
  }
  return path.join(dir, 'out');
}

// --- the static server -------------------------------------------------------------------------

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.png': 'image/png' };

// Serves `roots` ({'/': dir, '/expected/': dir}) on 127.0.0.1 at a free port.
function Serve(roots) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    const prefix = Object.keys(roots).filter((p) => name.startsWith(p))
                       .sort((a, b) => b.length - a.length)[0];
    const file = prefix && path.join(roots[prefix], path.normalize(name.slice(prefix.length)));
    if (!file || !file.startsWith(roots[prefix])) {
      response.writeHead(404);
      response.end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': Types[path.extname(file)] ||
                                                'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- the page ------------------------------------------------------------------------------------

// How many pixels of the canvas differ from the picture at `url` (and where the first is),
// leaving out the text rows (from 1) in `skipRows`.
function CompareCanvas(page, url, skipRows = []) {
  return page.evaluate(async ([url, skipRows]) => {
    window.expectedPictures = window.expectedPictures || {};
    if (!window.expectedPictures[url]) {
      const blob = await (await fetch(url)).blob();
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none',
                                                     premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      window.expectedPictures[url] = context.getImageData(0, 0, bitmap.width, bitmap.height);
    }
    const expected = window.expectedPictures[url];
    const screen = document.getElementById('screen');
    const shown = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
    if (shown.width !== expected.width || shown.height !== expected.height) {
      return { differ: -1, first: `size ${shown.width}x${shown.height}` };
    }
    let differ = 0, first = '';
    for (let i = 0; i < shown.data.length; i += 4) {
      if (skipRows.includes(Math.floor(i / 4 / shown.width / 16) + 1)) continue;
      if (shown.data[i] !== expected.data[i] || shown.data[i + 1] !== expected.data[i + 1] ||
          shown.data[i + 2] !== expected.data[i + 2]) {
        if (!differ) first = `at ${(i / 4) % shown.width},${Math.floor(i / 4 / shown.width)}`;
        ++differ;
      }
    }
    return { differ, first };
  }, [url, skipRows]);
}

// Waits until the canvas shows one of the named shots exactly (`shots` may end with an object
// { skipRows: [...] } naming text rows left out of the comparison).
async function WaitForPicture(page, ...shots) {
  const deadline = Date.now() + PictureWaitMs;
  const skipRows = typeof shots[shots.length - 1] === 'object' ? shots.pop().skipRows : [];
  let last = null;
  for (;;) {
    for (const shot of shots) {
      last = await CompareCanvas(page, `/expected/${shot}.png`, skipRows);
      if (last.differ === 0) return;
    }
    if (Date.now() > deadline) {
      if (process.env.TEXTZINE_DEBUG_SHOT) {
        await page.screenshot({ path: process.env.TEXTZINE_DEBUG_SHOT });
      }
      throw new Error(`the canvas never showed ${shots.join(' or ')}: ${last.differ} pixels ` +
                      `differ, the first ${last.first}` +
                      (page.errors.length ? `; page errors: ${page.errors.join('; ')}` : ''));
    }
    await page.waitForTimeout(50);
  }
}

// A digest of the canvas, to tell whether it changes.
function CanvasDigest(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const data = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let hash = 2166136261;
    for (let i = 0; i < data.length; i += 4) {
      hash = Math.imul(hash ^ data[i] ^ (data[i + 1] << 8) ^ (data[i + 2] << 16), 16777619);
    }
    return hash >>> 0;
  });
}

// Polls until the intro is half faded in (neither black nor the whole picture, after the
// start screen's fade-out): true then, false when the fade-in ended unseen.
async function CatchIntroFadeIn(page) {
  await page.waitForFunction(() => window.textzineFrames > 0, null, { timeout: 10000 });
  const deadline = Date.now() + PictureWaitMs;
  while (Date.now() < deadline) {
    const black = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      const data = screen.getContext('2d').getImageData(0, 0, 720, 400).data;
      return data.every((v, i) => i % 4 === 3 || v === 0);
    });
    if ((await CompareCanvas(page, '/expected/intro.png')).differ === 0) return false;
    const since = await page.evaluate(() => performance.now() - window.textzineFirstFrameMs);
    if (!black && since > 1000) return true;
    await page.waitForTimeout(10);
  }
  return false;
}

// Waits until the canvas stays the same for 200 ms (a busy machine may take a while to let go
// of a key); returns its digest. Fails when it is still changing after 3 s.
async function WaitForStill(page) {
  const deadline = Date.now() + 3000;
  let last = await CanvasDigest(page);
  for (;;) {
    await page.waitForTimeout(200);
    const now = await CanvasDigest(page);
    if (now === last) return now;
    if (Date.now() > deadline) throw new Error('the canvas never stopped changing');
    last = now;
  }
}

async function OpenReader(context, base, query = '') {
  const page = await context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  await page.goto(`${base}/index.html${query}`);
  return page;
}

async function Tap(page, key, ...shots) {
  await page.keyboard.press(key);
  if (shots.length) await WaitForPicture(page, ...shots);
}

async function OpenTextArticle(page) {
  await WaitForPicture(page, 'intro');
  await Tap(page, 'Enter', 'main-menu');
  await Tap(page, 'ArrowDown');
  await Tap(page, 'Enter', 'texts-menu');
  await Tap(page, 'ArrowDown');
  await Tap(page, 'Enter', 'text-article');
}

function Check(condition, message) {
  if (!condition) throw new Error(message);
}

// --- the cases -------------------------------------------------------------------------------------

const Cases = [
  ['the screens show the pixels of the virtual PC, and the reader can be read again',
   async (context, base) => {
     const page = await OpenReader(context, base);
     await OpenTextArticle(page);
     await Tap(page, 'Enter', 'texts-menu-again');
     await Tap(page, 'Escape', 'main-menu-texts');
     await Tap(page, 'ArrowDown');
     await Tap(page, 'ArrowDown');
     await Tap(page, 'Enter', 'gallery');
     await Tap(page, 'Enter', 'ranked-list');
     await Tap(page, 'Escape', 'gallery-again');
     await Tap(page, 'Escape', 'main-menu-ansi');
     await Tap(page, 'Escape', 'farewell-article');
     await Tap(page, 'Enter', 'farewell-screen', 'farewell-screen-blink');
     await Tap(page, 'Enter', 'farewell-line', 'farewell-line-blink');
     await page.waitForFunction(() => window.textzineExit !== undefined, null, { timeout: 5000 });
     Check(await page.evaluate(() => window.textzineExit) === 0, 'the exit code is not 0');
     Check(await page.isVisible('#again'), 'no "read again" button at the end');
     await WaitForPicture(page, 'farewell-line', 'farewell-line-blink');
     await page.click('#again');
     await WaitForPicture(page, 'intro');
     Check(page.errors.length === 0, `page errors: ${page.errors.join('; ')}`);
     await page.close();
   }],

  ['a held Down scrolls while held and stops on release; losing focus stops it too',
   async (context, base) => {
     const page = await OpenReader(context, base);
     await OpenTextArticle(page);
     const top = await CanvasDigest(page);
     await page.keyboard.down('ArrowDown');
     await page.waitForTimeout(150);
     await page.keyboard.up('ArrowDown');
     const released = await WaitForStill(page);
     Check(released !== top, 'a held Down did not scroll');
     await page.waitForTimeout(400);
     Check(await CanvasDigest(page) === released, 'the scroll went on after the release');

     await page.keyboard.down('ArrowDown');
     await page.waitForTimeout(150);
     await page.evaluate(() => document.getElementById('screen').blur());
     const blurred = await WaitForStill(page);
     Check(blurred !== released, 'Down held again did not scroll (the article may be too short)');
     await page.waitForTimeout(400);
     Check(await CanvasDigest(page) === blurred, 'the scroll went on after the focus was lost');
     await page.keyboard.up('ArrowDown');
     // Still short of the article's end: each hold moved it only while the key was down.
     await page.click('#screen');
     await page.keyboard.down('ArrowDown');
     await page.waitForTimeout(150);
     await page.keyboard.up('ArrowDown');
     Check(await WaitForStill(page) !== blurred, 'the scroll had run on to the article\'s end');
     await page.close();
   }],

  // The keyboard's Num Lock, as the page's key events report it, is the PC's: the events that
  // the test sends report it off, so the keypad's 2 is Down.
  ['the keypad moves a menu as the keyboard\'s Num Lock says', async (context, base) => {
     const page = await OpenReader(context, base);
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     await Tap(page, 'Numpad2');
     await Tap(page, 'Enter', 'texts-menu');
     await page.close();
   }],

  ['the page never scrolls under the reader\'s keys', async (context, base) => {
     const page = await OpenReader(context, base);
     await page.setViewportSize({ width: 600, height: 300 });
     await OpenTextArticle(page);
     for (const key of ['PageDown', 'ArrowDown', 'Space', 'End', 'ArrowRight', 'PageUp']) {
       await page.keyboard.press(key);
     }
     await page.keyboard.down('ArrowDown');
     await page.waitForTimeout(300);
     await page.keyboard.up('ArrowDown');
     const scrolled = await page.evaluate(() => [window.scrollX, window.scrollY,
       document.scrollingElement.scrollTop, document.scrollingElement.scrollLeft,
       document.getElementById('stage').scrollTop]);
     Check(scrolled.every((v) => v === 0), `the page scrolled: ${scrolled}`);
     // The picture in whole steps, and in the 4:3 shape of a monitor when asked (the page fits
     // it when the window's size has changed).
     const sized = (width, height) => page.waitForFunction(([width, height]) => {
       const r = document.getElementById('screen').getBoundingClientRect();
       return r.width === width && r.height === height;
     }, [width, height], { timeout: 5000 }).then(() => true, () => false);
     await page.setViewportSize({ width: 1600, height: 1000 });
     Check(await sized(1440, 800), 'the canvas is not shown at twice its size');
     await page.check('#monitor');
     Check(await sized(720, 540), 'the canvas is not shown in the 4:3 shape');
     await page.close();
   }],

  ['a run-time error ends on the farewell line with the error line under it, on the canvas and ' +
   'as text', async (context, base) => {
     const page = await OpenReader(context, base, '?issue=/extra/BROKEN.DAT');
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     // The error line names a code address, which is the browser build's own.
     await Tap(page, 'Enter', 'broken-farewell-screen', 'broken-farewell-screen-blink');
     await Tap(page, 'Enter', 'broken-end', 'broken-end-blink', { skipRows: [2] });
     await page.waitForFunction(() => window.textzineExit !== undefined, null, { timeout: 5000 });
     Check(await page.evaluate(() => window.textzineExit) === 100, 'the exit code is not 100');
     const text = await page.textContent('#stdout');
     Check(/^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/.test(text),
           `standard output under the canvas: ${JSON.stringify(text)}`);
     await page.close();
   }],

  ['a hidden tab holds the reader\'s clock, and the fade goes on where it was on return',
   async (context, base) => {
     // A busy machine may let the intro's fade-in pass unseen: a few tries.
     let page = null;
     for (let attempt = 0; !page; ++attempt) {
       page = await OpenReader(context, base);
       if (await CatchIntroFadeIn(page)) break;
       await page.close();
       page = null;
       if (attempt === 2) throw new Error('the intro\'s fade-in was never caught half-way');
     }
     const setHidden = (hidden) => page.evaluate((hidden) => {
       Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
       document.dispatchEvent(new Event('visibilitychange'));
     }, hidden);
     await setHidden(true);
     // A retrace already due when the tab was hidden may still be drawn.
     await page.waitForTimeout(100);
     const held = await CanvasDigest(page);
     await page.waitForTimeout(1200);
     Check(await CanvasDigest(page) === held, 'the fade went on while the tab was hidden');
     await setHidden(false);
     await page.waitForTimeout(60);
     Check((await CompareCanvas(page, '/expected/intro.png')).differ > 0,
           'the fade raced to its end when the tab came back');
     await WaitForPicture(page, 'intro');
     await page.close();
   }],

  ['a missing issue offers the file picker, and a file given to it (named in any case) starts ' +
   'the reader',
   async (context, base, site) => {
     const page = await OpenReader(context, base, '?issue=missing/ARTICLES.DAT');
     await page.waitForSelector('#picker', { state: 'visible', timeout: 10000 });
     Check(await page.isVisible('#file'), 'the picker offers no file input');
     Check((await page.textContent('#why')).includes('could not be fetched'),
           'the page does not say that the issue could not be fetched');
     // Named in lower case: the DOS open finds it in any case.
     await page.setInputFiles('#file', { name: 'articles.dat', mimeType: 'application/octet-stream',
                                         buffer: fs.readFileSync(path.join(site, 'ARTICLES.DAT')) });
     await WaitForPicture(page, 'intro');
     Check(await page.isHidden('#picker'), 'the picker stays over the reader');
     await page.close();
   }],
];

// --- the run ---------------------------------------------------------------------------------------

async function Main() {
  const args = Arguments();
  const modules = path.resolve(args.modules);
  const site = path.resolve(args.site);
  const { chromium } = require(path.join(modules, 'playwright-core'));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'textzine-browser-'));
  let browser = null, server = null, failed = 0;
  const limit = setTimeout(() => {
    console.error(`FAILED: the browser tests took more than ${TimeLimitMs / 1000} s`);
    process.exit(1);
  }, TimeLimitMs);
  try {
    const extra = path.join(work, 'extra');
    fs.mkdirSync(extra);
    fs.writeFileSync(path.join(extra, 'BROKEN.DAT'), BrokenIssue());
    const expected = RunSim(path.resolve(args.sim), path.join(site, 'ARTICLES.DAT'), ReaderScript,
                            path.join(work, 'sim'));
    const broken = RunSim(path.resolve(args.sim), path.join(extra, 'BROKEN.DAT'),
                          BrokenIssueScript, path.join(work, 'sim-broken'), 100);
    for (const name of fs.readdirSync(broken)) {
      if (name.startsWith('broken-')) fs.copyFileSync(path.join(broken, name), path.join(expected, name));
    }
    try {
      browser = await chromium.launch({ executablePath: '/usr/bin/chromium', timeout: 30000,
                                        args: ['--no-sandbox', '--disable-gpu'] });
    } catch (error) {
      console.log(`SKIPPED: headless Chromium (/usr/bin/chromium) cannot start: ` +
                  `${error.message.split('\n')[0]}`);
      return Skipped;
    }
    server = await Serve({ '/': site, '/expected/': expected, '/extra/': extra });
    const base = `http://127.0.0.1:${server.address().port}`;
    // The cases run side by side, each page in a context of its own (Playwright gives every
    // page the focus it would have alone).
    const results = await Promise.all(Cases.map(async ([name, run]) => {
      const started = Date.now();
      const context = await browser.newContext();
      try {
        await run(context, base, site);
        return `ok: ${name} (${Date.now() - started} ms)`;
      } catch (error) {
        ++failed;
        return `FAILED: ${name}: ${error.message}`;
      } finally {
        await context.close();
      }
    }));
    for (const line of results) console.log(line);
  } finally {
    if (browser) await browser.close();
    if (server) server.close();
    clearTimeout(limit);
    fs.rmSync(work, { recursive: true, force: true });
  }
  return failed ? 1 : 0;
}

Main().then((status) => process.exit(status), (error) => {
  console.error(`FAILED: ${error.stack || error}`);
  process.exit(1);
});
