import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, makeTab, makeTask, storedDocument } from './harness/fixtures.mjs';
import {
  CLOCK_START, TASKS, row, listsDocument, oneListDocument, openWithClock, recordCalls, recordedCalls, storedTasks, storedTask,
} from './harness/task-fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const CONNECTED_BASECAMP = {
  accountId: '1', accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: true,
};

async function withClockApp(options, body) {
  const app = await openWithClock(env, options);
  try {
    await body(app);
    assert.deepEqual(app.pageErrors.map(String), []);
  } finally {
    await app.close();
  }
}

function animationState(app) {
  return app.evaluate(() => ({
    target: [animationHiddenTargetTaskId, animationHiddenTargetCompletedState],
    ghosts: document.querySelectorAll('.task-completion-ghost').length,
    parties: [...document.querySelectorAll('.task-completion-party')].map((node) => node.textContent),
    hiddenRows: [...document.querySelectorAll('.animation-target-hidden')].map((node) => node.dataset.taskId),
  }));
}

describe('Completing tasks', () => {
  it('completes with stamps, saves at once and moves the row into the Done list through the animation', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two'), makeTask('task_3', 'Three')];
    await withClockApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await app.page.click(`${row('task_2')} .task-checkbox`);
      const stored = await storedTask(app, 'task_2');
      assert.equal(stored.completed, true);
      assert.equal(stored.completedAt, stored.statusChangedAt);
      assert.deepEqual(Object.keys(stored).slice(-2), ['completedAt', 'statusChangedAt']);
      assert.deepEqual((await storedTasks(app)).map((task) => task.id), ['task_1', 'task_2', 'task_3'], 'keeps its array place');

      // At once: the box is ticked and the text struck through, with the pop and the celebration.
      const atOnce = await app.evaluate((selector) => {
        const node = document.querySelector(selector);
        return {
          checked: node.querySelector('.task-checkbox').checked,
          textClasses: [...node.querySelector('.task-text').classList],
          inActiveArea: node.parentElement.classList.contains('tasks-container'),
        };
      }, row('task_2'));
      assert.deepEqual(atOnce, { checked: true, textClasses: ['task-text', 'completed', 'pre-complete-pop'], inActiveArea: true });
      assert.deepEqual((await animationState(app)).parties, ['🎉']);

      await app.page.clock.runFor(800);
      let state = await animationState(app);
      assert.deepEqual(state.target, ['task_2', true]);
      assert.equal(state.ghosts, 1);
      assert.deepEqual(state.hiddenRows, ['task_2'], 'the new Done row waits hidden under the moving copy');
      assert.deepEqual(await app.texts(TASKS.doneTexts), ['Two']);

      await app.page.clock.runFor(250);
      state = await animationState(app);
      assert.deepEqual(state.parties, [], 'the celebration is gone after a second');

      await app.page.clock.runFor(500);
      state = await animationState(app);
      assert.deepEqual(state, { target: [null, null], ghosts: 0, parties: [], hiddenRows: [] });
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['One', 'Three']);
      assert.deepEqual(await app.texts(TASKS.doneTexts), ['Two']);
    });
  });

  it('un-completing moves the task to the top of the active tasks with the return animation', async () => {
    const tasks = [
      makeTask('task_1', 'One'),
      makeTask('task_2', 'Two'),
      makeTask('task_3', 'Done one', { completed: true, completedAt: '2026-01-02T10:00:00.000Z' }),
    ];
    await withClockApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await app.page.click(`${row('task_3')} .task-checkbox`);
      const stored = await storedTasks(app);
      assert.deepEqual(stored.map((task) => task.id), ['task_3', 'task_1', 'task_2']);
      assert.equal(stored[0].completed, false);
      assert.equal(stored[0].completedAt, null);
      assert.match(stored[0].statusChangedAt, /Z$/);

      let state = await animationState(app);
      assert.deepEqual(state.target, ['task_3', false]);
      assert.equal(state.ghosts, 1);
      assert.deepEqual(state.parties, [], 'no celebration on the way back');
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Done one', 'One', 'Two']);

      await app.page.clock.runFor(500);
      state = await animationState(app);
      assert.deepEqual(state, { target: [null, null], ghosts: 0, parties: [], hiddenRows: [] });
      assert.equal(await app.isShown(TASKS.doneSection), false);
    });
  });

  it('un-ticking during the completion animation stops it cleanly', async () => {
    await withClockApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'One'), makeTask('task_2', 'Two')])) }, async (app) => {
      await app.page.click(`${row('task_2')} .task-checkbox`);
      await app.page.clock.runFor(300);
      await app.page.click(`${row('task_2')} .task-checkbox`);
      await app.page.clock.runFor(3000);
      assert.deepEqual(await animationState(app), { target: [null, null], ghosts: 0, parties: [], hiddenRows: [] });
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Two', 'One']);
      assert.equal(await app.isShown(TASKS.doneSection), false);
      const rowState = await app.evaluate((selector) => {
        const node = document.querySelector(selector);
        return { opacity: node.style.opacity, inert: node.inert };
      }, row('task_2'));
      assert.deepEqual(rowState, { opacity: '', inert: false });
    });
  });

  it('a task completed from elsewhere while its menu is open: Escape closes the menu and the moving copy\'s', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two')];
    await withClockApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await app.page.hover(row('task_1'));
      await app.page.click(`${row('task_1')} .task-menu-btn`);
      // As a focus window's "complete" arrives: no click in this window closes the menu first.
      await app.evaluate(() => toggleTask('task_1'));
      await app.page.clock.runFor(800);
      const menus = () => app.evaluate(() => ({
        inCopy: document.querySelectorAll('.task-completion-ghost .task-menu:not(.hidden)').length,
        shown: document.querySelectorAll('.task-menu:not(.hidden)').length,
        bodyMarked: document.body.classList.contains('task-menu-open'),
      }));
      assert.deepEqual(await menus(), { inCopy: 1, shown: 1, bodyMarked: true }, 'the moving copy shows the menu as the row did');
      await app.page.keyboard.press('Escape');
      assert.deepEqual(await menus(), { inCopy: 0, shown: 0, bodyMarked: false });
      await app.page.clock.runFor(500);
    });
  });

  it('completing shows the newest completion first in the Done list', async () => {
    const tasks = [
      makeTask('task_1', 'Open'),
      makeTask('task_2', 'Earlier', { completed: true, completedAt: '2026-01-02T10:00:00.000Z' }),
      makeTask('task_3', 'Undated', { completed: true }),
    ];
    await withClockApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await app.page.click(`${row('task_1')} .task-checkbox`);
      await app.page.clock.runFor(2000);
      assert.deepEqual(await app.texts(TASKS.doneTexts), ['Open', 'Earlier', 'Undated']);
      assert.equal((await storedTask(app, 'task_1')).completedAt, CLOCK_START);
    });
  });

  it('a task that is not drawn is redrawn 300 ms after its toggle', async () => {
    const document = listsDocument([
      makeTab('tab_1', 'Shown', 'group_1', { tasks: [makeTask('task_1', 'Here')] }),
      makeTab('tab_2', 'Other', 'group_1', { tasks: [makeTask('task_2', 'Elsewhere')] }),
    ]);
    await withClockApp({ storage: storedDocument(document) }, async (app) => {
      await app.evaluate(() => {
        window.__renders = 0;
        const original = renderTasks;
        // Counting through a wrapper on the global name catches the timer's call.
        window.renderTasks = () => {
          window.__renders += 1;
          original();
        };
      });
      await app.evaluate(() => toggleTask('task_2'));
      assert.equal((await storedTask(app, 'task_2')).completed, true);
      await app.page.clock.runFor(299);
      assert.equal(await app.evaluate(() => window.__renders), 0);
      await app.page.clock.runFor(1);
      assert.equal(await app.evaluate(() => window.__renders), 1);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.task-completion-ghost').length), 0);
    });
  });

  it('ignores unknown task ids', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'One')]));
    await env.withApp({ storage }, async (app) => {
      await app.evaluate(() => {
        toggleTask('task_404');
        deleteTask('task_404');
      });
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
    });
  });

  const PUSH_CASES = [
    {
      name: 'Basecamp: linked, connected, with a to-do id',
      list: { basecampProjectId: 'p', basecampListId: 'l' },
      task: { basecampId: 11 },
      config: { basecampConfig: CONNECTED_BASECAMP },
      calls: [['updateBasecampCompletion', 'tab_1', true]],
    },
    {
      name: 'Basecamp: no to-do id',
      list: { basecampProjectId: 'p', basecampListId: 'l' },
      task: {},
      config: { basecampConfig: CONNECTED_BASECAMP },
      calls: [],
    },
    {
      name: 'reminders: linked, connected, with a reminder id',
      list: { remindersListId: 'r' },
      task: { remindersId: 'rem-1' },
      config: { remindersConfig: { isConnected: true } },
      calls: [['updateRemindersCompletion', 'rem-1', true]],
    },
    {
      name: 'reminders: not connected',
      list: { remindersListId: 'r' },
      task: { remindersId: 'rem-1' },
      config: {},
      calls: [],
    },
  ];
  for (const testCase of PUSH_CASES) {
    it(`pushes the completion: ${testCase.name}`, async () => {
      const document = oneListDocument([makeTask('task_1', 'Linked', testCase.task)], testCase.config, testCase.list);
      await withClockApp({ storage: storedDocument(document) }, async (app) => {
        await recordCalls(app, ['updateBasecampCompletion', 'updateRemindersCompletion']);
        await app.page.click(`${row('task_1')} .task-checkbox`);
        const calls = (await recordedCalls(app)).map(([name, first, second]) => [
          name, first, typeof second === 'object' && second !== null ? second.completed : second,
        ]);
        assert.deepEqual(calls, testCase.calls);
        await app.page.clock.runFor(2000);
      });
    });
  }
});

