import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, keyed, makeDocument, makeGroup, makeTab, makeTask, storedDocument } from './harness/fixtures.mjs';
import { TOAST, freezeClock } from './harness/settings-and-undo.mjs';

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

// Five empty lists in one group, the third current.
function fiveListDocument(members = {}) {
  return makeDocument({
    tabs: keyed(['a', 'b', 'c', 'd', 'e'].map((letter, position) => makeTab(`tab_${letter}`, `List ${position + 1}`, 'group_1'))),
    currentTabId: 'tab_c',
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    ...members,
  });
}

function oneListDocument(tasks, members = {}, listExtra = {}) {
  return makeDocument({
    tabs: keyed([makeTab('tab_1', 'Tasks', 'group_1', { tasks, ...listExtra }), makeTab('tab_2', 'Other', 'group_1')]),
    currentTabId: 'tab_1',
    taskCounter: 10,
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    ...members,
  });
}

// Two groups with two lists each; the second group is current.
function twoGroupDocument() {
  return makeDocument({
    tabs: keyed([
      makeTab('tab_a1', 'Home one', 'group_a'),
      makeTab('tab_b1', 'Work one', 'group_b', { tasks: [makeTask('task_1', 'Report')] }),
      makeTab('tab_a2', 'Home two', 'group_a'),
      makeTab('tab_b2', 'Work two', 'group_b'),
    ]),
    currentTabId: 'tab_b2',
    taskCounter: 1,
    groups: keyed([makeGroup('group_a', 'Home', 0), makeGroup('group_b', 'Work', 1, { color: 'green' })]),
    currentGroupId: 'group_b',
    enableGroups: true,
  });
}

async function deleteCurrentList(app) {
  await app.page.hover('.tabs .tab.active');
  await app.page.click('.tabs .tab.active .tab-close');
  if (await app.isShown('#delete-confirm-modal')) await app.page.click('#confirm-delete-btn');
}

async function deleteCurrentGroup(app) {
  await app.page.hover('.groups .group-tab.active');
  await app.page.click('.groups .group-tab.active .group-delete-btn');
  if (await app.isShown('#delete-confirm-modal')) await app.page.click('#confirm-delete-btn');
}

async function deleteTaskFromMenu(app, taskId) {
  const row = `.task-item[data-task-id="${taskId}"]`;
  await app.page.hover(row);
  await app.page.click(`${row} .task-menu-btn`);
  await app.page.click(`${row} .delete-task-item`);
}

async function activeTabIds(app) {
  return app.evaluate(() => [...document.querySelectorAll('.tabs .tab.active')].map((node) => node.dataset.tabId));
}

// Replaces later features' remote calls with recorders; createRemindersTask answers the given id.
function recordRemoteCalls(app, reminderId = null) {
  return app.evaluate((answer) => {
    window.__remote = [];
    for (const name of ['createBasecampTodo', 'deleteBasecampTodo', 'deleteRemindersTask']) {
      window[name] = (...args) => {
        window.__remote.push([name, ...JSON.parse(JSON.stringify(args))]);
        return Promise.resolve();
      };
    }
    window.createRemindersTask = (...args) => {
      window.__remote.push(['createRemindersTask', ...args]);
      return Promise.resolve(answer);
    };
  }, reminderId);
}

function remoteCalls(app, name) {
  return app.evaluate((wanted) => window.__remote.filter(([called]) => called === wanted), name);
}

async function waitUntilSaved(app, predicate) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const document = await app.storedDocument();
    if (predicate(document)) return document;
    if (Date.now() > deadline) assert.fail('the page did not save the expected document');
    await app.settle();
  }
}

