// Focus from the main window: opening a focus panel on macOS, the in-window focus bar elsewhere, the native
// events the main window follows, and two windows that keep each other's saves.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS, documentText } from './harness/browser.mjs';
import {
  FOCUS, fakeShell, focusAddress, focusDocument, focusStorage, deliver, shellCalls, clearShellCalls, storedTask,
} from './harness/focus-shell.mjs';
import { openMainWindow, run, clickControl, waitForStartUp, CLOCK_START, PANEL_PARAMS } from './harness/focus-windows.mjs';
import { row } from './harness/task-fixtures.mjs';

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

function focusButton(taskId) {
  return `${row(taskId)} .focus-btn`;
}

async function focusButtonState(app, taskId) {
  return app.page.locator(focusButton(taskId)).evaluate((button) => [button.classList.contains('active-focus'), button.title]);
}

describe('Focus from the main window on macOS', () => {
  it('opens the task\'s panel beside its focus button and marks only that task; a second click ends it', async () => {
    const app = await openMainWindow(env);
    try {
      await app.page.hover(row('task_2'));
      const rect = await app.page.locator(focusButton('task_2')).evaluate((button) => {
        const box = button.getBoundingClientRect();
        return { left: box.left, right: box.right, top: box.top };
      });
      await app.page.click(focusButton('task_2'));
      await app.page.click(focusButton('task_1'));
      const calls = await shellCalls(app, 'open_focus_window');
      const { anchorLeft, anchorRight, anchorTop, ...rest } = calls[0][1];
      assert.deepEqual(rest, { taskId: 'task_2', taskName: 'Call Anna', duration: null, timeSpent: 90000 });
      // The button's press animation may still move it by a pixel.
      for (const [sent, measured] of [[anchorLeft, rect.left], [anchorRight, rect.right], [anchorTop, rect.top]]) {
        assert.ok(Math.abs(sent - measured) <= 2, `anchor ${sent} near ${measured}`);
      }
      assert.equal(calls[1][1].taskId, 'task_1');
      assert.equal(calls[1][1].duration, 25);
      assert.deepEqual(await app.evaluate(() => [...activeFocusTaskIds]), ['task_1']);
      assert.deepEqual(await focusButtonState(app, 'task_1'), [true, 'Exit focus mode']);
      assert.deepEqual(await focusButtonState(app, 'task_2'), [false, 'Focus on this task']);
      assert.equal(await app.isShown(FOCUS.mode), false, 'the main window keeps its lists');

      await clearShellCalls(app);
      await app.page.click(focusButton('task_1'));
      assert.deepEqual(await shellCalls(app), [['exit_focus_mode', { taskId: 'task_1' }]]);
      assert.deepEqual(await app.evaluate(() => [...activeFocusTaskIds]), []);
      assert.deepEqual(await focusButtonState(app, 'task_1'), [false, 'Focus on this task']);
    } finally {
      await closeChecked(app);
    }
  });
});

