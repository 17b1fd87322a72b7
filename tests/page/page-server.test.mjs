import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageServer } from './harness/server.mjs';

let server;
before(async () => {
  server = await startPageServer();
});
after(async () => {
  await server.close();
});

async function fetchPath(path) {
  // Raw paths, so "../" reaches the server as written.
  const response = await fetch(`${server.origin}${path}`);
  return { status: response.status, type: response.headers.get('content-type'), body: await response.text() };
}

describe('Test page server', () => {
  it('listens on the loopback address only', () => {
    assert.match(server.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  const SERVED = [
    { path: '/index.html', type: 'text/html; charset=utf-8', contains: '<title>Vorn Do</title>' },
    { path: '/app.js', type: 'text/javascript; charset=utf-8', contains: '"use strict"' },
    { path: '/styles.css', type: 'text/css; charset=utf-8', contains: '--app-bg' },
    { path: '/quill.js', type: 'text/javascript; charset=utf-8', contains: 'Quill' },
    { path: '/quill.snow.css', type: 'text/css; charset=utf-8', contains: '.ql-snow' },
    { path: '/lib/ical.js', type: 'text/javascript; charset=utf-8', contains: 'global.ICAL = factory()' },
    { path: '/images/basecamp_logo_icon_147315.png', type: 'image/png', contains: 'PNG' },
  ];
  for (const { path, type, contains } of SERVED) {
    it(`serves ${path}`, async () => {
      const answer = await fetchPath(path);
      assert.equal(answer.status, 200);
      assert.equal(answer.type, type);
      assert.ok(answer.body.includes(contains));
    });
  }

  const NOT_FOUND = ['/package.json', '/%2e%2e/package.json', '/..%2fpackage.json', '/plan', '/nothing.js'];
  for (const path of NOT_FOUND) {
    it(`answers not-found for ${path}`, async () => {
      assert.equal((await fetchPath(path)).status, 404);
    });
  }
});
