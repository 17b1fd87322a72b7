import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { makeGroup, makeTab, makeTask, makeDocument, keyed, storedDocument } from './harness/fixtures.mjs';
import {
  TASKS, row, listsDocument, oneListDocument, recordCalls, recordedCalls, storedTasks, storedTask,
} from './harness/task-fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const CONNECTED = {
  basecampConfig: { accountId: '1', accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: true },
  remindersConfig: { isConnected: true },
};

// A stand-in for the shell that records the native commands the page invokes.
const recordingShell = {
  fn: () => {
    window.__shellCalls = [];
    window.__BRAEL__ = {
      core: { invoke: (cmd, args) => { window.__shellCalls.push([cmd, args]); return Promise.resolve(null); } },
      event: { listen: () => Promise.resolve(() => {}) },
    };
  },
};

async function openTextEditor(app, taskId) {
  await app.page.click(`${row(taskId)} .task-text`);
  await app.page.waitForSelector(`${row(taskId)} .task-edit-input`);
}

describe('Editing a task text in place', () => {
  it('opens a growing text area at the end of the text and saves on Enter', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Old text')])) }, async (app) => {
      await openTextEditor(app, 'task_1');
      const editor = await app.evaluate(() => {
        const input = document.activeElement;
        return { className: input.className, value: input.value, caret: input.selectionStart, rows: input.rows };
      });
      assert.deepEqual(editor, { className: 'task-edit-input', value: 'Old text', caret: 8, rows: 1 });
      await app.page.keyboard.type(' and more  ');
      await app.page.keyboard.press('Enter');
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Old text and more']);
      assert.equal((await storedTask(app, 'task_1')).text, 'Old text and more');
      assert.equal(await app.evaluate(() => document.querySelectorAll('.task-edit-input').length), 0);
    });
  });

  it('keeps a line break typed with Shift+Enter', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'First line')])) }, async (app) => {
      await openTextEditor(app, 'task_1');
      await app.page.keyboard.press('Shift+Enter');
      await app.page.keyboard.type('Second line');
      const heights = await app.evaluate(() => {
        const input = document.activeElement;
        return { height: input.getBoundingClientRect().height, content: input.scrollHeight };
      });
      assert.ok(heights.height >= heights.content - 1, 'the field grows with its content');
      await app.page.keyboard.press('Enter');
      assert.equal((await storedTask(app, 'task_1')).text, 'First line\nSecond line');
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['First line\nSecond line']);
    });
  });

  const KEEP_CASES = [
    { name: 'Escape leaves the text as it was', keys: async (page) => { await page.keyboard.type(' changed'); await page.keyboard.press('Escape'); } },
    { name: 'a text of only spaces keeps the old text', keys: async (page) => { await page.keyboard.press('Control+A'); await page.keyboard.type('   '); await page.keyboard.press('Enter'); } },
  ];
  for (const testCase of KEEP_CASES) {
    it(testCase.name, async () => {
      const storage = storedDocument(oneListDocument([makeTask('task_1', 'Stays')]));
      await env.withApp({ storage }, async (app) => {
        await openTextEditor(app, 'task_1');
        await testCase.keys(app.page);
        assert.deepEqual(await app.texts(TASKS.activeTexts), ['Stays']);
        assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
      });
    });
  }

  it('saves when the field loses the focus', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Before')])) }, async (app) => {
      await openTextEditor(app, 'task_1');
      await app.page.keyboard.press('Control+A');
      await app.page.keyboard.type('After');
      await app.page.click(TASKS.newTaskInput);
      assert.equal((await storedTask(app, 'task_1')).text, 'After');
    });
  });

  it('renames remotely and tells the other windows, only when the text changed', async () => {
    const document = oneListDocument([makeTask('task_1', 'Name', { basecampId: 9, remindersId: 'rem-9' })], CONNECTED,
      { basecampProjectId: 'p', basecampListId: 'l', remindersListId: 'r' });
    await env.withApp({ storage: storedDocument(document), beforeLoad: [recordingShell] }, async (app) => {
      await recordCalls(app, ['updateBasecampTodoText', 'updateRemindersTitle']);
      await openTextEditor(app, 'task_1');
      await app.page.keyboard.press('Enter');
      assert.deepEqual(await recordedCalls(app), [], 'unchanged: nothing sent');
      await openTextEditor(app, 'task_1');
      await app.page.keyboard.type(' <b>new</b>');
      await app.page.keyboard.press('Enter');
      const calls = await recordedCalls(app);
      assert.deepEqual(calls.map((call) => call[0]), ['updateBasecampTodoText', 'updateRemindersTitle']);
      assert.equal(calls[0][1], 'tab_1');
      assert.equal(calls[0][2].text, 'Name <b>new</b>');
      assert.deepEqual(calls[1].slice(1), ['rem-9', 'Name <b>new</b>']);
      const shellCalls = await app.evaluate(() => window.__shellCalls.filter(([cmd]) => cmd === 'task_updated'));
      assert.deepEqual(shellCalls, [['task_updated', { taskId: 'task_1', text: 'Name <b>new</b>' }]]);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Name <b>new</b>']);
    });
  });

  it('edits the text of a completed task too', async () => {
    const tasks = [makeTask('task_1', 'Finished', { completed: true, completedAt: '2026-01-01T00:00:00.000Z' })];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await openTextEditor(app, 'task_1');
      await app.page.keyboard.type('!');
      await app.page.keyboard.press('Enter');
      assert.deepEqual(await app.texts(TASKS.doneTexts), ['Finished!']);
    });
  });
});

