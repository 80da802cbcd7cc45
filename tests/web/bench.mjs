// Benchmark (not a test): the web build's transfer size, its median frame
// time in headless Chromium (software WebGL) during a scripted run, and its
// simulation step against the desktop runner's.
//   node tests/web/bench.mjs      (after scripts/setup.sh --web)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {launch, serve, openPage, waitReady, webBuild, repo} from './browser.mjs';
import {runDesktop} from './desktop.mjs';

const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
const files = ['zelvor.wasm', 'zelvor.js', 'zelvor.data', 'zelvor-page.js', 'index.html', 'zelvor-page.css'];
let transfer = 0;
for (const f of files) transfer += gzipSize(path.join(webBuild, f));
console.log(`transfer (gzip, ${files.join(' + ')}): ${(transfer / 1048576).toFixed(2)} MB`);

const {server, origin} = await serve();
const {browser, close} = await launch();
try {
  // Frames as a player sees them: the scripted run of the golden case, drawn
  // at 60 frames a second in a 1136 x 640 page.
  const run = 'scene=play&seed=5&library=/golden/library.plist&input=/golden/taps.txt';
  const {page} = await openPage(browser, `${origin}/?${run}&window=1136x640&frames=600&timedrawing=1`, {width: 1136, height: 640});
  await waitReady(page);
  const intervals = await page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const step = (t) => {
      times.push(t);
      if (window.zelvorFinished) resolve(times.slice(1).map((x, i) => x - times[i]));
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }));
  intervals.sort((a, b) => a - b);
  const frameMs = await page.evaluate(() => window.zelvor.stats(0));
  console.log(`median frame (simulate, draw and wait for the drawing): ${frameMs.toFixed(2)} ms over ${await page.evaluate(() => window.zelvor.stats(2))} frames; ` +
    `median animation frame interval ${intervals[Math.floor(intervals.length / 2)].toFixed(2)} ms`);
  await page.close();

  // The simulation alone: 3000 frames as fast as the page allows.
  const fast = await openPage(browser, `${origin}/?${run}&window=960x640&frames=3000&fast=1`, {width: 960, height: 640});
  await waitReady(fast.page);
  await fast.page.waitForFunction(() => window.zelvorFinished, {timeout: 120000});
  const webStep = await fast.page.evaluate(() => ({mean: window.zelvor.stats(1)}));
  await fast.page.close();
  const desktop = runDesktop(['--frames', '3000', '--scene', 'play', '--seed', '5',
    '--library', path.join(repo, 'tests/golden/library.plist'), '--input', path.join(repo, 'tests/golden/taps.txt')]);
  const deskStep = desktop.summary.timing?.stepUsMean;
  console.log(`simulation step: web mean ${webStep.mean.toFixed(1)} µs, ` +
    `desktop mean ${deskStep} µs: ${deskStep ? (webStep.mean / deskStep).toFixed(2) + 'x' : 'n/a'}`);
} finally {
  await close();
  server.close();
}
