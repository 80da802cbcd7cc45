// The web build as an installed phone game: installable, playable offline
// after one visit, light on the first frame.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {sharedBrowser, openPage, waitReady} from './browser.mjs';
import {runDesktop} from './desktop.mjs';

const site = sharedBrowser(before, after);

// Tap to start, then hold the finger down: the hero jumps at every landing
// until it dies (a game over at frame 1099 with seed 1).
const HOLD = '5 touch down 480 400\n6 touch up 480 400\n10 touch down 480 400\n';
const holdUrl = 'data:text/plain,' + encodeURIComponent(HOLD);

const highScore = (xml) => {
  const m = /<key>highScore<\/key>\s*<string>([^<]*)<\/string>/.exec(xml || '');
  return m ? Number(m[1]) : null;
};

test('the page is installable, and after one visit a run plays offline and keeps its score', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?window=960x640`, {width: 844, height: 390, scale: 3});
  await waitReady(page);
  const cdp = await page.createCDPSession();
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  // The offline copy is made after the first frame and takes the page over.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 30000});
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cached = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names.find((n) => n.startsWith('zelvor-')));
    return (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
  });
  for (const f of ['/', '/zelvor.wasm', '/zelvor.data', '/zelvor.js', '/sounds/mainBackground.mp3', '/icons/zelvor-512.png']) {
    assert.ok(cached.includes(f), `${f} is not in the offline copy (${cached.join(' ')})`);
  }

  await page.setOfflineMode(true);
  const query = `scene=play&seed=1&window=960x640&frames=1200&fast=1&input=${encodeURIComponent(holdUrl)}`;
  await page.goto(`${site.origin}/?${query}`, {waitUntil: 'load'});
  await waitReady(page);
  await page.waitForFunction(() => window.zelvorFinished, {timeout: 60000});
  await page.evaluate(() => window.zelvor.storageIdle());
  await page.reload({waitUntil: 'load'});
  await waitReady(page);
  const stored = highScore(await page.evaluate(() => window.zelvor.readFile('/userdata/UserDefault.xml')));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-hold-'));
  try {
    fs.writeFileSync(path.join(dir, 'hold.txt'), HOLD);
    const desktop = runDesktop(['--scene', 'play', '--seed', '1', '--frames', '1200', '--input', path.join(dir, 'hold.txt')]);
    assert.ok(desktop.summary.settings.highScore > 0);
    assert.equal(stored, desktop.summary.settings.highScore);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
  await page.setOfflineMode(false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the sounds are fetched after the first frame, and a 3x screen draws at 2x', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?window=1136x640&sw=0`, {width: 844, height: 390, scale: 3});
  await waitReady(page);
  await page.waitForFunction(() => window.zelvorFirstFrame, {timeout: 10000});
  await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.includes('/sounds/')),
    {timeout: 10000});
  const timing = await page.evaluate(() => ({
    first: window.zelvorFirstFrame,
    sounds: performance.getEntriesByType('resource').filter((e) => e.name.includes('/sounds/')).map((e) => e.startTime),
    data: performance.getEntriesByType('resource').filter((e) => /zelvor\.data$/.test(e.name)).map((e) => e.startTime),
  }));
  assert.ok(timing.sounds.every((t) => t >= timing.first), `sounds asked at ${timing.sounds}, first frame ${timing.first}`);
  assert.equal(timing.data.length, 1);
  const box = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return {css: c.getBoundingClientRect().width, buffer: c.width};
  });
  assert.equal(box.buffer, Math.round(box.css * 2));
  // A tap starts the sound with what came after the first frame.
  await page.touchscreen.tap(420, 120);
  await page.waitForFunction(() => {
    const audio = window.Module.zelvorAudio;
    return audio.context && audio.context.state === 'running' && audio.music && audio.music.source;
  }, {timeout: 10000});
  // The setting: kept for the next visits.
  await page.goto(`${site.origin}/?window=1136x640&sw=0&maxpixelratio=3`, {waitUntil: 'load'});
  await waitReady(page);
  await page.goto(`${site.origin}/?window=1136x640&sw=0`, {waitUntil: 'load'});
  await waitReady(page);
  const kept = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return {css: c.getBoundingClientRect().width, buffer: c.width};
  });
  assert.equal(kept.buffer, Math.round(kept.css * 3));
  await page.evaluate(() => localStorage.removeItem('zelvor.maxPixelRatio'));
  assert.deepEqual(errors, []);
  await page.close();
});
