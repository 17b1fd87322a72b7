// Serves the page the way the app's embedded file table does: the files of src/ under their own paths,
// the editor from node_modules under "/quill.js" and "/quill.snow.css", the calendar parser under "/lib/ical.js",
// and not-found for anything else.
import http from 'node:http';
import path from 'node:path';
import { readFile, stat } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const SRC_DIR = path.join(REPO_ROOT, 'src');

const MAPPED_FILES = new Map([
  ['/quill.js', path.join(REPO_ROOT, 'node_modules/quill/dist/quill.js')],
  ['/quill.snow.css', path.join(REPO_ROOT, 'node_modules/quill/dist/quill.snow.css')],
  ['/lib/ical.js', path.join(REPO_ROOT, 'node_modules/ical.js/dist/ical.es5.cjs')],
]);

const MIME_TYPES = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.png', 'image/png'],
  ['.svg', 'image/svg+xml'],
  ['.json', 'application/json'],
]);

// Maps a request path onto a file inside src/, or null when it would leave src/.
export function resolvePagePath(requestPath) {
  if (MAPPED_FILES.has(requestPath)) return MAPPED_FILES.get(requestPath);
  let decoded;
  try {
    decoded = decodeURIComponent(requestPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const filePath = path.resolve(SRC_DIR, '.' + path.posix.normalize(decoded));
  return filePath.startsWith(SRC_DIR + path.sep) ? filePath : null;
}

async function handle(request, response) {
  const { pathname } = new URL(request.url, 'http://127.0.0.1');
  const filePath = resolvePagePath(pathname === '/' ? '/index.html' : pathname);
  try {
    if (filePath === null || !(await stat(filePath)).isFile()) throw new Error('not a file');
    const body = await readFile(filePath);
    // The type follows the path the page asked for, as in the app's file table.
    const type = MIME_TYPES.get(path.extname(pathname)) || MIME_TYPES.get(path.extname(filePath)) || 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    response.end(body);
  } catch {
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(`Not found: ${pathname}`);
  }
}

// Starts a server on 127.0.0.1 with a free port. Answers { origin, close }.
export async function startPageServer() {
  const server = http.createServer((request, response) => {
    handle(request, response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
