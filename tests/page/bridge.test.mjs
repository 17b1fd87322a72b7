import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS } from './harness/browser.mjs';
import { SELECTORS, STARTUP_CALLS } from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

// A stand-in for the shell's page API that records every call. Commands answer from
// window.__answers (a value, or {error}) and fail with the error text like the shell does.
const fakeShell = {
  arg: STARTUP_CALLS,
  fn: (startupCalls) => {
    window.__calls = [];
    window.__listeners = [];
    window.__answers = {};
    const call = (cmd, args) => {
      if (startupCalls.includes(cmd)) return Promise.resolve(null);
      // A sign-in's binding value is random: recorded by its shape.
      const recorded = args && typeof args.state === 'string' && /^[0-9a-f]{48}$/.test(args.state)
        ? { ...args, state: '<random state>' } : args;
      window.__calls.push([cmd, recorded]);
      const answer = window.__answers[cmd];
      if (answer && answer.error) return Promise.reject(answer.error);
      return Promise.resolve(answer === undefined ? null : answer);
    };
    const listen = (event, handler) => {
      window.__listeners.push({ event, handler });
      return Promise.resolve(() => {});
    };
    window.__deliver = (event, payload) => {
      for (const l of window.__listeners) if (l.event === event) l.handler({ event, payload });
    };
    window.__BRAEL__ = {
      core: { invoke: call },
      event: { listen },
      window: { getCurrent: () => ({ label: 'main', listen, startDragging: () => call('drag', {}) }) },
      opener: { openUrl: (url) => call('open-url', { url }) },
      http: { fetch: (url, options) => call('http', { url, ...options }) },
    };
  },
};

function consoleLines(app) {
  const lines = [];
  app.page.on('console', (message) => lines.push(message.text()));
  return lines;
}

describe('Bridge in a plain browser', () => {
  it('answers null, does nothing and takes the macOS paths', async () => {
    await env.withApp({ userAgent: USER_AGENTS.linux, load: false }, async (app) => {
      const lines = consoleLines(app);
      await app.load();
      const result = await app.evaluate(async () => {
        let called = false;
        const off = vornIpc.on('refresh-data', () => {
          called = true;
        });
        vornIpc.send('window-close');
        return {
          invoke: await braelAPI.invoke('get_app_version', {}),
          ipcInvoke: await vornIpc.invoke('get-app-version'),
          platform,
          offIsFunction: typeof off === 'function',
          called,
          isBrael: braelAPI.isBrael,
        };
      });
      assert.deepEqual(result, { invoke: null, ipcInvoke: null, platform: 'darwin', offIsFunction: true, called: false, isBrael: false });
      assert.ok(lines.some((line) => line.startsWith('Brael not available, command ignored: get_app_version')));
    });
  });

  it('uses the page\'s own fetch', async () => {
    await env.withApp({}, async (app) => {
      const status = await app.evaluate(async () => (await braelAPI.fetch('/index.html')).status);
      assert.equal(status, 200);
    });
  });
});

