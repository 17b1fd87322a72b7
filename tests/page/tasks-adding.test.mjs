import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, makeTab, makeTask, makeDocument, storedDocument, keyed, makeGroup } from './harness/fixtures.mjs';
import { TASKS, listsDocument, oneListDocument, recordCalls, recordedCalls, storedTasks } from './harness/task-fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

async function typeTask(app, text) {
  await app.page.fill(TASKS.newTaskInput, text);
}

async function inputRowState(app) {
  return app.evaluate(() => ({
    text: document.getElementById('new-task-input').value,
    duration: document.getElementById('task-duration-input').value,
    containerClasses: [...document.getElementById('duration-input-container').classList].filter((name) => name !== 'duration-input-container'),
    triggerHidden: document.getElementById('duration-trigger-btn').classList.contains('hidden'),
    fieldHidden: document.getElementById('task-duration-input').classList.contains('hidden'),
    addHidden: document.getElementById('add-task-btn').classList.contains('hidden'),
    addDisabled: document.getElementById('add-task-btn').disabled,
  }));
}

const EMPTY_ROW = {
  text: '', duration: '', containerClasses: [], triggerHidden: false, fieldHidden: true, addHidden: true, addDisabled: true,
};

describe('Adding tasks', () => {
  it('adds a task at the end of the current list with exactly its first eight members, and saves', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'First')], { taskCounter: 7 }));
    await env.withApp({ storage }, async (app) => {
      await typeTask(app, '  Water the plants  ');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['First', 'Water the plants']);
      const tasks = await storedTasks(app);
      assert.equal(tasks.length, 2);
      const added = tasks[1];
      assert.deepEqual(Object.keys(added), ['id', 'text', 'completed', 'isFavourite', 'createdAt', 'expectedDuration',
        'actualDuration', 'basecampId']);
      assert.equal(added.id, 'task_8');
      assert.equal(added.text, 'Water the plants');
      assert.equal(added.completed, false);
      assert.equal(added.isFavourite, false);
      assert.match(added.createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.equal(added.expectedDuration, null);
      assert.equal((await app.storedDocument()).taskCounter, 8);
      assert.deepEqual(await inputRowState(app), EMPTY_ROW);
    });
  });

  it('adds with the Add button, which shows only while there is text', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      assert.equal(await app.isShown(TASKS.addButton), false);
      await typeTask(app, '   ');
      assert.equal(await app.isShown(TASKS.addButton), false, 'spaces only');
      assert.deepEqual((await inputRowState(app)).containerClasses, []);
      await typeTask(app, 'Read');
      assert.equal(await app.isShown(TASKS.addButton), true);
      assert.deepEqual((await inputRowState(app)).containerClasses, ['visible']);
      await app.page.click(TASKS.addButton);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Read']);
      assert.deepEqual(await inputRowState(app), EMPTY_ROW);
    });
  });

  it('ignores an empty text', async () => {
    const storage = storedDocument(oneListDocument([]));
    await env.withApp({ storage }, async (app) => {
      await app.evaluate(() => addTask('   '));
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
    });
  });

  it('keeps a text with markup as plain text', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      await typeTask(app, '<img src=x onerror="window.__hit=1"><b>bold</b>');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['<img src=x onerror="window.__hit=1"><b>bold</b>']);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.tasks-container img, .tasks-container b').length), 0);
    });
  });

  it('in the favourites view adds a favourite at the end of the first list, whatever its group', async () => {
    const document = makeDocument({
      tabs: keyed([
        makeTab('tab_other', 'Other group first', 'group_2', { tasks: [makeTask('task_1', 'Existing')] }),
        makeTab('tab_1', 'Current', 'group_1'),
      ]),
      currentTabId: 'tab_1',
      groups: keyed([makeGroup('group_1', 'One', 0), makeGroup('group_2', 'Two', 1)]),
      currentGroupId: 'group_1',
      enableGroups: true,
      taskCounter: 1,
    });
    await env.withApp({ storage: storedDocument(document, { currentView: 'favourites' }) }, async (app) => {
      await typeTask(app, 'Loved');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      const stored = await app.storedDocument();
      assert.deepEqual(stored.tabs.tab_other.tasks.map((task) => [task.text, task.isFavourite]), [['Existing', false], ['Loved', true]]);
      assert.deepEqual(stored.tabs.tab_1.tasks, []);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Loved'], 'shown in the favourites view');
    });
  });

  it('creates the list "New list" when no list is current, and adds there', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_b', 'Elsewhere', 'group_2')]),
      currentTabId: null,
      groups: keyed([makeGroup('group_1', 'Empty', 0), makeGroup('group_2', 'Other', 1)]),
      currentGroupId: 'group_1',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tab selected']);
      await typeTask(app, 'Start here');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      const stored = await app.storedDocument();
      const created = Object.values(stored.tabs).find((tab) => tab.name === 'New list');
      assert.ok(created, 'a list "New list" exists');
      assert.equal(created.groupId, 'group_1');
      assert.deepEqual(created.tasks.map((task) => task.text), ['Start here']);
      assert.equal((await app.state()).currentTabId, created.id);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Start here']);
    });
  });

  const DURATION_CASES = [
    { name: 'an empty field gives null', field: null, stored: null, shown: null },
    { name: 'a value is stored in minutes and shown', field: '25', stored: 25, shown: '25m' },
    { name: '0 is stored as 0 and shown as no duration', field: '0', stored: 0, shown: null },
    { name: 'above the range is held at 999', field: '1500', stored: 999, shown: '999m' },
  ];
  for (const testCase of DURATION_CASES) {
    it(`duration: ${testCase.name}`, async () => {
      await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
        await typeTask(app, 'Timed');
        if (testCase.field !== null) {
          await app.page.click(TASKS.durationTrigger);
          await app.page.fill(TASKS.durationInput, testCase.field);
        }
        await app.page.click(TASKS.addButton);
        const [task] = await storedTasks(app);
        assert.equal(task.expectedDuration, testCase.stored);
        const shown = await app.evaluate(() => {
          const control = document.querySelector('.tasks-container .task-item .task-meta');
          return control.classList.contains('add-time') ? null : control.textContent;
        });
        assert.equal(shown, testCase.shown);
      });
    });
  }

  it('duration: a slow click on the trigger opens the field (the trigger stays under the pointer while pressed)', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      await typeTask(app, 'Timed');
      // The row's own transitions after typing end first (on a busy machine they take longer than they say).
      const trigger = app.page.locator(TASKS.durationTrigger);
      let box = await trigger.boundingBox();
      for (let still = 0, tries = 0; still < 3 && tries < 100; tries += 1) {
        await app.page.waitForTimeout(100);
        const next = await trigger.boundingBox();
        still = next.x === box.x && next.y === box.y ? still + 1 : 0;
        box = next;
      }
      await app.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await app.page.mouse.down();
      await app.page.waitForTimeout(400);
      const pressed = await trigger.boundingBox();
      // Widening the box while the trigger held the focus slid it tens of pixels; less than a pixel is rounding.
      assert.ok(Math.abs(pressed.x - box.x) < 1 && Math.abs(pressed.y - box.y) < 1,
        `the trigger did not move while pressed: from ${box.x},${box.y} to ${pressed.x},${pressed.y}`);
      await app.page.mouse.up();
      assert.equal(await app.page.inputValue(TASKS.durationInput), '5');
      assert.equal(await app.isShown(TASKS.durationInput), true);
    });
  });

  it('starts a Basecamp to-do only for a linked list while connected', async () => {
    const document = listsDocument([
      makeTab('tab_1', 'Linked', 'group_1', { basecampProjectId: 'p1', basecampListId: 'l1' }),
    ], { basecampConfig: { accountId: '1', accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: true } });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordCalls(app, ['createBasecampTodo']);
      await typeTask(app, 'Remote');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      const calls = await recordedCalls(app);
      assert.equal(calls.length, 1);
      assert.equal(calls[0][0], 'createBasecampTodo');
      assert.equal(calls[0][1], 'tab_1');
      assert.equal(calls[0][2].text, 'Remote');
      await app.evaluate(() => {
        basecampConfig.isConnected = false;
      });
      await typeTask(app, 'Offline');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      assert.equal((await recordedCalls(app)).length, 1, 'nothing while disconnected');
    });
  });
});

