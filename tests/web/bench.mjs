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
  // at 60 frames a second in a 1136 x 640 page; each frame's work timed from
  // when the browser's drawing of the frames before has finished until its
  // own has. Then the same with every draw in a pass of its own, as before
  // the background was drawn in one.
  const run = 'scene=play&seed=5&library=/golden/library.plist&input=/golden/taps.txt';
  for (const [label, extra] of [['', ''], [' (pass by pass)', '&twopass=1']]) {
    const {page} = await openPage(browser, `${origin}/?${run}&window=1136x640&frames=600&timedrawing=1${extra}`, {width: 1136, height: 640});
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
    console.log(`median frame${label} (simulate, draw, wait for the drawing): ${frameMs.toFixed(2)} ms over ${await page.evaluate(() => window.zelvor.stats(2))} frames; ` +
      `median animation frame interval ${intervals[Math.floor(intervals.length / 2)].toFixed(2)} ms`);
    await page.close();
  }

  // The simulation alone, as fast as the page allows: the first frame, 3000
  // frames from the start (and so the 2999 after the first), and 10000 after
  // 2000 frames (33 seconds) of play at the page's pace. The first frame
  // stacks the first blocks and calls much of the game for the first time. The browser compiles each function when it is first called and
  // again, better, only once it has run long enough (for a function called a
  // few times a frame, tens of seconds of play). The desktop's steps over the
  // same frames are the difference of two runs (the quickest of nine each);
  // the web's are the quickest of three runs, so that both sides take the
  // same measure of a machine that other work slows now and then.
  const webRuns = 3;
  const webSteps = async (fastFrom, frames) => {
    let best = null;
    for (let i = 0; i < webRuns; i++) {
      const run = await webStepsOnce(fastFrom, frames);
      if (!best || run.mean < best.mean) best = run;
    }
    return best;
  };
  const webStepsOnce = async (fastFrom, frames) => {
    const {page} = await openPage(browser, `${origin}/?${run}&window=960x640&frames=${frames}&fast=1&fastfrom=${fastFrom}`, {width: 960, height: 640});
    await waitReady(page);
    await page.waitForFunction(() => window.zelvorFinished, {timeout: 300000});
    const result = await page.evaluate(() => ({mean: window.zelvor.stats(1), from: window.zelvor.stats(3)}));
    await page.close();
    return result;
  };
  const deskMean = (frames) => {
    if (frames === 0) return 0;
    const means = [];
    for (let i = 0; i < 9; i++) {
      means.push(runDesktop(['--frames', String(frames), '--scene', 'play', '--seed', '5',
        '--library', path.join(repo, 'tests/golden/library.plist'), '--input', path.join(repo, 'tests/golden/taps.txt')]).summary.timing.stepUsMean);
    }
    return Math.min(...means);
  };
  const report = (label, web, desk) => console.log(`simulation step, ${label}: ` +
    `web mean ${web.toFixed(2)} µs, desktop mean ${desk.toFixed(2)} µs: ${desk > 0 ? (web / desk).toFixed(2) + 'x' : 'n/a'}`);
  const totals = new Map();  // frames from the start -> [web, desktop] µs in all
  for (const [fastFrom, frames] of [[0, 1], [0, 3000], [2000, 12000]]) {
    const web = await webSteps(fastFrom, frames);
    const desk = (deskMean(frames) * frames - deskMean(web.from) * web.from) / (frames - web.from);
    if (web.from === 0) totals.set(frames, [web.mean * frames, desk * frames]);
    const label = frames === web.from + 1 ? `frame ${frames}` : `frames ${web.from + 1}-${frames}`;
    report(label + (fastFrom ? ` after ${web.from} at the page's pace` : ''), web.mean, desk);
    if (frames === 3000 && totals.has(1)) {
      const [web1, desk1] = totals.get(1);
      report('frames 2-3000', (web.mean * frames - web1) / (frames - 1), (desk * frames - desk1) / (frames - 1));
    }
  }
} finally {
  await close();
  server.close();
}
