// Debian's chromium, headless, driven by puppeteer-core, and the web build
// served from 127.0.0.1 with the test data beside it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {execFileSync} from 'node:child_process';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';
import {startServer} from '../../host/web/serve.mjs';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = process.env.ZELVOR_WEB_BUILD || path.join(repo, 'build-web');
export const desktopBuild = process.env.ZELVOR_BUILD || path.join(repo, 'build');

// ZELVOR_CHROMIUM, else the chromium on PATH.
export function chromiumPath() {
  if (process.env.ZELVOR_CHROMIUM) return process.env.ZELVOR_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or set ZELVOR_CHROMIUM)');
}

export async function serve() {
  const server = await startServer({
    port: 0,
    mounts: {
      '/': webBuild,
      '/golden/': path.join(repo, 'tests/golden'),
      '/fixtures/': path.join(repo, 'tests/fixtures'),
      '/web-fixtures/': path.join(repo, 'tests/web/fixtures'),
    },
  });
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}

// A browser with a profile of its own (so its storage starts empty and
// survives the page's reloads), removed by close().
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-extensions', '--mute-audio', '--autoplay-policy=user-gesture-required',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    args,
    defaultViewport: null,
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {browser, close};
}

// A page of the given CSS size; console errors and page errors are collected.
export async function openPage(browser, url, {width = 960, height = 640, scale = 1} = {}) {
  const page = await browser.newPage();
  await page.setViewport({width, height, deviceScaleFactor: scale});
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  await page.goto(url, {waitUntil: 'load'});
  return {page, errors};
}

export async function waitReady(page, timeout = 30000) {
  await page.waitForFunction(() => window.zelvorError || (window.zelvor && window.zelvor.ready()), {timeout});
  const error = await page.evaluate(() => window.zelvorError || null);
  if (error) throw new Error(`the page did not start: ${error}`);
}

export async function waitFrames(page, n, timeout = 60000) {
  await page.waitForFunction((k) => window.zelvor.frames() >= k, {timeout, polling: 20}, n);
}

// The server and a browser for one test file, started before its tests and
// closed after them: `const site = sharedBrowser(before, after)`, then
// site.origin and site.browser inside the tests.
export function sharedBrowser(before, after) {
  const site = {};
  before(async () => {
    Object.assign(site, await serve());
    Object.assign(site, await launch());
  });
  after(async () => {
    await site.close?.();
    site.server?.close();
  });
  return site;
}
