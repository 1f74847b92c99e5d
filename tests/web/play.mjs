// Plays the web page (build/web) in Debian's Chromium, headless, as a phone would show it:
// 390x844 points at device scale 3, with touch. Run by scripts/web-test.sh.
//
//   node tests/web/play.mjs PAGE_DIR OUT_DIR
//
// Checks, in order: the page loads without a console error and draws its first frame within
// 5 s; a finger held down and dragged from side to side plays level 1 to its result, which the
// page reports as the JSON line of headless play; after a reload the stored coins and level
// are those of that result; the run and the upgrade scene draw real pictures (screenshots in
// OUT_DIR). Prints the frames per second the page reached and the bytes it transferred.
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { gzipSync } from 'node:zlib';
import fs from 'node:fs';
import path from 'node:path';

const [pageDir, outDir] = process.argv.slice(2);
if (!pageDir || !outDir) {
  console.error('usage: node play.mjs PAGE_DIR OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
  return ok;
}

// ---- a static server on loopback, gzip as a web server would send it ---------------------
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const root = path.resolve(pageDir);
// The analytics collector: every event the page posts (a batch of JSON lines).
const collected = [];
const server = createServer((request, response) => {
  if (request.method === 'POST' && request.url === '/collect') {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      try { collected.push(...JSON.parse(body).events); } catch (e) { collected.push({ unreadable: body }); }
      response.writeHead(204).end();
    });
    return;
  }
  const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  let body = fs.readFileSync(file);
  const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
  if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
    body = gzipSync(body, { level: 9 });
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers).end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/quarrow.html`;

// ---- the browser --------------------------------------------------------------------------
const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath,
  headless: true,
  // WebGL 2 on the software renderer: there is no GPU here.
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--ignore-gpu-blocklist'],
});
const context = await browser.newContext({
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
});
await context.addInitScript(() => { window.quarrowConfig = { analyticsUrl: '/collect' }; });
const page = await context.newPage();
const consoleErrors = [];
page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
page.on('pageerror', (error) => consoleErrors.push(String(error)));
let transferred = 0;
page.on('requestfinished', async (request) => {
  const sizes = await request.sizes().catch(() => null);
  if (sizes) transferred += sizes.responseBodySize + sizes.responseHeadersSize;
});

async function open(query, what) {
  const started = Date.now();
  await page.goto(base + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.framesDrawn >= 1, null, { timeout: 30000 });
  const seconds = (Date.now() - started) / 1000;
  check(seconds <= 5, `${what}: first frame after ${seconds.toFixed(2)} s (at most 5)`);
}

// A picture is drawn when it has many colours and no single colour covers nearly all of it.
async function checkDrawn(file, what) {
  const png = await page.screenshot({ path: file });
  const stats = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context2d = canvas.getContext('2d');
    context2d.drawImage(image, 0, 0);
    const pixels = context2d.getImageData(0, 0, image.width, image.height).data;
    const counts = new Map();
    for (let i = 0; i < pixels.length; i += 4 * 7) {
      const key = (pixels[i] >> 4) << 8 | (pixels[i + 1] >> 4) << 4 | (pixels[i + 2] >> 4);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const samples = pixels.length / (4 * 7);
    return { colours: counts.size, largest: Math.max(...counts.values()) / samples };
  }, png.toString('base64'));
  check(stats.colours >= 24 && stats.largest < 0.9,
    `${what}: ${stats.colours} colours, the commonest covers ${(stats.largest * 100).toFixed(0)}% (${path.basename(file)})`);
}

async function storedProgress() {
  await page.goto(base + '?progress', { waitUntil: 'load' });
  await page.waitForFunction(() => window.quarrowLines && quarrowLines.some((l) => 'Coins' in l), null, { timeout: 30000 });
  return page.evaluate(() => quarrowLines.find((l) => 'Coins' in l));
}

async function settleStorage() {
  await page.waitForFunction(() => Module.dataSyncPending && !Module.dataSyncPending(), null, { timeout: 10000 });
}

try {
  // A fresh browser profile: the first visit, level 1.
  await open('', 'first visit');
  check(consoleErrors.length === 0, `no console error while loading${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);

  // The run scene opens under a one-second fade; then the first touch starts the run. The
  // finger stays down (the gun fires) and sweeps across the road.
  await page.waitForTimeout(1500);
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }],
  });
  const centre = 195, y = 620;
  // The run starts on a touch that begins after the fade (a finger already down when it ends
  // does not count); on a slow machine the fade may outlast the wait above, so the finger is
  // lifted and put down again until the run has started (its level-start event arrives).
  for (let attempt = 0; attempt < 20 && !collected.some((e) => e.event === 'level_start'); attempt++) {
    if (attempt > 0) await touch('touchEnd', 0, 0);
    await touch('touchStart', centre, y);
    await page.waitForTimeout(1000);
  }
  check(collected.some((e) => e.event === 'level_start'), 'a touch starts the run');
  const started = Date.now();
  let shot = false, step = 0, result = null;
  const fpsSamples = [];   // the page's frames per second, now and then during the run
  while (Date.now() - started < 240000) {
    const x = centre + Math.sin(step / 12) * 90;
    await touch('touchMove', x, y);
    step++;
    await page.waitForTimeout(50);
    if (!shot && Date.now() - started > 4000) {
      await checkDrawn(path.join(outDir, 'run.png'), 'the run');
      shot = true;
    }
    if (step % 40 === 0) fpsSamples.push(await page.evaluate(() => window.quarrowFps));
    result = await page.evaluate(() => window.quarrowResults[0] || null);
    if (result) break;
  }
  await touch('touchEnd', 0, 0);
  fpsSamples.sort((a, b) => a - b);
  const fps = fpsSamples.length ? fpsSamples[Math.floor(fpsSamples.length / 2)] : 0;
  check(result !== null, `level 1 played to its result: ${JSON.stringify(result)}`);
  if (result) check(result.level === 1 && (result.result === 'win' || result.result === 'lose'), 'the result is of level 1, a win or a loss');
  console.log(`fps: ${fps.toFixed(1)} during the run (median of requestAnimationFrame rates; 390x844 at scale 3, software WebGL 2)`);
  await settleStorage();
  await page.waitForTimeout(500);
  const events = collected.map((e) => e.event).join(', ');
  check(collected.some((e) => e.event === 'level_start') && collected.some((e) => e.event === 'level_finish'),
    `the analytics events reached the collector by fetch: ${events || 'none'}`);

  // A hidden tab runs no frames and writes the data folder to IndexedDB; back, it plays on.
  const framesAndSyncs = () => page.evaluate(() => ({ frames: Module.framesDrawn, syncs: Module.dataSyncs }));
  const beforeHiding = await framesAndSyncs();
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(300);
  const hidden = await framesAndSyncs();
  await page.waitForTimeout(1000);
  const stillHidden = await framesAndSyncs();
  check(stillHidden.frames === hidden.frames, `a hidden tab runs no frames (${stillHidden.frames - hidden.frames} in 1 s)`);
  check(hidden.syncs > beforeHiding.syncs, 'hiding the page writes the data folder to IndexedDB');
  await page.evaluate(() => {
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(1000);
  check((await framesAndSyncs()).frames > stillHidden.frames, 'shown again, the page runs frames again');
  await settleStorage();
  check(consoleErrors.length === 0, `no console error while playing${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);

  // A reload plays on from what was stored.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.framesDrawn >= 1, null, { timeout: 30000 });
  const stored = await storedProgress();
  if (result) {
    check(stored.Coins === result.coins && stored.CurrentLevel === result.currentLevel,
      `after a reload the coins and level are kept: ${stored.Coins} coins, level index ${stored.CurrentLevel}`);
  }
  // The first run seeds the main row and the grid; they are read back from IndexedDB too.
  check(stored.MetaMuzzles !== null && stored.MetaMuzzleCell !== null && stored.MetaMuzzleCell.dataList.length > 0,
    `after a reload the main row and the grid are kept: ${JSON.stringify(stored.MetaMuzzles)}`);

  await open('?scene=1', 'the upgrade scene');
  await page.waitForTimeout(1500);
  await checkDrawn(path.join(outDir, 'upgrade.png'), 'the upgrade scene');
  // Turned to landscape, the portrait picture stands between bars, drawn at the device's pixels.
  const canvasNow = () => page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { left: r.left, width: r.width, height: r.height, pixelsWide: c.width, pixelsHigh: c.height };
  });
  const portrait = await canvasNow();
  check(portrait.width === 390 && portrait.height === 844 && portrait.pixelsWide === 1170 && portrait.pixelsHigh === 2532,
    `in portrait the canvas fills the screen at scale 3: ${JSON.stringify(portrait)}`);
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForTimeout(1000);
  const landscape = await canvasNow();
  check(Math.abs(landscape.width - 390 * 9 / 16) < 1 && Math.abs(landscape.left - (844 - landscape.width) / 2) < 1 &&
    landscape.pixelsWide === Math.round(landscape.width * 3) && landscape.pixelsHigh === 1170,
    `in landscape it stands between bars and follows the new size: ${JSON.stringify(landscape)}`);
  check(consoleErrors.length === 0, `no console error at all${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
} catch (error) {
  check(false, `the page test ran through: ${error.message}`);
} finally {
  await browser.close();
  server.close();
}

const files = ['quarrow.html', 'quarrow.js', 'quarrow.wasm', 'quarrow.data'];
const gzipped = files.reduce((sum, f) => sum + gzipSync(fs.readFileSync(path.join(root, f)), { level: 9 }).length, 0);
console.log(`transferred: ${(gzipped / 1e6).toFixed(2)} MB with gzip for the page (${files.join(', ')}); ` +
  `${(transferred / 1e6).toFixed(2)} MB over the test's whole session`);
check(gzipped <= 5 * 1024 * 1024, 'the page is at most 5 MB with gzip');
if (failures.length) {
  console.log(`web test: ${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('web test: every check passed');
