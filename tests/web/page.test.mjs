// The web build in headless Chromium against the desktop runner.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {sharedBrowser, openPage, waitReady, waitFrames, repo} from './browser.mjs';
import {runDesktop} from './desktop.mjs';

const site = sharedBrowser(before, after);

// Mean absolute difference per channel (0..255) of two PNGs of one size, and
// the pixels that differ at all, decoded by the browser.
async function meanDifference(page, pngA, pngB) {
  return page.evaluate(async (a, b) => {
    const load = (src) => new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = reject;
      img.src = 'data:image/png;base64,' + src;
    });
    const pixels = (img) => {
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, img.width, img.height).data;
    };
    const [ia, ib] = await Promise.all([load(a), load(b)]);
    if (ia.width !== ib.width || ia.height !== ib.height) return {size: [ia.width, ia.height, ib.width, ib.height]};
    const da = pixels(ia), db = pixels(ib);
    let sum = 0, differing = 0;
    for (let i = 0; i < da.length; i += 4) {
      const d = Math.abs(da[i] - db[i]) + Math.abs(da[i + 1] - db[i + 1]) + Math.abs(da[i + 2] - db[i + 2]);
      sum += d;
      if (d) differing++;
    }
    return {mean: sum / (da.length / 4 * 3), differing};
  }, pngA.toString('base64'), pngB.toString('base64'));
}

async function lastFrameLine(page) {
  return page.evaluate(() => {
    for (let i = window.zelvorTrace.length - 1; i >= 0; --i) {
      const o = JSON.parse(window.zelvorTrace[i]);
      if (!o.event) return o;
    }
    return null;
  });
}

// Frames drawn by both: the start screen, and the tiled fade into the shop
// (drawn through render targets) halfway.
const PICTURES = [
  {name: 'the start screen', frames: 90, input: null},
  {name: 'the tiled fade into the shop, halfway', frames: 70, input: 'tests/web/fixtures/to-shop.txt'},
  // The background's gradient and tiles in one pass, and in two about the
  // hero's dust below the tiles: also drawn pass by pass, for the same pixels.
  {name: 'a climb with dust under the tiles', frames: 400, input: 'tests/golden/taps.txt', seed: 5,
    library: 'tests/golden/library.plist', passByPass: true},
];
for (const pic of PICTURES) {
  test(`${pic.name} loads without a console error and matches the desktop software render`, async (t) => {
    const served = (file) => (file.startsWith('tests/golden/') ? '/golden/' : '/web-fixtures/') + path.basename(file);
    const query = `seed=${pic.seed ?? 1}&window=1136x640&frames=${pic.frames}` +
      (pic.input ? `&input=${served(pic.input)}` : '') + (pic.library ? `&library=${served(pic.library)}` : '');
    const {page, errors} = await openPage(site.browser, `${site.origin}/?${query}`, {width: 1136, height: 640});
    await waitReady(page);
    await page.waitForFunction(() => window.zelvorFinished, {timeout: 30000});
    await page.evaluate(() => { document.getElementById('fullscreen').style.display = 'none'; });
    const web = Buffer.from(await page.screenshot({encoding: 'base64'}), 'base64');
    const args = ['--scene', 'play', '--seed', String(pic.seed ?? 1), '--frames', String(pic.frames), '--window', '1136x640'];
    if (pic.input) args.push('--input', path.join(repo, pic.input));
    if (pic.library) args.push('--library', path.join(repo, pic.library));
    const desktop = runDesktop(args, {screenshot: true});
    const diff = await meanDifference(page, web, desktop.screenshot);
    assert.deepEqual(errors, []);
    assert.ok(diff.mean !== undefined, `sizes differ: ${diff.size}`);
    assert.ok(diff.mean <= 2, `mean difference ${diff.mean.toFixed(3)} of 255`);
    t.diagnostic(`mean difference ${diff.mean.toFixed(3)} of 255`);
    if (pic.passByPass) {
      const merged = await page.evaluate(() => [window.zelvor.stats(4), window.zelvor.stats(5), window.zelvor.stats(6)]);
      assert.ok(merged[0] > 0 && merged[1] > 0, `backgrounds in one pass, and banded: ${merged}`);
      // Dust of every size, and tile rows that share a pixel row, keep the
      // one pass (only a frame whose tiles leave rows open does not).
      assert.ok(merged[2] * 20 <= merged[0], `${merged[2]} backgrounds pass by pass, ${merged[0]} in one`);
      const plain = await openPage(site.browser, `${site.origin}/?${query}&twopass=1`, {width: 1136, height: 640});
      await waitReady(plain.page);
      await plain.page.waitForFunction(() => window.zelvorFinished, {timeout: 30000});
      await plain.page.evaluate(() => { document.getElementById('fullscreen').style.display = 'none'; });
      assert.equal(await plain.page.evaluate(() => window.zelvor.stats(4)), 0);
      const passes = Buffer.from(await plain.page.screenshot({encoding: 'base64'}), 'base64');
      const same = await meanDifference(page, web, passes);
      assert.equal(same.differing, 0, `${same.differing} pixels differ from the drawing pass by pass`);
      assert.deepEqual(plain.errors, []);
      await plain.page.close();
      // Every frame of the climb, not only its last, drawn both ways.
      const both = await openPage(site.browser, `${site.origin}/?${query}&checkpasses=1`, {width: 1136, height: 640});
      await waitReady(both.page);
      await both.page.waitForFunction(() => window.zelvorFinished, {timeout: 60000});
      const [checked, differing] = await both.page.evaluate(() => [window.zelvor.stats(7), window.zelvor.stats(8)]);
      // A frame costs the page more than its interval here: it draws the last
      // of up to five.
      assert.ok(checked >= pic.frames / 8, `only ${checked} frames drawn both ways`);
      assert.equal(differing, 0, `${differing} of ${checked} frames differ from their drawing pass by pass`);
      assert.deepEqual(both.errors, []);
      await both.page.close();
    }
    await page.close();
  });
}