describe('Editing a duration in place', () => {
  async function openDurationEditor(app, taskId) {
    await app.page.hover(row(taskId));
    await app.page.click(`${row(taskId)} .task-meta`);
    await app.page.waitForSelector(`${row(taskId)} .task-duration-edit`);
  }

  function editorState(app) {
    return app.evaluate(() => {
      const editor = document.querySelector('.task-duration-edit');
      const field = editor.querySelector('.task-duration-input');
      return {
        classes: [...editor.classList],
        value: field.value,
        focused: document.activeElement === field,
        attributes: [field.min, field.max, field.placeholder],
        steps: [...editor.querySelectorAll('.duration-step-btn')].map((button) => [button.getAttribute('aria-label'), button.tabIndex]),
      };
    });
  }

  it('starts at the expected duration and saves a new one on Enter', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Timed', { expectedDuration: 25 })])) }, async (app) => {
      await openDurationEditor(app, 'task_1');
      assert.deepEqual(await editorState(app), {
        classes: ['duration-input-container', 'visible', 'task-duration-edit', 'has-value'],
        value: '25',
        focused: true,
        attributes: ['1', '999', '15m'],
        steps: [['Increase duration', -1], ['Decrease duration', -1]],
      });
      await app.page.keyboard.type('40');
      await app.page.keyboard.press('Enter');
      assert.equal((await storedTask(app, 'task_1')).expectedDuration, 40);
      assert.deepEqual(await app.texts(`${row('task_1')} .task-meta`), ['40m']);
    });
  });

  it('from the clock of a completed task starts at 5 and saves 300000 ms as the actual duration', async () => {
    const tasks = [makeTask('task_1', 'Done', { completed: true, completedAt: '2026-01-01T00:00:00.000Z' })];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      assert.equal(await app.evaluate(() => document.querySelector('.done-tasks .task-meta').title), 'Add actual duration');
      await openDurationEditor(app, 'task_1');
      assert.equal((await editorState(app)).value, '5');
      await app.page.keyboard.press('Enter');
      const task = await storedTask(app, 'task_1');
      assert.equal(task.actualDuration, 300000);
      assert.equal(task.expectedDuration, null);
      assert.deepEqual(await app.texts(TASKS.doneTimeSpent), ['Time spent: 5m']);
    });
  });

  it('an emptied field clears the duration, and 0 is kept as 0 but shown as none', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Timed', { expectedDuration: 25 })])) }, async (app) => {
      await openDurationEditor(app, 'task_1');
      await app.page.keyboard.press('Backspace');
      await app.page.keyboard.press('Enter');
      assert.equal((await storedTask(app, 'task_1')).expectedDuration, null);
      await openDurationEditor(app, 'task_1');
      await app.page.keyboard.press('Control+A');
      await app.page.keyboard.type('0');
      await app.page.click(TASKS.newTaskInput);
      assert.equal((await storedTask(app, 'task_1')).expectedDuration, 0);
      assert.equal(await app.evaluate(() => document.querySelector('.tasks-container .task-meta').classList.contains('add-time')), true);
    });
  });

  const STEP_CASES = [
    { name: 'up from an empty field gives 1', start: '', clicks: ['up'], value: '1' },
    { name: 'one click down from 1 gives 0', start: '1', clicks: ['down'], value: '0' },
    { name: '0 stays 0 going down', start: '1', clicks: ['down', 'down', 'down'], value: '0' },
    { name: 'up stops at 999', start: '999', clicks: ['up'], value: '999' },
    { name: 'up and down by one', start: '25', clicks: ['up', 'up', 'down'], value: '26' },
  ];
  for (const testCase of STEP_CASES) {
    it(`stepper: ${testCase.name}`, async () => {
      await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Timed', { expectedDuration: 25 })])) }, async (app) => {
        await openDurationEditor(app, 'task_1');
        await app.page.fill(`${row('task_1')} .task-duration-input`, testCase.start);
        for (const click of testCase.clicks) {
          await app.page.click(`${row('task_1')} .duration-step-btn[aria-label="${click === 'up' ? 'Increase' : 'Decrease'} duration"]`);
        }
        const state = await editorState(app);
        assert.equal(state.value, testCase.value);
        assert.equal(state.focused, true, 'stepping keeps the edit open');
      });
    });
  }

  it('Escape leaves the duration as it was; nothing is sent anywhere', async () => {
    const document = oneListDocument([makeTask('task_1', 'Timed', { expectedDuration: 25, basecampId: 1 })], CONNECTED,
      { basecampProjectId: 'p', basecampListId: 'l' });
    const storage = storedDocument(document);
    await env.withApp({ storage }, async (app) => {
      await recordCalls(app, ['updateBasecampTodoText', 'updateRemindersTitle', 'updateBasecampCompletion']);
      await openDurationEditor(app, 'task_1');
      await app.page.keyboard.type('9');
      await app.page.keyboard.press('Escape');
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
      await openDurationEditor(app, 'task_1');
      await app.page.keyboard.type('9');
      await app.page.keyboard.press('Enter');
      assert.equal((await storedTask(app, 'task_1')).expectedDuration, 9);
      assert.deepEqual(await recordedCalls(app), []);
    });
  });
});

