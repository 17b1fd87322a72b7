// The focus bar's controls in focus windows: reset and its undo, the task-switch menu, the notes, complete,
// full screen, exit and Escape, with the window sizes they ask for, on both platform paths.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS } from './harness/browser.mjs';
import { FOCUS, shellCalls, clearShellCalls, storedTask } from './harness/focus-shell.mjs';
import { openFocusPanel, run, clickControl, PANEL_PARAMS } from './harness/focus-windows.mjs';
import { makeTask } from './harness/fixtures.mjs';
import { oneListDocument } from './harness/task-fixtures.mjs';
import { documentText } from './harness/browser.mjs';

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

function classesOf(app, selector) {
  return app.page.locator(selector).evaluate((element) => [...element.classList]);
}

function heightsAsked(app) {
  return shellCalls(app, 'set_focus_window_height').then((calls) => calls.map(([, args]) => args.height));
}

function timerText(app) {
  return app.page.locator(FOCUS.timer).textContent();
}

async function storedFirstTask(app) {
  return storedTask(await app.storedDocument(), 'task_1');
}

describe('Reset and its undo', () => {
  it('restarts the timer, shows one toast per burst of resets, and undo gives back the origin before the last reset', async () => {
    const app = await openFocusPanel(env, { params: { ...PANEL_PARAMS, duration: '0', timeSpent: '600000' } });
    try {
      assert.equal(await timerText(app), '00:10:00');
      await run(app, 2000);
      await clickControl(app, FOCUS.reset);
      assert.equal(await timerText(app), '00:00:00');
      assert.deepEqual(await classesOf(app, FOCUS.toast), ['focus-toast', 'visible']);
      assert.deepEqual(await app.evaluate(() => {
        const group = document.querySelector('.focus-buttons-container');
        return [group.style.opacity, group.style.pointerEvents, document.getElementById('focus-timer').style.opacity];
      }), ['0', 'none', '1']);
      await run(app, 500);
      assert.deepEqual(await app.evaluate(() => document.querySelector('.focus-buttons-container').style.opacity), '');

      await run(app, 2500);
      await clickControl(app, FOCUS.reset);
      assert.equal(await timerText(app), '00:00:00');
      // Four seconds after the second reset, not after the first.
      await run(app, 3900);
      assert.deepEqual(await classesOf(app, FOCUS.toast), ['focus-toast', 'visible']);
      await run(app, 100);
      assert.deepEqual(await classesOf(app, FOCUS.toast), ['focus-toast']);
      await run(app, 300);
      assert.deepEqual(await classesOf(app, FOCUS.toast), ['focus-toast', 'hidden']);

      // Undo brings back the origin from before the second reset: 3 s then, 7 s now.
      await app.evaluate(() => document.getElementById('focus-undo-btn').click());
      assert.equal(await timerText(app), '00:00:07');
    } finally {
      await closeChecked(app);
    }
  });

  it('undo without an earlier reset does nothing', async () => {
    const app = await openFocusPanel(env);
    try {
      const origin = await app.evaluate(() => focusStartTime);
      await app.evaluate(() => document.getElementById('focus-undo-btn').click());
      assert.equal(await app.evaluate(() => focusStartTime), origin);
      assert.deepEqual(await classesOf(app, FOCUS.toast), ['focus-toast', 'hidden']);
    } finally {
      await closeChecked(app);
    }
  });
});

