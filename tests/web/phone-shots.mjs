// Pictures of the game on a phone, upright (390 x 844) and on its side
// (844 x 390): the start screen, a run, the game over screen, the shop, the
// editor with a few elements and its block picker, drawn by headless Chromium
// with touch.
//   node tests/web/phone-shots.mjs FOLDER [PIXEL-RATIO]   (default 2)
// docs/phone/ holds the start screen upright and the editor both ways.
import {serve, launch, openPage, waitReady, waitFrames} from './browser.mjs';
const out = process.argv[2], scale = +(process.argv[3] || 2);
if (!out) {
  console.error('usage: node tests/web/phone-shots.mjs FOLDER [PIXEL-RATIO]');
  process.exit(2);
}
const s = await serve(); const b = await launch();
const shapes = [['upright', 390, 844], ['side', 844, 390]];
async function open(query, w, h) {
  const {page, errors} = await openPage(b.browser, `${s.origin}/?${query}`, {width: w, height: h, scale});
  await page.setViewport({width: w, height: h, deviceScaleFactor: scale, isMobile: true, hasTouch: true});
  await waitReady(page);
  const cdp = await page.createCDPSession();
  const tap = async (x, y) => { await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]}); await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []}); };
  return {page, errors, tap, cdp};
}
const frames = (page) => page.evaluate(() => window.zelvor.frames());
try {
  for (const [name, w, h] of shapes) {
    let {page, tap, errors} = await open('scene=play&seed=3&trace=1&sw=0', w, h);
    await waitFrames(page, 100);
    await page.screenshot({path: `${out}/${name}-start.png`});
    await tap(w / 2, h / 2);
    await waitFrames(page, (await frames(page)) + 150);
    await page.screenshot({path: `${out}/${name}-run.png`});
    await page.close();
    ({page, tap, errors} = await open('scene=play&seed=1&trace=1&sw=0&library=/web-fixtures/diamond_thorn.plist', w, h));
    await waitFrames(page, 30);
    await tap(w / 2, h / 2);
    await page.waitForFunction(() => window.zelvorTrace.some((l) => l.includes('"event":"gameover"')), {timeout: 60000});
    await waitFrames(page, (await frames(page)) + 150);
    await page.screenshot({path: `${out}/${name}-gameover.png`});
    await page.close();
    ({page, tap, errors} = await open('scene=shop&sw=0', w, h));
    await waitFrames(page, 90);
    await page.screenshot({path: `${out}/${name}-shop.png`});
    await page.close();
    ({page, tap, errors} = await open('scene=editor&sw=0&trace=1', w, h));
    await waitFrames(page, 20);
    await page.keyboard.press('n');
    const box = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
    const cdp = await page.createCDPSession();
    const at = (u, v) => ({x: box.left + u * box.width, y: box.top + v * box.height});
    const drag = async (a, c) => { await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at(...a)]}); for (let i = 1; i <= 6; i++) await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [at(a[0] + (c[0] - a[0]) * i / 6, a[1] + (c[1] - a[1]) * i / 6)]}); await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []}); await waitFrames(page, (await frames(page)) + 3); };
    await page.keyboard.press('2');
    await drag([0.15, 0.9], [0.5, 0.8]);
    await drag([0.55, 0.65], [0.85, 0.55]);
    await page.keyboard.press('4');
    await drag([0.3, 0.8], [0.3, 0.75]);
    await page.keyboard.press('1');
    await drag([0.7, 0.4], [0.74, 0.35]);
    await waitFrames(page, (await frames(page)) + 30);
    await page.screenshot({path: `${out}/${name}-editor.png`});
    await page.evaluate(() => document.getElementById('tool-open').click());
    await waitFrames(page, (await frames(page)) + 20);
    await page.screenshot({path: `${out}/${name}-picker.png`});
    console.log(name, errors);
    await page.close();
  }
} finally { await b.close(); s.server.close(); }
