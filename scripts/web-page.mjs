// Makes the page that is served (build/web) from what the browser build links
// (build/web-build/page): the program's files under names that carry their content's hash (a
// new build is never mixed with a cached old one), the web app manifest with its icons, the
// service worker that keeps this build for an offline start, and beside every file that
// compresses its .br and .gz (served as they stand by scripts/web-serve.mjs, or by any host
// that serves pre-compressed files). Run by scripts/web.sh.
//
//   node scripts/web-page.mjs LINKED_DIR SHELL_DIR OUT_DIR
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [linked, shellDir, out] = process.argv.slice(2);
if (!linked || !shellDir || !out) {
  console.error('usage: node scripts/web-page.mjs LINKED_DIR SHELL_DIR OUT_DIR');
  process.exit(2);
}

// A placeholder in a file is a JSON value between two markers, /*name*/ ... /*name*/.
function fill(text, marker, value, what) {
  const pattern = new RegExp(`/\\*${marker}\\*/[\\s\\S]*?/\\*${marker}\\*/`);
  if (!pattern.test(text)) throw new Error(`${what} has no /*${marker}*/ placeholder`);
  return text.replace(pattern, () => `/*${marker}*/${JSON.stringify(value)}/*${marker}*/`);
}

const files = {};      // served name -> contents
const program = {};    // js, wasm, data -> hashed name
const bytes = {};
const hashes = [];
for (const [key, ext] of [['js', 'js'], ['wasm', 'wasm'], ['data', 'data']]) {
  const contents = fs.readFileSync(path.join(linked, `quarrow.${ext}`));
  const hash = crypto.createHash('sha256').update(contents).digest('hex').slice(0, 12);
  program[key] = `quarrow.${hash}.${ext}`;
  bytes[key] = contents.length;
  hashes.push(hash);
  files[program[key]] = contents;
}
const version = crypto.createHash('sha256').update(hashes.join()).digest('hex').slice(0, 12);

let html = fs.readFileSync(path.join(linked, 'quarrow.html'), 'utf8');
html = fill(html, 'files', { ...program, bytes }, 'quarrow.html');
// The download starts while the page is still being read; the loader's fetches take it up.
if (!html.includes('<!--preload-->')) throw new Error('quarrow.html has no <!--preload--> placeholder');
html = html.replace('<!--preload-->', ['js', 'wasm', 'data'].map((key) =>
  `<link rel="preload" href="${program[key]}" as="fetch" crossorigin>`).join('\n'));
files['quarrow.html'] = Buffer.from(html);

// The icons: the game's sky, a block and the road (drawn here: no image tools needed).
function png(size) {
  const pixels = Buffer.alloc(size * size * 4);
  const put = (x, y, [r, g, b]) => { const i = (y * size + x) * 4; pixels[i] = r; pixels[i + 1] = g; pixels[i + 2] = b; pixels[i + 3] = 255; };
  const roundBox = (x, y, cx, cy, half, radius) => {
    const dx = Math.max(Math.abs(x - cx) - (half - radius), 0), dy = Math.max(Math.abs(y - cy) - (half - radius), 0);
    return dx * dx + dy * dy <= radius * radius;
  };
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const u = (x + 0.5) / size, v = (y + 0.5) / size;
      let colour = [123, 140, 242];                                   // sky
      if (v > 0.62 && Math.abs(u - 0.5) < 0.12 + (v - 0.62) * 0.9) colour = [70, 76, 140];   // road
      if (roundBox(u, v, 0.5, 0.42, 0.22, 0.05)) colour = [255, 202, 64];                   // block
      if (roundBox(u, v, 0.5, 0.42, 0.13, 0.03) && !roundBox(u, v, 0.5, 0.42, 0.09, 0.02)) colour = [214, 150, 30];
      put(x, y, colour);
    }
  }
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buffer) => {
    let c = 0xffffffff;
    for (const byte of buffer) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
files['icon-192.png'] = png(192);
files['icon-512.png'] = png(512);

files['quarrow.webmanifest'] = Buffer.from(JSON.stringify({
  name: 'Quarrow',
  short_name: 'Quarrow',
  description: 'Run, shoot and break the blocks on the road.',
  id: './quarrow.html',
  start_url: './quarrow.html',
  scope: './',
  display: 'fullscreen',
  orientation: 'portrait',
  background_color: '#7b8cf2',
  theme_color: '#7b8cf2',
  icons: [
    { src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
    { src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
  ],
}, null, 2) + '\n');

const cached = Object.keys(files).filter((name) => name !== 'quarrow.html');
let worker = fs.readFileSync(path.join(shellDir, 'sw.js'), 'utf8');
worker = fill(worker, 'build', { version, files: cached }, 'sw.js');
files['sw.js'] = Buffer.from(worker);

// A fresh folder, written whole before it takes the old one's place.
const staging = `${out}.new`;
fs.rmSync(staging, { recursive: true, force: true });
fs.mkdirSync(staging, { recursive: true });
for (const [name, contents] of Object.entries(files)) {
  fs.writeFileSync(path.join(staging, name), contents);
  if (name.endsWith('.png')) continue;   // compressed already
  const br = zlib.brotliCompressSync(contents, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: contents.length },
  });
  const gz = zlib.gzipSync(contents, { level: 9 });
  fs.writeFileSync(path.join(staging, `${name}.br`), br);
  fs.writeFileSync(path.join(staging, `${name}.gz`), gz);
}
fs.rmSync(out, { recursive: true, force: true });
fs.renameSync(staging, out);

// What a first visit downloads: the page and the program (the icons and the manifest come later).
const visit = ['quarrow.html', program.js, program.wasm, program.data];
const sized = (ext) => visit.reduce((sum, name) => sum + (ext ? fs.statSync(path.join(out, name + ext)).size : files[name].length), 0);
console.log(`web: the page is ${sized('')} bytes, ${sized('.gz')} with gzip, ${sized('.br')} with brotli ` +
  `(${visit.join(', ')})`);
fs.writeFileSync(path.join(out, 'build.json'), JSON.stringify({ version, files: program, bytes,
  firstVisit: { plain: sized(''), gzip: sized('.gz'), brotli: sized('.br') } }, null, 2) + '\n');