test('the canvas keeps the game\'s aspect ratio in any window, follows a new shape and draws at the device\'s pixels', async () => {
  const {page} = await openPage(site.browser, `${site.origin}/?seed=1`, {width: 800, height: 800, scale: 2});
  await waitReady(page);
  const box = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return {w: r.width, h: r.height, top: r.top, left: r.left, bw: c.width, bh: c.height};
  });
  // A square window gets the 4:3 layout, letterboxed above and below.
  assert.equal(box.w, 800);
  assert.equal(box.h, 600);
  assert.equal(box.top, 100);
  assert.deepEqual([box.bw, box.bh], [1600, 1200]);
  // A wide window: the start screen is laid out again for the wide frame.
  await page.setViewport({width: 1200, height: 600, deviceScaleFactor: 1});
  await page.waitForFunction(() => document.getElementById('canvas').width === 1065);
  const resized = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {w: r.width, h: r.height, left: r.left, frame: window.zelvor.frame()};
  });
  assert.deepEqual(resized, {w: 1065, h: 600, left: 67, frame: [1136, 640]});
  await page.close();
});

for (const how of ['touch', 'mouse']) {
  test(`a ${how} tap on the start screen starts the run`, async () => {
    const {page, errors} = await openPage(site.browser, `${site.origin}/?seed=1&window=960x640&trace=1`, {width: 960, height: 640});
    await waitReady(page);
    await waitFrames(page, 20);
    const jumps = () => page.evaluate(() => window.zelvorTrace.filter((l) => l.includes('"event":"jump"')).length);
    assert.equal(await jumps(), 0);
    // Above the middle: the start overlay's open area.
    if (how === 'touch') {
      await page.touchscreen.tap(480, 240);
    } else {
      await page.mouse.click(480, 240);
    }
    await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"jump"')), {timeout: 10000});
    // The tap is the gesture browsers wait for: the sound starts, music first.
    await page.waitForFunction(() => {
      const audio = window.Module.zelvorAudio;
      return audio.context && audio.context.state === 'running' && audio.music && audio.music.source;
    }, {timeout: 10000});
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a page cannot close itself: Escape asks no "Quit?" and the next tap plays, Escape in a run pauses', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?seed=1&window=960x640&trace=1`, {width: 960, height: 640});
  await waitReady(page);
  await waitFrames(page, 20);
  await page.keyboard.press('Escape');
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 5);
  await page.keyboard.press('KeyY');
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 5);
  // A prompt would take this tap for itself.
  await page.mouse.click(480, 240);
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"jump"')), {timeout: 10000});
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 30);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"pause"')), {timeout: 10000});
  assert.deepEqual(errors, []);
  await page.close();
});

