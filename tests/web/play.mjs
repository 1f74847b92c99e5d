// Plays the web page (build/web) in Debian's Chromium, headless, as phones and a desktop show
// it, served by the page's own server (scripts/web-serve.mjs: pre-compressed files). Run by
// scripts/web-test.sh.
//
//   node tests/web/play.mjs PAGE_DIR OUT_DIR
//
// Checks: the first visit's size and its first frame on an emulated Slow 4G, with the loading
// screen's percentage; on a phone (390x844 at scale 3, touch) the first frame, sound that plays
// after the first tap, level 1 played to its result by a finger, the result panel's button
// tapped where it is drawn, progress kept over a reload, a hidden tab at rest; taps at the drawn
// centre of PLAY, pause, RESUME and RETRY on phones of other sizes, in landscape after a
// rotation, and with a desktop mouse; without WebGL 2 a message and nothing played, saved or
// reported; a second tab on the same progress told that the game runs elsewhere; an offline
// start after a first visit and the browser's installability check. Screenshots in OUT_DIR.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createPageServer } from './web-serve.mjs';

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

// ---- the page's server, with an analytics collector per browser context ------------------
const collected = new Map();   // collector name -> events
const server = createPageServer(pageDir, (request, response) => {
  const url = new URL(request.url, 'http://page');
  if (request.method !== 'POST' || url.pathname !== '/collect') return false;
  const name = url.searchParams.get('c') || '';
  let body = '';
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    if (!collected.has(name)) collected.set(name, []);
    try { collected.get(name).push(...JSON.parse(body).events); } catch (e) { collected.get(name).push({ unreadable: body }); }
    response.writeHead(204).end();
  });
  return true;
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const base = `${origin}/quarrow.html`;
const eventsOf = (name) => collected.get(name) || [];

// ---- the browser --------------------------------------------------------------------------
const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const quietNetwork = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
async function launch(extra = []) {
  return chromium.launch({
    executablePath,
    headless: true,
    // WebGL 2 on the software renderer: there is no GPU here.
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', ...quietNetwork,
      '--autoplay-policy=user-gesture-required', ...(asRoot ? ['--no-sandbox'] : []), ...extra],
  });
}

// A context for one device. The page posts its analytics to its own collector; every node that
// plays into the speakers also feeds an analyser the test reads (window.quarrowPeak()).
async function device(browser, name, { width, height, scale, touch = true }) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: scale, hasTouch: touch, isMobile: touch,
  });
  await context.addInitScript((collector) => {
    window.quarrowConfig = { analyticsUrl: '/collect?c=' + collector };
    if (!window.AudioNode) return;
    const connect = AudioNode.prototype.connect;
    const analysers = [];
    AudioNode.prototype.connect = function (target, ...rest) {
      const result = connect.call(this, target, ...rest);
      if (target instanceof AudioDestinationNode) {
        const analyser = this.context.createAnalyser();
        analyser.fftSize = 2048;
        connect.call(this, analyser);
        analysers.push(analyser);
      }
      return result;
    };
    window.quarrowPeak = () => {
      let peak = 0;
      for (const analyser of analysers) {
        const samples = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(samples);
        for (const v of samples) peak = Math.max(peak, Math.abs(v));
      }
      return peak;
    };
  }, name);
  const page = await context.newPage();
  const consoleLines = [];
  const errors = [];
  page.on('console', (message) => {
    consoleLines.push(message.text());
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  const cdp = await context.newCDPSession(page);
  return { name, context, page, cdp, touch, consoleLines, errors };
}

async function firstFrame(d, query = '') {
  const started = Date.now();
  await d.page.goto(base + query, { waitUntil: 'load' });
  await d.page.waitForFunction(() => window.Module && Module.framesDrawn >= 1, null, { timeout: 60000 });
  return (Date.now() - started) / 1000;
}

// A finger (or the mouse) goes down and up at a point of the page, CSS pixels.
async function tap(d, x, y) {
  if (d.touch) {
    await d.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] });
    await d.page.waitForTimeout(80);
    await d.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else {
    await d.page.mouse.click(x, y, { delay: 80 });
  }
}

