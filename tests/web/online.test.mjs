// The page online: served by the real zelvor_server (--web, SQLite in a
// temporary folder, 127.0.0.1 on a free port), it finds the server at its
// own origin, registers, submits a run that the server proves and shows it
// on the board; offline, a finished run waits in the page's stored files and
// goes once the page is back online.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {spawn} from 'node:child_process';
import {repo, webBuild, desktopBuild, launch, openPage, waitReady} from './browser.mjs';

// A run on the thorn library that ends at once with a score.
const THORN_TAP = '5 touch down 480 400\n6 touch up 480 400\n';
const site = {};

// The web build's files and the test's library and input, in one folder the
// server serves (it serves nothing outside it).
function makeSite(dir) {
  const skip = new Set(['CMakeFiles', 'json-include', 'CMakeCache.txt', 'Makefile', 'cmake_install.cmake']);
  fs.cpSync(webBuild, dir, {
    recursive: true,
    filter: (from) => !skip.has(path.basename(from)) && !from.endsWith('.a'),
  });
  fs.copyFileSync(path.join(repo, 'tests/fixtures/runner_thorn.plist'), path.join(dir, 'runner_thorn.plist'));
  fs.writeFileSync(path.join(dir, 'thorn.txt'), THORN_TAP);
}

function startZelvorServer(dir, web) {
  const server = spawn(path.join(desktopBuild, 'zelvor_server'), [
    '--port', '0', '--db', `sqlite:${path.join(dir, 'server.db')}`,
    '--resources', path.join(desktopBuild, 'resources'),
    '--library', path.join(repo, 'tests/fixtures/runner_thorn.plist'), '--web', web,
  ], {stdio: ['ignore', 'pipe', 'pipe']});
  let err = '';
  server.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) resolve({server, origin: m[1]});
    });
    server.on('exit', (code) => reject(new Error(`zelvor_server exited (${code}): ${err}`)));
  });
}

before(async () => {
  site.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-web-online-'));
  const web = path.join(site.dir, 'site');
  makeSite(web);
  Object.assign(site, await startZelvorServer(site.dir, web));
  Object.assign(site, await launch());
});

after(async () => {
  await site.close?.();
  site.server?.kill('SIGTERM');
  if (site.dir) fs.rmSync(site.dir, {recursive: true, force: true});
});

const runUrl = (player) => `${site.origin}/?scene=play&seed=1&window=960x640&library=runner_thorn.plist` +
  `&input=thorn.txt&trace=1&player=${player}&sw=0`;
const online = (page) => page.evaluate(() => (window.zelvorTrace || [])
  .map((l) => JSON.parse(l)).filter((e) => e.event === 'online')
  .map((e) => `${e.action} ${e.status} ${e.detail}`));
const notices = (page) => page.evaluate(() => (window.zelvorTrace || [])
  .map((l) => JSON.parse(l)).filter((e) => e.event === 'notice').map((e) => e.text));
const board = async (player) => {
  const r = await fetch(`${site.origin}/v1/boards/all?limit=100`);
  return (await r.json()).entries.filter((e) => e.name === player);
};

test('the page plays with the server it came from: the run is proven and shown on the board', async () => {
  const {page, errors} = await openPage(site.browser, runUrl('Ada'));
  await waitReady(page);
  assert.equal(await page.evaluate(() => window.zelvorServer), site.origin);
  await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('Sent - proven')),
    {timeout: 30000, polling: 50});
  const seen = await online(page);
  assert.deepEqual(seen.filter((s) => /^(register|submit) /.test(s)), ['register 201 registered', 'submit 202 queued']);
  assert.ok(seen.includes('status 200 verified'), seen.join('\n'));
  const rows = await board('Ada');
  assert.equal(rows.length, 1);
  assert.equal(rows[0].score, 4);

  // The player and the token live in the page's stored files; no line the
  // page logged and no text it shows holds the token.
  await page.evaluate(() => window.zelvor.storageIdle());
  const player = await page.evaluate(() => window.zelvor.readFile('/userdata/online-player.txt'));
  const token = /\ntoken (\S+)\n/.exec(player || '')?.[1];
  assert.ok(token && token.length >= 20, player);
  const logged = [];
  page.on('console', (m) => logged.push(m.text()));

  // B opens the boards over the game over screen: the row is there, marked.
  await page.keyboard.press('KeyB');
  await page.waitForFunction(() => window.zelvor.labels().some((t) => t.startsWith('You: #')),
    {timeout: 10000, polling: 50});
  const labels = await page.evaluate(() => window.zelvor.labels());
  assert.ok(labels.includes('You: #1 of 1'), labels.join(' | '));
  assert.ok(labels.some((t) => t.includes('Ada')), labels.join(' | '));
  await page.screenshot({path: path.join(site.dir, 'board.png')});
  if (process.env.ZELVOR_WEB_SHOTS) fs.copyFileSync(path.join(site.dir, 'board.png'), process.env.ZELVOR_WEB_SHOTS);
  assert.ok(!labels.some((t) => t.includes(token)));
  assert.ok(!logged.some((t) => t.includes(token)));
  assert.ok(!(await page.evaluate(() => window.zelvorTrace.join('\n'))).includes(token));

  // A reload keeps the player: it is not registered again.
  await page.reload({waitUntil: 'load'});
  await waitReady(page);
  await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('"online"')),
    {timeout: 10000, polling: 50});
  assert.equal(await page.evaluate(() => window.zelvor.readFile('/userdata/online-player.txt')), player);
  assert.ok(!(await online(page)).some((s) => s.startsWith('register')));
  assert.deepEqual(errors, []);
  await page.close();
});

test('offline, a finished run waits in the stored files and is sent once back online', async () => {
  // A browser of its own: its storage holds no player and no best yet.
  const own = await launch();
  try {
    const {page, errors} = await openPage(own.browser, runUrl('Bea'));
    await waitReady(page);
    await page.setOfflineMode(true);
    await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('Will send when online')),
      {timeout: 30000, polling: 50});
    await page.evaluate(() => window.zelvor.storageIdle());
    const queued = await page.evaluate(() => window.zelvor.readFile('/userdata/online-queue.txt'));
    assert.match(queued || '', /# zelvor best run: score 4/);
    assert.deepEqual(await board('Bea'), []);

    await page.setOfflineMode(false);
    await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('Sent - proven')),
      {timeout: 60000, polling: 50});
    const submits = (await online(page)).filter((s) => s.startsWith('submit 202'));
    assert.equal(submits.length, 1);
    const rows = await board('Bea');
    assert.equal(rows.length, 1);
    assert.equal(rows[0].score, 4);
    await page.evaluate(() => window.zelvor.storageIdle());
    const left = await page.evaluate(() => window.zelvor.readFile('/userdata/online-queue.txt'));
    assert.doesNotMatch(left || '', /zelvor best run/);
    assert.deepEqual(errors.filter((e) => !/request failed|ERR_INTERNET_DISCONNECTED/.test(e)), []);
    await page.close();
  } finally {
    await own.close();
  }
});