test('fingers with different ids are different touches, and each lets go on its own', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?seed=1&window=960x640`, {width: 960, height: 640});
  await waitReady(page);
  await waitFrames(page, 5);
  const cdp = await page.createCDPSession();
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  const ids = () => page.evaluate(() => window.zelvor.fingerIds());
  // The browser's ids can be any number; the game's are the smallest free from 1.
  const a = {x: 300, y: 200, id: 3}, b = {x: 660, y: 420, id: 70001}, c = {x: 480, y: 100, id: 12};
  await touch('touchStart', [a]);
  await touch('touchStart', [a, b]);
  assert.deepEqual(await ids(), [1, 2]);
  await touch('touchMove', [{...a, x: 320}, b]);
  assert.deepEqual(await ids(), [1, 2]);
  await touch('touchEnd', [a]);
  assert.deepEqual(await ids(), [2]);
  await touch('touchStart', [b, c]);
  assert.deepEqual(await ids(), [1, 2]);
  await touch('touchEnd', []);
  assert.deepEqual(await ids(), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a hidden page stops the game and a shown one goes on', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?seed=1&window=960x640&trace=1`, {width: 960, height: 640});
  await waitReady(page);
  await waitFrames(page, 10);
  await page.mouse.click(480, 240);
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"jump"')));
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', {value: h ? 'hidden' : 'visible', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const stopped = await page.evaluate(() => window.zelvor.frames());
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.evaluate(() => window.zelvor.frames()), stopped);
  assert.equal(await page.evaluate(() => window.Module.zelvorAudio.hidden), true);
  await setHidden(false);
  await waitFrames(page, stopped + 10, 10000);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a seeded scripted run of 3000 frames traces the same lines as the desktop runner', async () => {
  const args = ['--frames', '3000', '--scene', 'play', '--seed', '5',
    '--library', path.join(repo, 'tests/golden/library.plist'), '--input', path.join(repo, 'tests/golden/taps.txt')];
  const desktop = runDesktop(args, {trace: true});
  const {page, errors} = await openPage(site.browser,
    `${site.origin}/?scene=play&seed=5&window=960x640&frames=3000&library=/golden/library.plist&input=/golden/taps.txt&trace=1&fast=1`,
    {width: 960, height: 640});
  await waitReady(page);
  await page.waitForFunction(() => window.zelvorFinished, {timeout: 120000});
  const web = await page.evaluate(() => window.zelvorTrace);
  const first = web.findIndex((line, i) => line !== desktop.trace[i]);
  assert.equal(first === -1 ? web.length : first, desktop.trace.length,
    first === -1 ? 'the web trace is shorter' : `first difference at line ${first + 1}:\n web:     ${web[first]}\n desktop: ${desktop.trace[first]}`);
  assert.equal(web.length, desktop.trace.length);
  assert.deepEqual(errors, []);
  await page.close();
});

function settingsOf(xml) {
  const value = (key) => {
    const m = new RegExp(`<key>${key}</key>\\s*<string>([^<]*)</string>`).exec(xml || '');
    return m ? m[1] : null;
  };
  return {highScore: value('highScore'), countDiamonds: value('countDiamonds')};
}