describe('The task menu', () => {
  const twoTasks = () => storedDocument(oneListDocument([makeTask('task_1', 'One'), makeTask('task_2', 'Two')]));

  function menuState(app) {
    return app.evaluate(() => ({
      open: [...document.querySelectorAll('.task-menu:not(.hidden)')].map((menu) => menu.closest('.task-item').dataset.taskId),
      rowsMarked: [...document.querySelectorAll('.task-item.has-open-menu')].map((node) => node.dataset.taskId),
      bodyMarked: document.body.classList.contains('task-menu-open'),
    }));
  }

  async function openMenu(app, taskId) {
    await app.page.hover(row(taskId));
    await app.page.click(`${row(taskId)} .task-menu-btn`);
  }

  it('opens below its button with "Move to..." and "Delete", and closes on a second click', async () => {
    await env.withApp({ storage: twoTasks() }, async (app) => {
      await openMenu(app, 'task_1');
      assert.deepEqual(await menuState(app), { open: ['task_1'], rowsMarked: ['task_1'], bodyMarked: true });
      assert.deepEqual(await app.texts(`${row('task_1')} .task-menu button`), ['Move to...', 'Delete']);
      const place = await app.evaluate((selector) => {
        const button = document.querySelector(`${selector} .task-menu-btn`).getBoundingClientRect();
        const menu = document.querySelector(`${selector} .task-menu`).getBoundingClientRect();
        return { below: menu.top >= button.bottom, rightAligned: Math.abs(menu.right - button.right) < 1 };
      }, row('task_1'));
      assert.deepEqual(place, { below: true, rightAligned: true });
      await app.page.click(`${row('task_1')} .task-menu-btn`);
      assert.deepEqual(await menuState(app), { open: [], rowsMarked: [], bodyMarked: false });
    });
  });

  it('another menu button closes the first menu; a click elsewhere or Escape closes all', async () => {
    await env.withApp({ storage: twoTasks() }, async (app) => {
      await openMenu(app, 'task_2');
      // The other rows hide their controls while a menu is open, so the click is sent straight to the button.
      await app.evaluate((selector) => document.querySelector(`${selector} .task-menu-btn`).click(), row('task_1'));
      assert.deepEqual((await menuState(app)).open, ['task_1']);
      await app.page.click('.title-bar', { position: { x: 30, y: 10 } });
      assert.deepEqual(await menuState(app), { open: [], rowsMarked: [], bodyMarked: false });
      await openMenu(app, 'task_1');
      await app.page.keyboard.press('Escape');
      assert.deepEqual((await menuState(app)).open, []);
    });
  });

  it('a menu whose task another window removed no longer counts as open once the list is drawn again', async () => {
    await env.withApp({ storage: twoTasks() }, async (app) => {
      await openMenu(app, 'task_1');
      await app.evaluate(() => {
        const stored = JSON.parse(localStorage.getItem('vorn-todo-data'));
        stored.tabs.tab_1.tasks = stored.tabs.tab_1.tasks.filter((task) => task.id !== 'task_1');
        const text = JSON.stringify(stored);
        localStorage.setItem('vorn-todo-data', text);
        window.dispatchEvent(new StorageEvent('storage', { key: 'vorn-todo-data', newValue: text, storageArea: localStorage }));
      });
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Two']);
      await app.page.fill(TASKS.newTaskInput, 'Three');
      await app.page.press(TASKS.newTaskInput, 'Enter');
      assert.deepEqual(await menuState(app), { open: [], rowsMarked: [], bodyMarked: false });
    });
  });

  it('while a menu is open the other rows keep their hover controls hidden', async () => {
    await env.withApp({ storage: twoTasks() }, async (app) => {
      const hoverControlsShown = (taskId) => app.evaluate((selector) => getComputedStyle(
        document.querySelector(`${selector} .task-hover-actions`),
      ).display !== 'none', row(taskId));
      await app.page.hover(row('task_2'));
      assert.equal(await hoverControlsShown('task_2'), true);
      await openMenu(app, 'task_1');
      await app.page.hover(row('task_2'), { position: { x: 6, y: 6 } });
      assert.equal(await hoverControlsShown('task_2'), false);
      assert.equal(await hoverControlsShown('task_1'), true, 'the row with the open menu keeps them');
      // A hovered row that holds the focus keeps them too.
      await app.evaluate((selector) => document.querySelector(`${selector} .task-checkbox`).focus(), row('task_2'));
      assert.equal(await app.evaluate(() => document.body.classList.contains('task-menu-open')), true, 'the menu is still open');
      assert.equal(await hoverControlsShown('task_2'), true);
    });
  });

  it('opens upwards when there is no room below', async () => {
    const tasks = [makeTask('task_1', 'Done', { completed: true, completedAt: '2026-01-01T00:00:00.000Z' })];
    const options = { storage: storedDocument(oneListDocument(tasks)), viewport: { width: 450, height: 400 } };
    await env.withApp(options, async (app) => {
      await openMenu(app, 'task_1');
      const place = await app.evaluate(() => {
        const button = document.querySelector('.done-tasks .task-menu-btn').getBoundingClientRect();
        const menu = document.querySelector('.done-tasks .task-menu').getBoundingClientRect();
        return { above: menu.bottom <= button.top, inside: menu.bottom <= window.innerHeight };
      });
      assert.deepEqual(place, { above: true, inside: true });
    });
  });
});