const buttons = (d) => d.page.evaluate(() => window.quarrowButtons);
async function waitForButton(d, name, timeout = 20000) {
  await d.page.waitForFunction((n) => window.quarrowButtons && window.quarrowButtons[n], name, { timeout });
  return (await buttons(d))[name];
}
// Taps the drawn centre of a button, as the game lays it out.
async function tapButton(d, name) {
  const r = await waitForButton(d, name);
  await tap(d, r.x + r.width / 2, r.y + r.height / 2);
  return r;
}
async function gone(d, name, timeout = 5000) {
  try {
    await d.page.waitForFunction((n) => !window.quarrowButtons[n], name, { timeout });
    return true;
  } catch {
    return false;
  }
}

// The run starts on a tap after the scene's opening fade; until its level-start event arrives
// the tap is tried again. Returns the event.
async function startRun(d, x, y) {
  const before = eventsOf(d.name).filter((e) => e.event === 'level_start').length;
  for (let attempt = 0; attempt < 20; attempt++) {
    await tap(d, x, y);
    await d.page.waitForTimeout(700);
    const starts = eventsOf(d.name).filter((e) => e.event === 'level_start');
    if (starts.length > before) return starts[starts.length - 1];
  }
  return null;
}
const levelOf = (event) => (event && event.params ? event.params.level_number : undefined);

