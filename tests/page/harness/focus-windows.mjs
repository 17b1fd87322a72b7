// Opening focus windows and main windows on a stopped clock, for the focus tests.
import { fakeShell, focusStorage, focusAddress } from './focus-shell.mjs';

export const CLOCK_START = new Date('2026-03-02T09:00:00Z');

// Waits for the start-up without running timers: the clock stands still until the test moves it.
export async function waitForStartUp(app) {
  await app.page.waitForSelector('.footer-text .heart', { state: 'attached' });
}

// Opens a page with the fake shell under `label` at `address` ('/index.html?...'), its clock stopped.
export async function openWindow(env, {
  address = '/index.html',
  label = 'main',
  userAgent,
  storage = focusStorage(),
  viewport = { width: 360, height: 56 },
  colorScheme = 'light',
  shell = true,
} = {}) {
  const app = await env.openApp({
    storage,
    userAgent,
    viewport,
    colorScheme,
    beforeLoad: shell ? [fakeShell(label)] : [],
    load: false,
  });
  // Time stops at CLOCK_START + 1 s before the page loads. The clock starts a minute earlier, since
  // it runs on between the two calls and cannot be paused at a moment already past.
  const pausedAt = CLOCK_START.getTime() + 1000;
  await app.context.clock.install({ time: new Date(pausedAt - 60000) });
  await app.context.clock.pauseAt(new Date(pausedAt));
  await app.page.goto(env.origin + address);
  await waitForStartUp(app);
  return app;
}

export const PANEL_PARAMS = {
  focus: '1',
  taskId: 'task_1',
  taskName: 'Write the report',
  duration: '25',
  timeSpent: '0',
};

// A focus panel of task_1 (or of the given parameters), started: its bar shows the task 100 ms after load.
export async function openFocusPanel(env, options = {}) {
  const { params = PANEL_PARAMS, label = 'focus-task_1', ...rest } = options;
  const app = await openWindow(env, { address: focusAddress(params), label, ...rest });
  await app.page.clock.runFor(100);
  return app;
}

export async function openMainWindow(env, options = {}) {
  return openWindow(env, { viewport: { width: 450, height: 600 }, ...options });
}

export async function run(app, ms) {
  await app.page.clock.runFor(ms);
}

// Hovering the bar shows its controls; a click then reaches them as the user's would.
export async function clickControl(app, selector) {
  await app.page.hover('.focus-bar');
  await app.page.click(selector);
}
