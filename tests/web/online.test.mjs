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
import http from 'node:http';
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
// A finger's tap on the centre of the text shown.
async function tapLabel(page, text) {
  const at = await page.evaluate((t) => {
    const l = window.zelvor.labelBoxes().find((b) => b[0] === t);
    if (!l) return null;
    const r = document.getElementById('canvas').getBoundingClientRect(), per = r.width / window.zelvor.frame()[0];
    return [r.left + (l[1] + l[3] / 2) * per, r.bottom - (l[2] + l[4] / 2) * per];
  }, text);
  assert.ok(at, `no "${text}" shown`);
  await page.touchscreen.tap(at[0], at[1]);
}
const board = async (player) => {
  const r = await fetch(`${site.origin}/v1/boards/all?limit=100`);
  return (await r.json()).entries.filter((e) => e.name === player);
};

test('the page plays with the server it came from: the run is proven, shown on the board and watched', async () => {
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

  // A tap on BOARDS opens them over the game over screen: the row is
  // there, marked.
  await tapLabel(page, 'BOARDS (B)');
  await page.waitForFunction(() => window.zelvor.labels().some((t) => t.startsWith('You: #')),
    {timeout: 10000, polling: 50});
  const labels = await page.evaluate(() => window.zelvor.labels());
  assert.ok(labels.includes('You: #1 of 1'), labels.join(' | '));
  assert.ok(labels.some((t) => t.includes('Ada')), labels.join(' | '));
  await page.screenshot({path: path.join(site.dir, 'board.png')});
  if (process.env.ZELVOR_WEB_SHOTS) fs.copyFileSync(path.join(site.dir, 'board.png'), process.env.ZELVOR_WEB_SHOTS);
  assert.ok(!labels.some((t) => t.includes(token)));

  // A tap on the row watches it: its record plays as a replay would.
  await tapLabel(page, 'Ada');
  await page.waitForFunction(() => window.zelvor.labels().some((t) => t.startsWith('Watching')),
    {timeout: 10000, polling: 50}).catch(async (e) => {
    throw new Error(`no watching (${(await page.evaluate(() => window.zelvor.labels())).join('; ')}): ${e.message}`);
  });

  assert.ok(!logged.some((t) => t.includes(token)));
  assert.ok(!(await page.evaluate(() => window.zelvorTrace.join('\n'))).includes(token));

  // A reload keeps the player: it is not registered again.
  await page.reload({waitUntil: 'load'});
  await waitReady(page);
  await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('"online"')),
    {timeout: 10000, polling: 50});
  assert.equal(await page.evaluate(() => window.zelvor.readFile('/userdata/online-player.txt')), player);
  // The best run's ghost is kept there too, for the next climbs to race.
  assert.match(await page.evaluate(() => window.zelvor.readFile('/userdata/best-ghost.txt')) || '', /\S/);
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

