// A focus window's page: its role, its start from the launch parameters, the timer, and the native events
// it follows. Timers run on Playwright's clock.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS, documentText } from './harness/browser.mjs';
import { FOCUS, focusAddress, focusDocument, deliver, shellCalls, clearShellCalls } from './harness/focus-shell.mjs';
import { openWindow, openFocusPanel, openMainWindow, run, PANEL_PARAMS } from './harness/focus-windows.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

async function closeChecked(app) {
  try {
    assert.deepEqual(app.pageErrors.map(String), [], 'the page raised no uncaught error');
  } finally {
    await app.close();
  }
}

function timerText(app) {
  return app.page.locator(FOCUS.timer).textContent();
}

for (const [platformName, userAgent] of [['macOS', USER_AGENTS.mac], ['Linux', USER_AGENTS.linux]]) {
  describe(`A focus window's start (${platformName} path)`, () => {
    it('shows only the bar at once and the task\'s name and time 100 ms later, then fits the width', async () => {
      const app = await openWindow(env, { address: focusAddress(PANEL_PARAMS), label: 'focus-task_1', userAgent });
      try {
        assert.equal(await app.isShown(FOCUS.mode), true);
        assert.equal(await app.isShown(FOCUS.normal), false);
        assert.deepEqual(await app.evaluate(() => [
          document.documentElement.classList.contains('focus-panel-window'),
          document.body.classList.contains('focus-panel-window'),
          isFocusPanelWindow,
          isNativeFullscreenFocusWindow,
        ]), [true, true, true, false]);
        assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Task Name');
        assert.equal(await timerText(app), '00:00:00');

        await run(app, 100);
        assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Write the report');
        assert.equal(await app.page.locator(FOCUS.name).getAttribute('title'), 'Write the report');
        assert.equal(await timerText(app), '00:25:00');
        assert.equal(await app.evaluate(() => focusedTaskId), 'task_1');
        assert.deepEqual(await shellCalls(app, 'set_focus_window_size'), []);
        await run(app, 50);
        assert.deepEqual(await shellCalls(app, 'set_focus_window_size'), [['set_focus_window_size', { width: 360 }]]);
      } finally {
        await closeChecked(app);
      }
    });
  });
}

describe('The timer', () => {
  it('counts down from the expected duration, rounding a part second up, and into red overtime', async () => {
    const app = await openFocusPanel(env);
    try {
      await app.evaluate(() => enterFocusMode('Write the report', 25, 0));
      assert.equal(await timerText(app), '00:25:00');
      await run(app, 100);
      await app.evaluate(() => updateFocusTimer());
      assert.equal(await timerText(app), '00:25:00', 'worked out 100 ms later');
      await run(app, 900);
      assert.equal(await timerText(app), '00:24:59');
      assert.equal(await app.page.locator(FOCUS.timer).evaluate((el) => el.classList.contains('overtime')), false);
      await run(app, 25 * 60000 - 1000);
      assert.equal(await timerText(app), '-00:00:00');
      assert.equal(await app.page.locator(FOCUS.timer).evaluate((el) => el.classList.contains('overtime')), true);
      assert.equal(await app.page.locator(FOCUS.timer).evaluate((el) => getComputedStyle(el).color), 'rgb(239, 68, 68)');
      await run(app, 1000);
      assert.equal(await timerText(app), '-00:00:01');
    } finally {
      await closeChecked(app);
    }
  });

  it('counts up from the time spent when there is no duration, and does not cap the hours', async () => {
    const app = await openFocusPanel(env, { params: { ...PANEL_PARAMS, duration: 'abc', timeSpent: '90000' } });
    try {
      assert.equal(await timerText(app), '00:01:30');
      assert.equal(await app.evaluate(() => focusDuration), null);
      const shown = await app.evaluate(() => [[0, ''], [null, '90000'], [0, String(100 * 3600000)], [0, '']].map(
        ([duration, timeSpent]) => {
          enterFocusMode('T', duration, timeSpent === '' ? 0 : Number(timeSpent));
          return document.getElementById('focus-timer').textContent;
        },
      ));
      assert.deepEqual(shown, ['00:00:00', '00:01:30', '100:00:00', '00:00:00']);
    } finally {
      await closeChecked(app);
    }
  });

  it('runs once however often focus mode is entered, and stops when focus is left', async () => {
    const app = await openFocusPanel(env);
    try {
      await app.evaluate(() => {
        window.__liveTimers = new Set();
        const setRepeating = window.setInterval.bind(window);
        const clearRepeating = window.clearInterval.bind(window);
        window.setInterval = (fn, ms, ...rest) => {
          const id = setRepeating(fn, ms, ...rest);
          if (fn === updateFocusTimer) window.__liveTimers.add(id);
          return id;
        };
        window.clearInterval = (id) => {
          window.__liveTimers.delete(id);
          clearRepeating(id);
        };
      });
      await app.evaluate(() => {
        enterFocusMode('A', null, 0);
        enterFocusMode('B', null, 0);
        enterFocusMode('C', null, 0);
      });
      assert.equal(await app.evaluate(() => window.__liveTimers.size), 1);
      await run(app, 5000);
      assert.equal(await timerText(app), '00:00:05');
      await app.evaluate(() => exitFocusMode());
      assert.equal(await app.evaluate(() => window.__liveTimers.size), 0);
    } finally {
      await closeChecked(app);
    }
  });
});

