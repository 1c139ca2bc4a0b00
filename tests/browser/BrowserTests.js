// The browser reader in a headless browser, against the virtual PC: the sample site is served
// from 127.0.0.1 by this script, keys go in through the engine's driver (Engines.js), and the
// canvas must show the very pixels that textzine-sim --png draws for the same keys. The same
// cases run in each engine; one browser serves them all.
//
// node BrowserTests.js --engine chromium|firefox --site DIR --sim TEXTZINE_SIM
//                      --modules NODE_MODULES [--cases REGEX]
// Exit status: 0 passed, 1 failed, 77 skipped (the browser could not start). With
// TEXTZINE_DEBUG_SHOT=FILE.png, a picture that never comes leaves a screenshot of the page.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { Launch } = require('./Engines.js');

const Skipped = 77;
const TimeLimitMs = 200000;
const PictureWaitMs = 10000;
const TapMs = 40;
const CasesAtOnce = 5;

function Arguments() {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of ['engine', 'site', 'sim', 'modules']) {
    if (!args[name]) {
      console.error('usage: node BrowserTests.js --engine chromium|firefox --site DIR ' +
                    '--sim TEXTZINE_SIM --modules DIR');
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
tap Down
frames 10
tap Down
frames 10
tap Down
frames 10
shot text-article-down-3
tap Up
frames 10
shot text-article-down-2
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

// An issue with a face of its own and nothing else: the intro and the main menu's image, every
// cell of row r holding the image's letter ('a', 'b') in an attribute that names the row.
const FaceIssueScript = `
frames 200
shot face-intro
tap Enter
frames 300
shot face-main-menu
`;

function FaceIssue() {
  const images = [['~FACE~ INTRO', 63, 0x61], ['~FACE~ MAIN MENU', 25, 0x62]];
  const records = [], bodies = [];
  let offset = 84 * images.length;
  for (const [title, rows, letter] of images) {
    const record = Buffer.alloc(84);
    Buffer.from([0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56]).copy(record, 0);
    record[9] = title.length;
    record.write(title, 10, 'latin1');
    record[75] = 254; // the face's category, which no list shows
    record.writeInt32LE(offset, 76);
    record.writeInt32LE(rows * 160, 80);
    const body = Buffer.alloc(rows * 160);
    for (let r = 0; r < rows; ++r) {
      for (let c = 0; c < 80; ++c) {
        body[r * 160 + c * 2] = letter;
        body[r * 160 + c * 2 + 1] = 0x10 + (r + 1) % 0x60;
      }
    }
    records.push(record);
    bodies.push(body);
    offset += body.length;
  }
  return Buffer.concat([...records, ...bodies]);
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
  return page.Evaluate(async ([url, skipRows]) => {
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
        fs.writeFileSync(process.env.TEXTZINE_DEBUG_SHOT, await page.Screenshot());
      }
      throw new Error(`the canvas never showed ${shots.join(' or ')}: ${last.differ} pixels ` +
                      `differ, the first ${last.first}` +
                      (page.errors.length ? `; page errors: ${page.errors.join('; ')}` : ''));
    }
    await page.Sleep(50);
  }
}

// A digest of the canvas, to tell whether it changes.
function CanvasDigest(page) {
  return page.Evaluate(() => {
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
  await page.WaitFor(() => window.textzineFrames > 0, null, 10000);
  const deadline = Date.now() + PictureWaitMs;
  while (Date.now() < deadline) {
    const black = await page.Evaluate(() => {
      const screen = document.getElementById('screen');
      const data = screen.getContext('2d').getImageData(0, 0, 720, 400).data;
      return data.every((v, i) => i % 4 === 3 || v === 0);
    });
    if ((await CompareCanvas(page, '/expected/intro.png')).differ === 0) return false;
    const since = await page.Evaluate(() => performance.now() - window.textzineFirstFrameMs);
    if (!black && since > 1000) return true;
    await page.Sleep(10);
  }
  return false;
}

// Waits up to 3 s for the canvas's digest to differ from `before`: true when it did.
async function WaitForChange(page, before) {
  const deadline = Date.now() + 3000;
  while (Date.now() < deadline) {
    if (await CanvasDigest(page) !== before) return true;
    await page.Sleep(20);
  }
  return false;
}

// Waits until the canvas stays the same for 200 ms (a busy machine may take a while to let go
// of a key); returns its digest. Fails when it is still changing after 3 s.
async function WaitForStill(page) {
  const deadline = Date.now() + 3000;
  let last = await CanvasDigest(page);
  for (;;) {
    await page.Sleep(200);
    const now = await CanvasDigest(page);
    if (now === last) return now;
    if (Date.now() > deadline) throw new Error('the canvas never stopped changing');
    last = now;
  }
}

async function OpenReader(engine, base, query = '', view = { width: 800, height: 600 }) {
  const page = await engine.NewPage(view);
  await page.Goto(`${base}/index.html${query}`);
  return page;
}

// A key pressed and let go as a hand does, held for a few retraces.
async function Tap(page, key, ...shots) {
  await page.Down(key);
  await page.Sleep(TapMs);
  await page.Up(key);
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

// How the page shows the picture at `url`: whether the canvas lies inside the viewport with
// nothing over it, whether it has a pixel for each device pixel it covers, where the key pad
// is, and how many pixels of a screenshot of it are far from the picture scaled as the page
// scales it (up by whole steps by nearest neighbour, then smoothly to the canvas's size).
async function Showing(page, url) {
  const shot = Buffer.from(await page.Screenshot()).toString('base64');
  return page.Evaluate(async ([url, shot]) => {
    const screen = document.getElementById('screen');
    const r = screen.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.01 &&
                   r.bottom <= innerHeight + 0.01;
    let covered = 0;
    for (let i = 0; i <= 8; ++i) {
      for (let j = 0; j <= 8; ++j) {
        const x = r.left + 1 + (r.width - 2) * i / 8, y = r.top + 1 + (r.height - 2) * j / 8;
        if (document.elementFromPoint(x, y) !== screen) ++covered;
      }
    }
    const width = screen.width, height = screen.height;
    const options = { colorSpaceConversion: 'none', premultiplyAlpha: 'none' };
    const picture = await createImageBitmap(await (await fetch(url)).blob(), options);
    const across = Math.ceil(width / 720), down = Math.ceil(height / 400);
    let from = picture;
    const scaled = new OffscreenCanvas(width, height);
    const scaledContext = scaled.getContext('2d');
    if (across * 720 !== width || down * 400 !== height) {
      if (across > 1 || down > 1) {
        from = new OffscreenCanvas(across * 720, down * 400);
        const c = from.getContext('2d');
        c.imageSmoothingEnabled = false;
        c.drawImage(picture, 0, 0, from.width, from.height);
      }
      scaledContext.imageSmoothingEnabled = true;
      scaledContext.imageSmoothingQuality = 'high';
    } else {
      scaledContext.imageSmoothingEnabled = false;
    }
    scaledContext.drawImage(from, 0, 0, width, height);
    const want = scaledContext.getImageData(0, 0, width, height).data;
    const bytes = Uint8Array.from(atob(shot), (c) => c.charCodeAt(0));
    const shown = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), options);
    const crop = new OffscreenCanvas(width, height);
    crop.getContext('2d').drawImage(shown, Math.round(r.left * ratio), Math.round(r.top * ratio),
                                    width, height, 0, 0, width, height);
    const got = crop.getContext('2d').getImageData(0, 0, width, height).data;
    let far = 0;
    for (let i = 0; i < got.length; i += 4) {
      if (Math.abs(got[i] - want[i]) > 32 || Math.abs(got[i + 1] - want[i + 1]) > 32 ||
          Math.abs(got[i + 2] - want[i + 2]) > 32) ++far;
    }
    const pad = document.getElementById('pad');
    const p = pad.hidden ? null : pad.getBoundingClientRect();
    return { inside, covered, width, height, cssWidth: r.width, cssHeight: r.height,
             devicePixels: width === Math.round(r.width * ratio) &&
                           height === Math.round(r.height * ratio),
             shot: `${shown.width}x${shown.height}`, far: far / (width * height),
             screen: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
             pad: p && { left: p.left, top: p.top, right: p.right, bottom: p.bottom } };
  }, [url, shot]);
}

// Waits until the page shows the picture at `url` (fewer than 0.5% of its pixels far from it).
async function WaitForShowing(page, url) {
  const deadline = Date.now() + PictureWaitMs;
  for (;;) {
    const showing = await Showing(page, url);
    if (showing.far < 0.005 || Date.now() > deadline) return showing;
    await page.Sleep(100);
  }
}

// The serious and critical violations that axe-core finds on the page, as text.
async function AxeViolations(page, axeSource) {
  if (!await page.Evaluate(() => !!window.axe)) await page.Evaluate(axeSource);
  return page.Evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

// The text that assistive technology is given: what the live region says, and the rows.
function ScreenWords(page) {
  return page.Evaluate(() => ({
    item: document.getElementById('item').textContent,
    rows: Array.from(document.getElementById('words').children, (p) => p.textContent),
  }));
}

async function WaitForSaid(page, text) {
  const said = await page.WaitFor((text) => document.getElementById('item').textContent === text,
                                  text, 5000).then(() => true, () => false);
  Check(said, `the live region does not say "${text}": ` +
              JSON.stringify((await ScreenWords(page)).item));
}

function Check(condition, message) {
  if (!condition) throw new Error(message);
}

// --- the cases -------------------------------------------------------------------------------------

// [name, run(engine, base, { site, work }), needs]: `needs.focus` when the case looks at focus
// and blur events.
const Cases = [
  ['the screens show the pixels of the virtual PC, and the reader can be read again',
   async (engine, base) => {
     const page = await OpenReader(engine, base);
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
     await page.WaitFor(() => window.textzineExit !== undefined, null, 5000);
     Check(await page.Evaluate(() => window.textzineExit) === 0, 'the exit code is not 0');
     Check(await page.Visible('#again'), 'no "read again" button at the end');
     await WaitForSaid(page, 'SomewhAr OvEr DAh RAiNBo YoU WiL FiND ZiRKO 5!');
     await WaitForPicture(page, 'farewell-line', 'farewell-line-blink');
     await page.Click('#again');
     await WaitForPicture(page, 'intro');
     Check(page.errors.length === 0, `page errors: ${page.errors.join('; ')}`);
     await page.Close();
   }],

  ['a held Down scrolls while held and stops on release; losing focus stops it too',
   async (engine, base) => {
     const page = await OpenReader(engine, base, '', { width: 800, height: 600, focused: true });
     await OpenTextArticle(page);
     const top = await CanvasDigest(page);
     await page.Down('ArrowDown');
     await page.Sleep(150);
     await page.Up('ArrowDown');
     const released = await WaitForStill(page);
     Check(released !== top, 'a held Down did not scroll');
     await page.Sleep(400);
     Check(await CanvasDigest(page) === released, 'the scroll went on after the release');

     await page.Down('ArrowDown');
     await page.Sleep(150);
     await page.Evaluate(() => document.getElementById('screen').blur());
     const blurred = await WaitForStill(page);
     Check(blurred !== released, 'Down held again did not scroll (the article may be too short)');
     await page.Sleep(400);
     Check(await CanvasDigest(page) === blurred, 'the scroll went on after the focus was lost');
     await page.Up('ArrowDown');
     // Still short of the article's end: each hold moved it only while the key was down.
     await page.Click('#screen');
     await page.Down('ArrowDown');
     await page.Sleep(150);
     await page.Up('ArrowDown');
     Check(await WaitForStill(page) !== blurred, 'the scroll had run on to the article\'s end');
     await page.Close();
   }, { focus: true }],

  // A scroll turns the picture's rows in the reader's memory and puts each run of lines where
  // it belongs: at the picture's own size and at whole steps (where the canvas is drawn from
  // the picture kept aside), every line is the virtual PC's.
  ['a scroll shows the pixels of the virtual PC, at the picture\'s size and scaled',
   async (engine, base) => {
     const page = await OpenReader(engine, base);
     await OpenTextArticle(page);
     for (let i = 0; i < 3; ++i) await page.Press('ArrowDown');
     await WaitForPicture(page, 'text-article-down-3');
     await page.Press('ArrowUp');
     await WaitForPicture(page, 'text-article-down-2');
     await page.SetViewport(1600, 1000);
     let s = await WaitForShowing(page, '/expected/text-article-down-2.png');
     Check(s.width === 1440 && s.far === 0, `twice its size, not the picture: ${JSON.stringify(s)}`);
     // The screenshots are slow on a busy machine: the scroll is drawn and still first.
     const before = await CanvasDigest(page);
     await page.Press('ArrowDown');
     Check(await WaitForChange(page, before), 'Down did not scroll the picture at twice its size');
     await WaitForStill(page);
     s = await WaitForShowing(page, '/expected/text-article-down-3.png');
     Check(s.width === 1440 && s.far === 0,
           `scrolled at twice its size, not the picture: ${JSON.stringify(s)}`);
     Check(page.errors.length === 0, `page errors: ${page.errors.join('; ')}`);
     await page.Close();
   }],

  // The keyboard's Num Lock, as the page's key events report it, is the PC's: the events that
  // the test sends report it off, so the keypad's 2 is Down.
  ['the keypad moves a menu as the keyboard\'s Num Lock says', async (engine, base) => {
     const page = await OpenReader(engine, base);
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     await Tap(page, 'Numpad2');
     await Tap(page, 'Enter', 'texts-menu');
     await page.Close();
   }],

  ['the page never scrolls under the reader\'s keys', async (engine, base) => {
     const page = await OpenReader(engine, base);
     await OpenTextArticle(page);
     await page.SetViewport(600, 300);
     for (const key of ['PageDown', 'ArrowDown', 'Space', 'End', 'ArrowRight', 'PageUp']) {
       await page.Press(key);
     }
     await page.Down('ArrowDown');
     await page.Sleep(300);
     await page.Up('ArrowDown');
     const scrolled = await page.Evaluate(() => [window.scrollX, window.scrollY,
       document.scrollingElement.scrollTop, document.scrollingElement.scrollLeft,
       document.getElementById('stage').scrollTop]);
     Check(scrolled.every((v) => v === 0), `the page scrolled: ${scrolled}`);
     // Whole steps where they fill most of the room, and in the 4:3 shape of a monitor when
     // asked, as large as fits (the page fits it when the window's size has changed).
     const sized = (width, height) => page.WaitFor(([width, height]) => {
       const r = document.getElementById('screen').getBoundingClientRect();
       return Math.abs(r.width - width) < 1 && Math.abs(r.height - height) < 1;
     }, [width, height], 5000).then(() => true, () => false);
     await page.SetViewport(1600, 1000);
     Check(await sized(1440, 800), 'the canvas is not shown at twice its size');
     await page.Click('#monitor');
     const shaped = await page.WaitFor(() => {
       const r = document.getElementById('screen').getBoundingClientRect();
       const room = document.getElementById('stage').clientHeight;
       return Math.abs(r.width / r.height - 4 / 3) < 0.01 && room - r.height < 1.5;
     }, null, 5000).then(() => true, () => false);
     Check(shaped,
           'the canvas is not shown in the 4:3 shape as high as the room');
     await page.Close();
   }],

  ['the whole screen shows on a phone either way up, on laptops and on scaled displays',
   async (engine, base) => {
     // The key pad comes with the first touch.
     const Views = [
       { width: 390, height: 844, touch: true,
         expect: (s) => s.pad && s.pad.top >= s.screen.bottom && s.cssWidth > 380 ||
                        'the key pad is not under a screen as wide as the page' },
       { width: 844, height: 390, touch: true,
         expect: (s) => s.pad && s.pad.left >= s.screen.right && s.cssHeight > 300 ||
                        'the key pad is not beside the screen' },
       { width: 1366, height: 768,
         expect: (s) => s.width > 1250 || 'the screen does not take the largest size' },
       { width: 1280, height: 800,
         expect: (s) => s.width > 1150 || 'the screen does not take the largest size' },
       { width: 1280, height: 800, ratio: 1.25,
         expect: (s) => s.width === 1440 && s.height === 800 ||
                        'the screen is not twice its size in device pixels' },
       { width: 1366, height: 768, ratio: 1.5,
         expect: (s) => s.width > 1900 || 'the screen does not take the largest size' },
     ];
     for (const view of Views) {
       const named = `${view.width}x${view.height}${view.ratio ? ` at ${view.ratio}` : ''}`;
       const page = await OpenReader(engine, base, '', view);
       if (view.touch) await page.Evaluate(() => window.dispatchEvent(new Event('touchstart')));
       const s = await WaitForShowing(page, '/expected/intro.png');
       const said = JSON.stringify(s);
       Check(s.inside && s.covered === 0, `${named}: the screen is not whole in view: ${said}`);
       Check(s.devicePixels, `${named}: the canvas is not sized in device pixels: ${said}`);
       Check(s.far < 0.005, `${named}: the screen is not the picture scaled: ${said}`);
       const expected = view.expect(s);
       Check(expected === true, `${named}: ${expected}: ${said}`);
       await page.Close();
     }
   }],

  ['the screen\'s text for assistive technology: the menu item as it moves, the article\'s rows, ' +
   'a label and key help; no serious violation', async (engine, base, { axe }) => {
     const page = await OpenReader(engine, base);
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     await WaitForSaid(page, 'The News');
     let violations = await AxeViolations(page, axe);
     Check(violations.length === 0, `axe-core at the main menu: ${violations.join('; ')}`);
     await Tap(page, 'ArrowDown');
     await WaitForSaid(page, 'The Texts');
     const menu = await ScreenWords(page);
     Check(menu.rows.includes('The News') && menu.rows.includes('The End.'),
           `the menu's rows are not given as text: ${JSON.stringify(menu.rows)}`);
     await Tap(page, 'Enter', 'texts-menu');
     await WaitForSaid(page, 'EDITORIAL');
     await Tap(page, 'ArrowDown');
     await WaitForSaid(page, 'VGA DAC');
     await Tap(page, 'Enter', 'text-article');
     const article = await ScreenWords(page);
     const first = article.rows.findIndex((row) => row.endsWith('How palette fades work, port by port'));
     const next = article.rows.indexOf(
       'Every screen in this magazine fades in from black and fades out to black');
     Check(first >= 0 && next > first, `the article's rows are not given in order as text: ` +
                                      JSON.stringify(article.rows));
     Check(article.item === '', `the live region still says ${JSON.stringify(article.item)}`);
     Check(article.rows.every((row) => !/[\u2500-\u259F]/.test(row)),
           'the rows hold line or block characters');
     violations = await AxeViolations(page, axe);
     Check(violations.length === 0, `axe-core in an article: ${violations.join('; ')}`);
     const label = await page.Evaluate(() => {
       const screen = document.getElementById('screen');
       return [screen.getAttribute('aria-label'),
               document.getElementById(screen.getAttribute('aria-describedby')).textContent];
     });
     Check(label[0] && /arrow keys/.test(label[1]), `the screen's label and help: ${label}`);
     for (const [role, name] of [['application', 'The reader\'s screen'],
                                 ['region', 'The screen\'s text']]) {
       Check(await page.AriaFind(role, name), `no ${role} "${name}" in the accessibility tree`);
     }
     // The accessibility tree as the browser's driver sees it, where it has one.
     const snapshot = await page.AriaSnapshot();
     if (snapshot !== null) {
       for (const text of ['application "The reader\'s screen"',
                           'How palette fades work, port by port',
                           'Every screen in this magazine fades in from black']) {
         Check(snapshot.includes(text), `the accessibility snapshot lacks "${text}": ${snapshot}`);
       }
     }
     await page.Close();
   }],

  ['every control gives the keys back to the screen', async (engine, base) => {
     const page = await OpenReader(engine, base);
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     const controls = [
       ['Tab', () => page.Press('Tab')],
       ['"4:3 monitor"', () => page.Click('#monitor')],
       ['"4:3 monitor" again', () => page.Click('#monitor')],
       ['"largest size"', () => page.Click('#fill')],
       ['"largest size" again', () => page.Click('#fill')],
       ['the focus taken off the screen',
        () => page.Evaluate(() => document.getElementById('screen').blur())],
     ];
     for (const [name, use] of controls) {
       await use();
       const before = await WaitForStill(page);
       await page.Press('ArrowDown');
       const moved = await WaitForChange(page, before);
       Check(moved, `after ${name}, Down did not move the menu`);
       Check(await page.Evaluate(() => document.activeElement.id) === 'screen',
             `after ${name} and Down, the focus is not on the screen`);
     }
     await page.Close();
   }],

  ['no animation frame while a menu waits, and one a picture while Down is held',
   async (engine, base) => {
     const page = await OpenReader(engine, base);
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     await Tap(page, 'ArrowDown');
     await Tap(page, 'Enter', 'texts-menu');
     await WaitForStill(page);
     // Counts the animation frames the page's code gets from here on.
     await page.Evaluate(() => {
       window.animationFrames = 0;
       const ask = window.requestAnimationFrame;
       window.requestAnimationFrame = (f) => ask.call(window, (t) => {
         ++window.animationFrames;
         f(t);
       });
     });
     const counts = () => page.Evaluate(() => [window.animationFrames, window.textzineFrames]);
     const [framesBefore, picturesBefore] = await counts();
     await page.Sleep(1000);
     const [framesAfter, picturesAfter] = await counts();
     Check(framesAfter === framesBefore,
           `${framesAfter - framesBefore} animation frames in 1 s while the texts menu waited`);
     Check(picturesAfter === picturesBefore, 'pictures were drawn while the texts menu waited');
     // A key brings a frame, and the picture it shows.
     await Tap(page, 'ArrowDown');
     await Tap(page, 'Enter', 'text-article');
     const [framesOpen, picturesOpen] = await counts();
     Check(framesOpen > framesAfter, 'no animation frame showed the keys');
     // Held, Down draws a picture at (nearly) every frame it asks for.
     await page.Down('ArrowDown');
     await page.Sleep(400);
     await page.Up('ArrowDown');
     await WaitForStill(page);
     const [framesHeld, picturesHeld] = await counts();
     Check(picturesHeld > picturesOpen, 'a held Down drew no picture');
     Check(framesHeld - framesOpen <= 2 * (picturesHeld - picturesOpen) + 2,
           `${framesHeld - framesOpen} animation frames for ${picturesHeld - picturesOpen} ` +
           'pictures while Down was held');
     Check(page.errors.length === 0, `page errors: ${page.errors.join('; ')}`);
     await page.Close();
   }],

  ['a run-time error ends on the farewell line with the error line under it, on the canvas and ' +
   'as text', async (engine, base) => {
     const page = await OpenReader(engine, base, '?issue=/extra/BROKEN.DAT');
     await WaitForPicture(page, 'intro');
     await Tap(page, 'Enter', 'main-menu');
     // The error line names a code address, which is the browser build's own.
     await Tap(page, 'Enter', 'broken-farewell-screen', 'broken-farewell-screen-blink');
     await Tap(page, 'Enter', 'broken-end', 'broken-end-blink', { skipRows: [2] });
     await page.WaitFor(() => window.textzineExit !== undefined, null, 5000);
     Check(await page.Evaluate(() => window.textzineExit) === 100, 'the exit code is not 100');
     const text = await page.Text('#stdout');
     Check(/^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/.test(text),
           `standard output under the canvas: ${JSON.stringify(text)}`);
     await page.Close();
   }],

  ['an issue\'s own face shows as the virtual PC draws it', async (engine, base) => {
     const page = await OpenReader(engine, base, '?issue=/extra/FACE.DAT');
     await WaitForPicture(page, 'face-intro');
     await Tap(page, 'Enter', 'face-main-menu');
     await page.Close();
   }],

  ['a hidden tab holds the reader\'s clock, and the fade goes on where it was on return',
   async (engine, base) => {
     // A busy machine may let the intro's fade-in pass unseen: a few tries.
     let page = null;
     for (let attempt = 0; !page; ++attempt) {
       page = await OpenReader(engine, base);
       if (await CatchIntroFadeIn(page)) break;
       await page.Close();
       page = null;
       if (attempt === 2) throw new Error('the intro\'s fade-in was never caught half-way');
     }
     const setHidden = (hidden) => page.Evaluate((hidden) => {
       Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
       document.dispatchEvent(new Event('visibilitychange'));
     }, hidden);
     await setHidden(true);
     // A retrace already due when the tab was hidden may still be drawn.
     await page.Sleep(100);
     const held = await CanvasDigest(page);
     await page.Sleep(1200);
     Check(await CanvasDigest(page) === held, 'the fade went on while the tab was hidden');
     await setHidden(false);
     await page.Sleep(60);
     Check((await CompareCanvas(page, '/expected/intro.png')).differ > 0,
           'the fade raced to its end when the tab came back');
     await WaitForPicture(page, 'intro');
     await page.Close();
   }],

  ['a missing issue offers the file picker, and a file given to it (named in any case) starts ' +
   'the reader',
   async (engine, base, { work }) => {
     const page = await OpenReader(engine, base, '?issue=missing/ARTICLES.DAT');
     await page.WaitFor(() => !document.getElementById('picker').hidden, null, 10000);
     Check(await page.Visible('#file'), 'the picker offers no file input');
     Check((await page.Text('#why')).includes('could not be fetched'),
           'the page does not say that the issue could not be fetched');
     // Named in lower case: the DOS open finds it in any case.
     await page.SetInputFile('#file', path.join(work, 'articles.dat'));
     await WaitForPicture(page, 'intro');
     Check(!await page.Visible('#picker'), 'the picker stays over the reader');
     await page.Close();
   }],
];

// --- the run ---------------------------------------------------------------------------------------

async function Main() {
  const args = Arguments();
  const modules = path.resolve(args.modules);
  const site = path.resolve(args.site);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'textzine-browser-'));
  let engine = null, server = null, failed = 0;
  const limit = setTimeout(() => {
    console.error(`FAILED: the browser tests took more than ${TimeLimitMs / 1000} s`);
    process.exit(1);
  }, TimeLimitMs);
  try {
    const extra = path.join(work, 'extra');
    fs.mkdirSync(extra);
    fs.writeFileSync(path.join(extra, 'BROKEN.DAT'), BrokenIssue());
    fs.writeFileSync(path.join(extra, 'FACE.DAT'), FaceIssue());
    // The issue under a lower-case name, for the file picker.
    fs.copyFileSync(path.join(site, 'ARTICLES.DAT'), path.join(work, 'articles.dat'));
    const expected = RunSim(path.resolve(args.sim), path.join(site, 'ARTICLES.DAT'), ReaderScript,
                            path.join(work, 'sim'));
    const broken = RunSim(path.resolve(args.sim), path.join(extra, 'BROKEN.DAT'),
                          BrokenIssueScript, path.join(work, 'sim-broken'), 100);
    for (const name of fs.readdirSync(broken)) {
      if (name.startsWith('broken-')) fs.copyFileSync(path.join(broken, name), path.join(expected, name));
    }
    const face = RunSim(path.resolve(args.sim), path.join(extra, 'FACE.DAT'), FaceIssueScript,
                        path.join(work, 'sim-face'), 125);
    for (const name of fs.readdirSync(face)) {
      if (name.startsWith('face-')) fs.copyFileSync(path.join(face, name), path.join(expected, name));
    }
    try {
      engine = await Launch(args.engine, modules);
    } catch (error) {
      console.log(`SKIPPED: headless ${args.engine} cannot start: ` +
                  `${error.message.split('\n')[0]}`);
      return Skipped;
    }
    server = await Serve({ '/': site, '/expected/': expected, '/extra/': extra });
    const base = `http://127.0.0.1:${server.address().port}`;
    // The cases run side by side, each page in a browser context of its own; a case's pages
    // are closed when it ends, however it ends.
    const axe = fs.readFileSync(path.join(modules, 'axe-core', 'axe.min.js'), 'utf8');
    const only = new RegExp(args.cases || '');
    const RunCase = async ([name, run]) => {
      const started = Date.now();
      const pages = [];
      const forCase = { name: engine.name, NewPage: async (view) => {
        const page = await engine.NewPage(view);
        pages.push(page);
        return page;
      } };
      try {
        await run(forCase, base, { site, work, axe });
        return `ok: ${engine.name}: ${name} (${Date.now() - started} ms)`;
      } catch (error) {
        ++failed;
        return `FAILED: ${engine.name}: ${name}: ${error.message}`;
      } finally {
        for (const page of pages) await page.Close().catch(() => {});
      }
    };
    // Side by side, a few at a time (each page runs a reader at 70 retraces a second: more at
    // once starve a small machine); where the pages share the focus, a case that needs it runs
    // alone after the others.
    const chosen = Cases.filter(([name]) => only.test(name));
    const alone = engine.sharedFocus ? chosen.filter(([, , needs]) => needs && needs.focus) : [];
    const waiting = chosen.filter((c) => !alone.includes(c));
    const results = [];
    await Promise.all(Array.from({ length: CasesAtOnce }, async () => {
      while (waiting.length) results.push(await RunCase(waiting.shift()));
    }));
    for (const c of alone) results.push(await RunCase(c));
    for (const line of results) console.log(line);
  } finally {
    if (engine) await engine.Close();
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
