import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import {
  SELECTORS, makeDocument, makeGroup, makeTab, makeTask, keyed, storedDocument,
} from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const GROUP = makeGroup('group_1_1', 'Home', 0);
const TASK = makeTask('task_1', 'Water the plants');
const LIST = makeTab('tab_1_1', 'Chores', GROUP.id, { tasks: [TASK] });

// A readable document with one group, one list and one task, changed by `change`.
function documentWith(change) {
  const document = makeDocument({
    tabs: keyed([structuredClone(LIST)]),
    currentTabId: LIST.id,
    taskCounter: 1,
    groups: keyed([structuredClone(GROUP)]),
    currentGroupId: GROUP.id,
    enableGroups: true,
  });
  change(document);
  return document;
}

async function addTask(app, text) {
  await app.page.fill(SELECTORS.newTaskInput, text);
  await app.page.press(SELECTORS.newTaskInput, 'Enter');
}

describe('Stored document with members of the wrong type', () => {
  // Each case: what is wrong, and what must still be there after the repair.
  const CASES = [
    {
      name: 'lists stored as an array',
      change: (d) => { d.tabs = []; },
      check: (stored) => assert.ok(Object.keys(stored.tabs).length >= 1),
    },
    {
      name: 'lists stored as a text',
      change: (d) => { d.tabs = 'x'; },
      check: (stored) => assert.equal(typeof stored.tabs, 'object'),
    },
    {
      name: 'groups stored as an array',
      change: (d) => { d.groups = []; },
      check: (stored) => assert.deepEqual(stored.tabs[LIST.id].tasks.map((t) => t.text).slice(0, 1), [TASK.text]),
    },
    {
      name: 'a list record that is not an object',
      change: (d) => { d.tabs.tab_2_2 = 'broken'; },
      check: (stored) => {
        assert.equal(stored.tabs.tab_2_2, undefined);
        assert.equal(stored.tabs[LIST.id].tasks[0].text, TASK.text);
      },
    },
    {
      name: 'a list whose tasks are not an array',
      change: (d) => { d.tabs[LIST.id].tasks = { a: 1 }; },
      check: (stored) => assert.ok(Array.isArray(stored.tabs[LIST.id].tasks)),
    },
    {
      name: 'a task record that cannot be read',
      change: (d) => { d.tabs[LIST.id].tasks.push(7, { text: 'no id' }); },
      check: (stored) => assert.deepEqual(stored.tabs[LIST.id].tasks.map((t) => t.id).slice(0, 1), [TASK.id]),
    },
    {
      name: 'a task member of the wrong type',
      change: (d) => { d.tabs[LIST.id].tasks[0].completed = 'yes'; },
      check: (stored) => {
        assert.equal(stored.tabs[LIST.id].tasks[0].completed, false);
        assert.equal(stored.tabs[LIST.id].tasks[0].text, TASK.text);
      },
    },
    {
      name: 'a list name that is not text',
      change: (d) => { d.tabs[LIST.id].name = { x: 1 }; },
      check: (stored) => assert.equal(stored.tabs[LIST.id].name, 'Untitled'),
    },
    {
      name: 'a group record that is not an object',
      change: (d) => { d.groups.group_2_2 = [1]; },
      check: (stored) => assert.equal(stored.groups.group_2_2, undefined),
    },
    {
      name: 'a task counter that is text',
      change: (d) => { d.taskCounter = '5'; },
      // Counting on from the tasks there are: the added task does not take an id already in use.
      check: (stored) => assert.equal(stored.taskCounter, 2),
    },
    {
      name: 'favourites that are not an array',
      change: (d) => { d.favouritesOrder = { a: 1 }; },
      check: (stored) => assert.ok(Array.isArray(stored.favouritesOrder)),
    },
    {
      name: 'connection records of the wrong type',
      change: (d) => { d.basecampConfig = [1]; d.remindersConfig = { isConnected: 'yes' }; },
      check: (stored) => {
        assert.equal(stored.basecampConfig.isConnected, false);
        assert.equal(stored.remindersConfig.isConnected, false);
      },
    },
    {
      name: 'settings of the wrong type',
      change: (d) => { d.enablePlan = 'on'; d.doneMaxHeight = 'tall'; d.currentTabId = 5; },
      check: (stored) => {
        assert.equal(stored.enablePlan, false);
        assert.equal(stored.doneMaxHeight, 140);
      },
    },
  ];

  for (const { name, change, check } of CASES) {
    it(`with ${name}: keeps the stored text aside, tells the user once and keeps what it can read`, async () => {
      const text = JSON.stringify(documentWith(change));
      await env.withApp({ storage: { 'vorn-todo-data': text } }, async (app) => {
        assert.equal(app.alerts.length, 1, 'one notice');
        assert.match(app.alerts[0], /not in the expected form/);
        assert.match(app.alerts[0], /"vorn-todo-data-unreadable"/);
        assert.equal((await app.storage())['vorn-todo-data-unreadable'], text, 'the stored text is kept unchanged');
        assert.deepEqual(app.pageErrors, []);

        // A task added now survives a restart, and the notice is not repeated.
        await addTask(app, 'Added after the repair');
        await app.reload();
        assert.equal(app.alerts.length, 1);
        const stored = await app.storedDocument();
        const texts = Object.values(stored.tabs).flatMap((tab) => tab.tasks.map((task) => task.text));
        assert.ok(texts.includes('Added after the repair'), `the added task was saved: ${JSON.stringify(stored.tabs)}`);
        assert.equal(typeof stored.tabs, 'object');
        assert.ok(!Array.isArray(stored.tabs) && !Array.isArray(stored.groups));
        check(stored);
      });
    });
  }

  it('groups stored as an array make one group, not a new one at every start', async () => {
    const text = JSON.stringify(documentWith((d) => { d.groups = []; }));
    await env.withApp({ storage: { 'vorn-todo-data': text } }, async (app) => {
      await app.reload();
      await app.reload();
      assert.equal(Object.keys((await app.storedDocument()).groups).length, 1);
    });
  });

  it('shows the task of a well-formed list beside one that could not be read', async () => {
    const text = JSON.stringify(documentWith((d) => { d.tabs.tab_0_0 = null; d.tabs.tab_9_9 = 'x'; }));
    await env.withApp({ storage: { 'vorn-todo-data': text } }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Chores']);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), [TASK.text]);
    });
  });

  // Found by the loader's property test: with groups on, a list in a group that is gone was never shown.
  it('shows a list whose group is gone in the current group, and keeps it there', async () => {
    const document = documentWith((d) => {
      d.tabs.tab_2_2 = makeTab('tab_2_2', 'Errands', 'group_gone', { tasks: [makeTask('task_2', 'Buy stamps')] });
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Chores', 'Errands']);
      assert.equal((await app.storedDocument()).tabs.tab_2_2.groupId, GROUP.id);
    });
  });

  it('says nothing for a document whose members are merely missing', async () => {
    const document = documentWith(() => {});
    delete document.favouritesOrder;
    delete document.tabs[LIST.id].tasks[0].isFavourite;
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual(app.alerts, []);
      assert.equal((await app.storage())['vorn-todo-data-unreadable'], undefined);
    });
  });
});