describe('Moving a task', () => {
  function moveDocument(members = {}) {
    return makeDocument({
      tabs: keyed([
        makeTab('tab_1', 'Home', 'group_1', { tasks: [makeTask('task_1', 'Mover', { isFavourite: true, notes: 'n' }), makeTask('task_2', 'Stays')] }),
        makeTab('tab_2', 'Work <i>now</i>', 'group_2', { tasks: [makeTask('task_3', 'Already there')] }),
        makeTab('tab_3', 'Errands', 'group_1'),
      ]),
      currentTabId: 'tab_1',
      groups: keyed([makeGroup('group_1', 'Personal', 0), makeGroup('group_2', 'Job', 1)]),
      currentGroupId: 'group_1',
      enableGroups: true,
      ...members,
    });
  }

  async function openMoveDialog(app, taskId) {
    await app.page.hover(row(taskId));
    await app.page.click(`${row(taskId)} .task-menu-btn`);
    await app.page.click(`${row(taskId)} .move-task-item`);
  }

  it('lists every other list as plain text and moves the task unchanged to the end of the chosen one', async () => {
    await env.withApp({ storage: storedDocument(moveDocument()) }, async (app) => {
      await recordCalls(app, ['showUndoToast']);
      await openMoveDialog(app, 'task_1');
      assert.deepEqual(await app.texts('#move-task-modal h3'), ['Move task to...']);
      const options = await app.evaluate(() => [...document.querySelectorAll('#move-task-select option')].map((option) => [option.value, option.textContent]));
      assert.deepEqual(options, [['tab_2', 'Work <i>now</i>'], ['tab_3', 'Errands']]);
      assert.equal(await app.evaluate(() => document.querySelectorAll('#move-task-select i').length), 0);
      assert.equal(await app.evaluate(() => document.body.classList.contains('task-menu-open')), false, 'the menu closed');

      await app.page.selectOption(TASKS.moveSelect, 'tab_2');
      await app.page.click(TASKS.moveConfirm);
      const stored = await app.storedDocument();
      assert.deepEqual(stored.tabs.tab_1.tasks.map((task) => task.id), ['task_2']);
      assert.deepEqual(stored.tabs.tab_2.tasks.map((task) => task.id), ['task_3', 'task_1']);
      assert.deepEqual(stored.tabs.tab_2.tasks[1], makeTask('task_1', 'Mover', { isFavourite: true, notes: 'n' }));
      assert.equal(await app.isShown(TASKS.moveDialog), false);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Stays']);
      assert.deepEqual(await recordedCalls(app), [['showUndoToast', 'Task moved to "Work <i>now</i>"']]);
    });
  });

  it('the move toast offers no Undo; the next deletion toast offers it again', async () => {
    await env.withApp({ storage: storedDocument(moveDocument()) }, async (app) => {
      await app.evaluate(() => {
        window.showUndoToast = (message) => {
          document.getElementById('undo-message').textContent = message;
          document.getElementById('undo-toast').classList.remove('hidden');
        };
      });
      await openMoveDialog(app, 'task_1');
      await app.page.click(TASKS.moveConfirm);
      assert.deepEqual(await app.texts('#undo-message'), ['Task moved to "Work <i>now</i>"']);
      assert.equal(await app.isShown('#undo-btn'), false);
      await app.evaluate(() => deleteTask('task_2'));
      assert.deepEqual(await app.texts('#undo-message'), ['Task deleted']);
      assert.equal(await app.isShown('#undo-btn'), true);
    });
  });

  const CLOSE_CASES = [
    { name: 'Cancel', close: (page) => page.click(TASKS.moveCancel) },
    { name: 'a click on the dark surround', close: (page) => page.mouse.click(5, 5) },
    { name: 'Escape', close: (page) => page.keyboard.press('Escape') },
  ];
  for (const testCase of CLOSE_CASES) {
    it(`${testCase.name} closes the dialog and moves nothing`, async () => {
      const storage = storedDocument(moveDocument());
      await env.withApp({ storage }, async (app) => {
        await openMoveDialog(app, 'task_1');
        await testCase.close(app.page);
        assert.equal(await app.evaluate(() => document.getElementById('move-task-modal')), null);
        assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
      });
    });
  }

  it('says so when there is no other list', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Alone')]));
    await env.withApp({ storage }, async (app) => {
      await openMoveDialog(app, 'task_1');
      assert.deepEqual(app.alerts, ['No other lists available to move to.']);
      assert.equal(await app.evaluate(() => document.getElementById('move-task-modal')), null);
    });
  });

  // Which remote ids a moved task keeps. Every task here carries both ids; both services are connected.
  const LINKS = {
    unlinked: {},
    basecampL1: { basecampProjectId: 'p', basecampListId: 'L1' },
    basecampL2: { basecampProjectId: 'p', basecampListId: 'L2' },
    remindersR1: { remindersListId: 'R1' },
    remindersR2: { remindersListId: 'R2' },
    bothL1R1: { basecampProjectId: 'p', basecampListId: 'L1', remindersListId: 'R1' },
  };
  const PLAN_CASES = [
    ['unlinked', 'unlinked', { basecamp: 'clear', reminders: 'clear' }],
    ['unlinked', 'basecampL1', { basecamp: 'clear', reminders: 'clear' }],
    ['unlinked', 'remindersR1', { basecamp: 'clear', reminders: 'clear' }],
    ['basecampL1', 'unlinked', { basecamp: 'delete-and-clear', reminders: 'clear' }],
    ['basecampL1', 'basecampL1', { basecamp: 'keep', reminders: 'clear' }],
    ['basecampL1', 'basecampL2', { basecamp: 'delete-and-clear', reminders: 'clear' }],
    ['remindersR1', 'unlinked', { basecamp: 'clear', reminders: 'delete-and-clear' }],
    ['remindersR1', 'remindersR1', { basecamp: 'clear', reminders: 'keep' }],
    ['remindersR1', 'remindersR2', { basecamp: 'clear', reminders: 'delete-and-clear' }],
    ['bothL1R1', 'bothL1R1', { basecamp: 'keep', reminders: 'keep' }],
    ['bothL1R1', 'basecampL1', { basecamp: 'keep', reminders: 'delete-and-clear' }],
  ];
  it('keeps remote ids only within the same remote list (table)', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      const results = await app.evaluate(({ cases, links }) => cases.map(([from, to]) => planRemoteLinksForMove(
        links[from], links[to], { id: 't', basecampId: 7, remindersId: 'rem-7' }, { basecamp: true, reminders: true },
      )), { cases: PLAN_CASES, links: LINKS });
      PLAN_CASES.forEach(([from, to, expected], index) => {
        assert.deepEqual(results[index], expected, `${from} -> ${to}`);
      });
    });
  });

  it('without a connection or without ids nothing is deleted remotely', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
      const results = await app.evaluate(({ links }) => [
        planRemoteLinksForMove(links.basecampL1, links.basecampL2, { basecampId: 7, remindersId: null }, { basecamp: false, reminders: false }),
        planRemoteLinksForMove(links.remindersR1, links.remindersR2, { basecampId: null }, { basecamp: true, reminders: true }),
      ], { links: LINKS });
      assert.deepEqual(results, [{ basecamp: 'clear', reminders: 'none' }, { basecamp: 'none', reminders: 'none' }]);
    });
  });

  it('a move between two Basecamp lists deletes the old to-do and leaves the task without its id', async () => {
    const document = listsDocument([
      makeTab('tab_1', 'From', 'group_1', { ...LINKS.basecampL1, tasks: [makeTask('task_1', 'Linked', { basecampId: 7 })] }),
      makeTab('tab_2', 'To', 'group_1', LINKS.basecampL2),
      makeTab('tab_3', 'Same', 'group_1', LINKS.basecampL1),
    ], CONNECTED);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordCalls(app, ['deleteBasecampTodo', 'deleteRemindersTask', 'createBasecampTodo']);
      await openMoveDialog(app, 'task_1');
      await app.page.selectOption(TASKS.moveSelect, 'tab_2');
      await app.page.click(TASKS.moveConfirm);
      assert.deepEqual(await recordedCalls(app), [['deleteBasecampTodo', 'tab_1', 7]]);
      const moved = (await storedTasks(app, 'tab_2'))[0];
      assert.equal(moved.basecampId, null);
      assert.equal(moved.text, 'Linked');
    });
  });
});