test('the stored high score and diamonds survive a reload', async () => {
  // One run: a diamond on the floor, then a thorn.
  const query = 'scene=play&seed=1&window=960x640&frames=150&library=/web-fixtures/diamond_thorn.plist&input=/golden/thorn.txt&fast=1';
  const desktop = runDesktop(['--frames', '150', '--scene', 'play', '--seed', '1',
    '--library', path.join(repo, 'tests/web/fixtures/diamond_thorn.plist'), '--input', path.join(repo, 'tests/golden/thorn.txt')]);
  assert.equal(desktop.summary.settings.countDiamonds, 1);
  assert.ok(desktop.summary.settings.highScore > 0);

  const {page, errors} = await openPage(site.browser, `${site.origin}/?${query}`, {width: 960, height: 640});
  await waitReady(page);
  await page.waitForFunction(() => window.zelvorFinished, {timeout: 30000});
  await page.evaluate(() => window.zelvor.storageIdle());
  // A new page load of the plain game: only the browser's storage remembers.
  await page.goto(`${site.origin}/?window=960x640`, {waitUntil: 'load'});
  await waitReady(page);
  const stored = settingsOf(await page.evaluate(() => window.zelvor.readFile('/userdata/UserDefault.xml')));
  assert.deepEqual(stored, {
    highScore: String(desktop.summary.settings.highScore),
    countDiamonds: String(desktop.summary.settings.countDiamonds),
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the editor page makes an element by a mouse drag and saves a block it opens again after a reload', async () => {
  const {page, errors} = await openPage(site.browser, `${site.origin}/?scene=editor&window=960x640&trace=1`, {width: 960, height: 640});
  await waitReady(page);
  await waitFrames(page, 10);
  const before = (await lastFrameLine(page)).elements;
  // Design points have y up; the page's have y down.
  await page.mouse.move(200, 640 - 200);
  await page.mouse.down();
  await page.mouse.move(250, 640 - 205, {steps: 5});
  await page.mouse.move(300, 640 - 210, {steps: 5});
  await page.mouse.up();
  await page.waitForFunction((n) => {
    const frames = window.zelvorTrace.filter((l) => !l.includes('"event"'));
    return JSON.parse(frames[frames.length - 1]).elements > n;
  }, {timeout: 10000}, before);

  // The name box at the top, then the save button beside it.
  await page.mouse.click(640, 21);
  await page.keyboard.type('webblock');
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 5);
  await page.mouse.click(900, 20);
  await page.waitForFunction(() => (window.zelvor.readFile('/userdata/zelvor_levelDict.plist') || '').includes('webblock'), {timeout: 10000});
  await page.evaluate(() => window.zelvor.storageIdle());

  await page.reload({waitUntil: 'load'});
  await waitReady(page);
  const library = await page.evaluate(() => window.zelvor.readFile('/userdata/zelvor_levelDict.plist'));
  assert.match(library || '', /<string>webblock<\/string>/);
  // The editor reads it back: the picker finds it, and opening it puts its
  // element on the canvas.
  await waitFrames(page, 10);
  assert.equal((await lastFrameLine(page)).elements, 0);
  await page.mouse.click(860, 20);
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 30);
  await page.mouse.click(740, 65);  // the picker's search box
  // The page's text field comes over the focused box and takes the typing.
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text-field' &&
    document.activeElement.getBoundingClientRect().top > 40, {timeout: 10000});
  await page.keyboard.type('webblock');
  await waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + 30);
  await page.mouse.click(660, 100);  // its first row
  await page.waitForFunction(() => {
    const frames = window.zelvorTrace.filter((l) => !l.includes('"event"'));
    return JSON.parse(frames[frames.length - 1]).elements === 1;
  }, {timeout: 10000});
  assert.deepEqual(errors, []);
  await page.close();
});

test('the host\'s methods arrive as page events', async () => {
  const {page} = await openPage(site.browser, `${site.origin}/?seed=1&window=960x640`, {width: 960, height: 640});
  await page.evaluate(() => {
    window.hostCalls = [];
    window.addEventListener('zelvor-host', (e) => window.hostCalls.push(e.detail.method));
  });
  await waitReady(page);
  // The game manager asks for an advert when it is built, at the start.
  assert.deepEqual(await page.evaluate(() => window.hostCalls), ['showAd']);
  await page.close();
});

test('a query the runner would refuse is shown on the page, not run', async () => {
  const {page} = await openPage(site.browser, `${site.origin}/?seed=banana`, {width: 960, height: 640});
  await page.waitForFunction(() => window.zelvorError, {timeout: 30000});
  assert.match(await page.evaluate(() => window.zelvorError), /--seed/);
  assert.match(await page.$eval('#loading-status', (e) => e.textContent), /--seed/);
  await page.close();
});