// A picture is drawn when it has many colours and no single colour covers nearly all of it.
async function checkDrawn(d, file, what) {
  const png = await d.page.screenshot({ path: file });
  const stats = await d.page.evaluate(async (data) => {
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

const canvasBox = (d) => d.page.evaluate(() => {
  const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height, pixelsWide: c.width, pixelsHigh: c.height };
});
const inside = (r, box) => r.x >= box.left - 0.5 && r.y >= box.top - 0.5 &&
  r.x + r.width <= box.left + box.width + 0.5 && r.y + r.height <= box.top + box.height + 0.5;

// The buttons of a short session, each tapped at its drawn centre: PLAY on the upgrade scene
// opens the run; a tap starts it; pause opens the pause panel, RESUME closes it; left alone the
// runner meets a block, and RETRY plays the level again. `turn` rotates the device first.
async function tapSession(browser, name, size, turn) {
  const d = await device(browser, name, size);
  const what = `${name} (${size.width}x${size.height} @${size.scale}${size.touch === false ? ', mouse' : ''}${turn ? ', turned' : ''})`;
  try {
    await firstFrame(d, '?scene=1');
    if (turn) {
      await waitForButton(d, 'Play');
      await d.page.setViewportSize(turn);
      await d.page.waitForTimeout(500);
    }
    const box = await canvasBox(d);
    const play = await waitForButton(d, 'Play');
    await d.page.waitForFunction((b) => {
      const p = window.quarrowButtons.Play, r = document.getElementById('canvas').getBoundingClientRect();
      return p && r.width === b.width && r.height === b.height;
    }, box);
    check(inside(play, box), `${what}: PLAY lies on the canvas ${JSON.stringify(box)}: ${JSON.stringify(play)}`);
    await tapButton(d, 'Play');
    check(await gone(d, 'Play', 8000), `${what}: a tap on PLAY's drawn centre opens the run`);
    await d.page.waitForTimeout(1200);
    const start = await startRun(d, box.left + box.width / 2, box.top + box.height * 0.55);
    check(start !== null, `${what}: a tap starts the run (level ${levelOf(start)})`);
    await tapButton(d, 'Pause');
    check(await waitForButton(d, 'Resume', 5000).then(() => true, () => false), `${what}: a tap on pause's drawn centre pauses`);
    await tapButton(d, 'Resume');
    check(await gone(d, 'Resume') && !!(await waitForButton(d, 'Pause', 5000).catch(() => null)),
      `${what}: a tap on RESUME's drawn centre plays on`);
    const result = await Promise.race([waitForButton(d, 'Retry', 90000).then(() => 'Retry'),
      waitForButton(d, 'Next', 90000).then(() => 'Next')]).catch(() => null);
    check(result !== null, `${what}: left alone, the run ends in a result panel (${result})`);
    if (result) {
      await d.page.waitForTimeout(800);   // the panel's buttons come in with it
      await tapButton(d, result);
      check(await gone(d, result, 8000), `${what}: a tap on ${result.toUpperCase()}'s drawn centre leaves the panel`);
      await d.page.waitForTimeout(1200);
      const again = await startRun(d, box.left + box.width / 2, box.top + box.height * 0.55);
      const expected = result === 'Retry' ? levelOf(start) : levelOf(start) + 1;
      check(levelOf(again) === expected, `${what}: ${result.toUpperCase()} plays level ${levelOf(again)} (expected ${expected})`);
    }
    check(d.errors.length === 0, `${what}: no console error${d.errors.length ? ': ' + d.errors.join(' | ') : ''}`);
  } catch (error) {
    check(false, `${what}: the session ran through: ${error.message}`);
  } finally {
    await d.context.close();
  }
}

const build = JSON.parse(fs.readFileSync(path.join(pageDir, 'build.json'), 'utf8'));
let browser = await launch();
try {
  // ---- the first visit on a slow network: Slow 4G (1.6 Mbit/s down, 150 ms) -------------
  {
    const d = await device(browser, 'slow', { width: 390, height: 844, scale: 2 });
    await d.cdp.send('Network.enable');
    await d.cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8,
    });
    let transferred = 0;
    d.cdp.on('Network.loadingFinished', (e) => { transferred += e.encodedDataLength; });
    const shown = new Set();
    const watch = setInterval(() => {
      d.page.evaluate(() => document.getElementById('percent').textContent).then((t) => shown.add(t), () => {});
    }, 250);
    const seconds = await firstFrame(d);
    clearInterval(watch);
    const percents = [...shown].map((t) => /(\d+) %/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
    check(percents.some((p) => p > 0 && p < 100), `the loading screen counts the download: ${percents.join(', ')} %`);
    console.log(`size: the first visit is ${(build.firstVisit.brotli / 1e6).toFixed(3)} MB with brotli, ` +
      `${(build.firstVisit.gzip / 1e6).toFixed(3)} MB with gzip, ${(build.firstVisit.plain / 1e6).toFixed(3)} MB as it is; ` +
      `${(transferred / 1e6).toFixed(3)} MB went over the emulated network`);
    check(build.firstVisit.gzip <= 1.2e6 && transferred <= 1.2e6, 'the first visit is at most 1.2 MB as served (gzip, and what the browser took)');
    check(seconds <= 5, `Slow 4G (1.6 Mbit/s, 150 ms): first frame after ${seconds.toFixed(2)} s (at most 5)`);
    await d.cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await d.cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const fast = await firstFrame(d, '?fast');
    console.log(`fast link, 4x slower CPU: first frame after ${fast.toFixed(2)} s (reported; software WebGL here)`);
    await d.context.close();
  }

  // ---- a phone: the first visit, sound, level 1 by a finger, progress kept ------------------
  const phone = await device(browser, 'phone', { width: 390, height: 844, scale: 3 });
  const { page, cdp } = phone;
  const seconds = await firstFrame(phone);
  check(seconds <= 5, `first visit: first frame after ${seconds.toFixed(2)} s (at most 5)`);
  check(phone.errors.length === 0, `no console error while loading${phone.errors.length ? ': ' + phone.errors.join(' | ') : ''}`);
  const portrait = await canvasBox(phone);
  check(portrait.width === 390 && portrait.height === 844 && portrait.pixelsWide === 780 && portrait.pixelsHigh === 1688,
    `in portrait the canvas fills the screen, drawn at 2x (capped from 3x): ${JSON.stringify(portrait)}`);

  // The run scene opens under a one-second fade; then the first touch starts the run. The
  // finger stays down (the gun fires) and sweeps across the road.
  await page.waitForTimeout(1500);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }],
  });
  const audioState = () => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
  // The sound is opened with the game and waits for a gesture; suspended here by hand (this
  // headless browser would let it start without one), the first lifted finger starts it.
  const opened = await audioState();
  await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.suspend());
  const centre = 195, y = 620;
  const starts = () => eventsOf('phone').some((e) => e.event === 'level_start');
  for (let attempt = 0; attempt < 20 && !starts(); attempt++) {
    if (attempt > 0) await touch('touchEnd', 0, 0);
    await touch('touchStart', centre, y);
    await page.waitForTimeout(1000);
  }
  check(starts(), 'a touch starts the run');
  // A finger put down is not a gesture that may start sound; the first one lifted is.
  await touch('touchEnd', 0, 0);
  await page.waitForTimeout(300);
  const afterTap = await audioState();
  check(opened !== 'none' && afterTap === 'running', `an AudioContext is made with the game (${opened}) and runs after the first tap (${afterTap})`);
  await touch('touchStart', centre, y);

  const started = Date.now();
  let shot = false, step = 0, result = null, peak = 0;
  const fpsSamples = [];   // the page's frames per second, now and then during the run
  while (Date.now() - started < 240000) {
    const x = centre + Math.sin(step / 12) * 90;
    await touch('touchMove', x, y);
    step++;
    await page.waitForTimeout(50);
    if (!shot && Date.now() - started > 4000) {
      await checkDrawn(phone, path.join(outDir, 'run.png'), 'the run');
      shot = true;
    }
    if (step % 10 === 0) peak = Math.max(peak, await page.evaluate(() => window.quarrowPeak()));
    if (step % 40 === 0) fpsSamples.push(await page.evaluate(() => window.quarrowFps));
    result = await page.evaluate(() => window.quarrowResults[0] || null);
    if (result) break;
  }
  await touch('touchEnd', 0, 0);
  check(peak > 0.01, `the run is heard: the loudest sample reached ${peak.toFixed(3)} of full scale`);
  fpsSamples.sort((a, b) => a - b);
  const fps = fpsSamples.length ? fpsSamples[Math.floor(fpsSamples.length / 2)] : 0;
  check(result !== null, `level 1 played to its result: ${JSON.stringify(result)}`);
  if (result) check(result.level === 1 && (result.result === 'win' || result.result === 'lose'), 'the result is of level 1, a win or a loss');
  console.log(`fps: ${fps.toFixed(1)} during the run (median of requestAnimationFrame rates; 390x844 at scale 3 drawn at 2x, software WebGL 2)`);
  await page.waitForFunction(() => Module.dataSyncPending && !Module.dataSyncPending(), null, { timeout: 10000 });
  await page.waitForTimeout(500);
  const events = eventsOf('phone').map((e) => e.event).join(', ');
  check(eventsOf('phone').some((e) => e.event === 'level_finish'), `the analytics events reached the collector by fetch: ${events || 'none'}`);

  // The result panel's button, tapped where it is drawn, does what it says.
  if (result) {
    const next = result.result === 'win' ? 'Next' : 'Retry';
    await page.waitForTimeout(800);
    await tapButton(phone, next);
    check(await gone(phone, next, 8000), `a tap on ${next.toUpperCase()}'s drawn centre leaves the result panel`);
    await page.waitForTimeout(1500);
    const again = await startRun(phone, centre, y);
    const expected = next === 'Next' ? 2 : 1;
    check(levelOf(again) === expected, `${next.toUpperCase()} plays level ${levelOf(again)} (expected ${expected})`);
    // The empty sky is not a button (a tap there once paused the game).
    await tap(phone, 259, 199);
    await page.waitForTimeout(600);
    check(!(await buttons(phone)).Resume, 'a tap on the empty sky does not pause');
  }

  // The console is for warnings and errors: the game's log lines stay out of it.
  const logLines = phone.consoleLines.filter((l) => l.startsWith('[') || l.includes('touchCount'));
  check(logLines.length === 0, `the game's log lines stay out of the console (${logLines.length}: ${logLines.slice(0, 3).join(' | ')})`);
  const hulls = phone.consoleLines.filter((l) => l.includes('span no volume'));
  check(hulls.length === 0, `no piece of a broken block is without a collider (${hulls.length} warnings)`);
  const logBytes = await page.evaluate(() => {
    let sum = 0;
    for (const name of ['log.txt', 'log.1.txt']) {
      try { sum += FS.stat('/persistent/Quarrow/' + name).size; } catch (e) { /* not there */ }
    }
    return sum;
  });
  check(logBytes <= 256 * 1024, `the stored log stays small: ${logBytes} bytes`);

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
  await page.waitForFunction(() => Module.dataSyncPending && !Module.dataSyncPending(), null, { timeout: 10000 });

  // A second tab on the same stored progress is told the game runs in the first; it starts nothing.
  {
    const second = await phone.context.newPage();
    await second.goto(base, { waitUntil: 'load' });
    await second.waitForFunction(() => window.quarrowProblem, null, { timeout: 10000 }).catch(() => {});
    const text = await second.evaluate(() => document.getElementById('loading').textContent);
    check(/already running/.test(text) && !(await second.evaluate(() => !!Module.calledRun)),
      `a second tab says "${text.slice(0, 60)}…" and starts nothing`);
    await second.screenshot({ path: path.join(outDir, 'second-tab.png') });
    await second.close();
  }

  // A reload plays on from what was stored.
  await page.goto(base + '?progress', { waitUntil: 'load' });
  await page.waitForFunction(() => window.quarrowLines && quarrowLines.some((l) => 'Coins' in l), null, { timeout: 30000 });
  const stored = await page.evaluate(() => quarrowLines.find((l) => 'Coins' in l));
  // (The run begun after the panel may have broken a block or two since: coins only grow.)
  if (result) {
    check(stored.Coins >= result.coins && stored.Coins <= result.coins + 10 && stored.CurrentLevel === result.currentLevel,
      `after a reload the coins and level are kept: ${stored.Coins} coins (${result.coins} at the result), level index ${stored.CurrentLevel}`);
  }
  check(stored.MetaMuzzles !== null && stored.MetaMuzzleCell !== null && stored.MetaMuzzleCell.dataList.length > 0,
    `after a reload the main row and the grid are kept: ${JSON.stringify(stored.MetaMuzzles)}`);

  await firstFrame(phone, '?scene=1');
  await page.waitForTimeout(1500);
  await checkDrawn(phone, path.join(outDir, 'upgrade.png'), 'the upgrade scene');
  // Turned to landscape, the portrait picture stands between bars with the hint to turn back.
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForTimeout(1000);
  const landscape = await canvasBox(phone);
  check(Math.abs(landscape.width - 390 * 9 / 16) < 1 && Math.abs(landscape.left - (844 - landscape.width) / 2) < 1 &&
    landscape.pixelsWide === Math.round(landscape.width * 2) && landscape.pixelsHigh === 780,
    `in landscape it stands between bars and follows the new size: ${JSON.stringify(landscape)}`);
  const hint = await page.evaluate(() => [...document.querySelectorAll('.turn')].filter((e) => getComputedStyle(e).display !== 'none').length);
  check(hint === 2, `in landscape the bars ask for the phone to be turned (${hint} shown)`);
  await page.screenshot({ path: path.join(outDir, 'landscape.png') });

  // Offline: the service worker starts the second visit without a network.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(async (count) => {
    const names = await caches.keys();
    if (!names.length) return false;
    return (await (await caches.open(names[0])).keys()).length >= count;
  }, 4, { timeout: 20000 });
  await phone.context.setOffline(true);
  const offline = await firstFrame(phone).then((s) => s, (e) => { check(false, `offline start: ${e.message}`); return null; });
  if (offline !== null) check(true, `offline, a reload starts the game from the service worker (first frame after ${offline.toFixed(2)} s)`);
  await phone.context.setOffline(false);
  check(phone.errors.length === 0, `no console error at all on the phone${phone.errors.length ? ': ' + phone.errors.join(' | ') : ''}`);
  await phone.context.close();

  // ---- taps where the buttons are drawn, on other screens --------------------------------
  await tapSession(browser, 'small', { width: 360, height: 640, scale: 2 });
  await tapSession(browser, 'tablet', { width: 768, height: 1024, scale: 2 });
  await tapSession(browser, 'turned', { width: 390, height: 844, scale: 3 }, { width: 844, height: 390 });
  await tapSession(browser, 'desktop', { width: 1280, height: 800, scale: 1, touch: false });
  await browser.close();

  // ---- "add to home screen": the installability check wants a profile of its own ----------
  {
    const profile = fs.mkdtempSync(path.join(outDir, '..', 'profile-'));
    const persistent = await chromium.launchPersistentContext(profile, {
      executablePath, headless: true, viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', ...quietNetwork,
        ...(asRoot ? ['--no-sandbox'] : [])],
    });
    try {
      const p = persistent.pages()[0] || await persistent.newPage();
      await p.goto(base, { waitUntil: 'load' });
      await p.waitForFunction(() => window.Module && Module.framesDrawn >= 1, null, { timeout: 60000 });
      await p.evaluate(() => navigator.serviceWorker.ready);
      const session = await persistent.newCDPSession(p);
      const found = await session.send('Page.getInstallabilityErrors').catch((e) => ({ installabilityErrors: [{ errorId: e.message }] }));
      const manifest = await session.send('Page.getAppManifest').catch(() => ({}));
      check(found.installabilityErrors.length === 0 && manifest.url && manifest.url.endsWith('quarrow.webmanifest'),
        `the browser finds the page installable${found.installabilityErrors.length ? ': ' + JSON.stringify(found.installabilityErrors) : ''}`);
    } finally {
      await persistent.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }

  // ---- without WebGL 2: a message, and nothing played, saved or reported -------------------
  browser = await launch(['--disable-webgl2']);
  {
    const d = await device(browser, 'nowebgl', { width: 390, height: 844, scale: 3 });
    await d.page.goto(base, { waitUntil: 'load' });
    await d.page.waitForTimeout(3000);
    const text = await d.page.evaluate(() => document.getElementById('loading').textContent);
    const state = await d.page.evaluate(async () => ({
      ran: !!(window.Module && Module.calledRun),
      databases: indexedDB.databases ? (await indexedDB.databases()).map((db) => db.name) : [],
    }));
    check(/WebGL 2/.test(text) && !state.ran, `without WebGL 2 the page says "${text.slice(0, 70)}…" and plays nothing`);
    check(state.databases.length === 0 && eventsOf('nowebgl').length === 0,
      `without WebGL 2 nothing is saved (${JSON.stringify(state.databases)}) or reported (${eventsOf('nowebgl').length} events)`);
    await d.page.screenshot({ path: path.join(outDir, 'no-webgl2.png') });
    await d.context.close();
  }
} catch (error) {
  check(false, `the page test ran through: ${error.message}`);
} finally {
  await browser.close();
  server.close();
}

if (failures.length) {
  console.log(`web test: ${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('web test: every check passed');
