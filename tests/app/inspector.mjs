// Drives the real app through WebKitGTK's remote inspector, on 127.0.0.1 and a free port; used by the
// end-to-end scripts only, never by the program.
import { spawn, execFileSync } from 'node:child_process';
import net from 'node:net';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => { const { port } = server.address(); server.close(() => resolve(port)); });
  });
}
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function launch({ binary, platform = null, dataDir = null }) {
  const port = await freePort();
  dataDir = dataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-'));
  const env = { ...process.env, VORN_DO_DATA_DIR: dataDir, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` };
  if (platform) env.VORN_DO_PLATFORM = platform;
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => process.stderr.write('[app] ' + d));
  child.stderr.on('data', (d) => process.stderr.write('[app!] ' + d));
  return { child, port, dataDir };
}

export async function targets(port) {
  try {
    const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
    const sockets = [...html.matchAll(/\/socket\/\d+\/\d+\/WebPage/g)].map((m) => m[0]);
    return { sockets: [...new Set(sockets)], html };
  } catch { return { sockets: [], html: '' }; }
}

export class PageSession {
  constructor(port, socketPath) { this.port = port; this.socketPath = socketPath; this.nextId = 1; this.pending = new Map(); }
  async open() {
    this.ws = new WebSocket(`ws://127.0.0.1:${this.port}${this.socketPath}`);
    await new Promise((resolve, reject) => {
      this.ws.onmessage = (event) => {
        const msg = JSON.parse(event.data);
        if (msg.method === 'Target.targetCreated') { this.targetId = msg.params.targetInfo.targetId; if (this.onTarget) this.onTarget(); }
        if (msg.method === 'Target.dispatchMessageFromTarget') {
          const inner = JSON.parse(msg.params.message);
          const p = this.pending.get(inner.id);
          if (p) { this.pending.delete(inner.id); p(inner); }
        }
      };
      this.ws.onerror = reject;
      this.onTarget = resolve;
    });
    return this;
  }
  evaluate(expression) {
    const id = this.nextId++;
    const message = JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true, awaitPromise: true } });
    this.ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: this.targetId, message } }));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('evaluate timed out: ' + expression.slice(0, 80))), 20000);
      this.pending.set(id, (inner) => {
        clearTimeout(timer);
        if (inner.error) reject(new Error(JSON.stringify(inner.error)));
        else if (inner.result.wasThrown) reject(new Error(JSON.stringify(inner.result.result)));
        else resolve(inner.result.result.value);
      });
    });
  }
  close() { this.ws.close(); }
}

// One session per page, kept open; pages are named by the window label their page API reports.
const openSessions = new Map();
export async function sessionsByLabel(port) {
  const { sockets } = await targets(port);
  const out = {};
  for (const socket of sockets) {
    let s = openSessions.get(port + socket);
    if (!s) {
      try { s = await new PageSession(port, socket).open(); openSessions.set(port + socket, s); } catch { continue; }
    }
    try {
      const label = await s.evaluate('window.__BRAEL__ && document.readyState === "complete" ? window.__BRAEL__.window.getCurrent().label : null');
      if (label) out[label] = s;
    } catch { /* not ready */ }
  }
  return out;
}

export async function waitFor(fn, what, timeout = 90000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try { last = await fn(); if (last) return last; } catch (e) { last = e; }
    await sleep(200);
  }
  throw new Error('timed out waiting for ' + what + ': ' + last);
}

export function shot(file) { execFileSync('import', ['-window', 'root', file]); }
export function xdo(...args) { return execFileSync('xdotool', args).toString().trim(); }
