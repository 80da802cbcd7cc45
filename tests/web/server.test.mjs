// The page's server (host/web/serve.mjs) as scripts/web.sh runs it: its own
// process on a folder of its own, asked by raw requests.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {spawn} from 'node:child_process';
import {repo} from './browser.mjs';

let dir, child, port;
const output = [];

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvor-serve-'));
  const root = path.join(dir, 'root');
  fs.mkdirSync(path.join(root, 'sub'), {recursive: true});
  fs.writeFileSync(path.join(root, 'index.html'), '<!doctype html><title>t</title>' + 'x'.repeat(2000));
  fs.writeFileSync(path.join(root, 'game.wasm'), Buffer.alloc(4096, 7));
  fs.writeFileSync(path.join(root, 'sub', 'inner.txt'), 'inside\n');
  fs.writeFileSync(path.join(dir, 'secret.txt'), 'outside\n');
  fs.symlinkSync(path.join(dir, 'secret.txt'), path.join(root, 'out-link.txt'));
  fs.symlinkSync(dir, path.join(root, 'out-dir'));
  fs.symlinkSync(path.join(root, 'sub', 'inner.txt'), path.join(root, 'in-link.txt'));
  child = spawn(process.execPath, [path.join(repo, 'host/web/serve.mjs'), '--root', root, '--port', '0'],
    {stdio: ['ignore', 'pipe', 'pipe']});
  child.stderr.on('data', (d) => output.push(String(d)));
  port = await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      const m = /127\.0\.0\.1:(\d+)/.exec(String(d));
      if (m) resolve(Number(m[1]));
    });
    child.once('exit', (code) => reject(new Error(`the server ended (${code}): ${output.join('')}`)));
  });
});

after(() => {
  child?.kill();
  fs.rmSync(dir, {recursive: true, force: true});
});

// One request as written, on a connection of its own: status line, headers, body.
function raw(target, headers = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', reject);
    socket.on('end', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split).toString('latin1').split('\r\n');
      const fields = {};
      for (const line of head.slice(1)) {
        const i = line.indexOf(':');
        fields[line.slice(0, i).toLowerCase()] = line.slice(i + 1).trim();
      }
      resolve({status: Number(head[0].split(' ')[1]), headers: fields, body: all.subarray(split + 4)});
    });
    const extra = Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('');
    socket.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${extra}\r\n`);
  });
}

test('a request that cannot be decoded gets 400 and the server goes on', async () => {
  for (const target of ['/%', '/%ff', '/%c0%af', '/%E0%A4%A', '/%00', '/sub/%00.txt', '/a%zz']) {
    const r = await raw(target);
    assert.equal(r.status, 400, target);
  }
  assert.equal(child.exitCode, null, 'the server is still running');
  const ok = await raw('/sub/inner.txt');
  assert.equal(ok.status, 200);
  assert.equal(ok.body.toString(), 'inside\n');
});

test('nothing outside the folder is served, through names or links', async () => {
  for (const target of ['/../secret.txt', '/%2e%2e/secret.txt', '/sub/..%2f..%2fsecret.txt',
    '/out-link.txt', '/out-dir/secret.txt']) {
    const r = await raw(target);
    assert.ok(r.status === 404 || r.status === 400, `${target}: ${r.status}`);
    assert.ok(!r.body.toString().includes('outside'), target);
  }
  // A link that stays inside is followed.
  const inner = await raw('/in-link.txt');
  assert.equal(inner.status, 200);
  assert.equal(inner.body.toString(), 'inside\n');
});

test('bodies go out gzipped with an ETag, and an unchanged file revalidates with 304', async () => {
  const first = await raw('/', {'Accept-Encoding': 'gzip, deflate'});
  assert.equal(first.status, 200);
  assert.equal(first.headers['content-encoding'], 'gzip');
  assert.match(first.headers['content-type'], /text\/html/);
  assert.match(first.headers['cache-control'], /no-cache/);
  assert.ok(first.headers.etag);
  assert.equal(zlib.gunzipSync(first.body).toString(), fs.readFileSync(path.join(dir, 'root', 'index.html'), 'utf8'));
  const again = await raw('/', {'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag});
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  // Without gzip: the plain body, under another tag.
  const plain = await raw('/index.html');
  assert.equal(plain.headers['content-encoding'], undefined);
  assert.notEqual(plain.headers.etag, first.headers.etag);
  // A change gives a new tag and the new body.
  const file = path.join(dir, 'root', 'index.html');
  fs.writeFileSync(file, '<!doctype html>' + 'y'.repeat(3000));
  fs.utimesSync(file, new Date(), new Date(Date.now() + 5000));
  const changed = await raw('/', {'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag});
  assert.equal(changed.status, 200);
  assert.match(zlib.gunzipSync(changed.body).toString(), /^<!doctype html>y+$/);
  // The program is application/wasm, as streaming compilation asks.
  const wasm = await raw('/game.wasm', {'Accept-Encoding': 'gzip'});
  assert.equal(wasm.headers['content-type'], 'application/wasm');
  assert.equal(zlib.gunzipSync(wasm.body).length, 4096);
});

test('a compressed copy the build wrote is sent while it is newer than the file', async () => {
  const root = path.join(dir, 'root');
  const file = path.join(root, 'packed.js');
  fs.writeFileSync(file, 'let a = 1;'.repeat(100));
  fs.writeFileSync(file + '.br', zlib.brotliCompressSync(fs.readFileSync(file)));
  const br = await raw('/packed.js', {'Accept-Encoding': 'gzip, br'});
  assert.equal(br.headers['content-encoding'], 'br');
  assert.equal(zlib.brotliDecompressSync(br.body).toString(), fs.readFileSync(file, 'utf8'));
  // A stale copy is not sent.
  fs.utimesSync(file, new Date(), new Date(Date.now() + 10000));
  const stale = await raw('/packed.js', {'Accept-Encoding': 'br'});
  assert.equal(stale.headers['content-encoding'], undefined);
  assert.equal(stale.body.toString(), fs.readFileSync(file, 'utf8'));
});