describe('The undo toast', () => {
  it('shows for 5000 ms, and a new deletion replaces it and starts the time again', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await freezeClock(app);
      await deleteCurrentList(app);
      assert.equal(await app.isShown(TOAST.toast), true);
      assert.equal(await app.page.textContent(TOAST.message), "List 'List 3' deleted");
      await app.page.clock.runFor(3000);
      await deleteCurrentList(app);
      assert.equal(await app.page.textContent(TOAST.message), "List 'List 4' deleted");
      await app.page.clock.runFor(4999);
      assert.equal(await app.isShown(TOAST.toast), true, 'the replaced toast keeps its own 5000 ms');
      await app.page.clock.runFor(1);
      assert.equal(await app.isShown(TOAST.toast), false);
    });
  });

  it('the close button hides it at once; the slot stays for Cmd+Z', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await deleteCurrentList(app);
      await app.page.click(TOAST.close);
      assert.equal(await app.isShown(TOAST.toast), false);
      assert.equal(await app.evaluate(() => lastDeletedItem.type), 'tab');
      await app.evaluate(() => {
        undoHistoryStack.length = 0;
        document.activeElement.blur();
      });
      await app.page.keyboard.press('Meta+z');
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_a', 'tab_b', 'tab_c', 'tab_d', 'tab_e']);
      assert.equal(await app.evaluate(() => lastDeletedItem), null);
    });
  });

  it('after it has timed out, Cmd+Z with an empty history still restores the deletion', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await freezeClock(app);
      await deleteCurrentList(app);
      await app.page.clock.runFor(5000);
      assert.equal(await app.isShown(TOAST.toast), false);
      await app.evaluate(() => {
        undoHistoryStack.length = 0;
      });
      await app.page.keyboard.press('Control+z');
      assert.deepEqual(await activeTabIds(app), ['tab_c']);
    });
  });

  it('shows names as plain text', async () => {
    const name = '<img src=x onerror="window.__ran=1"><b>Bold</b> & co';
    const document = fiveListDocument();
    document.tabs.tab_c.name = name;
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await deleteCurrentList(app);
      assert.equal(await app.page.textContent(TOAST.message), `List '${name}' deleted`);
      assert.equal(await app.evaluate((selector) => document.querySelector(selector).children.length, TOAST.message), 0);
      assert.equal(await app.evaluate(() => window.__ran), undefined);
    });
  });

  it('shows its Undo button again after a toast that hid it', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await app.evaluate(() => {
        showUndoToast('Task moved to "Other"');
        document.getElementById('undo-btn').classList.add('hidden');
      });
      await deleteCurrentList(app);
      assert.equal(await app.isShown(TOAST.undo), true);
    });
  });
});