describe('The duration input of the add row', () => {
  it('opens at 5 minutes from its clock button and widens', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      await typeTask(app, 'Task');
      await app.page.click(TASKS.durationTrigger);
      const state = await inputRowState(app);
      assert.equal(state.duration, '5');
      assert.deepEqual(state.containerClasses, ['visible', 'has-value']);
      assert.equal(state.triggerHidden, true);
      assert.equal(state.fieldHidden, false);
      assert.equal(await app.evaluate(() => document.activeElement.id), 'task-duration-input');
    });
  });

  it('opens by keyboard focus and keeps a value already there', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      await typeTask(app, 'Task');
      await app.page.focus(TASKS.newTaskInput);
      await app.page.keyboard.press('Tab');
      assert.equal((await inputRowState(app)).duration, '5');
      assert.equal(await app.evaluate(() => document.activeElement.id), 'task-duration-input');
    });
  });

  it('Enter in the field only leaves it; leaving it empty brings the clock back', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      await typeTask(app, 'Task');
      await app.page.click(TASKS.durationTrigger);
      await app.page.press(TASKS.durationInput, 'Enter');
      assert.deepEqual(await storedTasks(app), [], 'no task added');
      assert.notEqual(await app.evaluate(() => document.activeElement.id), 'task-duration-input');
      await app.page.click(TASKS.durationInput);
      await app.page.fill(TASKS.durationInput, '');
      assert.deepEqual((await inputRowState(app)).containerClasses, ['visible']);
      await app.page.focus(TASKS.newTaskInput);
      const state = await inputRowState(app);
      assert.equal(state.fieldHidden, true);
      assert.equal(state.triggerHidden, false);
    });
  });

  const STEP_CASES = [
    { start: '10', direction: 'up', result: '15' },
    { start: '10', direction: 'down', result: '5' },
    { start: '7', direction: 'up', result: '10' },
    { start: '7', direction: 'down', result: '5' },
    { start: '3', direction: 'down', result: '0' },
    { start: '0', direction: 'down', result: '0' },
    { start: '', direction: 'up', result: '5' },
    { start: '998', direction: 'up', result: '999' },
  ];
  for (const { start, direction, result } of STEP_CASES) {
    it(`a step ${direction} from "${start}" gives ${result}`, async () => {
      await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
        await typeTask(app, 'Task');
        await app.page.click(TASKS.durationTrigger);
        await app.page.fill(TASKS.durationInput, start);
        await app.page.click(direction === 'up' ? TASKS.durationUp : TASKS.durationDown);
        const state = await inputRowState(app);
        assert.equal(state.duration, result);
        assert.ok(state.containerClasses.includes('has-value'));
        assert.equal(await app.evaluate(() => document.activeElement.id), 'task-duration-input', 'the field keeps the focus');
      });
    });
  }

  it('snaps values to the step of five', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      const results = await app.evaluate(() => [
        snapDurationToStep(10, 'up'), snapDurationToStep(7, 'up'), snapDurationToStep(10, 'down'),
        snapDurationToStep(7, 'down'), snapDurationToStep(0, 'down'), snapDurationToStep(Number.NaN, 'up'),
        snapDurationToStep(12, 'up', 10),
      ]);
      assert.deepEqual(results, [15, 10, 5, 5, -5, 5, 20]);
    });
  });
});