describe('Launch parameters and the window label', () => {
  it('takes parameters from the fragment where the query lacks them; the query wins', async () => {
    const app = await openWindow(env, {
      address: '/index.html?focus=1&taskName=From+query#taskId=task_2&taskName=From%20fragment&focus=0',
      label: 'focus-task_2',
    });
    try {
      await run(app, 100);
      assert.deepEqual(await app.evaluate(() => [isFocusPanelWindow, focusedTaskId, launchParams.taskName]),
        [true, 'task_2', 'From query']);
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'From query');
    } finally {
      await closeChecked(app);
    }
  });

  it('decodes a task id and name with "&", "=", "+" and letters outside ASCII intact', async () => {
    const storage = {
      'vorn-todo-data': documentText(focusDocument()).replace('"task_2"', '"a b&c=d+é"').replace('"task_2"', '"a b&c=d+é"'),
    };
    const app = await openFocusPanel(env, {
      storage,
      params: { focus: '1', taskId: 'a b&c=d+é', taskName: 'Call Anna & co = +1 é', duration: '0', timeSpent: '0' },
      label: 'focus-a_20b_26c_3Dd_2B_C3_A9',
    });
    try {
      assert.equal(await app.evaluate(() => focusedTaskId), 'a b&c=d+é');
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Call Anna & co = +1 é');
    } finally {
      await closeChecked(app);
    }
  });

  it('takes the focus role from a focus label, without being a full-screen window', async () => {
    for (const label of ['focus-task_1', 'focusfs-task_1']) {
      const app = await openWindow(env, { label });
      try {
        await run(app, 100);
        assert.deepEqual(await app.evaluate(() => [isFocusPanelWindow, isNativeFullscreenFocusWindow, focusedTaskId]),
          [true, false, null], label);
        assert.equal(await app.isShown(FOCUS.mode), true);
        assert.equal(await app.isShown(FOCUS.normal), false);
        assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Task');
      } finally {
        await closeChecked(app);
      }
    }
  });

  it('stays the main window under the label "main", "focus" or outside the shell', async () => {
    for (const options of [{ label: 'main' }, { label: 'focus' }, { label: 'focus-x', shell: false }]) {
      const app = await openWindow(env, { ...options, viewport: { width: 450, height: 600 } });
      try {
        await run(app, 200);
        assert.equal(await app.evaluate(() => isFocusPanelWindow), false, JSON.stringify(options));
        assert.equal(await app.isShown(FOCUS.mode), false);
        assert.equal(await app.isShown(FOCUS.normal), true);
      } finally {
        await closeChecked(app);
      }
    }
  });

  it('shows a full-screen focus window full screen from its start and keeps its size', async () => {
    const app = await openFocusPanel(env, {
      params: { ...PANEL_PARAMS, fullscreen: '1' },
      label: 'focusfs-task_1',
      viewport: { width: 1280, height: 800 },
    });
    try {
      assert.deepEqual(await app.evaluate(() => [
        isNativeFullscreenFocusWindow,
        document.querySelector('.focus-container').classList.contains('fullscreen'),
        document.body.classList.contains('is-fullscreen'),
        document.getElementById('fullscreen-focus-btn').title,
      ]), [true, true, true, 'Exit fullscreen']);
      await run(app, 100);
      assert.deepEqual(await shellCalls(app, 'set_focus_window_size'), []);
      const sizes = await app.evaluate(() => ({
        name: parseFloat(getComputedStyle(document.getElementById('focus-task-name')).fontSize),
        timer: parseFloat(getComputedStyle(document.getElementById('focus-timer')).fontSize),
      }));
      assert.deepEqual(sizes, { name: 48, timer: 96 });
    } finally {
      await closeChecked(app);
    }
  });
});