describe('Undoing a list deletion', () => {
  it('puts the third of five lists back as the third and selects it', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await deleteCurrentList(app);
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_a', 'tab_b', 'tab_d', 'tab_e']);
      await app.page.click(TOAST.undo);
      assert.equal(await app.isShown(TOAST.toast), false);
      const stored = await app.storedDocument();
      assert.deepEqual(Object.keys(stored.tabs), ['tab_a', 'tab_b', 'tab_c', 'tab_d', 'tab_e']);
      assert.deepEqual(stored.tabs.tab_c, fiveListDocument().tabs.tab_c);
      assert.equal((await app.state()).currentTabId, 'tab_c');
      assert.deepEqual(await activeTabIds(app), ['tab_c']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['List 1', 'List 2', 'List 3', 'List 4', 'List 5']);
    });
  });

  it('puts a list at the end when fewer lists exist now', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument({ currentTabId: 'tab_e' })) }, async (app) => {
      await deleteCurrentList(app);
      await app.evaluate(() => {
        delete tabs.tab_a;
        delete tabs.tab_b;
        saveData();
      });
      await app.page.click(TOAST.undo);
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_c', 'tab_d', 'tab_e']);
    });
  });

  it('reattaches a list whose group is gone to the current group, so it shows', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument()) }, async (app) => {
      await deleteCurrentList(app);
      assert.equal(await app.evaluate(() => lastDeletedItem.originalGroupId), 'group_b');
      // The group goes by another way than a deletion of its own, which would replace the slot.
      await app.evaluate(() => {
        for (const id of Object.keys(tabs)) if (tabs[id].groupId === 'group_b') delete tabs[id];
        delete groups.group_b;
        switchToGroup('group_a');
        saveData();
      });
      await app.evaluate(() => performUndo());
      const stored = await app.storedDocument();
      assert.equal(stored.tabs.tab_b2.groupId, 'group_a');
      assert.deepEqual(await activeTabIds(app), ['tab_b2']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Home one', 'Home two', 'Work two']);
    });
  });

  it('does not insert a second copy of a list a history step already brought back', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await deleteCurrentList(app);
      await app.evaluate(() => {
        performHistoryUndo();
        switchToTab('tab_a');
      });
      const restored = await app.storedDocumentText();
      assert.deepEqual(Object.keys(JSON.parse(restored).tabs), ['tab_a', 'tab_b', 'tab_c', 'tab_d', 'tab_e']);
      await app.evaluate(() => performUndo());
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_a', 'tab_b', 'tab_c', 'tab_d', 'tab_e']);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.tabs .tab[data-tab-id="tab_c"]').length), 1);
      assert.deepEqual(await activeTabIds(app), ['tab_c'], 'still selected');
    });
  });

  it('restores once when Undo is pressed twice quickly', async () => {
    await env.withApp({ storage: storedDocument(fiveListDocument()) }, async (app) => {
      await deleteCurrentList(app);
      await app.evaluate(() => {
        const button = document.getElementById('undo-btn');
        button.click();
        button.click();
      });
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_a', 'tab_b', 'tab_c', 'tab_d', 'tab_e']);
      assert.equal((await app.state()).undoCount, 2, 'one step for the deletion, one for the restore');
    });
  });
});

describe('Undoing a group deletion', () => {
  it('brings back the group with its lists, makes it current and selects its first list', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument()) }, async (app) => {
      await deleteCurrentGroup(app);
      assert.equal(await app.page.textContent(TOAST.message), "Group 'Work' deleted");
      let stored = await app.storedDocument();
      assert.deepEqual(Object.keys(stored.groups), ['group_a']);
      await app.page.click(TOAST.undo);
      stored = await app.storedDocument();
      assert.deepEqual(stored.groups.group_b, twoGroupDocument().groups.group_b);
      assert.deepEqual(Object.keys(stored.tabs), ['tab_a1', 'tab_a2', 'tab_b1', 'tab_b2']);
      assert.deepEqual(stored.tabs.tab_b1, twoGroupDocument().tabs.tab_b1);
      const state = await app.state();
      assert.equal(state.currentGroupId, 'group_b');
      assert.equal(state.currentTabId, 'tab_b1');
      assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), ['Work']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Work one', 'Work two']);
    });
  });

  it('brings back a group without lists and shows it empty', async () => {
    const document = twoGroupDocument();
    document.groups.group_c = makeGroup('group_c', 'Empty', 2);
    document.currentGroupId = 'group_c';
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await deleteCurrentGroup(app);
      await app.page.click(TOAST.undo);
      const state = await app.state();
      assert.equal(state.currentGroupId, 'group_c');
      assert.equal(state.currentTabId, null);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), []);
      assert.deepEqual(Object.keys((await app.storedDocument()).groups), ['group_a', 'group_b', 'group_c']);
    });
  });
});