describe('Redrawing the task rows', () => {
  // Each change is made to the page's state (or to a row, as the page's own features do) and followed by a
  // redraw; the rows must then be exactly what a redraw from nothing draws, and untouched rows stay the same
  // elements.
  const CHANGES = {
    'a task added': `tabs.tab_1.tasks.push({ ...tabs.tab_1.tasks[0], id: 'task_9', text: 'Added' });`,
    'a task renamed': `tabs.tab_1.tasks[1].text = 'Renamed <b>x</b>';`,
    'a task completed': `tabs.tab_1.tasks[2].completed = true; tabs.tab_1.tasks[2].completedAt = '2026-02-01T09:00:00.000Z';`,
    'a task reopened': `tabs.tab_1.tasks[3].completed = false;`,
    'a task deleted': `tabs.tab_1.tasks.splice(1, 1);`,
    'tasks reordered': `tabs.tab_1.tasks.reverse();`,
    'a duration, notes and a favourite set': `Object.assign(tabs.tab_1.tasks[0], { expectedDuration: 15, notes: '<p>n</p>', isFavourite: true });`,
    'a row changed outside a redraw': `document.querySelector('[data-task-id="task_2"] .task-text').textContent = 'scribbled';
      document.querySelector('[data-task-id="task_3"] .task-checkbox').checked = true;`,
  };
  for (const [name, change] of Object.entries(CHANGES)) {
    it(`after ${name}, shows what a full redraw shows and keeps the untouched rows`, async () => {
      const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two'), makeTask('task_3', 'Three'),
        makeTask('task_4', 'Four', { completed: true, completedAt: '2026-01-20T09:00:00.000Z' })];
      await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
        const result = await app.evaluate((body) => {
          const rowsNow = () => new Map([...document.querySelectorAll('.task-item')].map((row) => [row.dataset.taskId, row]));
          const before = rowsNow();
          new Function(body)();
          renderTasks();
          const screen = () => document.querySelector('.tasks-container').innerHTML + document.querySelector('.done-tasks').innerHTML
            + JSON.stringify([...document.querySelectorAll('.task-checkbox')].map((box) => box.checked));
          const drawn = screen();
          const after = rowsNow();
          const kept = [...after].filter(([id, row]) => before.get(id) === row).map(([id]) => id);
          // A redraw from nothing: every kept row forgotten.
          _taskRows.clear();
          document.querySelector('.tasks-container').replaceChildren();
          document.querySelector('.done-tasks').replaceChildren();
          renderTasks();
          return { drawn, fresh: screen(), kept };
        }, change);
        assert.equal(result.drawn, result.fresh);
        if (name === 'tasks reordered' || name === 'a task deleted' || name === 'a task added') {
          assert.ok(result.kept.length >= 3, `rows kept: ${result.kept}`);
        }
      });
    });
  }
});

