// A small static server for the web build, on 127.0.0.1 only.
//   node host/web/serve.mjs --root build-web [--port 8000]
// Also used by the browser tests, which mount more folders under names.
//
// Bodies go out compressed (a ".br" or ".gz" file the build wrote beside the
// file, else gzip made here once and kept while the file is unchanged), with
// an ETag, and "no-cache" so that a browser asks again each visit and an
// unchanged file costs a 304. A request that cannot be read gets 400 and the
// server goes on; nothing outside a mounted folder is served, links included.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.png': 'image/png', '.txt': 'text/plain; charset=utf-8', '.plist': 'application/xml',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
  '.webmanifest': 'application/manifest+json', '.mp3': 'audio/mpeg', '.wav': 'audio/wav',
};
// Already compressed: sent as they are.
const STORED = new Set(['.png', '.mp3', '.ico']);
// Files made here are small; a larger one is sent as it is rather than held.
const MAX_GZIP_BYTES = 64 * 1024 * 1024;

// Which of the body's encodings the request takes, best first.
function acceptedEncodings(header) {
  const taken = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([\d.]+)\s*$/.exec(p)).find(Boolean);
    if (name && !(q && Number(q[1]) === 0)) taken.add(name);
  }
  return ['br', 'gzip'].filter((e) => taken.has(e));
}

// The request's path as a file name under its mount, or null when it cannot
// be one (bad percent-encoding, a NUL, a name that climbs out).
function nameOf(rawUrl) {
  let pathname;
  try {
    pathname = new URL(rawUrl, 'http://localhost').pathname;
    pathname = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (pathname.includes('\0')) return null;
  if (pathname.endsWith('/')) pathname += 'index.html';
  return pathname;
}

function etagOf(st, encoding) {
  return `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}${encoding ? '-' + encoding : ''}"`;
}

// mounts: {'/': '/abs/build-web', '/golden/': '/abs/tests/golden'}; the
// longest matching prefix wins.
export function startServer({mounts, port = 8000, host = '127.0.0.1'}) {
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const made = new Map();  // file -> {etag, body} of gzip made here
  const roots = new Map();  // mount -> its real path

  const realRoot = async (prefix) => {
    if (!roots.has(prefix)) roots.set(prefix, await fs.promises.realpath(path.resolve(mounts[prefix])));
    return roots.get(prefix);
  };
  const inside = (root, file) => file === root || file.startsWith(root + path.sep);

  // The file to send, with its encoding: a sibling the build compressed
  // (only while it is newer than the file), else gzip made here.
  const body = async (file, st, encodings, type) => {
    for (const encoding of encodings) {
      const sibling = file + (encoding === 'br' ? '.br' : '.gz');
      try {
        const sst = await fs.promises.lstat(sibling);
        if (sst.isFile() && sst.mtimeMs >= st.mtimeMs) return {file: sibling, st: sst, encoding, etag: etagOf(st, encoding)};
      } catch {
        // none: try the next
      }
    }
    const ext = path.extname(file).toLowerCase();
    if (!encodings.includes('gzip') || STORED.has(ext) || !type || st.size > MAX_GZIP_BYTES || st.size < 256) {
      return {file, st, encoding: null, etag: etagOf(st, null)};
    }
    const etag = etagOf(st, 'gzip');
    let entry = made.get(file);
    if (!entry || entry.etag !== etag) {
      const bytes = await fs.promises.readFile(file);
      entry = {etag, body: zlib.gzipSync(bytes, {level: 9})};
      made.set(file, entry);
    }
    return {buffer: entry.body, encoding: 'gzip', etag};
  };

  const handle = async (req, res) => {
    const name = nameOf(req.url);
    if (name === null) {
      res.writeHead(400, {'Content-Type': 'text/plain'}).end('bad request\n');
      return;
    }
    const prefix = prefixes.find((p) => name.startsWith(p));
    if (!prefix) {
      res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, {Allow: 'GET, HEAD'}).end();
      return;
    }
    const root = await realRoot(prefix);
    const asked = path.resolve(root, '.' + path.sep + name.slice(prefix.length));
    let file, st;
    try {
      // Links are followed only to where they stay inside the folder.
      file = await fs.promises.realpath(asked);
      st = await fs.promises.stat(file);
    } catch {
      file = null;
    }
    if (!file || !inside(root, file) || !inside(root, asked) || !st.isFile()) {
      res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
      return;
    }
    const type = TYPES[path.extname(file).toLowerCase()];
    const chosen = await body(file, st, acceptedEncodings(req.headers['accept-encoding']), type);
    const headers = {
      'Content-Type': type || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'ETag': chosen.etag,
      'Vary': 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    const match = String(req.headers['if-none-match'] || '').split(',').map((t) => t.trim().replace(/^W\//, ''));
    if (match.includes(chosen.etag) || match.includes('*')) {
      res.writeHead(304, headers).end();
      return;
    }
    if (chosen.encoding) headers['Content-Encoding'] = chosen.encoding;
    headers['Content-Length'] = chosen.buffer ? chosen.buffer.length : chosen.st.size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
    } else if (chosen.buffer) {
      res.end(chosen.buffer);
    } else {
      const stream = fs.createReadStream(chosen.file);
      stream.on('error', () => res.destroy());
      stream.pipe(res);
    }
  };

  const server = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
      // Whatever one request did, the server goes on.
      if (!res.headersSent) res.writeHead(500, {'Content-Type': 'text/plain'}).end('server error\n');
      else res.destroy();
      console.error(`serve: ${req.method} ${req.url}: ${err.message}`);
    });
  });
  server.on('clientError', (err, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const args = process.argv.slice(2);
  let root = 'build-web';
  let port = 8000;
  for (let i = 0; i < args.length; ++i) {
    const [flag, inline] = args[i].split('=', 2);
    const value = inline !== undefined ? inline : args[++i];
    if (flag === '--root' && value) {
      root = value;
    } else if (flag === '--port' && /^\d+$/.test(value || '') && Number(value) >= 0 && Number(value) < 65536) {
      port = Number(value);
    } else {
      console.error(`serve: bad flag ${flag} (use --root DIR --port N)`);
      process.exit(2);
    }
  }
  startServer({mounts: {'/': root}, port}).then((server) => {
    const {port: bound} = server.address();
    console.log(`Zelvor is served at http://127.0.0.1:${bound}/ (Ctrl-C stops it)`);
  }, (err) => {
    console.error(`serve: cannot listen on 127.0.0.1:${port}: ${err.message}`);
    process.exit(1);
  });
}