describe('Undoing a task deletion', () => {
  it('puts the task back at its place', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two', { notes: '<p>n</p>' }), makeTask('task_3', 'Three')];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await deleteTaskFromMenu(app, 'task_2');
      assert.equal(await app.page.textContent(TOAST.message), 'Task deleted');
      await app.page.click(TOAST.undo);
      assert.deepEqual((await app.storedDocument()).tabs.tab_1.tasks, tasks);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['One', 'Two', 'Three']);
    });
  });

  it('selects the task\'s list when another list is shown', async () => {
    const tasks = [makeTask('task_1', 'One')];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await deleteTaskFromMenu(app, 'task_1');
      await app.page.click('.tabs .tab[data-tab-id="tab_2"]');
      await app.page.click(TOAST.undo);
      assert.deepEqual(await activeTabIds(app), ['tab_1']);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['One']);
    });
  });

  it('does nothing when the list is gone', async () => {
    const tasks = [makeTask('task_1', 'One')];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await deleteTaskFromMenu(app, 'task_1');
      await app.evaluate(() => {
        delete tabs.tab_1;
        switchToTab('tab_2');
        saveData();
      });
      const before = await app.storedDocumentText();
      await app.page.click(TOAST.undo);
      assert.equal(await app.storedDocumentText(), before);
      assert.equal(await app.evaluate(() => lastDeletedItem), null);
    });
  });

  it('does not insert a second copy of a task a history step already brought back', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two')];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await deleteTaskFromMenu(app, 'task_1');
      await app.evaluate(() => performHistoryUndo());
      await app.evaluate(() => performUndo());
      assert.deepEqual((await app.storedDocument()).tabs.tab_1.tasks.map((task) => task.id), ['task_1', 'task_2']);
    });
  });

  it('re-creates the to-do of a Basecamp-linked list; a new id replaces the old', async () => {
    const tasks = [makeTask('task_1', 'Ship', { basecampId: 501 })];
    const document = oneListDocument(tasks, { basecampConfig: CONNECTED_BASECAMP }, { basecampProjectId: '7', basecampListId: 8 });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordRemoteCalls(app);
      await deleteTaskFromMenu(app, 'task_1');
      await app.page.click(TOAST.undo);
      assert.deepEqual(await remoteCalls(app, 'createBasecampTodo'), [['createBasecampTodo', 'tab_1', tasks[0]]]);
      // The Basecamp feature writes the new id into the same task object and saves.
      await app.evaluate(() => {
        tabs.tab_1.tasks[0].basecampId = 777;
        saveData();
      });
      assert.equal((await app.storedDocument()).tabs.tab_1.tasks[0].basecampId, 777);
    });
  });

  it('re-creates the reminder of a reminders-linked list and keeps the new id', async () => {
    const tasks = [makeTask('task_1', 'Call', { remindersId: 'rem-old' })];
    const document = oneListDocument(tasks, { remindersConfig: { isConnected: true } }, { remindersListId: 'list-9' });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordRemoteCalls(app, 'rem-new');
      await deleteTaskFromMenu(app, 'task_1');
      await app.page.click(TOAST.undo);
      const stored = await waitUntilSaved(app, (saved) => saved.tabs.tab_1.tasks.length === 1);
      assert.deepEqual(await remoteCalls(app, 'createRemindersTask'), [['createRemindersTask', 'list-9', 'Call']]);
      assert.equal(stored.tabs.tab_1.tasks[0].remindersId, 'rem-new');
    });
  });

  // The old reminder is gone from the store: keeping its id would make the next sync remove the task.
  it('leaves the task unlinked when the re-creation fails, so the next sync makes it', async () => {
    const tasks = [makeTask('task_1', 'Call', { remindersId: 'rem-old' })];
    const document = oneListDocument(tasks, { remindersConfig: { isConnected: true } }, { remindersListId: 'list-9' });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.evaluate(() => {
        window.createRemindersTask = () => Promise.reject(new Error('store unreachable'));
      });
      await deleteTaskFromMenu(app, 'task_1');
      await app.page.click(TOAST.undo);
      const stored = await waitUntilSaved(app, (saved) => saved.tabs.tab_1.tasks.length === 1);
      assert.equal(stored.tabs.tab_1.tasks[0].remindersId, null);
    });
  });

  it('restores once when Undo is pressed twice while the reminder is being made', async () => {
    const tasks = [makeTask('task_1', 'Call', { remindersId: 'rem-old' })];
    const document = oneListDocument(tasks, { remindersConfig: { isConnected: true } }, { remindersListId: 'list-9' });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.evaluate(() => {
        window.__pending = [];
        window.createRemindersTask = () => new Promise((resolve) => window.__pending.push(resolve));
      });
      await deleteTaskFromMenu(app, 'task_1');
      await app.evaluate(() => {
        const button = document.getElementById('undo-btn');
        button.click();
        button.click();
      });
      assert.equal(await app.evaluate(() => window.__pending.length), 1);
      await app.evaluate(() => window.__pending[0]('rem-new'));
      const stored = await waitUntilSaved(app, (saved) => saved.tabs.tab_1.tasks.length > 0);
      assert.deepEqual(stored.tabs.tab_1.tasks.map((task) => [task.id, task.remindersId]), [['task_1', 'rem-new']]);
    });
  });

  it('sends nothing for lists that are not linked or not connected', async () => {
    const tasks = [makeTask('task_1', 'Call', { remindersId: 'rem-old', basecampId: 5 })];
    const document = oneListDocument(tasks, {}, { remindersListId: 'list-9', basecampListId: 8 });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordRemoteCalls(app, 'rem-new');
      await deleteTaskFromMenu(app, 'task_1');
      await app.page.click(TOAST.undo);
      assert.deepEqual(await app.evaluate(() => window.__remote), []);
      assert.equal((await app.storedDocument()).tabs.tab_1.tasks[0].remindersId, 'rem-old');
    });
  });
});