describe('Bridge in the shell', () => {
  const SEND_CASES = [
    { name: 'focus window with no duration or time spent', channel: 'open-focus-window',
      arg: { taskId: 't1', taskName: 'Write', duration: 0 },
      call: ['open_focus_window', { taskId: 't1', taskName: 'Write', duration: null, timeSpent: 0, anchorLeft: null, anchorRight: null, anchorTop: null }] },
    { name: 'focus window with everything', channel: 'open-focus-window',
      arg: { taskId: 't1', taskName: 'Write', duration: 25, initialTimeSpent: 60000, anchorLeft: 1, anchorRight: 2, anchorTop: 3 },
      call: ['open_focus_window', { taskId: 't1', taskName: 'Write', duration: 25, timeSpent: 60000, anchorLeft: 1, anchorRight: 2, anchorTop: 3 }] },
    { name: 'home with nothing but the task', channel: 'exit-fullscreen-focus-to-home', arg: { taskId: 't1' },
      call: ['exit_fullscreen_focus_to_home', { taskId: 't1', completeOnHome: false, elapsedMs: null }] },
    { name: 'exit focus without a task', channel: 'exit-focus-mode', arg: {}, call: ['exit_focus_mode', { taskId: null }] },
    { name: 'window height', channel: 'set-focus-window-height', arg: 320, call: ['set_focus_window_height', { height: 320 }] },
    { name: 'focus window state as a boolean', channel: 'set-focus-mode-window-state', arg: 1,
      call: ['set_focus_mode_window_state', { enabled: true }] },
    { name: 'task renamed', channel: 'task-updated', arg: { taskId: 't1', text: 'New' },
      call: ['task_updated', { taskId: 't1', text: 'New' }] },
    { name: 'main window refresh', channel: 'refresh-main-window', arg: undefined, call: ['refresh_main_window', {}] },
    { name: 'sign-in start', channel: 'start-basecamp-auth', arg: undefined, call: ['start_basecamp_auth', { state: '<random state>' }] },
  ];
  for (const testCase of SEND_CASES) {
    it(`sends ${testCase.name}`, async () => {
      await env.withApp({ beforeLoad: [fakeShell] }, async (app) => {
        await app.evaluate(({ channel, arg }) => vornIpc.send(channel, arg), testCase);
        await app.settle();
        assert.deepEqual(await app.evaluate(() => window.__calls), [testCase.call]);
      });
    });
  }

  it('warns about unknown channels and invokes nothing', async () => {
    await env.withApp({ beforeLoad: [fakeShell], load: false }, async (app) => {
      const lines = consoleLines(app);
      await app.load();
      const answer = await app.evaluate(async () => {
        vornIpc.send('no-such-channel', {});
        return vornIpc.invoke('no-such-channel');
      });
      assert.equal(answer, null);
      assert.deepEqual(await app.evaluate(() => window.__calls), []);
      assert.ok(lines.includes('Unknown Brael channel: no-such-channel'));
      assert.ok(lines.includes('Unknown Brael invoke channel: no-such-channel'));
    });
  });

  it('passes a failed invoke to the caller and only logs a failed send', async () => {
    await env.withApp({ beforeLoad: [fakeShell], load: false }, async (app) => {
      const lines = consoleLines(app);
      await app.load();
      const result = await app.evaluate(async () => {
        window.__answers = { update_reminders_status: { error: 'Task not found' }, window_close: { error: 'gone' } };
        vornIpc.send('window-close');
        try {
          await vornIpc.invoke('update-reminders-status', 'r1', true);
          return 'resolved';
        } catch (error) {
          return String(error);
        }
      });
      await app.settle();
      assert.equal(result, 'Task not found');
      assert.deepEqual((await app.evaluate(() => window.__calls)).map((c) => c[0]), ['window_close', 'update_reminders_status']);
      assert.ok(lines.some((line) => line.startsWith('vornIpc.send(window-close) error:')));
    });
  });

  it('calls listeners with null and the payload', async () => {
    await env.withApp({ beforeLoad: [fakeShell] }, async (app) => {
      const received = await app.evaluate(async () => {
        const seen = [];
        await vornIpc.on('task-updated', (...args) => seen.push(args));
        window.__deliver('task-updated', { taskId: 't1', text: 'x' });
        window.__deliver('other-event', {});
        return seen;
      });
      assert.deepEqual(received, [[null, { taskId: 't1', text: 'x' }]]);
    });
  });

  const FETCH_CASES = [
    { name: 'a 404 text answer', response: { status: 404, body: 'Not found' }, expected: { ok: false, status: 404, text: 'Not found' } },
    { name: 'a JSON body', response: { status: 200, body: '{"a":1}' }, expected: { ok: true, status: 200, json: { a: 1 } } },
    { name: 'a data member', response: { status: 201, data: { b: 2 }, body: 'ignored' }, expected: { ok: true, status: 201, json: { b: 2 }, text: 'ignored' } },
    { name: 'a data member without a text body', response: { status: 200, data: { b: 2 } }, expected: { ok: true, status: 200, text: '{"b":2}' } },
  ];
  for (const testCase of FETCH_CASES) {
    it(`wraps ${testCase.name} from the shell's HTTP client`, async () => {
      await env.withApp({ beforeLoad: [fakeShell] }, async (app) => {
        const result = await app.evaluate(async ({ response, expected }) => {
          window.__answers = { http: response };
          const res = await braelAPI.fetch('https://example.test/x', { method: 'POST', headers: { A: 'b' }, body: 'q', mode: 'cors' });
          const out = { ok: res.ok, status: res.status };
          if ('text' in expected) out.text = await res.text();
          if ('json' in expected) out.json = await res.json();
          return { out, call: window.__calls[0] };
        }, testCase);
        assert.deepEqual(result.out, testCase.expected);
        assert.deepEqual(result.call, ['http', { url: 'https://example.test/x', method: 'POST', headers: { A: 'b' }, body: 'q' }]);
      });
    });
  }

  it('opens web links in the browser and stays on the page, also from inside the link', async () => {
    await env.withApp({ beforeLoad: [fakeShell] }, async (app) => {
      await app.evaluate(() => {
        const link = document.createElement('a');
        link.href = 'https://example.test/help';
        link.id = 'test-link';
        const inner = document.createElement('span');
        inner.id = 'test-link-inner';
        inner.textContent = 'Help';
        link.appendChild(inner);
        const mail = document.createElement('a');
        mail.href = 'mailto:someone@example.test';
        mail.id = 'test-mail';
        mail.textContent = 'Mail';
        mail.addEventListener('click', (e) => e.preventDefault());
        document.body.append(link, mail);
      });
      await app.page.click('#test-link-inner');
      await app.page.click('#test-link');
      await app.page.click('#test-mail');
      await app.settle();
      assert.deepEqual(await app.evaluate(() => window.__calls), [
        ['open-url', { url: 'https://example.test/help' }],
        ['open-url', { url: 'https://example.test/help' }],
      ]);
      assert.match(app.page.url(), /\/index\.html$/);
    });
  });

  it('sends the window channels from the window controls off macOS', async () => {
    await env.withApp({ beforeLoad: [fakeShell], userAgent: USER_AGENTS.linux }, async (app) => {
      await app.page.click(SELECTORS.minimizeButton);
      await app.page.click(SELECTORS.maximizeButton);
      await app.page.click(SELECTORS.closeButton);
      await app.settle();
      assert.deepEqual((await app.evaluate(() => window.__calls)).map((c) => c[0]), ['window_minimize', 'window_maximize', 'window_close']);
    });
  });

  it('does nothing harmful on a window control while the shell has no invoke function', async () => {
    await env.withApp({ pageApi: true, userAgent: USER_AGENTS.linux }, async (app) => {
      await app.page.click(SELECTORS.minimizeButton);
      await app.settle();
      assert.equal(await app.isShown(SELECTORS.windowControls), true);
    });
  });
});