describe('Native events in a focus window', () => {
  it('"enter-focus-mode" reloads the stored document, takes the task and keeps a restored size', async () => {
    const app = await openFocusPanel(env);
    try {
      // Another window stored a change while this one was hidden.
      const changed = focusDocument();
      changed.tabs.tab_1.tasks[1].text = 'Call Anna today';
      await app.evaluate((text) => localStorage.setItem('vorn-todo-data', text), documentText(changed));
      await run(app, 100);
      await clearShellCalls(app);

      await deliver(app, 'enter-focus-mode', {
        duration: null, initialTimeSpent: 90000, preserveWindowGeometry: true, taskId: 'task_2', taskName: 'Call Anna today',
      });
      assert.equal(await app.evaluate(() => focusedTaskId), 'task_2');
      assert.equal(await app.evaluate(() => getTaskContext('task_2').task.text), 'Call Anna today');
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Call Anna today');
      assert.equal(await timerText(app), '00:01:30');
      await run(app, 100);
      assert.deepEqual(await shellCalls(app, 'set_focus_window_size'), []);

      await deliver(app, 'enter-focus-mode', { duration: 25, initialTimeSpent: 0, taskId: 'task_1', taskName: 'Write the report' });
      await run(app, 100);
      assert.equal(await timerText(app), '00:25:00');
      assert.deepEqual(await shellCalls(app, 'set_focus_window_size'), [['set_focus_window_size', { width: 360 }]]);
    } finally {
      await closeChecked(app);
    }
  });

  it('"task-updated" renames the task shown and nothing else; the main window ignores "enter-focus-mode"', async () => {
    const app = await openFocusPanel(env);
    try {
      await deliver(app, 'task-updated', { taskId: 'task_2', text: 'Other task' });
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Write the report');
      await deliver(app, 'task-updated', { taskId: 'task_1', text: 42 });
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Write the report');
      await deliver(app, 'task-updated', { taskId: 'task_1', text: 'Write the <b>final</b> report' });
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Write the <b>final</b> report');
      assert.equal(await app.page.locator(FOCUS.name).getAttribute('title'), 'Write the <b>final</b> report');
    } finally {
      await closeChecked(app);
    }

    const main = await openMainWindow(env);
    try {
      await deliver(main, 'enter-focus-mode', { taskId: 'task_1', taskName: 'Write the report', duration: 25, initialTimeSpent: 0 });
      assert.equal(await main.evaluate(() => isFocusMode), false);
      assert.equal(await main.isShown(FOCUS.mode), false);
    } finally {
      await closeChecked(main);
    }
  });
});