describe('Deleting tasks', () => {
  it('deletes from the menu with an undo record and the toast "Task deleted"', async () => {
    const tasks = [makeTask('task_1', 'Keep'), makeTask('task_2', 'Drop', { notes: 'n' })];
    const document = oneListDocument(tasks, { favouritesOrder: ['task_2'] }, { remindersListId: 'r1' });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordCalls(app, ['showUndoToast', 'deleteRemindersTask', 'deleteBasecampTodo']);
      await app.evaluate(() => {
        window.lastDeletedItem = null;
      });
      await app.page.hover(row('task_2'));
      await app.page.click(`${row('task_2')} .task-menu-btn`);
      await app.page.click(`${row('task_2')} .delete-task-item`);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Keep']);
      assert.deepEqual((await storedTasks(app)).map((task) => task.id), ['task_1']);
      assert.deepEqual((await app.storedDocument()).favouritesOrder, ['task_2'], 'the id stays in the favourites order');
      assert.deepEqual(await recordedCalls(app), [['showUndoToast', 'Task deleted']]);
      assert.deepEqual(await app.evaluate(() => window.lastDeletedItem), {
        type: 'task', data: tasks[1], index: 1, tabId: 'tab_1', basecampListId: null, remindersListId: 'r1',
      });
      assert.equal(await app.evaluate(() => document.body.classList.contains('task-menu-open')), false);
    });
  });

  it('starts the remote deletions for linked, connected lists', async () => {
    const document = oneListDocument([makeTask('task_1', 'Linked', { basecampId: 5, remindersId: 'rem-5' })], {
      basecampConfig: CONNECTED_BASECAMP, remindersConfig: { isConnected: true },
    }, { basecampProjectId: 'p', basecampListId: 'l', remindersListId: 'r' });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordCalls(app, ['deleteBasecampTodo', 'deleteRemindersTask']);
      await app.evaluate(() => deleteTask('task_1'));
      assert.deepEqual(await recordedCalls(app), [['deleteBasecampTodo', 'tab_1', 5], ['deleteRemindersTask', 'rem-5']]);
    });
  });

  it('shows the empty list\'s message after deleting its last task', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Gone')])) }, async (app) => {
      await app.evaluate(() => deleteTask('task_1'));
      assert.deepEqual(await storedTasks(app), []);
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tasks yet. Add one below!']);
    });
  });
});