describe('Favourites', () => {
  const favourite = (id, text) => makeTask(id, text, { isFavourite: true });

  it('orders the view by favouritesOrder, the others after in list order', async () => {
    const document = listsDocument([
      makeTab('tab_1', 'One', 'group_1', { tasks: [favourite('task_a', 'A'), makeTask('task_x', 'Not a favourite'), favourite('task_b', 'B')] }),
      makeTab('tab_2', 'Two', 'group_1', { tasks: [favourite('task_c', 'C')] }),
    ], { favouritesOrder: ['task_c', 'task_gone', 'task_a'] });
    await env.withApp({ storage: storedDocument(document, { currentView: 'favourites' }) }, async (app) => {
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['C', 'A', 'B']);
    });
  });

  it('the heart flips the favourite and leaves the order list alone; a re-favourited task returns to its place', async () => {
    const document = listsDocument([
      makeTab('tab_1', 'One', 'group_1', { tasks: [favourite('task_a', 'A'), favourite('task_b', 'B'), favourite('task_c', 'C')] }),
    ], { favouritesOrder: ['task_c', 'task_a'] });
    await env.withApp({ storage: storedDocument(document, { currentView: 'favourites' }) }, async (app) => {
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['C', 'A', 'B']);
      await app.page.click(`${row('task_a')} .fav-btn`);
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['C', 'B']);
      let stored = await app.storedDocument();
      assert.equal(stored.tabs.tab_1.tasks[0].isFavourite, false);
      assert.deepEqual(stored.favouritesOrder, ['task_c', 'task_a']);
      await app.evaluate(() => toggleTaskFavourite('task_a'));
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['C', 'A', 'B']);
      stored = await app.storedDocument();
      assert.equal(stored.tabs.tab_1.tasks[0].isFavourite, true);
    });
  });

  it('marks favourites in the lists view and shows completed favourites in the Done section', async () => {
    const document = oneListDocument([
      favourite('task_1', 'Loved'),
      makeTask('task_2', 'Loved and done', { isFavourite: true, completed: true, completedAt: '2026-01-01T00:00:00.000Z' }),
      makeTask('task_3', 'Plain'),
    ]);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const hearts = await app.evaluate(() => [...document.querySelectorAll('.task-item')].map((node) => [
        node.dataset.taskId, node.querySelector('.fav-btn').classList.contains('active'), node.querySelector('.fav-btn').title,
      ]));
      assert.deepEqual(hearts, [['task_1', true, 'Toggle Favourite'], ['task_3', false, 'Toggle Favourite'], ['task_2', true, 'Toggle Favourite']]);
      await app.page.click('#view-fav-btn');
      assert.deepEqual(await app.texts(TASKS.activeTexts), ['Loved']);
      assert.deepEqual(await app.texts(TASKS.doneTexts), ['Loved and done']);
    });
  });
});