describe('The task-switch menu', () => {
  it('lists the other open tasks of the list, asks for room, closes on outside clicks and gives the height back', async () => {
    const app = await openFocusPanel(env);
    try {
      await clearShellCalls(app);
      await clickControl(app, FOCUS.switchButton);
      assert.deepEqual(await app.texts(FOCUS.switchItems), ['Call Anna', 'Untitled task']);
      await run(app, 20);
      const menuHeight = await app.evaluate(() => {
        const menu = document.getElementById('focus-task-switch-menu');
        return Math.max(menu.scrollHeight, document.getElementById('focus-task-switch-list').scrollHeight);
      });
      assert.deepEqual(await heightsAsked(app), [Math.min(56 + menuHeight, 800)]);
      assert.equal(await app.evaluate(() => preTaskSwitchMenuHeight), 56);

      await app.evaluate(() => document.getElementById('focus-task-name').click());
      assert.equal(await app.isShown(FOCUS.switchMenu), false);
      assert.deepEqual(await heightsAsked(app), [Math.min(56 + menuHeight, 800), 56]);

      await clickControl(app, FOCUS.switchButton);
      await app.page.keyboard.press('Escape');
      assert.equal(await app.isShown(FOCUS.switchMenu), false);
    } finally {
      await closeChecked(app);
    }
  });

  it('switching stores the leaving task\'s time, reports the next task and runs its timer', async () => {
    const app = await openFocusPanel(env);
    try {
      await run(app, 60000);
      await clearShellCalls(app);
      await clickControl(app, FOCUS.switchButton);
      await app.page.click(`${FOCUS.switchItems} >> text=Call Anna`);
      assert.equal((await storedFirstTask(app)).timeSpent, 60000);
      assert.deepEqual(await app.evaluate(() => [focusedTaskId, [...activeFocusTaskIds], focusDuration]),
        ['task_2', ['task_2'], null]);
      assert.deepEqual(await shellCalls(app, 'focus_status_changed'), [['focus_status_changed', { activeTaskId: 'task_2' }]]);
      assert.equal(await app.page.locator(FOCUS.name).textContent(), 'Call Anna');
      assert.equal(await timerText(app), '00:01:30');
      assert.equal(await app.isShown(FOCUS.switchMenu), false);

      // Later requests name the new task.
      await run(app, 10000);
      await clickControl(app, FOCUS.exit);
      assert.deepEqual(await shellCalls(app, 'exit_focus_mode'), [['exit_focus_mode', { taskId: 'task_2' }]]);
      assert.equal(storedTask(await app.storedDocument(), 'task_2').timeSpent, 100000);
    } finally {
      await closeChecked(app);
    }
  });

  it('is empty when the list has only the focused task and done tasks; the window is 56 plus the empty box', async () => {
    const storage = {
      'vorn-todo-data': documentText(oneListDocument([
        makeTask('task_1', 'Write the report', { expectedDuration: 25 }),
        makeTask('task_4', 'Old thing', { completed: true }),
      ])),
    };
    const app = await openFocusPanel(env, { storage });
    try {
      await clearShellCalls(app);
      await clickControl(app, FOCUS.switchButton);
      assert.deepEqual(await app.texts(FOCUS.switchItems), []);
      await run(app, 20);
      const box = await app.evaluate(() => document.getElementById('focus-task-switch-menu').scrollHeight);
      assert.deepEqual(await heightsAsked(app), [56 + box]);
      assert.ok(box > 0);
    } finally {
      await closeChecked(app);
    }
  });
});

for (const [platformName, userAgent, barHeight] of [['macOS', USER_AGENTS.mac, 48], ['Linux', USER_AGENTS.linux, 56]]) {
  describe(`The notes (${platformName} path)`, () => {
    it('opening changes nothing; typing stores and marks them; the heights follow', async () => {
      const app = await openFocusPanel(env, {
        userAgent,
        storage: {
          'vorn-todo-data': documentText(oneListDocument([
            makeTask('task_1', 'Write the report', { notes: '<p>Draft <strong>first</strong></p>', notesChangedAt: '2026-01-01T00:00:00.000Z' }),
            makeTask('task_2', 'Call Anna'),
          ])),
        },
      });
      try {
        const storedBefore = await app.storedDocumentText();
        await clearShellCalls(app);
        await clickControl(app, FOCUS.notes);
        assert.equal(await app.page.locator(FOCUS.notesEditor).innerHTML(), '<p>Draft <strong>first</strong></p>');
        assert.deepEqual(await classesOf(app, FOCUS.notes), ['notes-focus-btn', 'active', 'has-notes']);
        await run(app, 2000);
        assert.equal(await app.storedDocumentText(), storedBefore, 'opening the notes stores nothing');
        const openHeight = await app.evaluate(() => Math.min(
          document.querySelector('.focus-bar').offsetHeight + document.getElementById('focus-notes-container').offsetHeight + 20, 600,
        ));
        assert.ok((await heightsAsked(app)).includes(openHeight));

        await clearShellCalls(app);
        await app.page.click(FOCUS.notesEditor);
        assert.deepEqual(await classesOf(app, FOCUS.notesWrapper), ['focus-notes-editor-wrapper', 'active']);
        await app.page.keyboard.press('End');
        await app.page.keyboard.type(' and more');
        const task = await app.evaluate(() => getTaskContext('task_1').task);
        assert.equal(task.notes, '<p>Draft <strong>first and more</strong></p>');
        assert.notEqual(task.notesChangedAt, '2026-01-01T00:00:00.000Z');
        assert.equal(await app.storedDocumentText(), storedBefore, 'saved a second after the last keystroke');
        await run(app, 1000);
        assert.equal((await storedFirstTask(app)).notes, '<p>Draft <strong>first and more</strong></p>');
        const typingHeights = await heightsAsked(app);
        assert.ok(typingHeights.length > 0 && typingHeights.every((h) => h <= 800));

        await app.page.keyboard.press('Control+A');
        await app.page.keyboard.press('Delete');
        assert.equal(await app.evaluate(() => getTaskContext('task_1').task.notes), '<p><br></p>');
        assert.deepEqual(await classesOf(app, FOCUS.notes), ['notes-focus-btn', 'active']);

        await app.evaluate(() => document.getElementById('focus-notes-done-btn').click());
        assert.deepEqual(await classesOf(app, FOCUS.notesWrapper), ['focus-notes-editor-wrapper']);

        await clearShellCalls(app);
        await clickControl(app, FOCUS.notes);
        assert.equal(await app.isShown(FOCUS.notesContainer), false);
        assert.deepEqual(await heightsAsked(app), [barHeight]);
      } finally {
        await closeChecked(app);
      }
    });
  });
}

