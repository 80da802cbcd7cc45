// The 2x art on screens of two device pixels a point or more: fetched after
// the first frame, drawn in place of the 1x pictures, kept for offline play.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, openPage, waitReady, waitFrames} from './browser.mjs';

// The canvas's pixels as the page shows them (PNG bytes).
async function shot(page) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height};
  });
  return page.screenshot({clip: box});
}

test('a 2x screen fetches the 2x art after the first frame, draws it and keeps it offline', async () => {
  const {server, origin} = await serve();
  const {browser, close} = await launch();
  try {
    const url = `${origin}/?window=1136x640`;
    const {page, errors} = await openPage(browser, url, {width: 844, height: 390, scale: 2});
    await waitReady(page);
    await page.waitForFunction(() => window.zelvorSharp.pictures > 0, {timeout: 60000});
    const seen = await page.evaluate(() => ({
      first: window.zelvorFirstFrame,
      art: performance.getEntriesByType('resource').filter((e) => e.name.includes('/art2x/')).map((e) => e.startTime),
      names: window.zelvorBuild.art2x,
      sharp: window.zelvorSharp,
      drawn: window.zelvor.stats(9),
    }));
    assert.ok(seen.names.includes('allSkins.png'), seen.names.join(' '));
    assert.ok(!seen.names.some((n) => n.startsWith('editor/')), 'the editor icons have no 2x of their own');
    assert.equal(seen.art.length, seen.names.length);
    assert.ok(seen.art.every((t) => t >= seen.first), `2x art asked at ${seen.art}, first frame at ${seen.first}`);
    assert.equal(seen.sharp.fetched, seen.names.length);
    assert.ok(seen.drawn >= 1 && seen.drawn === seen.sharp.pictures, JSON.stringify(seen.sharp));
    await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 3);
    const sharp = await shot(page);

    // The same screen without the 2x art (a profile of its own, where no
    // worker serves it) draws another picture.
    const context = await browser.createBrowserContext();
    const plain = await context.newPage();
    await plain.setViewport({width: 844, height: 390, deviceScaleFactor: 2});
    await plain.setRequestInterception(true);
    plain.on('request', (r) => (r.url().includes('/art2x/') ? r.abort() : r.continue()));
    await plain.goto(`${url}&sw=0`, {waitUntil: 'load'});
    await waitReady(plain);
    await plain.waitForFunction(() => window.zelvorFirstFrame, {timeout: 30000});
    await waitFrames(plain, (await plain.evaluate(() => window.zelvor.frames())) + 30);
    assert.equal(await plain.evaluate(() => window.zelvor.stats(9)), 0);
    assert.notDeepEqual(await shot(plain), sharp);
    await context.close();

    // Kept with this build's files, and drawn again offline.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 30000});
    const cached = await page.evaluate(async () => {
      const cache = await caches.open('zelvor-' + window.zelvorBuild.version);
      return (await cache.keys()).map((r) => new URL(r.url).pathname);
    });
    assert.ok(cached.includes('/art2x/allSkins.png'), cached.join(' '));
    await page.setOfflineMode(true);
    await page.reload({waitUntil: 'load'});
    await waitReady(page);
    await page.waitForFunction(() => window.zelvorSharp.pictures > 0, {timeout: 30000});
    await page.setOfflineMode(false);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await close();
    server.close();
  }
});