describe('Events in the main window', () => {
  it('"focus-status-changed" keeps the set of tasks in focus', async () => {
    const app = await openMainWindow(env);
    try {
      const steps = [
        [{ activeTaskId: 'task_1', openedTaskId: 'task_1' }, ['task_1']],
        [{ activeTaskId: 'task_2', openedTaskId: 'task_2' }, ['task_1', 'task_2']],
        [{ activeTaskId: null, closedTaskId: 'task_1' }, ['task_2']],
        [{ activeTaskId: 'task_3' }, ['task_3']],
        [{ activeTaskId: null }, []],
        [{ activeTaskId: 'ghost' }, ['ghost']],
        [{}, []],
      ];
      for (const [payload, expected] of steps) {
        await deliver(app, 'focus-status-changed', payload);
        assert.deepEqual(await app.evaluate(() => [...activeFocusTaskIds]), expected, JSON.stringify(payload));
      }
      await deliver(app, 'focus-status-changed', { activeTaskId: 'task_2', openedTaskId: 'task_2' });
      assert.deepEqual(await focusButtonState(app, 'task_2'), [true, 'Exit focus mode']);
    } finally {
      await closeChecked(app);
    }
  });

  it('a completion handed home: first the stored notes, then the time, and the tick about 350 ms after the next frame', async () => {
    const app = await openMainWindow(env);
    try {
      // The focus window stored notes just before it went home.
      const stored = focusDocument();
      stored.tabs.tab_1.tasks[0].notes = '<p>From the panel</p>';
      await app.evaluate((text) => localStorage.setItem('vorn-todo-data', text), documentText(stored));
      await deliver(app, 'focus-status-changed', { activeTaskId: null, closedTaskId: 'task_1', completeOnHome: true, elapsedMs: 90000 });
      let task = storedTask(await app.storedDocument(), 'task_1');
      assert.deepEqual([task.notes, task.actualDuration, task.completed], ['<p>From the panel</p>', 90000, false]);
      await run(app, 300);
      assert.equal(storedTask(await app.storedDocument(), 'task_1').completed, false);
      await run(app, 100);
      task = storedTask(await app.storedDocument(), 'task_1');
      assert.equal(task.completed, true);

      // A task completed by then is not unticked; a task that is gone only redraws.
      await deliver(app, 'focus-status-changed', { activeTaskId: null, closedTaskId: 'task_1', completeOnHome: true });
      await run(app, 1000);
      assert.equal(storedTask(await app.storedDocument(), 'task_1').completed, true);
      await deliver(app, 'focus-status-changed', { closedTaskId: 'gone', completeOnHome: true, elapsedMs: 5 });
      await run(app, 1000);
    } finally {
      await closeChecked(app);
    }
  });

  it('"refresh-data" and "task-updated" reload the stored document and redraw; focus windows leave "refresh-data" alone', async () => {
    const app = await openMainWindow(env);
    try {
      const stored = focusDocument();
      stored.tabs.tab_1.tasks[1].text = 'Call Anna now';
      await app.evaluate(() => {
        // Only the events may bring the change in here.
        window.removeEventListener('storage', _onDocumentStoredElsewhere);
      });
      await app.evaluate((text) => localStorage.setItem('vorn-todo-data', text), documentText(stored));
      await deliver(app, 'refresh-data', null);
      assert.ok((await app.texts('.tasks-container .task-item .task-text')).includes('Call Anna now'));

      stored.tabs.tab_1.tasks[1].text = 'Call Anna tomorrow';
      await app.evaluate((text) => localStorage.setItem('vorn-todo-data', text), documentText(stored));
      await deliver(app, 'task-updated', { taskId: 'task_2' });
      assert.ok((await app.texts('.tasks-container .task-item .task-text')).includes('Call Anna now'), 'no text: ignored');
      await deliver(app, 'task-updated', { taskId: 'task_2', text: 'Call Anna tomorrow' });
      assert.ok((await app.texts('.tasks-container .task-item .task-text')).includes('Call Anna tomorrow'));
    } finally {
      await closeChecked(app);
    }
  });

  it('passes over its own "task-updated" once, without reloading; the same rename from elsewhere still reloads', async () => {
    const app = await openMainWindow(env);
    try {
      await app.evaluate(() => window.removeEventListener('storage', _onDocumentStoredElsewhere));
      await app.page.click(`${row('task_2')} .task-text`);
      await app.page.fill(`${row('task_2')} .task-edit-input`, 'Call Anna at noon');
      await app.page.press(`${row('task_2')} .task-edit-input`, 'Enter');
      assert.equal(storedTask(await app.storedDocument(), 'task_2').text, 'Call Anna at noon');
      // Another window stores a change meanwhile; only a reload would bring it in here.
      const stored = focusDocument();
      stored.tabs.tab_1.tasks[1].text = 'Call Anna at noon';
      stored.tabs.tab_1.tasks[0].text = 'Written elsewhere';
      await app.evaluate((text) => localStorage.setItem('vorn-todo-data', text), documentText(stored));
      await app.evaluate(() => {
        window.__loads = 0;
        const original = loadData;
        loadData = (...args) => {
          window.__loads += 1;
          return original(...args);
        };
      });
      await deliver(app, 'task-updated', { taskId: 'task_2', text: 'Call Anna at noon' });
      assert.equal(await app.evaluate(() => window.__loads), 0, 'its own rename is not reloaded');
      assert.ok(!(await app.texts('.tasks-container .task-item .task-text')).includes('Written elsewhere'));
      await deliver(app, 'task-updated', { taskId: 'task_2', text: 'Call Anna at noon' });
      assert.equal(await app.evaluate(() => window.__loads), 1, 'a second one came from elsewhere');
      assert.ok((await app.texts('.tasks-container .task-item .task-text')).includes('Written elsewhere'));
    } finally {
      await closeChecked(app);
    }
  });
});