test('without ?player the page asks for the name in its text field, then registers and sends', async () => {
  // A context of its own: its storage holds no player and no best yet.
  const context = await site.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({width: 960, height: 640});
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(runUrl('').replace('&player=', ''), {waitUntil: 'load'});
    await page.bringToFront();
    await waitReady(page);
    // The run's best is the first online action: the name box comes up.
    await page.waitForFunction(() => window.zelvor.labels().includes('Your name on the boards') &&
      document.getElementById('text-field').classList.contains('shown'), {timeout: 30000, polling: 50})
      .catch(async (e) => {
        const said = [...await online(page), ...await notices(page), ...await page.evaluate(() => window.zelvor.labels())];
        throw new Error(`no name box (${said.join('; ')}): ${e.message}`);
      });
    assert.ok(!(await online(page)).some((s) => s.startsWith('register')), 'nothing registered before the name');
    const box = await page.evaluate(() => document.getElementById('text-field').getBoundingClientRect().toJSON());
    await page.mouse.click(box.left + box.width / 2, box.top + box.height / 2);
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text-field', {timeout: 5000});
    await page.keyboard.type('Dee');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('Sent - proven')),
      {timeout: 30000, polling: 50}).catch(async (e) => {
      const said = [...await online(page), ...await notices(page), ...await page.evaluate(() => window.zelvor.labels())];
      throw new Error(`not sent (${said.join('; ')}): ${e.message}`);
    });
    assert.ok((await online(page)).includes('register 201 registered'));
    const rows = await board('Dee');
    assert.equal(rows.length, 1);
    assert.equal(rows[0].score, 4);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a phone turned on the start screen sends its next run as played in the new shape', async () => {
  const context = await site.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({width: 640, height: 960});
    await page.goto(`${site.origin}/?scene=play&seed=3&library=runner_thorn.plist&trace=1&player=Fay&sw=0`,
      {waitUntil: 'load'});
    await page.bringToFront();
    await waitReady(page);
    assert.deepEqual(await page.evaluate(() => window.zelvor.frame()), [1024, 768]);
    await page.waitForFunction(() => window.zelvor.frames() > 20, {polling: 20});
    await page.setViewport({width: 1136, height: 640});
    await page.waitForFunction(() => window.zelvor.frame()[0] === 1136, {timeout: 10000, polling: 20});
    await page.waitForFunction(() => window.zelvor.frames() > 60, {polling: 20});
    // The start screen's tap: the hero jumps onto the thorns with a score.
    const r = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
    await page.touchscreen.tap(r.left + r.width / 2, r.top + r.height * (1 - 400 / 640));
    await page.waitForFunction(() => (window.zelvorTrace || []).some((l) => l.includes('Sent - proven')),
      {timeout: 30000, polling: 50}).catch(async (e) => {
      throw new Error(`not proven (${[...await online(page), ...await notices(page)].join('; ')}): ${e.message}`);
    });
    const [row] = await board('Fay');
    assert.ok(row, 'listed');
    const record = await (await fetch(`${site.origin}/v1/runs/${row.run}/record`)).text();
    assert.match(record, /^# window: 1136x640$/m);
    const best = await page.evaluate(() => window.zelvor.readFile('/userdata/best-run.txt'));
    assert.match(best || '', new RegExp(`^# zelvor best run: score ${row.score} `, 'm'));
  } finally {
    await context.close();
  }
});

// A server that registers players but answers runs with a fault; it serves
// the page too, so that the page's ?server= is its own origin (and each
// fault, on a port of its own, has fresh storage).
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.mp3': 'audio/mpeg', '.wav': 'audio/wav'};
function faultServer(web, answerRun) {
  const seen = {runs: 0};
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/v1/players' && req.method === 'POST') {
      res.writeHead(201, {'Content-Type': 'application/json'});
      return res.end(JSON.stringify({player: 'p1', token: 'a-token-of-the-fault-server'}));
    }
    if (url.pathname === '/v1/runs' && req.method === 'POST') {
      ++seen.runs;
      return req.on('data', () => {}).on('end', () => answerRun(res));
    }
    if (url.pathname.startsWith('/v1/')) {
      res.writeHead(500, {'Content-Type': 'application/json'});
      return res.end('{"error": "down for the test"}');
    }
    const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    const file = path.join(web, path.normalize(name));
    if (!file.startsWith(web + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({server, seen, origin: `http://127.0.0.1:${server.address().port}`})));
}

const FAULTS = [
  {
    name: 'a 50 MB answer',
    answer: (res) => {
      res.writeHead(202, {'Content-Type': 'application/json'});
      const chunk = Buffer.alloc(64 * 1024, 0x20);
      let sent = 0;
      const more = () => {
        while (sent < 50 * 1024 * 1024) {
          sent += chunk.length;
          if (!res.write(chunk)) return res.once('drain', more);
        }
        res.end();
      };
      res.on('close', () => { sent = Infinity; });
      more();
    },
    event: /^submit 0 the answer of 127\.0\.0\.1:\d+ is over 1 MiB$/,
    line: 'Will send when online',
  },
  {
    name: 'too many requests',
    answer: (res) => {
      res.writeHead(429, {'Content-Type': 'application/json', 'Retry-After': '120'});
      res.end('{"error": "too many requests from this player; try again in 120 s"}');
    },
    event: /^submit 429 too many requests from this player; try again in 120 s$/,
    line: 'Server busy - will send later',
  },
  {
    name: 'hostile JSON',
    answer: (res) => {
      res.writeHead(202, {'Content-Type': 'application/json'});
      res.end('{"run": {"$ne": null}, "status": "queued", "run": [' + '['.repeat(5000));
    },
    event: /^submit 202 not a run$/,
    line: 'Will send later',
  },
];

