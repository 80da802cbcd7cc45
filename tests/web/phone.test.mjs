// The game on a phone: a 3x touch screen held upright (390 x 844) and on its
// side (844 x 390).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {sharedBrowser, openPage, waitReady, waitFrames} from './browser.mjs';

const site = sharedBrowser(before, after);
const SHAPES = [{name: 'upright', width: 390, height: 844}, {name: 'on its side', width: 844, height: 390}];

async function phonePage(query, shape) {
  const opened = await openPage(site.browser, `${site.origin}/?${query}`, {width: shape.width, height: shape.height, scale: 3});
  await opened.page.setViewport({width: shape.width, height: shape.height, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await waitReady(opened.page);
  const cdp = await opened.page.createCDPSession();
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  return {...opened, touch, tap: async (x, y) => {
    await touch('touchStart', [{x, y}]);
    await touch('touchEnd', []);
  }};
}

const events = (page, name) => page.evaluate((n) => window.zelvorTrace.filter((l) => l.includes(`"event":"${n}"`)).length, name);
const canvasBox = (page) => page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
const nextFrames = async (page, n) => waitFrames(page, (await page.evaluate(() => window.zelvor.frames())) + n);

for (const shape of SHAPES) {
  test(`${shape.name}: taps on the free space play a run to its game over, and every target and text is finger-sized`, async () => {
    const {page, errors, tap, touch} = await phonePage('scene=play&seed=1&trace=1&fast=1&sw=0', shape);
    await waitFrames(page, 20);
    // The game's own text on the start screen reads at 11 CSS pixels or more,
    // its small print too: the first run's hint, or the day of the best.
    const perPoint = await page.evaluate(() => window.zelvorCssPerPoint);
    const startTexts = await page.evaluate(() => window.zelvor.textSizes());
    assert.ok(startTexts.some(([, text]) => text.startsWith('Tap to jump') || text.startsWith('set on ')),
              JSON.stringify(startTexts));
    assert.deepEqual(startTexts.filter(([size, , inBox]) => !inBox && size * perPoint < 11 - 0.01), []);
    const box = await canvasBox(page);
    // The free space: below the picture upright, beside it on its side.
    const free = shape.height > shape.width ? {x: shape.width / 2, y: (box.bottom + shape.height) / 2} : {x: box.left / 2, y: shape.height / 2};
    assert.ok(shape.height > shape.width ? box.bottom < free.y : free.x < box.left);
    await tap(free.x, free.y);
    await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"jump"')), {timeout: 10000});
    // Held down, the hero jumps at every landing until it dies.
    await touch('touchStart', [free]);
    await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"gameover"')), {timeout: 60000});
    await touch('touchEnd', []);

    // The page: the full screen button is a finger's size and off the picture.
    const button = await page.evaluate(() => {
      const b = document.getElementById('fullscreen');
      return getComputedStyle(b).display === 'none' ? null : b.getBoundingClientRect().toJSON();
    });
    assert.ok(button, 'the full screen button is shown where there is free space');
    assert.ok(button.width >= 44 && button.height >= 44, `full screen button ${button.width}x${button.height}`);
    const overlaps = button.left < box.right && button.right > box.left && button.top < box.bottom && button.bottom > box.top;
    assert.ok(!overlaps, 'the full screen button covers the picture');
    // Every text the page shows is at least 11 CSS pixels.
    const small = await page.evaluate(() => [...document.querySelectorAll('body *')].filter((e) => {
      const st = getComputedStyle(e);
      const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
      return own && st.display !== 'none' && e.getClientRects().length && parseFloat(st.fontSize) < 11;
    }).map((e) => e.outerHTML.slice(0, 60)));
    assert.deepEqual(small, []);
    const hint = await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
    assert.equal(hint, shape.height > shape.width, 'the hint to turn the phone shows upright only');

    // The game's buttons on the game over screen: each hit within at least
    // 44 CSS pixels around its centre, measured by tapping 21 pixels off it.
    const per = await page.evaluate(() => window.zelvorCssPerPoint);
    const frame = await page.evaluate(() => window.zelvor.frame());
    const buttons = (await page.evaluate(() => window.zelvor.buttons()))
      .filter(([x, y, w, h]) => x >= 0 && y >= 0 && x + w <= frame[0] && y + h <= frame[1] && w < frame[0] / 2);
    assert.ok(buttons.length >= 2, `buttons: ${JSON.stringify(buttons)}`);
    // The overlay on top (the game over's) is listed last: its smallest button.
    const [x, y, w, h] = buttons[buttons.length - 1];
    const sounds = await events(page, 'sound');
    // 21 CSS pixels from its centre along its short side: off the picture
    // upright (where it is drawn 32 pixels high), on it on its side.
    const cx = box.left + (x + w / 2) * per, cy = box.bottom - (y + h / 2) * per;
    const off = 21;
    await tap(w < h ? cx + off : cx, w < h ? cy : cy + off);
    await page.waitForFunction((n) => window.zelvorTrace.filter((l) => l.includes('"event":"sound"')).length > n, {timeout: 5000}, sounds);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('turning the phone lays the start screen out again, and pauses a run that keeps its frame', async () => {
  const side = SHAPES[1], upright = SHAPES[0];
  const {page, errors, tap} = await phonePage('scene=play&seed=2&trace=1&sw=0', side);
  await waitFrames(page, 30);
  assert.deepEqual(await page.evaluate(() => window.zelvor.frame()), [1136, 640]);
  // The start screen: built again for the upright shape.
  await page.setViewport({width: upright.width, height: upright.height, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await page.waitForFunction(() => window.zelvor.frame()[0] === 1024, {timeout: 10000});
  const box = await canvasBox(page);
  assert.equal(Math.round(box.width), upright.width);
  assert.ok(Math.abs(box.width / box.height - 1024 / 768) < 0.01);
  // A run: turned, it pauses where it is, in the frame it was started in.
  await nextFrames(page, 30);
  await tap(upright.width / 2, box.top + box.height / 3);
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"jump"')), {timeout: 10000});
  await nextFrames(page, 60);
  const before = await page.evaluate(() => window.zelvorTrace.filter((l) => l.includes('"event":"scene"')).length);
  await page.setViewport({width: side.width, height: side.height, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"pause"')), {timeout: 10000});
  await nextFrames(page, 30);
  assert.deepEqual(await page.evaluate(() => window.zelvor.frame()), [1024, 768]);
  const last = await page.evaluate(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()));
  assert.ok(last.hero && !last.hero.dead, 'the hero is still in its run');
  assert.equal(await page.evaluate(() => window.zelvorTrace.filter((l) => l.includes('"event":"scene"')).length), before);
  // The picture follows the game's frame, letterboxed in the new shape.
  const sideBox = await canvasBox(page);
  assert.ok(Math.abs(sideBox.width / sideBox.height - 1024 / 768) < 0.01);
  assert.equal(Math.round(sideBox.height), side.height);
  // Resumed, the run plays on in its frame: the turn paused it once.
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"resume"')), {timeout: 10000});
  await nextFrames(page, 30);
  assert.equal(await events(page, 'pause'), 1, 'the run paused again while the new frame waits');
  assert.deepEqual(await page.evaluate(() => window.zelvor.frame()), [1024, 768]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a run keeps the screen awake until it pauses or ends, and its end buzzes once', async () => {
  // A one-block library whose floor runs into a thorn: a short run.
  const {page, errors, tap} = await phonePage('scene=play&seed=1&trace=1&sw=0&library=/web-fixtures/diamond_thorn.plist', SHAPES[1]);
  // The device's wake lock and vibrator, as a phone's browser gives them.
  await page.evaluateOnNewDocument(() => {
    window.fakeDevice = {locks: 0, released: 0, buzzes: []};
    navigator.vibrate = (ms) => { window.fakeDevice.buzzes.push(ms); return true; };
    Object.defineProperty(navigator, 'wakeLock', {value: {request: () => {
      window.fakeDevice.locks++;
      const lock = new EventTarget();
      lock.release = () => {
        window.fakeDevice.released++;
        lock.dispatchEvent(new Event('release'));
        return Promise.resolve();
      };
      return Promise.resolve(lock);
    }}});
  });
  await page.reload({waitUntil: 'load'});
  await waitReady(page);
  await waitFrames(page, 20);
  const device = () => page.evaluate(() => ({...window.fakeDevice, held: window.zelvorManners.wakeLocked}));
  assert.deepEqual(await device(), {locks: 0, released: 0, buzzes: [], held: false});
  await tap(20, 200);
  await page.waitForFunction(() => window.zelvorManners.wakeLocked, {timeout: 10000});
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !window.zelvorManners.wakeLocked, {timeout: 10000});
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zelvorManners.wakeLocked, {timeout: 10000});
  await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"gameover"')), {timeout: 60000});
  await page.waitForFunction(() => !window.zelvorManners.wakeLocked, {timeout: 10000});
  const after = await device();
  assert.deepEqual(after.buzzes, [60]);
  assert.equal(after.locks, 2);
  assert.equal(after.released, 2);
  assert.deepEqual(errors, []);
  await page.close();
});

test('naming a block by touch: a tap on the name box focuses a real text field, and what is typed is the name', async () => {
  const {page, errors, tap} = await phonePage('scene=editor&trace=1&sw=0', SHAPES[1]);
  await waitFrames(page, 10);
  const box = await page.evaluate(() => document.getElementById('text-field').getBoundingClientRect().toJSON());
  assert.ok(box.width > 0 && box.height >= 44, `the field over the name box: ${JSON.stringify(box)}`);
  await tap(box.left + box.width / 2, box.top + box.height / 2);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text-field', {timeout: 5000});
  await page.waitForFunction(() => window.Module._zelvor_edit_box(window.Module.zelvorGame, 4) === 1, {timeout: 5000});
  await page.keyboard.type('phone block');
  const text = () => page.evaluate(() => window.Module.UTF8ToString(window.Module._zelvor_edit_text(window.Module.zelvorGame)));
  await page.waitForFunction(() => window.Module.UTF8ToString(window.Module._zelvor_edit_text(window.Module.zelvorGame)) === 'phone block', {timeout: 5000});
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  assert.equal(await text(), 'phone blo');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.id !== 'text-field', {timeout: 5000});
  assert.equal(await page.evaluate(() => window.Module._zelvor_edit_box(window.Module.zelvorGame, 4)), 0);
  assert.equal(await text(), 'phone blo');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the editor by touch: a finger draws, undo and redo, two fingers zoom, and a turn keeps it all', async () => {
  const {page, errors, touch, tap} = await phonePage('scene=editor&trace=1&sw=0', SHAPES[1]);
  await waitFrames(page, 10);
  const elements = () => page.evaluate(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()).elements);
  assert.equal(await elements(), 0);
  const box = await canvasBox(page);
  const at = (u, v) => ({x: box.left + u * box.width, y: box.top + v * box.height});
  await touch('touchStart', [at(0.3, 0.6)]);
  for (let i = 1; i <= 8; i++) await touch('touchMove', [at(0.3 + 0.02 * i, 0.6)]);
  await touch('touchEnd', []);
  await page.waitForFunction(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()).elements === 1, {timeout: 10000});
  const undo = await page.evaluate(() => document.getElementById('undo').getBoundingClientRect().toJSON());
  const redo = await page.evaluate(() => document.getElementById('redo').getBoundingClientRect().toJSON());
  for (const b of [undo, redo]) {
    assert.ok(b.width >= 44 && b.height >= 44);
    assert.ok(b.right <= box.left || b.left >= box.right || b.bottom <= box.top || b.top >= box.bottom, 'off the picture');
  }
  await tap(undo.left + undo.width / 2, undo.top + undo.height / 2);
  await page.waitForFunction(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()).elements === 0, {timeout: 10000});
  await tap(redo.left + redo.width / 2, redo.top + redo.height / 2);
  await page.waitForFunction(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()).elements === 1, {timeout: 10000});

  // Two fingers spread apart zoom the canvas about them, then move it; the
  // finger that came down first draws nothing.
  const [a, b] = [at(0.4, 0.5), at(0.6, 0.5)];
  const [zoom0, , y0] = await page.evaluate(() => window.zelvor.editorView());
  const per = await page.evaluate(() => window.zelvorCssPerPoint);
  const designY = (p) => (box.bottom - p.y) / per;
  await touch('touchStart', [{...a, id: 1}]);
  await touch('touchStart', [{...a, id: 1}, {...b, id: 2}]);
  for (let i = 1; i <= 8; i++) {
    const spread = 0.1 + 0.0125 * i;
    await touch('touchMove', [{...at(0.5 - spread, 0.5 - 0.01 * i), id: 1}, {...at(0.5 + spread, 0.5 - 0.01 * i), id: 2}]);
  }
  await touch('touchEnd', [{...at(0.4, 0.42), id: 1}]);
  await touch('touchEnd', []);
  await nextFrames(page, 5);
  const [zoom, , y] = await page.evaluate(() => window.zelvor.editorView());
  assert.ok(Math.abs(zoom - 2) < 0.02, `zoom ${zoom}`);
  // The block point under the fingers' middle at the start is under it at the end.
  const expected = designY(at(0.5, 0.42)) - (designY(at(0.5, 0.5)) - y0) * zoom / zoom0;
  assert.ok(Math.abs(y - expected) < 2, `the canvas at ${y}, not ${expected}`);
  assert.equal(await elements(), 1);

  // Turned upright, the editor is laid out for the new shape with its block,
  // its zoom and its history: undo still takes the element back.
  const upright = SHAPES[0];
  await page.setViewport({width: upright.width, height: upright.height, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await page.waitForFunction(() => window.zelvor.frame()[0] === 1024, {timeout: 10000});
  await nextFrames(page, 5);
  assert.equal(await elements(), 1);
  assert.ok(Math.abs((await page.evaluate(() => window.zelvor.editorView()))[0] - zoom) < 1e-4);
  const undoUpright = await page.evaluate(() => document.getElementById('undo').getBoundingClientRect().toJSON());
  await tap(undoUpright.left + undoUpright.width / 2, undoUpright.top + undoUpright.height / 2);
  await page.waitForFunction(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()).elements === 0, {timeout: 10000});
  // Laid out for the size it is drawn at now: its words still read.
  await tap(undoUpright.left + undoUpright.width / 2, undoUpright.top + undoUpright.height / 2);
  await page.waitForFunction(() => window.zelvor.textSizes().some(([, t]) => t === 'Nothing to undo'), {timeout: 10000});
  const perUpright = await page.evaluate(() => window.zelvorCssPerPoint);
  const notice = (await page.evaluate(() => window.zelvor.textSizes())).find(([, t]) => t === 'Nothing to undo');
  assert.ok(notice[0] * perUpright >= 11 - 0.01, `the notice is ${notice[0] * perUpright} CSS pixels`);
  assert.deepEqual(errors, []);
  await page.close();
});

for (const shape of SHAPES) {
  test(`${shape.name}: the editor's tools are finger-sized buttons in the free space, and each does its key's work`, async () => {
    const {page, errors, touch, tap} = await phonePage('scene=editor&trace=1&sw=0', shape);
    await waitFrames(page, 10);
    // An earlier test's block may be offered for recovery: not now.
    await page.keyboard.press('n');
    const box = await canvasBox(page);
    const view = (i) => page.evaluate((k) => window.zelvor.editorView()[k], i);
    const elements = () => page.evaluate(() => JSON.parse(window.zelvorTrace.filter((l) => !l.includes('"event"')).pop()).elements);
    const rects = await page.evaluate(() => [...document.querySelectorAll('#editor-keys button')]
      .filter((b) => getComputedStyle(b).display !== 'none').map((b) => ({id: b.id, ...b.getBoundingClientRect().toJSON()})));
    const fullscreen = await page.evaluate(() => document.getElementById('fullscreen').getBoundingClientRect().toJSON());
    const meet = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
    assert.ok(rects.length >= 8, `tools shown: ${rects.map((r) => r.id)}`);
    for (const r of rects) {
      assert.ok(r.width >= 44 && r.height >= 44, `${r.id} ${r.width}x${r.height}`);
      assert.ok(!meet(r, box), `${r.id} covers the picture`);
      assert.ok(!meet(r, fullscreen), `${r.id} under the full screen button`);
      assert.ok(r.left >= 0 && r.top >= 0 && r.right <= shape.width && r.bottom <= shape.height, `${r.id} off the screen`);
      for (const o of rects) if (o !== r) assert.ok(!meet(r, o), `${r.id} on ${o.id}`);
    }
    // A tool, wherever it is: on the free space, else under More.
    const press = async (id) => {
      const shown = async () => page.evaluate((i) => {
        const b = document.getElementById(i), r = b.getBoundingClientRect();
        return r.width > 0 && getComputedStyle(b.parentNode).display !== 'none' ? r.toJSON() : null;
      }, id);
      let r = await shown();
      if (!r) {
        const more = await page.evaluate(() => document.getElementById('tool-more').getBoundingClientRect().toJSON());
        await tap(more.left + 22, more.top + 22);
        r = await shown();
        assert.ok(r && r.width >= 44 && r.height >= 44, `${id} under More`);
      }
      // The browser's click comes a little after the touch.
      const clicks = await page.evaluate(() => window.toolClicks);
      await tap(r.left + r.width / 2, r.top + r.height / 2);
      await page.waitForFunction((n) => window.toolClicks > n, {timeout: 5000}, clicks);
      await nextFrames(page, 2);
    };
    await page.evaluate(() => {
      window.toolClicks = 0;
      document.addEventListener('click', () => window.toolClicks++);
    });
    const at = (u, v) => ({x: box.left + u * box.width, y: box.top + v * box.height});
    const drawBox = async () => {
      await touch('touchStart', [at(0.4, 0.6)]);
      for (let i = 1; i <= 6; i++) await touch('touchMove', [at(0.4 + 0.02 * i, 0.6 - 0.03 * i)]);
      await touch('touchEnd', []);
      await nextFrames(page, 2);
    };
    // The game's own text reads at 11 CSS pixels or more: the notice Save
    // gives without a name. (What a text box holds, the page shows in its
    // field while it is typed into.)
    await press('tool-save');
    const per = await page.evaluate(() => window.zelvorCssPerPoint);
    const labels = await page.evaluate(() => window.zelvor.textSizes());
    assert.ok(labels.some(([, text]) => text === 'Type a name first'), JSON.stringify(labels));
    const small = labels.filter(([size, , inBox]) => !inBox && size * per < 11 - 0.01);
    assert.deepEqual(small, []);
    const field = await page.evaluate(() => {
      const f = document.getElementById('text-field');
      return {focused: document.activeElement === f, size: parseFloat(getComputedStyle(f).fontSize), color: getComputedStyle(f).color};
    });
    assert.ok(field.focused && field.size >= 11 && field.color !== 'rgba(0, 0, 0, 0)', JSON.stringify(field));
    await page.keyboard.press('Escape');

    await press('mode-13');
    assert.equal(await view(4), 13);
    await press('mode-12');
    assert.equal(await view(4), 12);
    await drawBox();
    assert.equal(await elements(), 1);
    // Pick it, copy it, delete the copy.
    await press('mode-10');
    await tap(at(0.45, 0.52).x, at(0.45, 0.52).y);
    await press('tool-copy');
    assert.equal(await elements(), 2);
    await press('tool-erase');
    assert.equal(await elements(), 1);
    // Run and back; Try starts the hero where the next tap is.
    await press('tool-run');
    assert.equal(await view(3), 0);
    assert.equal(await page.evaluate(() => document.getElementById('tool-run').textContent), 'Edit');
    await press('tool-run');
    assert.equal(await view(3), 1);
    await press('tool-try');
    await tap(at(0.2, 0.3).x, at(0.2, 0.3).y);
    await nextFrames(page, 2);
    assert.equal(await view(3), 0);
    // The block picker reads and takes a finger: every text of it at 11 CSS
    // pixels or more (its search box's too), its buttons 44 pixels or more,
    // its list dragged by a finger, and a tap 20 pixels below a name's middle
    // still opening that row's block.
    const barTexts = (await page.evaluate(() => window.zelvor.textSizes())).map(([, t]) => t);
    await press('tool-open');
    await page.waitForFunction(() => window.zelvor.labels().includes('diamond-stairs'), {timeout: 5000});
    const pickerTexts = (await page.evaluate(() => window.zelvor.textSizes())).filter(([, t]) => !barTexts.includes(t));
    assert.ok(pickerTexts.some(([, t]) => t === 'search') && pickerTexts.some(([, t]) => t === 'Rename'), JSON.stringify(pickerTexts));
    assert.deepEqual(pickerTexts.filter(([size]) => size * per < 11 - 0.01), []);
    const labelAt = async (text) => (await page.evaluate(() => window.zelvor.labelBoxes())).find(([t]) => t === text);
    const gameButtons = await page.evaluate(() => window.zelvor.buttons());
    const pickerFrame = await page.evaluate(() => window.zelvor.frame());
    for (const name of ['Rename', 'Delete', 'Undo', 'Export', 'Import']) {
      const [, lx, ly, lw, lh] = await labelAt(name);
      const [cx, cy] = [lx + lw / 2, ly + lh / 2];
      const b = gameButtons.find(([x, y, w, h]) => cx >= x && cx <= x + w && cy >= y && cy <= y + h && w < pickerFrame[0] / 2);
      assert.ok(b && b[2] * per >= 44 - 0.01 && b[3] * per >= 44 - 0.01, `${name}: ${JSON.stringify(b)}`);
    }
    const cssOf = ([, x, y, w, h]) => ({x: box.left + (x + w / 2) * per, y: box.bottom - (y + h / 2) * per});
    const row = cssOf(await labelAt('diamond-stairs'));
    await touch('touchStart', [row]);
    for (let i = 1; i <= 6; i++) await touch('touchMove', [{x: row.x, y: row.y - 5 * i}]);
    await touch('touchEnd', []);
    await nextFrames(page, 30);
    const moved = await labelAt('diamond-stairs');
    assert.ok(!moved || cssOf(moved).y < row.y - 20, `the list stays where it was: ${JSON.stringify(moved)}`);
    const names = (await page.evaluate(() => window.zelvor.labelBoxes())).filter(([, , y]) => y > 0);
    const target = ['zigzag', 'shutters', 'long-zigzag'].find((n) => names.some(([t]) => t === n));
    assert.ok(target, JSON.stringify(names));
    const aim = cssOf(await labelAt(target));
    await tap(aim.x, aim.y + 20);
    await page.waitForFunction((n) => window.zelvor.labels().includes(n) && !window.zelvor.labels().includes('Rename'), {timeout: 5000}, target);
    // The bar's file buttons: Open shows the picker, Play leaves for the
    // game, and the tools go with the editor.
    await press('tool-open');
    await page.waitForFunction(() => window.zelvor.labels().includes('first-steps'), {timeout: 5000});
    await page.keyboard.press('Escape');
    await press('tool-play');
    await page.waitForFunction(() => window.zelvor.editorView()[0] === 0, {timeout: 10000});
    await page.waitForFunction(() => getComputedStyle(document.getElementById('editor-keys')).display === 'none', {timeout: 5000});
    assert.deepEqual(errors, []);
    await page.close();
  });
}