describe('In-window focus mode off macOS', () => {
  it('turns the main window into the bar and back, with its size and always-on-top state', async () => {
    const app = await openMainWindow(env, { userAgent: USER_AGENTS.linux });
    try {
      const outer = await app.evaluate(() => ({ width: window.outerWidth, height: window.outerHeight }));
      await app.page.click(focusButton('task_1'));
      assert.equal(await app.isShown(FOCUS.mode), true);
      assert.equal(await app.isShown(FOCUS.normal), false);
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Write the report');
      assert.equal(await app.page.locator(FOCUS.timer).textContent(), '00:25:00');
      await run(app, 50);
      assert.deepEqual(await shellCalls(app), [
        ['set_focus_mode_window_state', { enabled: true }],
        ['set_focus_window_size', { width: 450 }],
      ]);
      assert.equal(await app.evaluate(() => document.querySelector('.focus-bar').hasAttribute('data-brael-drag-region')), true);

      await run(app, 60000);
      await clearShellCalls(app);
      await clickControl(app, FOCUS.exit);
      assert.deepEqual(await shellCalls(app), [
        ['set_focus_window_size', { width: outer.width }],
        ['set_focus_window_height', { height: outer.height }],
        ['set_focus_mode_window_state', { enabled: false }],
        ['exit_focus_mode', { taskId: 'task_1' }],
      ]);
      assert.equal(await app.isShown(FOCUS.mode), false);
      assert.equal(await app.isShown(FOCUS.normal), true);
      assert.equal(storedTask(await app.storedDocument(), 'task_1').timeSpent, 60050);
      assert.deepEqual(await focusButtonState(app, 'task_1'), [false, 'Focus on this task']);
    } finally {
      await closeChecked(app);
    }
  });

  it('completes in the window: the time first, then focus ends, and the tick 300 ms after the next frame', async () => {
    const app = await openMainWindow(env, { userAgent: USER_AGENTS.linux });
    try {
      await app.page.click(focusButton('task_1'));
      await run(app, 45000);
      await clickControl(app, FOCUS.fullscreen);
      await clearShellCalls(app);
      await clickControl(app, FOCUS.complete);
      assert.deepEqual((await shellCalls(app)).map(([cmd]) => cmd), [
        'exit_fullscreen_focus', 'set_focus_window_size', 'set_focus_window_height', 'set_focus_mode_window_state', 'exit_focus_mode',
      ]);
      let task = storedTask(await app.storedDocument(), 'task_1');
      assert.deepEqual([task.actualDuration, task.timeSpent, task.completed], [45000, 45000, false]);
      await run(app, 400);
      task = storedTask(await app.storedDocument(), 'task_1');
      assert.equal(task.completed, true);
    } finally {
      await closeChecked(app);
    }
  });
});

// Two windows of the app in one browser context share local storage like the app's windows share one web process.
async function openTwoWindows({ userAgent = USER_AGENTS.mac } = {}) {
  const main = await env.openApp({
    storage: focusStorage(),
    userAgent,
    viewport: { width: 450, height: 600 },
    beforeLoad: [fakeShell('auto')],
    load: false,
  });
  await main.context.clock.install({ time: CLOCK_START });
  await main.page.goto(`${env.origin}/index.html`);
  await waitForStartUp(main);
  const panelPage = await main.context.newPage();
  await panelPage.goto(env.origin + focusAddress(PANEL_PARAMS));
  await panelPage.waitForFunction(() => focusedTaskId === 'task_1' && isFocusMode);
  return { main, panelPage };
}

describe('Two windows keep each other\'s saves', () => {
  it('time and notes written in a focus window survive a save the main window makes afterwards', async () => {
    const { main, panelPage } = await openTwoWindows();
    try {
      await panelPage.hover('.focus-bar');
      await panelPage.click('#notes-focus-btn');
      await panelPage.click('#focus-notes-editor .ql-editor');
      await panelPage.keyboard.type('Remember the appendix');
      // The typed notes are saved a moment after the typing stops.
      await panelPage.waitForFunction(() => localStorage.getItem('vorn-todo-data').includes('Remember the appendix'));
      await panelPage.evaluate(() => {
        focusStartTime -= 120000;
      });
      await panelPage.hover('.focus-bar');
      await panelPage.click('#exit-focus-btn');
      // The browser hands the panel's save to the main window a moment later, as it would to a user's
      // next click there; the main window saves only once it holds the panel's work.
      await main.page.waitForFunction(() => Object.values(tabs)[0].tasks
        .some((task) => task.id === 'task_1' && task.timeSpent >= 120000));

      // The main window saves something else afterwards, without any event from the shell.
      await main.page.fill('#new-task-input', 'Buy milk');
      await main.page.press('#new-task-input', 'Enter');
      const stored = await main.storedDocument();
      const task = storedTask(stored, 'task_1');
      assert.equal(task.notes, '<p>Remember the appendix</p>');
      assert.ok(task.timeSpent >= 120000, `time spent ${task.timeSpent}`);
      assert.ok(Object.values(stored.tabs)[0].tasks.some((candidate) => candidate.text === 'Buy milk'));
    } finally {
      await closeChecked(main);
    }
  });

  it('a focus window writes no stale copy over changes the main window made while it was open', async () => {
    const { main, panelPage } = await openTwoWindows();
    try {
      await main.page.fill('#new-task-input', 'Added in the main window');
      await main.page.press('#new-task-input', 'Enter');
      await panelPage.waitForFunction(() => Object.values(tabs)[0].tasks.some((task) => task.text === 'Added in the main window'));
      await panelPage.hover('.focus-bar');
      await panelPage.click('#exit-focus-btn');
      const stored = await main.storedDocument();
      assert.ok(Object.values(stored.tabs)[0].tasks.some((task) => task.text === 'Added in the main window'));
      assert.equal(typeof storedTask(stored, 'task_1').timeSpent, 'number');
    } finally {
      await closeChecked(main);
    }
  });
});
