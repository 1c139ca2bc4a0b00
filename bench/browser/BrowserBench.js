// The browser reader's size and speed, measured in headless Chromium on the sample site:
// compressed sizes of the page, the .js and the .wasm; the time from navigation to the first
// picture on the canvas; and the main thread's CPU time (Chromium's performance metrics,
// TaskDuration) per 70 Hz retrace while the viewer scrolls a long article with a key held, and
// while a menu waits for a key. Beside Chromium's figure, the page's own: the time its
// callbacks (animation frames, timers, key events: the reader's work and the drawing) take per
// retrace, and the time to copy one 720x400 RGBA frame in the same page, the unit the drawing
// is measured in (taken before and after the held key, the mean of the two, since a shared
// machine's speed drifts); and the page's time a picture for the fade steps as an article
// opens. The held key and the waiting menu are measured once the screen is still: a fade-in
// is not what a held key costs.
//
// node BrowserBench.js --site DIR --modules NODE_MODULES [--runs N] [--against DIR]
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

function Arguments() {
  const args = { runs: '3' };
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!args.site || !args.modules) {
    console.error('usage: node BrowserBench.js --site DIR --modules NODE_MODULES [--runs N] ' +
                  '[--against DIR]');
    process.exit(2);
  }
  return args;
}

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function Serve(root) {
  const server = http.createServer((request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    fs.readFile(path.join(root, name), (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': Types[path.extname(name)] ||
                                                'application/octet-stream' });
      response.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function TaskSeconds(session) {
  const { metrics } = await session.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Put into the page before its scripts: every callback the page's code gets from the browser
// (animation frames, timers, events) is timed, and the animation frames are counted.
function Instrument() {
  window.textzineBusyMs = 0;
  window.textzineBusyByKind = { frame: 0, timer: 0, event: 0 };
  window.textzineAnimationFrames = 0;
  const timed = (kind, f) => function (...args) {
    const start = performance.now();
    try {
      return f.apply(this, args);
    } finally {
      const spent = performance.now() - start;
      window.textzineBusyMs += spent;
      window.textzineBusyByKind[kind] += spent;
    }
  };
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (f) => frame.call(window, timed('frame', (t) => {
    ++window.textzineAnimationFrames;
    return f(t);
  }));
  const timer = window.setTimeout;
  window.setTimeout = (f, ...rest) =>
    timer.call(window, typeof f === 'function' ? timed('timer', f) : f, ...rest);
  const listen = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, f, ...rest) {
    return listen.call(this, type, typeof f === 'function' ? timed('event', f) : f, ...rest);
  };
}

// Milliseconds to copy one 720x400 RGBA frame in the page (TypedArray set, median of 200).
function FrameCopyMs(page) {
  return page.evaluate(() => {
    const from = new Uint8ClampedArray(720 * 400 * 4).fill(7), to = new Uint8ClampedArray(from.length);
    const times = [];
    for (let i = 0; i < 200; ++i) {
      from[i * 997] = i;
      const start = performance.now();
      to.set(from);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    // performance.now() is coarse: the median of 200 copies timed together as well.
    const start = performance.now();
    for (let i = 0; i < 200; ++i) to.set(from);
    return Math.max(times[100], (performance.now() - start) / 200);
  });
}

// Waits until the screen is still (under 10 pictures a second for half a second, which a blink
// keeps to): the fade-in of what was chosen has ended and it waits for the keys. A fade step
// is a frame of another kind and is left out of what the key held measures.
async function Still(page) {
  await page.evaluate(() => { window.textzinePictureLog = []; });
  await page.waitForFunction(() => {
    const now = performance.now(), log = window.textzinePictureLog;
    log.push([now, window.textzineFrames || 0]);
    while (log.length > 1 && now - log[1][0] >= 500) log.shift();
    return now - log[0][0] >= 500 && log[log.length - 1][1] - log[0][1] < 5;
  }, null, { polling: 50, timeout: 20000 });
}

// Main-thread CPU milliseconds per retrace over `seconds` of `activity`: Chromium's, and the
// page's callbacks'.
async function CpuPerRetrace(page, session, seconds, activity) {
  const before = await TaskSeconds(session);
  const read = () => page.evaluate(() => [window.textzineFrames, window.textzineBusyMs,
                                          window.textzineAnimationFrames,
                                          window.textzineBusyByKind.frame,
                                          window.textzineBusyByKind.timer,
                                          window.textzineBusyByKind.event]);
  const at = await read();
  await activity(seconds);
  const after = await TaskSeconds(session);
  const now = await read();
  const retraces = seconds * 70;
  return { cpu: (after - before) * 1000 / retraces, pictures: (now[0] - at[0]) / seconds,
           page: (now[1] - at[1]) / retraces, animationFrames: (now[2] - at[2]) / seconds,
           drawing: (now[3] - at[3]) / Math.max(1, now[0] - at[0]),
           timers: (now[4] - at[4]) / retraces, events: (now[5] - at[5]) / retraces };
}

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One run on a fresh page of the site at `base`: its figures pushed onto `into`.
async function MeasureRun(browser, base, into) {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  await page.addInitScript(Instrument);
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  await page.goto(`${base}/index.html`);
  await page.waitForFunction(() => window.textzineFirstFrameMs !== undefined);
  into.loads.push(await page.evaluate(() => window.textzineFirstFrameMs));
  const copyBefore = await FrameCopyMs(page);
  // Into the texts, to the last one (the longest article).
  await page.waitForTimeout(2000);
  await page.keyboard.press('Enter');
  await page.waitForTimeout(2000);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await Still(page);
  into.idle.push(await CpuPerRetrace(page, session, 3, (s) => page.waitForTimeout(s * 1000)));
  for (let i = 0; i < 11; ++i) await page.keyboard.press('ArrowDown');
  await Still(page);
  // Opening the article: the list fades out, the article is drawn and fades in, a fade step
  // a picture.
  into.fading.push(await CpuPerRetrace(page, session, 2.5, async (s) => {
    await page.keyboard.press('Enter');
    await page.waitForTimeout(s * 1000);
  }));
  await Still(page);
  into.scrolling.push(await CpuPerRetrace(page, session, 4, async (s) => {
    await page.keyboard.down('ArrowDown');
    await page.waitForTimeout(s * 1000);
    await page.keyboard.up('ArrowDown');
  }));
  into.copies.push((copyBefore + await FrameCopyMs(page)) / 2);
  await page.close();
}

function Sizes(site) {
  const sizes = {};
  for (const name of ['index.html', 'textzine.js', 'textzine.wasm']) {
    const bytes = fs.readFileSync(path.join(site, name));
    sizes[name] = { raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  }
  return sizes;
}

function Report(sizes, m, runs) {
  const { loads, scrolling, idle, fading, copies } = m;
  const total = Object.values(sizes).reduce((sum, s) => sum + s.gzip, 0);
  console.log('| file | bytes | gzip -9 |');
  console.log('|---|---|---|');
  for (const [name, s] of Object.entries(sizes)) console.log(`| ${name} | ${s.raw} | ${s.gzip} |`);
  console.log(`| together | | ${total} |`);
  console.log('');
  console.log(`| measure (median of ${runs} runs) | figure |`);
  console.log('|---|---|');
  console.log(`| navigation to the first picture | ${Median(loads).toFixed(0)} ms |`);
  const copy = Median(copies);
  const held = Median(scrolling.map((r) => r.page));
  console.log(`| CPU per retrace, Down held in a 409-row article (Chromium's TaskDuration) | ` +
              `${Median(scrolling.map((r) => r.cpu)).toFixed(3)} ms ` +
              `(${Median(scrolling.map((r) => r.pictures)).toFixed(1)} pictures a second) |`);
  console.log(`| CPU per retrace, a menu waiting for a key (Chromium's TaskDuration) | ` +
              `${Median(idle.map((r) => r.cpu)).toFixed(3)} ms ` +
              `(${Median(idle.map((r) => r.pictures)).toFixed(1)} pictures a second) |`);
  console.log('');
  console.log(`Measured in the page: copying one 720x400 RGBA frame takes ${(copy * 1000).toFixed(1)} us.`);
  console.log('');
  console.log('| in the page | figure | target |');
  console.log('|---|---|---|');
  console.log(`| the page's callbacks per retrace, Down held | ${held.toFixed(3)} ms, ` +
              `${(held / copy).toFixed(1)} frame copies | at most 0.5 ms and 5 copies: ` +
              `${held <= 0.5 && held / copy <= 5 ? 'met' : 'missed'} |`);
  const drawing = Median(scrolling.map((r) => r.drawing));
  console.log(`| of which the animation frames, a picture (drawing, putting the changed lines on ` +
              `the canvas) | ${drawing.toFixed(3)} ms, ${(drawing / copy).toFixed(1)} frame copies | |`);
  const timers = Median(scrolling.map((r) => r.timers));
  const events = Median(scrolling.map((r) => r.events));
  console.log(`| of which the reader's own work (its timers), per retrace | ${timers.toFixed(3)} ms, ` +
              `${(timers / copy).toFixed(1)} frame copies | |`);
  console.log(`| of which key events, per retrace | ${events.toFixed(3)} ms | |`);
  const fade = Median(fading.map((r) => r.drawing));
  console.log(`| a fade step, a picture (opening an article: the list fades out, the article fades ` +
              `in) | ${fade.toFixed(3)} ms, ${(fade / copy).toFixed(1)} frame copies | |`);
  const waiting = Median(idle.map((r) => r.page));
  const frames = Median(idle.map((r) => r.animationFrames));
  console.log(`| the page's callbacks per retrace, a menu waiting | ${waiting.toFixed(3)} ms, ` +
              `${frames.toFixed(1)} animation frames a second | no work: ` +
              `${frames === 0 ? 'met' : 'missed'} |`);
}

async function Main() {
  const args = Arguments();
  // With --against, a second site (another build) is measured too, its runs taken in turn
  // with the first one's in the same browser: the machine's speed drifts between runs taken
  // one after the other far more than between these.
  const sites = [args.site, args.against].filter(Boolean).map((site) => path.resolve(site));
  const { chromium } = require(path.join(path.resolve(args.modules), 'playwright-core'));
  const servers = [];
  for (const site of sites) servers.push(await Serve(site));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
                                          args: ['--no-sandbox', '--disable-gpu'] });
  const measured = sites.map(() => ({ loads: [], scrolling: [], idle: [], fading: [], copies: [] }));
  for (let run = 0; run < Number(args.runs); ++run) {
    for (let k = 0; k < sites.length; ++k) {
      await MeasureRun(browser, `http://127.0.0.1:${servers[k].address().port}`, measured[k]);
    }
  }
  await browser.close();
  for (const server of servers) server.close();
  for (let k = 0; k < sites.length; ++k) {
    if (sites.length > 1) console.log(`\n## ${sites[k]}\n`);
    Report(Sizes(sites[k]), measured[k], args.runs);
  }
}

Main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