describe('Clear all', () => {
  const done = (id, extra = {}) => makeTask(id, `Done ${id}`, { completed: true, completedAt: '2026-01-01T00:00:00.000Z', ...extra });

  const CASES = [
    { name: 'two completed tasks', completed: 2, message: '2 completed tasks deleted' },
    { name: 'three completed tasks', completed: 3, message: '3 completed tasks deleted' },
  ];
  for (const testCase of CASES) {
    it(`clears ${testCase.name} and keeps the active ones`, async () => {
      const completed = Array.from({ length: testCase.completed }, (_, index) => done(`task_d${index}`));
      const tasks = [makeTask('task_a', 'Active'), ...completed];
      await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
        await recordCalls(app, ['showUndoToast']);
        await app.evaluate(() => {
          window.lastDeletedItem = null;
        });
        await app.page.click(TASKS.clearAll);
        assert.deepEqual((await storedTasks(app)).map((task) => task.id), ['task_a']);
        assert.deepEqual(await recordedCalls(app), [['showUndoToast', testCase.message]]);
        const record = await app.evaluate(() => window.lastDeletedItem);
        assert.equal(record.type, 'tasks_bulk');
        assert.deepEqual(record.data, completed);
        assert.equal(record.tabId, 'tab_1');
        assert.equal(await app.isShown(TASKS.doneSection), false);
      });
    });
  }

  it('shows Clear all only for two or more completed tasks, and never in the favourites view', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([done('task_1', { isFavourite: true })])) }, async (app) => {
      assert.equal(await app.isShown(TASKS.clearAll), false);
      await app.evaluate(() => {
        tabs.tab_1.tasks.push({ ...tabs.tab_1.tasks[0], id: 'task_2' });
        renderTasks();
      });
      assert.equal(await app.isShown(TASKS.clearAll), true);
      await app.page.click(SELECTORS.favouritesViewButton);
      assert.deepEqual(await app.texts(TASKS.doneCount), ['2 tasks']);
      assert.equal(await app.isShown(TASKS.clearAll), false);
    });
  });

  it('deletes the Basecamp to-dos of the cleared tasks that have one', async () => {
    const tasks = [done('task_1', { basecampId: 1 }), done('task_2'), done('task_3', { basecampId: 3 })];
    const document = oneListDocument(tasks, { basecampConfig: CONNECTED_BASECAMP }, { basecampProjectId: 'p', basecampListId: 'l' });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordCalls(app, ['deleteBasecampTodo', 'deleteRemindersTask']);
      await app.page.click(TASKS.clearAll);
      assert.deepEqual(await recordedCalls(app), [['deleteBasecampTodo', 'tab_1', 1], ['deleteBasecampTodo', 'tab_1', 3]]);
    });
  });
});

