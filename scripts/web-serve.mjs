// Serves the page (build/web) as a host should: each file's pre-compressed .br or .gz beside it
// when the browser accepts that encoding (Content-Encoding and Vary set), the hashed program
// files cached for good, the page, its manifest and its service worker looked up again on every
// visit. Only files of the folder itself are served; nothing is listed, nothing written.
//
//   node scripts/web-serve.mjs DIR [PORT]   serves DIR on every network address (PORT: 8080)
//
// The page test imports createPageServer and adds its own analytics collector.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
  '.png': 'image/png',
};

// The file to send for a path of the address, or null: a plain name of the folder (no
// subfolders, no dot files, no compressed copy asked for by its own name).
function pick(root, urlPath) {
  let name;
  try { name = decodeURIComponent(urlPath); } catch { return null; }
  if (name === '/') name = '/quarrow.html';
  if (!/^\/[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(name) || /\.(br|gz)$/.test(name)) return null;
  const file = path.join(root, name.slice(1));
  try {
    const stat = fs.lstatSync(file);
    return stat.isFile() ? file : null;
  } catch {
    return null;
  }
}

// Which of the file's encodings the browser takes: brotli first, then gzip, else as it is.
function encodingFor(file, acceptEncoding) {
  const accepted = new Set(String(acceptEncoding || '').split(',').map((part) => {
    const [token, ...params] = part.trim().toLowerCase().split(';');
    return params.some((p) => /^\s*q=0(\.0*)?\s*$/.test(p)) ? '' : token;
  }));
  for (const [encoding, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(encoding)) continue;
    try {
      if (fs.lstatSync(file + ext).isFile()) return { encoding, file: file + ext };
    } catch { /* not there: the next one */ }
  }
  return { encoding: null, file };
}

/// A server for the page in `root`. `extra(request, response)` may answer a request first
/// (returns true when it did).
export function createPageServer(root, extra) {
  const folder = path.resolve(root);
  return http.createServer((request, response) => {
    if (extra && extra(request, response)) return;
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const file = pick(folder, new URL(request.url, 'http://page').pathname);
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const chosen = encodingFor(file, request.headers['accept-encoding']);
    const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(file);
    const headers = {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': fs.statSync(chosen.file).size,
      'Cache-Control': hashed ? 'public, max-age=31536000, immutable' : 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    };
    if (!file.endsWith('.png')) headers.Vary = 'Accept-Encoding';
    if (chosen.encoding) headers['Content-Encoding'] = chosen.encoding;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    fs.createReadStream(chosen.file).on('error', () => response.destroy()).pipe(response);
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [root, portText] = process.argv.slice(2);
  const port = Number(portText || 8080);
  if (!root || !Number.isInteger(port) || port < 1 || port > 65535) {
    console.error('usage: node scripts/web-serve.mjs DIR [PORT]');
    process.exit(2);
  }
  if (!fs.existsSync(path.join(root, 'quarrow.html'))) {
    console.error(`web-serve: ${root} holds no quarrow.html: build the page first (scripts/web.sh)`);
    process.exit(1);
  }
  const server = createPageServer(root);
  server.on('error', (error) => {
    console.error(`web-serve: cannot serve on port ${port}: ${error.message}`);
    process.exit(1);
  });
  server.listen(port, '0.0.0.0', () => console.log(`web-serve: serving ${root} on port ${port}`));
}