describe('Undoing "Clear all"', () => {
  it('brings three completed tasks back to the same list in completion order', async () => {
    const tasks = [
      makeTask('task_1', 'Open'),
      makeTask('task_2', 'Second done', { completed: true, completedAt: '2026-01-02T00:00:00.000Z', basecampId: 12 }),
      makeTask('task_3', 'First done', { completed: true, completedAt: '2026-01-01T00:00:00.000Z', basecampId: 13 }),
      makeTask('task_4', 'Third done', { completed: true, completedAt: '2026-01-03T00:00:00.000Z' }),
    ];
    const document = oneListDocument(tasks, { basecampConfig: CONNECTED_BASECAMP }, { basecampProjectId: '7', basecampListId: 8 });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordRemoteCalls(app);
      await app.page.click(SELECTORS.clearAllButton);
      assert.equal(await app.page.textContent(TOAST.message), '3 completed tasks deleted');
      await app.evaluate(() => {
        tabs.tab_1.tasks.push({ ...tabs.tab_1.tasks[0], id: 'task_5', text: 'Added later' });
        saveData();
        renderTasks();
      });
      await app.page.click(TOAST.undo);
      const stored = await app.storedDocument();
      assert.deepEqual(stored.tabs.tab_1.tasks.map((task) => task.id), ['task_1', 'task_5', 'task_2', 'task_3', 'task_4']);
      assert.deepEqual(await app.texts(SELECTORS.doneTaskTexts), ['Third done', 'Second done', 'First done'], 'newest first');
      assert.deepEqual((await remoteCalls(app, 'createBasecampTodo')).map((call) => call[2].id), ['task_2', 'task_3']);
    });
  });

  it('does not bring back a second copy of a task that is there again', async () => {
    const tasks = [
      makeTask('task_1', 'A', { completed: true, completedAt: '2026-01-01T00:00:00.000Z' }),
      makeTask('task_2', 'B', { completed: true, completedAt: '2026-01-02T00:00:00.000Z' }),
    ];
    await env.withApp({ storage: storedDocument(oneListDocument(tasks)) }, async (app) => {
      await app.page.click(SELECTORS.clearAllButton);
      await app.evaluate(() => performHistoryUndo());
      await app.evaluate(() => performUndo());
      assert.deepEqual((await app.storedDocument()).tabs.tab_1.tasks.map((task) => task.id), ['task_1', 'task_2']);
    });
  });
});