describe('The Done summary', () => {
  const CASES = [
    { name: '65 minutes', durations: [60 * 60000, 5 * 60000], text: 'Time spent: 1hr 5m' },
    { name: 'under thirty seconds', durations: [20000], text: 'Time spent: 0m' },
    { name: 'exactly two hours', durations: [120 * 60000], text: 'Time spent: 2hr 0m' },
    { name: '89.5 minutes round up', durations: [89.5 * 60000], text: 'Time spent: 1hr 30m' },
    { name: 'nothing recorded', durations: [null, 0], text: null },
  ];
  for (const testCase of CASES) {
    it(`time spent: ${testCase.name}`, async () => {
      const tasks = testCase.durations.map((actualDuration, index) => makeTask(`task_${index}`, `T${index}`, {
        completed: true, completedAt: '2026-01-01T00:00:00.000Z', actualDuration,
      }));
      await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
        assert.equal(await app.isShown(TASKS.doneTimeSpent), testCase.text !== null);
        if (testCase.text !== null) assert.deepEqual(await app.texts(TASKS.doneTimeSpent), [testCase.text]);
        const count = testCase.durations.length;
        assert.deepEqual(await app.texts(TASKS.doneCount), [`${count} task${count === 1 ? '' : 's'}`]);
      });
    });
  }

  it('shows a completed duration on its row, "<1m" under a minute', async () => {
    const tasks = [
      makeTask('task_1', 'Short', { completed: true, completedAt: '2026-01-02T00:00:00.000Z', actualDuration: 30000 }),
      makeTask('task_2', 'Long', { completed: true, completedAt: '2026-01-01T00:00:00.000Z', actualDuration: 150000 }),
    ];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      assert.deepEqual(await app.texts('.done-tasks .task-meta.actual-time'), ['<1m', '3m']);
    });
  });
});
