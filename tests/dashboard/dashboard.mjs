// Opens the collector's dashboard in Debian's Chromium, headless, and checks it as a designer
// would use it: no console error, both plots drawn with a bar per level, the table with a row per
// level of /v1/funnel, and new events showing up by themselves at the next refresh. Writes a
// screenshot of the page. Run by scripts/dashboard-test.sh.
//
//   node tests/dashboard/dashboard.mjs COLLECTOR_URL SCREENSHOT.png
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';

const [base, screenshot] = process.argv.slice(2);
if (!base || !screenshot) {
  console.error('usage: node dashboard.mjs COLLECTOR_URL SCREENSHOT.png');
  process.exit(2);
}
const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
  return ok;
}

const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => Number(document.body.dataset.refreshed || 0) >= 1, null, { timeout: 10000 });

  const funnel = await (await fetch(base + '/v1/funnel')).json();
  const levels = funnel.levels.length;
  check(levels > 0, `the store has levels to show (${levels})`);
  const bars = await page.$$eval('#funnel-plot svg rect.bar', (r) => r.length);
  check(bars === levels, `the funnel plot has a bar per level (${bars} of ${levels})`);
  const attemptBars = await page.$$eval('#attempts-plot svg rect.bar', (r) => r.length);
  check(attemptBars === 2 * levels, `the tries plot has a median and a 90th percentile bar per level (${attemptBars})`);
  const rows = await page.$$eval('#levels tbody tr', (r) => r.map((tr) => [...tr.children].map((td) => td.textContent)));
  check(rows.length === levels, `the table has a row per level (${rows.length})`);
  check(rows.length > 0 && Number(rows[0][1]) === funnel.levels[0].players, 'the table shows the players of level 1');
  const firstBar = await page.$eval('#funnel-plot svg rect.bar', (r) => r.getBoundingClientRect().height);
  check(firstBar > 10, `the first level's bar is drawn (${firstBar.toFixed(0)} px tall)`);
  await page.screenshot({ path: screenshot, fullPage: true });

  // A new player arrives: the page shows it without a reload.
  const before = await page.evaluate(() => Number(document.body.dataset.refreshed));
  const params = { level_number: 1, level_name: '1_level', level_count: 0, level_diff: 'normal', level_loop: 1,
                   level_random: 0, level_type: 'normal', game_mode: 'classic' };
  const posted = await fetch(base + '/v1/events', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ events: [{ id: 'dashboard-check:1', event: 'level_start', params, time: new Date().toISOString(),
                                      session: 'dashboard-check', player: 'dashboard-check-player' }] }),
  });
  check(posted.status === 200, `a new event is taken (${posted.status})`);
  await page.waitForFunction((n) => Number(document.body.dataset.refreshed) > n, before, { timeout: 15000 });
  const summary = await page.textContent('#summary');
  check(summary.startsWith(`${funnel.players + 1} players`), `the page refreshed itself with the new player ("${summary}")`);
  check(errors.length === 0, `no console error${errors.length ? ': ' + errors.join(' | ') : ''}`);
} finally {
  await browser.close();
}
if (failures.length) {
  console.log(`dashboard: ${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('dashboard: every check passed');