describe('Notes and other tasks', () => {
  it('shows an empty editor for a task without notes after another task\'s notes', async () => {
    const app = await openFocusPanel(env, {
      storage: {
        'vorn-todo-data': documentText(oneListDocument([
          makeTask('task_1', 'Write the report', { notes: '<p>Old notes</p>' }),
          makeTask('task_2', 'Call Anna'),
        ])),
      },
    });
    try {
      await clickControl(app, FOCUS.notes);
      assert.equal(await app.page.locator(FOCUS.notesEditor).textContent(), 'Old notes');
      await app.evaluate(() => switchFocusTask('task_2'));
      assert.equal(await app.isShown(FOCUS.notesContainer), false);
      await clickControl(app, FOCUS.notes);
      assert.equal(await app.page.locator(FOCUS.notesEditor).textContent(), '');
      assert.deepEqual(await classesOf(app, FOCUS.notes), ['notes-focus-btn', 'active']);
    } finally {
      await closeChecked(app);
    }
  });

  it('notes, then the switch menu: closing the menu gives back the height with the notes open', async () => {
    const app = await openFocusPanel(env);
    try {
      await clickControl(app, FOCUS.notes);
      await run(app, 100);
      const withNotes = await app.evaluate(() => Math.round(document.querySelector('.focus-container').getBoundingClientRect().height));
      await clearShellCalls(app);
      await clickControl(app, FOCUS.switchButton);
      assert.equal(await app.isShown(FOCUS.notesContainer), false);
      assert.equal(await app.isShown(FOCUS.switchMenu), true);
      await run(app, 20);
      await clickControl(app, FOCUS.switchButton);
      const heights = await heightsAsked(app);
      assert.equal(heights[heights.length - 1], withNotes);
    } finally {
      await closeChecked(app);
    }
  });

  it('notes typed a moment ago are stored at once when focus is left, handed over or completed', async () => {
    for (const control of [FOCUS.exit, FOCUS.fullscreen, FOCUS.complete]) {
      const app = await openFocusPanel(env);
      try {
        await clickControl(app, FOCUS.notes);
        await app.page.click(FOCUS.notesEditor);
        await app.page.keyboard.type('Quick thought');
        await run(app, 200);
        await clickControl(app, control);
        assert.equal((await storedFirstTask(app)).notes, '<p>Quick thought</p>', control);
      } finally {
        await closeChecked(app);
      }
    }
  });
});

describe('Complete, full screen and exit in a macOS focus panel', () => {
  it('complete goes home with the elapsed time and leaves the completion to the main window', async () => {
    const app = await openFocusPanel(env);
    try {
      await run(app, 90000);
      await clearShellCalls(app);
      await clickControl(app, FOCUS.complete);
      assert.deepEqual(await shellCalls(app), [
        ['exit_fullscreen_focus_to_home', { taskId: 'task_1', completeOnHome: true, elapsedMs: 90000 }],
      ]);
      await run(app, 1000);
      assert.equal((await storedFirstTask(app)).completed, false);
      assert.equal(await app.evaluate(() => isFocusMode), true);
    } finally {
      await closeChecked(app);
    }
  });

  it('full screen hands over with the time so far; the full-screen window hands back, also on Escape, and exit goes home', async () => {
    const panel = await openFocusPanel(env);
    try {
      await run(panel, 30000);
      await clearShellCalls(panel);
      await clickControl(panel, FOCUS.fullscreen);
      assert.deepEqual(await shellCalls(panel), [['enter_fullscreen_focus_handoff', {
        taskId: 'task_1', taskName: 'Write the report', duration: 25, timeSpent: 30000,
      }]]);
      assert.equal(await panel.evaluate(() => document.body.classList.contains('is-fullscreen')), false);
    } finally {
      await closeChecked(panel);
    }

    const full = await openFocusPanel(env, {
      params: { ...PANEL_PARAMS, fullscreen: '1', timeSpent: '30000' },
      label: 'focusfs-task_1',
      viewport: { width: 1280, height: 800 },
    });
    try {
      await run(full, 5000);
      await clearShellCalls(full);
      await clickControl(full, FOCUS.fullscreen);
      await full.page.keyboard.press('Escape');
      const handBack = ['exit_fullscreen_focus_handoff', { taskId: 'task_1', taskName: 'Write the report', duration: 25, timeSpent: 35000 }];
      assert.deepEqual(await shellCalls(full), [handBack, handBack]);

      await clearShellCalls(full);
      await clickControl(full, FOCUS.exit);
      assert.deepEqual(await shellCalls(full), [
        ['exit_fullscreen_focus_to_home', { taskId: 'task_1', completeOnHome: false, elapsedMs: null }],
      ]);
      assert.equal((await storedFirstTask(full)).timeSpent, 35000, 'the time is stored before the window closes');
    } finally {
      await closeChecked(full);
    }
  });

  it('exit stores the time and asks the shell to leave focus for the task', async () => {
    const app = await openFocusPanel(env);
    try {
      await run(app, 42000);
      await clearShellCalls(app);
      await clickControl(app, FOCUS.exit);
      assert.deepEqual(await shellCalls(app), [['exit_focus_mode', { taskId: 'task_1' }]]);
      assert.equal((await storedFirstTask(app)).timeSpent, 42000);
      assert.equal(await app.isShown(FOCUS.mode), true, 'a focus window never shows the lists');
      assert.equal(await app.isShown(FOCUS.normal), false);
    } finally {
      await closeChecked(app);
    }
  });
});

