// The web build's last step, after the program is linked and the page copied:
//   node host/web/finish.mjs --build build-web --resources build/resources --source host/web
// - checks that the two 1x art folders hold the same pictures (the package
//   carries one; the page links the other to it);
// - puts the files fetched after the first frame beside the page (the sounds,
//   the icons, and the 2x art a screen with more pixels than points takes);
// - writes zelvor-build.js (the build's version and its sounds) and the
//   service worker, which caches exactly this build's files under its version;
// - writes a .br and a .gz copy of each compressible file for the server.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const args = process.argv.slice(2);
const flag = (name) => {
  const i = args.indexOf(name);
  if (i < 0 || !args[i + 1]) {
    console.error(`finish.mjs: needs ${name} DIR`);
    process.exit(2);
  }
  return path.resolve(args[i + 1]);
};
const build = flag('--build');
const resources = flag('--resources');
const source = flag('--source');
// Servers besides the page's own origin that a ?server= may name.
const serversAt = args.indexOf('--servers');
const servers = serversAt >= 0 ? String(args[serversAt + 1] || '').split(/[\s;]+/).filter(Boolean) : [];

function listFiles(dir, base = dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...listFiles(full, base));
    else if (entry.isFile()) out.push(path.relative(base, full));
  }
  return out.sort();
}

// One copy of the 1x art: the folders must not drift apart.
const one = listFiles(path.join(resources, 'ipad'));
const other = listFiles(path.join(resources, 'iphone5'));
const differing = [...new Set([...one, ...other])].filter((f) => {
  const a = path.join(resources, 'ipad', f), b = path.join(resources, 'iphone5', f);
  return !fs.existsSync(a) || !fs.existsSync(b) || !fs.readFileSync(a).equals(fs.readFileSync(b));
});
if (differing.length) {
  console.error(`finish.mjs: ipad and iphone5 differ (${differing.slice(0, 5).join(', ')}); ` +
    'the web package carries one of them: ship both in Web.cmake');
  process.exit(1);
}

function copyIfChanged(from, to) {
  fs.mkdirSync(path.dirname(to), {recursive: true});
  const bytes = fs.readFileSync(from);
  if (fs.existsSync(to) && fs.readFileSync(to).equals(bytes)) return;
  fs.writeFileSync(to, bytes);
}
const sounds = listFiles(path.join(resources, 'sounds'));
for (const s of sounds) copyIfChanged(path.join(resources, 'sounds', s), path.join(build, 'sounds', s));
const icons = listFiles(path.join(resources, 'icons'));
for (const i of icons) copyIfChanged(path.join(resources, 'icons', i), path.join(build, 'icons', i));

// The 2x art: the 2048-wide class's copy of each 1x picture that is the same
// picture with twice the texels a side (the game draws it in the 1x one's
// place), and whose atlas places are the 1x ones doubled. Others (the
// editor's icons are the same in both) stay 1x.
function pngSize(file) {
  const b = fs.readFileSync(file);
  const png = b.length > 24 && b.readUInt32BE(0) === 0x89504e47 && b.toString('latin1', 12, 16) === 'IHDR';
  return png ? [b.readUInt32BE(16), b.readUInt32BE(20)] : null;
}
const hd = path.join(resources, 'ipadhd');
const art2x = new Set(one.filter((f) => {
  if (!f.endsWith('.png') || !fs.existsSync(path.join(hd, f))) return false;
  const a = pngSize(path.join(resources, 'ipad', f)), b = pngSize(path.join(hd, f));
  return a && b && b[0] === 2 * a[0] && b[1] === 2 * a[1];
}));
for (const f of one.filter((p) => p.endsWith('.plist'))) {
  const numbers = (file) => [...fs.readFileSync(file, 'utf8').matchAll(/<string>(\d+)<\/string>/g)].map((m) => Number(m[1]));
  const text = fs.readFileSync(path.join(resources, 'ipad', f), 'utf8');
  const texture = /<key>texture<\/key>\s*<string>([^<]+)<\/string>/.exec(text);
  if (!texture) continue;
  const picture = path.join(path.dirname(f), texture[1]);
  const a = numbers(path.join(resources, 'ipad', f));
  const b = fs.existsSync(path.join(hd, f)) ? numbers(path.join(hd, f)) : [];
  if (a.length !== b.length || a.some((n, i) => b[i] !== 2 * n)) {
    if (art2x.delete(picture)) console.warn(`finish.mjs: ${picture} stays 1x (its 2x atlas is laid out differently)`);
  }
}
const sharper = [...art2x].sort();
for (const f of sharper) copyIfChanged(path.join(hd, f), path.join(build, 'art2x', f));

// Everything a visit can ask for, offline too. The 2x art only where a
// screen asks for it: cached when first fetched, not on install.
const page = ['index.html', 'zelvor-page.js', 'zelvor-page.css', 'zelvor.webmanifest',
  'zelvor-verify-worker.js', 'zelvor.js', 'zelvor.wasm', 'zelvor.data'];
const files = [...page, ...sounds.map((s) => `sounds/${s}`), ...icons.map((i) => `icons/${i}`)];
const later = sharper.map((f) => `art2x/${f}`);
const hash = crypto.createHash('sha256');
for (const f of [...files, ...later]) {
  hash.update(f + '\0');
  hash.update(fs.readFileSync(path.join(build, f)));
}
const version = hash.digest('hex').slice(0, 16);

function writeIfChanged(file, text) {
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  fs.writeFileSync(file, text);
}
writeIfChanged(path.join(build, 'zelvor-build.js'),
  `// Written by host/web/finish.mjs.\nself.zelvorBuild = ${JSON.stringify({version, sounds, servers, art2x: sharper})};\n`);
const worker = fs.readFileSync(path.join(source, 'service-worker.js'), 'utf8')
  .replace("'@VERSION@'", JSON.stringify(version))
  .replace("['@FILES@']", JSON.stringify(['./', 'zelvor-build.js', ...files.filter((f) => f !== 'index.html')]))
  .replace("['@LATER@']", JSON.stringify(later));
writeIfChanged(path.join(build, 'zelvor-sw.js'), worker);

// Compressed copies, made again only for files newer than theirs.
const compressible = /\.(html|js|css|wasm|data|webmanifest|wav|json)$/;
for (const f of [...files, 'zelvor-build.js', 'zelvor-sw.js']) {
  if (!compressible.test(f)) continue;
  const file = path.join(build, f);
  const st = fs.statSync(file);
  for (const [ext, make] of [
    ['.br', (b) => zlib.brotliCompressSync(b, {params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: b.length}})],
    ['.gz', (b) => zlib.gzipSync(b, {level: 9})],
  ]) {
    const copy = file + ext;
    if (fs.existsSync(copy) && fs.statSync(copy).mtimeMs >= st.mtimeMs) continue;
    const tmp = `${copy}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, make(fs.readFileSync(file)));
    fs.renameSync(tmp, copy);
  }
}
console.log(`finish.mjs: build ${version}, ${files.length} files cached by the service worker, ` +
  `${later.length} of 2x art when asked for`);