test('a server that fails keeps the page responsive, says one line and loses nothing', async () => {
  const web = path.join(site.dir, 'site');
  // One after the other: a page in the background gets no animation frames.
  for (const fault of FAULTS) {
    const faulty = await faultServer(web, fault.answer);
    try {
      const url = `${faulty.origin}/?scene=play&seed=1&window=960x640&library=runner_thorn.plist` +
        `&input=thorn.txt&trace=1&player=Cy&sw=0&server=${encodeURIComponent(faulty.origin)}`;
      const {page, errors} = await openPage(site.browser, url);
      await waitReady(page);
      await page.waitForFunction((line) => (window.zelvorTrace || []).some((l) => l.includes(`"text":"${line}"`)),
        {timeout: 30000, polling: 50}, fault.line).catch(async (e) => {
        const said = [...await online(page), ...await notices(page)];
        throw new Error(`${fault.name}: no "${fault.line}" (${said.join('; ')}): ${e.message}`);
      });
      const submits = (await online(page)).filter((s) => s.startsWith('submit'));
      assert.equal(submits.length, 1, `${fault.name}: ${submits.join('\n')}`);
      assert.match(submits[0], fault.event, fault.name);
      // The frames go on while nothing more is sent.
      const before = await page.evaluate(() => window.zelvor.frames());
      await new Promise((r) => setTimeout(r, 300));
      assert.ok(await page.evaluate(() => window.zelvor.frames()) > before + 10, fault.name);
      assert.equal(faulty.seen.runs, 1, fault.name);
      await page.evaluate(() => window.zelvor.storageIdle());
      const queued = await page.evaluate(() => window.zelvor.readFile('/userdata/online-queue.txt'));
      assert.match(queued || '', /# zelvor best run: score 4/, fault.name);
      assert.deepEqual(errors.filter((e) => !/status of (429|500)|request failed/.test(e)), [], fault.name);
      await page.close();
    } finally {
      faulty.server.closeAllConnections?.();
      faulty.server.close();
    }
  }
});

test('the editor on the page shares a block and lists the Community through the server it came from', async () => {
  const url = `${site.origin}/?scene=editor&window=960x640&library=runner_thorn.plist&trace=1&player=Dee&sw=0`;
  const {page, errors} = await openPage(site.browser, url);
  await waitReady(page);
  const frames = () => page.evaluate(() => window.zelvor.frames());
  const waitOnline = (start) => page.waitForFunction((s) => (window.zelvorTrace || []).some((l) =>
    l.includes('"event":"online"') && `${JSON.parse(l).action} ${JSON.parse(l).status} ${JSON.parse(l).detail}`
      .startsWith(s)), {timeout: 15000, polling: 50}, start);
  // The thorn block opened from the picker and shared with U: the server
  // proves what it can and says why not in one line.
  await page.mouse.click(860, 20);
  await page.waitForFunction((f) => window.zelvor.frames() > f + 30, {timeout: 10000}, await frames());
  await page.mouse.click(860, 100);
  await page.waitForFunction(() => {
    const lines = (window.zelvorTrace || []).filter((l) => !l.includes('"event"'));
    return lines.length && JSON.parse(lines[lines.length - 1]).elements > 0;
  }, {timeout: 10000});
  await page.keyboard.press('u');
  await waitOnline('share 422 not climbable: ');
  assert.ok((await notices(page)).some((n) => /^Not shared: not climbable: /.test(n)));
  // The Community list: nobody's block yet.
  await page.mouse.click(860, 20);
  await page.waitForFunction((f) => window.zelvor.frames() > f + 30, {timeout: 10000}, await frames());
  await page.mouse.click(757, 64);
  await waitOnline('blocks 200 0 rows');
  assert.ok((await page.evaluate(() => window.zelvor.labels())).includes('Nobody has shared a block yet'));
  // (The page's stored player, when an earlier test registered one, is used as it is.)
  const said = (await online(page)).filter((s) => !s.startsWith('daily') && !s.startsWith('register'));
  assert.deepEqual(said, [said.find((s) => s.startsWith('share 422')), 'blocks 200 0 rows']);
  assert.deepEqual(errors.filter((e) => !/status of 422/.test(e)), []);
  await page.close();
});