describe('A focus window off macOS (local full screen, completion in place)', () => {
  it('full screen is local: the window covers its monitor and comes back to its width, Escape shrinks it to the bar', async () => {
    const app = await openFocusPanel(env, { userAgent: USER_AGENTS.linux, viewport: { width: 420, height: 56 } });
    try {
      await clearShellCalls(app);
      await clickControl(app, FOCUS.fullscreen);
      assert.deepEqual(await shellCalls(app), [['enter_fullscreen_focus', {}]]);
      assert.deepEqual(await app.evaluate(() => [
        document.querySelector('.focus-container').classList.contains('fullscreen'),
        document.body.classList.contains('is-fullscreen'),
        document.getElementById('fullscreen-focus-btn').title,
        document.querySelector('#fullscreen-focus-btn path').getAttribute('d'),
      ]), [true, true, 'Exit fullscreen', 'M4 14h6v6M20 10h-6V4M14 10l7-7M3 21l7-7']);

      await app.page.setViewportSize({ width: 1280, height: 800 });
      await clearShellCalls(app);
      await clickControl(app, FOCUS.fullscreen);
      assert.deepEqual(await shellCalls(app), [['set_focus_window_size', { width: 420 }]]);
      assert.equal(await app.evaluate(() => document.getElementById('fullscreen-focus-btn').title), 'Enter fullscreen');

      await clickControl(app, FOCUS.fullscreen);
      await clearShellCalls(app);
      await app.page.keyboard.press('Escape');
      assert.deepEqual(await shellCalls(app), [['set_focus_window_size', { width: 500 }]]);
      assert.equal(await app.evaluate(() => document.body.classList.contains('is-fullscreen')), false);
    } finally {
      await closeChecked(app);
    }
  });

  it('completes in place: strikes the name, completes the task once, then asks the main window to reload and leaves', async () => {
    const app = await openFocusPanel(env, { userAgent: USER_AGENTS.linux });
    try {
      await run(app, 120000);
      await clearShellCalls(app);
      await clickControl(app, FOCUS.complete);
      assert.deepEqual(await classesOf(app, FOCUS.name), ['focus-task-name', 'completed']);
      const task = await storedFirstTask(app);
      assert.deepEqual([task.completed, task.actualDuration], [true, 120000]);
      await run(app, 300);
      assert.deepEqual(await shellCalls(app), [['refresh_main_window', {}], ['exit_focus_mode', { taskId: 'task_1' }]]);
      assert.deepEqual(await classesOf(app, FOCUS.name), ['focus-task-name']);
      assert.equal((await storedFirstTask(app)).completed, true);
    } finally {
      await closeChecked(app);
    }
  });

  it('a window without a task id completes the first open task of the name it shows', async () => {
    const app = await openFocusPanel(env, {
      userAgent: USER_AGENTS.linux,
      params: { focus: '1', taskName: 'Call Anna' },
      label: 'focus-unknown',
    });
    try {
      await clickControl(app, FOCUS.complete);
      const stored = await app.storedDocument();
      assert.equal(storedTask(stored, 'task_2').completed, true);
      assert.equal(storedTask(stored, 'task_1').completed, false);
    } finally {
      await closeChecked(app);
    }
  });
});