describe('Presses inside a row', () => {
  it('presses on the row\'s controls and notes never reach the task area; a press on the row does', async () => {
    const tasks = [makeTask('task_1', 'Row', { notes: '<p>n</p>' })];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await app.evaluate(() => {
        window.__presses = 0;
        document.querySelector('.tasks-container').addEventListener('mousedown', () => {
          window.__presses += 1;
        });
      });
      await app.page.click(`${row('task_1')} .notes-btn`);
      await app.page.waitForSelector(`${row('task_1')} .ql-editor`);
      for (const target of ['.task-checkbox', '.fav-btn', '.focus-btn', '.notes-btn', '.ql-editor']) {
        await app.page.dispatchEvent(`${row('task_1')} ${target}`, 'mousedown', { button: 0, bubbles: true });
      }
      assert.equal(await app.evaluate(() => window.__presses), 0);
      await app.page.dispatchEvent(row('task_1'), 'mousedown', { button: 0, bubbles: true });
      assert.equal(await app.evaluate(() => window.__presses), 1);
    });
  });

  it('the focus button hands the task and the button to focus mode', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Focus me')])) }, async (app) => {
      await app.evaluate(() => {
        window.__focus = [];
        window.focusTask = (taskId, anchor) => window.__focus.push([taskId, anchor.className]);
      });
      await app.page.click(`${row('task_1')} .focus-btn`);
      assert.deepEqual(await app.evaluate(() => window.__focus), [['task_1', 'focus-btn']]);
      assert.equal(await app.evaluate(() => document.querySelector('.focus-btn').title), 'Focus on this task');
    });
  });
});
