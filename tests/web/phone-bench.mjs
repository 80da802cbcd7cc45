// Benchmark (not a test): the web build on a phone's link and processor, in
// headless Chromium with the DevTools protocol's throttling (10 Mbit/s down,
// 40 ms latency, CPU slowed 4x):
// - a first visit (empty profile) to the first playable frame, and what it
//   transferred by then and in all (the service worker's copy included, then
//   the 2x art a 3x screen fetches after it);
// - a returning visit (the service worker's copy) to the first playable frame;
// - the first 3,000 steps of a seeded run on a returning visit against the
//   desktop runner's (unthrottled);
// - the frame at 844 x 390 on a 3x screen (software WebGL), with the pixel
//   ratio capped at 2 and uncapped.
//   node tests/web/phone-bench.mjs      (after scripts/setup.sh --web)
import path from 'node:path';
import {launch, serve, openPage, waitReady, repo} from './browser.mjs';
import {runDesktop} from './desktop.mjs';

const {server, origin} = await serve();
// Everything the server sent (the service worker's fetches too, which the
// page's own network log does not see).
const sockets = new Set();
server.on('connection', (socket) => sockets.add(socket));
const sent = () => [...sockets].reduce((n, socket) => n + socket.bytesWritten, 0);
const {browser, close} = await launch();

async function throttled(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8,
  });
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  return {cdp, bytes: () => bytes};
}

// Navigation start to the first frame drawn after the game is ready, ms.
async function visit(page, url) {
  await page.goto(url, {waitUntil: 'load', timeout: 120000});
  await waitReady(page, 120000);
  await page.waitForFunction(() => window.zelvorFirstFrame, {timeout: 60000});
  return page.evaluate(() => window.zelvorFirstFrame);
}

try {
  const page = await browser.newPage();
  await page.setViewport({width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const net = await throttled(page);
  const first = await visit(page, `${origin}/`);
  const firstBytes = net.bytes();
  await page.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 120000});
  await page.evaluate(() => navigator.serviceWorker.ready);
  await new Promise((r) => setTimeout(r, 2000));
  const allBytes = net.bytes();
  // A 2x screen's sharper pictures, after the offline copy.
  await page.waitForFunction(() => window.zelvorSharp.pictures > 0, {timeout: 120000});
  await new Promise((r) => setTimeout(r, 500));
  const sharpBytes = sent();
  console.log(`first visit: first playable frame ${first.toFixed(0)} ms; transferred ${(firstBytes / 1048576).toFixed(2)} MB by then, ` +
    `${(allBytes / 1048576).toFixed(2)} MB seen by the page; the server sent ${(sharpBytes / 1048576).toFixed(2)} MB ` +
    'in all (the offline copy and the 2x art included)');
  const returning = [];
  for (let i = 0; i < 3; i++) returning.push(await visit(page, `${origin}/`));
  console.log(`returning visit: first playable frame ${returning.map((t) => t.toFixed(0)).join(', ')} ms`);
  await page.close();

  // The first 3,000 steps on a returning visit, unthrottled, against the desktop's.
  const run = 'scene=play&seed=5&library=/golden/library.plist&input=/golden/taps.txt&window=960x640&frames=3000&fast=1';
  let web = Infinity;
  for (let i = 0; i < 3; i++) {
    const {page: p} = await openPage(browser, `${origin}/?${run}`, {width: 960, height: 640});
    await waitReady(p);
    await p.waitForFunction(() => window.zelvorFinished, {timeout: 300000});
    web = Math.min(web, await p.evaluate(() => window.zelvor.stats(1)));
    await p.close();
  }
  let desk = Infinity;
  for (let i = 0; i < 9; i++) {
    desk = Math.min(desk, runDesktop(['--frames', '3000', '--scene', 'play', '--seed', '5',
      '--library', path.join(repo, 'tests/golden/library.plist'), '--input', path.join(repo, 'tests/golden/taps.txt')]).summary.timing.stepUsMean);
  }
  console.log(`first 3000 steps, returning visit: web ${web.toFixed(2)} µs, desktop ${desk.toFixed(2)} µs: ${(web / desk).toFixed(2)}x`);

  // The frame on a phone on its side.
  for (const cap of [2, 3]) {
    const {page: p} = await openPage(browser,
      `${origin}/?scene=play&seed=5&library=/golden/library.plist&input=/golden/taps.txt&frames=600&timedrawing=1&maxpixelratio=${cap}`,
      {width: 844, height: 390, scale: 3});
    await waitReady(p);
    await p.waitForFunction(() => window.zelvorFinished, {timeout: 120000});
    const [ms, n, bw, bh] = await p.evaluate(() => [window.zelvor.stats(0), window.zelvor.stats(2),
      document.getElementById('canvas').width, document.getElementById('canvas').height]);
    console.log(`frame at 844x390, 3x screen, pixel ratio at most ${cap} (buffer ${bw}x${bh}): median ${ms.toFixed(2)} ms over ${n} frames`);
    await p.evaluate(() => localStorage.removeItem('zelvor.maxPixelRatio'));
    await p.close();
  }
} finally {
  await close();
  server.close();
}