describe('Placing rows in a long list', () => {
  const longList = (count, prefix = 'task') => Array.from({ length: count }, (_, i) => makeTask(`${prefix}_${i + 1}`,
    `Task ${i + 1}`, i % 3 === 0 ? { completed: true, completedAt: '2026-01-20T09:00:00.000Z' } : {}));

  const REDRAWS = {
    'the first task deleted': `tabs.tab_1.tasks.splice(1, 1);`,
    'the first task renamed': `tabs.tab_1.tasks[1].text = 'Renamed';`,
    'the last task moved to the top': `tabs.tab_1.tasks.unshift(tabs.tab_1.tasks.pop());`,
    'a task added at the top': `tabs.tab_1.tasks.unshift({ ...tabs.tab_1.tasks[1], id: 'task_new', text: 'New' });`,
  };
  it('moves only the rows that changed place, however long the list', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(longList(60))) }, async (app) => {
      for (const [name, change] of Object.entries(REDRAWS)) {
        const placed = await app.evaluate((body) => {
          const watcher = new MutationObserver(() => {});
          for (const selector of ['.tasks-container', '.done-tasks']) watcher.observe(document.querySelector(selector), { childList: true });
          new Function(body)();
          renderTasks();
          const inserted = watcher.takeRecords().flatMap((record) => [...record.addedNodes])
            .filter((node) => node.classList && node.classList.contains('task-item')).map((node) => node.dataset.taskId);
          watcher.disconnect();
          return inserted;
        }, change);
        assert.ok(placed.length <= 1, `${name}: rows inserted ${placed.join(', ')}`);
      }
    });
  });

  // WebKitGTK has no idle callbacks; the page then builds the rest after the next frame.
  const withoutIdleCallbacks = { fn: () => { window.requestIdleCallback = undefined; } };
  for (const [engine, beforeLoad] of [['with idle callbacks', []], ['without idle callbacks', [withoutIdleCallbacks]]]) {
    it(`draws a long list switched to near the view first and the rest soon after, as a whole redraw would (${engine})`, async () => {
      const storage = storedDocument(listsDocument([makeTab('tab_1', 'Short', 'group_1', { tasks: longList(3, 'short') }),
        makeTab('tab_2', 'Long', 'group_1', { tasks: longList(900) })], { taskCounter: 900 }));
      await env.withApp({ storage, beforeLoad }, async (app) => {
        const screen = () => app.evaluate(() => document.querySelector('.tasks-container').innerHTML
          + document.querySelector('.done-tasks').innerHTML);
        const rowCount = () => app.evaluate(() => document.querySelectorAll('.task-item').length);
        const drawnAtOnce = await app.evaluate(() => {
          switchToTab('tab_2');
          return document.querySelectorAll('.task-item').length;
        });
        assert.ok(drawnAtOnce >= 20 && drawnAtOnce < 900, `rows drawn at once: ${drawnAtOnce}`);
        // A redraw and an added task meanwhile: the redraw carries on, and the new row, last in the list, is
        // scrolled into view once the rows before it are in place.
        await app.evaluate(() => {
          renderTasks();
          addTask('Added meanwhile');
        });
        await app.page.waitForFunction(() => document.querySelectorAll('.task-item').length === 901, null, { timeout: 20000 });
        await app.page.waitForFunction(() => {
          const $row = [...document.querySelectorAll('.tasks-container .task-item')].pop();
          const row = $row.getBoundingClientRect();
          const view = document.querySelector('.tasks-container').getBoundingClientRect();
          return $row.textContent === 'Added meanwhile' && row.top >= view.top - 0.5 && row.bottom <= view.bottom + 0.5;
        }, null, { timeout: 5000 });
        const settled = await screen();
        // A whole redraw from nothing, waited for in the same way.
        await app.evaluate(() => {
          _taskRows.clear();
          document.querySelector('.tasks-container').replaceChildren();
          document.querySelector('.done-tasks').replaceChildren();
          renderTasks();
        });
        await app.page.waitForFunction(() => document.querySelectorAll('.task-item').length === 901, null, { timeout: 20000 });
        assert.equal(await screen(), settled);
        assert.equal(await rowCount(), 901);
        const order = await app.evaluate(() => [...document.querySelectorAll('.tasks-container .task-item')].map((row) => row.dataset.taskId)
          .join() === tabs.tab_2.tasks.filter((task) => !task.completed).map((task) => task.id).join());
        assert.equal(order, true, 'rows in the order of the list');
      });
    });
  }

  it('without idle callbacks, work left for later runs after the next frame, or a moment later when no frame comes', async () => {
    await env.withApp({ beforeLoad: [withoutIdleCallbacks] }, async (app) => {
      const { order, waited } = await app.evaluate(() => new Promise((resolve) => {
        const seen = [];
        const start = performance.now();
        whenIdle.start(() => {
          seen.push('later');
          resolve({ order: seen, waited: performance.now() - start });
        });
        setTimeout(() => seen.push('task'), 0);
        requestAnimationFrame(() => seen.push('frame'));
      }));
      // It comes after a task queued just after it, and after the frame (which may come before or after that
      // task), unless the frame is later than the longest wait.
      assert.equal(order.at(-1), 'later');
      assert.ok(order.includes('task'), `order: ${order}`);
      if (waited < 45) assert.ok(order.includes('frame'), `order: ${order}`);

      const noFrame = await app.evaluate(() => new Promise((resolve) => {
        const realFrame = window.requestAnimationFrame;
        window.requestAnimationFrame = () => 0;
        const start = performance.now();
        setTimeout(() => resolve('it never ran'), 5000);
        const cancelled = whenIdle.start(() => resolve('a stopped run ran'));
        whenIdle.stop(cancelled);
        whenIdle.start(() => resolve(performance.now() - start));
        window.requestAnimationFrame = realFrame;
      }));
      assert.equal(typeof noFrame, 'number', noFrame);
      assert.ok(noFrame >= 45 && noFrame < 5000, `ran after ${noFrame} ms`);
    });
  });
});
