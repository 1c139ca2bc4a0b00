// The browser reader's size and speed, measured in headless Chromium on the sample site:
// compressed sizes of the page, the .js and the .wasm; the time from navigation to the first
// picture on the canvas; and the main thread's CPU time (Chromium's performance metrics,
// TaskDuration) per 70 Hz retrace while the viewer scrolls a long article with a key held, and
// while a menu waits for a key.
//
// node BrowserBench.js --site DIR --modules NODE_MODULES [--runs N]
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
    console.error('usage: node BrowserBench.js --site DIR --modules NODE_MODULES [--runs N]');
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

// Main-thread CPU milliseconds per retrace over `seconds` of `activity`.
async function CpuPerRetrace(page, session, seconds, activity) {
  const before = await TaskSeconds(session);
  const frames = await page.evaluate(() => window.textzineFrames);
  await activity(seconds);
  const after = await TaskSeconds(session);
  const pictures = (await page.evaluate(() => window.textzineFrames)) - frames;
  return { cpu: (after - before) * 1000 / (seconds * 70), pictures: pictures / seconds };
}

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function Main() {
  const args = Arguments();
  const site = path.resolve(args.site);
  const { chromium } = require(path.join(path.resolve(args.modules), 'playwright-core'));
  const sizes = {};
  for (const name of ['index.html', 'textzine.js', 'textzine.wasm']) {
    const bytes = fs.readFileSync(path.join(site, name));
    sizes[name] = { raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  }
  const server = await Serve(site);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
                                          args: ['--no-sandbox', '--disable-gpu'] });
  const base = `http://127.0.0.1:${server.address().port}`;
  const loads = [], scrolling = [], idle = [];
  for (let run = 0; run < Number(args.runs); ++run) {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    await page.goto(`${base}/index.html`);
    await page.waitForFunction(() => window.textzineFirstFrameMs !== undefined);
    loads.push(await page.evaluate(() => window.textzineFirstFrameMs));
    // Into the texts, to the last one (the longest article).
    await page.waitForTimeout(2000);
    await page.keyboard.press('Enter');
    await page.waitForTimeout(2000);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(2000);
    idle.push(await CpuPerRetrace(page, session, 3, (s) => page.waitForTimeout(s * 1000)));
    for (let i = 0; i < 11; ++i) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(2000);
    scrolling.push(await CpuPerRetrace(page, session, 4, async (s) => {
      await page.keyboard.down('ArrowDown');
      await page.waitForTimeout(s * 1000);
      await page.keyboard.up('ArrowDown');
    }));
    await page.close();
  }
  await browser.close();
  server.close();

  const total = Object.values(sizes).reduce((sum, s) => sum + s.gzip, 0);
  console.log('| file | bytes | gzip -9 |');
  console.log('|---|---|---|');
  for (const [name, s] of Object.entries(sizes)) console.log(`| ${name} | ${s.raw} | ${s.gzip} |`);
  console.log(`| together | | ${total} |`);
  console.log('');
  console.log(`| measure (median of ${args.runs} runs) | figure |`);
  console.log('|---|---|');
  console.log(`| navigation to the first picture | ${Median(loads).toFixed(0)} ms |`);
  console.log(`| CPU per retrace, Down held in a 409-row article | ` +
              `${Median(scrolling.map((r) => r.cpu)).toFixed(3)} ms ` +
              `(${Median(scrolling.map((r) => r.pictures)).toFixed(1)} pictures a second) |`);
  console.log(`| CPU per retrace, a menu waiting for a key | ` +
              `${Median(idle.map((r) => r.cpu)).toFixed(3)} ms ` +
              `(${Median(idle.map((r) => r.pictures)).toFixed(1)} pictures a second) |`);
}

Main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
