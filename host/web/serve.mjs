// A small static server for the web build, on 127.0.0.1 only.
//   node host/web/serve.mjs --root build-web [--port 8000]
// Also used by the browser tests, which mount more folders under names.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.png': 'image/png', '.txt': 'text/plain; charset=utf-8', '.plist': 'application/xml',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};

// mounts: {'/': '/abs/build-web', '/golden/': '/abs/tests/golden'}; the
// longest matching prefix wins. Names never leave their folder.
export function startServer({mounts, port = 8000, host = '127.0.0.1'}) {
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer((req, res) => {
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      res.writeHead(400).end();
      return;
    }
    let name = decodeURIComponent(url.pathname);
    if (name.endsWith('/')) name += 'index.html';
    const prefix = prefixes.find((p) => name.startsWith(p));
    if (!prefix || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(prefix ? 405 : 404).end();
      return;
    }
    const root = path.resolve(mounts[prefix]);
    const file = path.resolve(root, '.' + path.sep + name.slice(prefix.length));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream',
        'Content-Length': st.size,
        'Cache-Control': 'no-cache',
      });
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      fs.createReadStream(file).pipe(res);
    });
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
    } else if (flag === '--port' && /^\d+$/.test(value || '') && Number(value) > 0 && Number(value) < 65536) {
      port = Number(value);
    } else {
      console.error(`serve: bad flag ${args[i - (inline !== undefined ? 0 : 1)]} (use --root DIR --port N)`);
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
