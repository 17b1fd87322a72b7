import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import {
  SELECTORS, DEFAULT_BASECAMP_CONFIG, makeDocument, makeGroup, makeTab, makeTask, keyed, storedDocument,
} from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const ID_PATTERN = /^(tab|group)_\d+_(\d+)$/;

function assertGeneratedId(id, prefix) {
  const match = ID_PATTERN.exec(id);
  assert.ok(match, `${id} has the form ${prefix}_<ms>_<n>`);
  assert.equal(match[1], prefix);
  assert.ok(Number(match[2]) < 100000, `${id} ends in a number below 100000`);
}

describe('First start', () => {
  it('stores exactly one group "General", one list "Tasks" and the defaults', async () => {
    await env.withApp({}, async (app) => {
      const storage = await app.storage();
      assert.deepEqual(Object.keys(storage), ['vorn-todo-data'], 'nothing but the document is stored (no view, theme or language)');

      const stored = JSON.parse(storage['vorn-todo-data']);
      const [tabId] = Object.keys(stored.tabs);
      const [groupId] = Object.keys(stored.groups);
      assertGeneratedId(tabId, 'tab');
      assertGeneratedId(groupId, 'group');

      const expectedText = JSON.stringify({
        tabs: {
          [tabId]: {
            id: tabId,
            name: 'Tasks',
            tasks: [],
            basecampProjectId: null,
            basecampListId: null,
            remindersListId: null,
            groupId,
          },
        },
        currentTabId: null,
        taskCounter: 0,
        basecampConfig: DEFAULT_BASECAMP_CONFIG,
        remindersConfig: { isConnected: false },
        isDoneCollapsed: false,
        doneMaxHeight: 140,
        groups: { [groupId]: { id: groupId, name: 'General', order: 0 } },
        currentGroupId: groupId,
        enableGroups: false,
        enablePlan: false,
        favouritesOrder: [],
      });
      assert.equal(storage['vorn-todo-data'], expectedText);
    });
  });

  it('records only the document with the group but no list in the history', async () => {
    await env.withApp({}, async (app) => {
      const history = await app.evaluate(() => undoHistoryStack.map((text) => JSON.parse(text)));
      assert.equal(history.length, 1);
      assert.deepEqual(history[0].tabs, {});
      assert.deepEqual(Object.values(history[0].groups).map((group) => group.name), ['General']);
    });
  });

  it('shows the new list selected with its empty message', async () => {
    await env.withApp({}, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Tasks']);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Tasks']);
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tasks yet. Add one below!']);
      assert.equal(await app.isShown(SELECTORS.doneSection), false);
      assert.equal(await app.isShown(SELECTORS.groupBar), false, 'groups are off on a first start');
      const state = await app.state();
      assert.equal(state.currentTabId, Object.keys(state.tabs)[0], 'the list is selected on screen without being saved');
      assert.deepEqual(app.alerts, []);
    });
  });

  it('keeps the same document across a reload without saving again', async () => {
    await env.withApp({}, async (app) => {
      const before = await app.storedDocumentText();
      await app.reload();
      assert.equal(await app.storedDocumentText(), before);
      const state = await app.state();
      assert.equal(state.undoCount, 0);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Tasks']);
    });
  });
});

describe('Loading the stored document', () => {
  const defaults = {
    tabs: {},
    currentTabId: null,
    taskCounter: 0,
    basecampConfig: DEFAULT_BASECAMP_CONFIG,
    remindersConfig: { isConnected: false },
    isDoneCollapsed: false,
    doneMaxHeight: 140,
    groups: {},
    currentGroupId: null,
    enableGroups: false,
    enablePlan: false,
    favouritesOrder: [],
  };
  const someGroups = { g1: makeGroup('g1', 'One', 0) };

  const CASES = [
    { name: 'an empty object takes every default', stored: {}, expected: {} },
    {
      name: 'null, false, 0 and the empty text count as missing',
      stored: {
        tabs: null, currentTabId: false, taskCounter: '', basecampConfig: 0, remindersConfig: '',
        isDoneCollapsed: 0, groups: false, currentGroupId: '', favouritesOrder: 0,
      },
      expected: {},
    },
    { name: 'currentTabId 0 becomes null', stored: { currentTabId: 0 }, expected: {} },
    { name: 'taskCounter null becomes 0', stored: { taskCounter: null }, expected: {} },
    { name: 'stored values are taken as they are', stored: { currentTabId: 'tab_a', taskCounter: 12, favouritesOrder: ['task_3'] }, expected: { currentTabId: 'tab_a', taskCounter: 12, favouritesOrder: ['task_3'] } },
    { name: 'doneMaxHeight 0 stays 0', stored: { doneMaxHeight: 0 }, expected: { doneMaxHeight: 0 } },
    { name: 'doneMaxHeight null becomes 140', stored: { doneMaxHeight: null }, expected: {} },
    { name: 'doneMaxHeight 300 stays 300', stored: { doneMaxHeight: 300 }, expected: { doneMaxHeight: 300 } },
    { name: 'without enableGroups but with groups, groups are enabled', stored: { groups: someGroups }, expected: { groups: someGroups, enableGroups: true } },
    { name: 'without enableGroups and without groups, groups are disabled', stored: { groups: {} }, expected: {} },
    { name: 'a stored enableGroups false wins over existing groups', stored: { groups: someGroups, enableGroups: false }, expected: { groups: someGroups, enableGroups: false } },
    { name: 'enablePlan is taken when present', stored: { enablePlan: true }, expected: { enablePlan: true } },
    {
      name: 'connection records are taken when not empty',
      stored: { basecampConfig: { ...DEFAULT_BASECAMP_CONFIG, accountId: 7, isConnected: true }, remindersConfig: { isConnected: true } },
      expected: { basecampConfig: { ...DEFAULT_BASECAMP_CONFIG, accountId: 7, isConnected: true }, remindersConfig: { isConnected: true } },
    },
  ];

  for (const testCase of CASES) {
    it(testCase.name, async () => {
      await env.withApp({}, async (app) => {
        const state = await app.evaluate((text) => {
          localStorage.setItem('vorn-todo-data', text);
          loadData();
          return {
            tabs, currentTabId, taskCounter, basecampConfig, remindersConfig, isDoneCollapsed,
            doneMaxHeight, groups, currentGroupId, enableGroups, enablePlan, favouritesOrder,
          };
        }, JSON.stringify(testCase.stored));
        assert.deepEqual(state, { ...defaults, ...testCase.expected });
      });
    });
  }

  it('reads a save made by another window while its scripts were still loading, without an error', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1_1', 'Stored elsewhere', 'group_1_1')]),
      groups: keyed([makeGroup('group_1_1', 'G', 0)]),
      currentGroupId: 'group_1_1',
      currentTabId: 'tab_1_1',
    });
    // Right after the script that keeps the document has run, and before the others, another window stores
    // its document and the browser tells this one.
    const saveElsewhereEarly = {
      fn: (text) => {
        document.addEventListener('load', (event) => {
          if (!String(event.target.src).endsWith('/app/document.js')) return;
          localStorage.setItem('vorn-todo-data', text);
          window.dispatchEvent(new StorageEvent('storage', { key: 'vorn-todo-data', newValue: text, storageArea: localStorage }));
        }, true);
      },
      arg: JSON.stringify(document),
    };
    await env.withApp({ beforeLoad: [saveElsewhereEarly] }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Stored elsewhere']);
    });
  });

  it('leaves the state alone when neither key holds a document', async () => {
    await env.withApp({}, async (app) => {
      const state = await app.evaluate(() => {
        localStorage.removeItem('vorn-todo-data');
        taskCounter = 7;
        enablePlan = true;
        loadData();
        return { taskCounter, enablePlan, stored: localStorage.getItem('vorn-todo-data') };
      });
      assert.deepEqual(state, { taskCounter: 7, enablePlan: true, stored: null });
    });
  });

  it('copies a legacy document under the current key, compact, and keeps the legacy key', async () => {
    const legacy = makeDocument({ taskCounter: 4, enablePlan: true });
    const legacyText = JSON.stringify(legacy, null, 2);
    await env.withApp({}, async (app) => {
      const result = await app.evaluate((text) => {
        const historyBefore = undoHistoryStack.length;
        localStorage.removeItem('vorn-todo-data');
        localStorage.setItem('vorn-task-data', text);
        loadData();
        return {
          current: localStorage.getItem('vorn-todo-data'),
          legacy: localStorage.getItem('vorn-task-data'),
          taskCounter,
          enablePlan,
          historyGrew: undoHistoryStack.length !== historyBefore,
        };
      }, legacyText);
      assert.equal(result.current, JSON.stringify(legacy));
      assert.equal(result.legacy, legacyText);
      assert.equal(result.taskCounter, 4);
      assert.equal(result.enablePlan, true);
      assert.equal(result.historyGrew, false);
    });
  });

  it('starts from a legacy document when it is the only one', async () => {
    const legacy = makeDocument({
      tabs: keyed([makeTab('tab_1_1', 'Old list', 'group_1_1', { tasks: [makeTask('task_1', 'Kept task')] })]),
      groups: keyed([makeGroup('group_1_1', 'Old group', 0)]),
      currentGroupId: 'group_1_1',
      currentTabId: 'tab_1_1',
      taskCounter: 1,
    });
    const legacyText = JSON.stringify(legacy, null, 1);
    await env.withApp({ storage: { 'vorn-task-data': legacyText } }, async (app) => {
      const storage = await app.storage();
      assert.equal(storage['vorn-todo-data'], JSON.stringify(legacy));
      assert.equal(storage['vorn-task-data'], legacyText);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Old list']);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['Kept task']);
    });
  });

  it('prefers the current key over the legacy key', async () => {
    const current = makeDocument({
      tabs: keyed([makeTab('tab_1_1', 'Current', 'group_1_1')]),
      groups: keyed([makeGroup('group_1_1', 'G', 0)]),
      currentGroupId: 'group_1_1',
    });
    const legacy = makeDocument({ tabs: keyed([makeTab('tab_2_2', 'Legacy', 'group_1_1')]) });
    await env.withApp({ storage: storedDocument(current, { 'vorn-task-data': JSON.stringify(legacy) }) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Current']);
      assert.equal((await app.storage())['vorn-task-data'], JSON.stringify(legacy));
    });
  });

  it('reads the legacy key when the current key holds JSON null', async () => {
    const legacy = makeDocument({ taskCounter: 9 });
    await env.withApp({}, async (app) => {
      const result = await app.evaluate((text) => {
        localStorage.setItem('vorn-todo-data', 'null');
        localStorage.setItem('vorn-task-data', text);
        loadData();
        return { taskCounter, current: localStorage.getItem('vorn-todo-data') };
      }, JSON.stringify(legacy));
      assert.deepEqual(result, { taskCounter: 9, current: JSON.stringify(legacy) });
      assert.deepEqual(app.alerts, []);
    });
  });
});

describe('Saving the document', () => {
  it('writes the twelve members in order, compact, with lists in their stored order', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_9_9', 'Zeta', 'group_1_1'), makeTab('tab_1_1', 'Alpha', 'group_1_1'), makeTab('tab_5_5', 'Mu', 'group_1_1')]),
      groups: keyed([makeGroup('group_1_1', 'G', 0)]),
      currentGroupId: 'group_1_1',
      currentTabId: 'tab_1_1',
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const text = await app.evaluate(() => {
        taskCounter = 3;
        saveData();
        return localStorage.getItem('vorn-todo-data');
      });
      assert.equal(text, JSON.stringify({ ...document, taskCounter: 3 }));
      assert.deepEqual(Object.keys(JSON.parse(text)), [
        'tabs', 'currentTabId', 'taskCounter', 'basecampConfig', 'remindersConfig', 'isDoneCollapsed',
        'doneMaxHeight', 'groups', 'currentGroupId', 'enableGroups', 'enablePlan', 'favouritesOrder',
      ]);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Zeta', 'Alpha', 'Mu']);
    });
  });

  it('writes the Basecamp secrets as null and keeps them in memory', async () => {
    await env.withApp({}, async (app) => {
      const result = await app.evaluate(() => {
        basecampConfig = { ...basecampConfig, accessToken: 'a-token', refreshToken: 'r-token', clientSecret: 'secret', email: 'me@example.com' };
        saveData();
        return { stored: JSON.parse(localStorage.getItem('vorn-todo-data')).basecampConfig, memory: basecampConfig };
      });
      assert.deepEqual(result.stored, { ...DEFAULT_BASECAMP_CONFIG, email: 'me@example.com' });
      assert.equal(result.memory.accessToken, 'a-token');
    });
  });

  it('records the replaced text once, and a save of an unchanged state records nothing and keeps redo', async () => {
    await env.withApp({}, async (app) => {
      const result = await app.evaluate(() => {
        const before = localStorage.getItem('vorn-todo-data');
        undoHistoryStack = [];
        redoHistoryStack = ['redo-1'];
        enablePlan = true;
        saveData();
        const afterChange = { undo: [...undoHistoryStack], redo: [...redoHistoryStack] };
        redoHistoryStack = ['redo-2'];
        saveData();
        return { before, afterChange, afterRepeat: { undo: [...undoHistoryStack], redo: [...redoHistoryStack] } };
      });
      assert.deepEqual(result.afterChange, { undo: [result.before], redo: [] });
      assert.deepEqual(result.afterRepeat, { undo: [result.before], redo: ['redo-2'] });
    });
  });

  it('keeps at most 100 history entries, dropping the oldest', async () => {
    await env.withApp({}, async (app) => {
      const result = await app.evaluate(() => {
        undoHistoryStack = [];
        for (let counter = 1; counter <= 105; counter += 1) {
          taskCounter = counter;
          saveData();
        }
        return { length: undoHistoryStack.length, oldest: JSON.parse(undoHistoryStack[0]).taskCounter };
      });
      assert.deepEqual(result, { length: 100, oldest: 5 });
    });
  });

  it('records nothing while a history state is being applied', async () => {
    await env.withApp({}, async (app) => {
      const result = await app.evaluate(() => {
        undoHistoryStack = [];
        isApplyingHistoryState = true;
        taskCounter = 42;
        saveData();
        isApplyingHistoryState = false;
        return { undo: undoHistoryStack.length, stored: JSON.parse(localStorage.getItem('vorn-todo-data')).taskCounter };
      });
      assert.deepEqual(result, { undo: 0, stored: 42 });
    });
  });
});

describe('Saving one list', () => {
  const threeLists = () => makeDocument({
    tabs: keyed([
      makeTab('tab_1', 'One', 'group_1_1', { tasks: [makeTask('task_1', 'First'), makeTask('task_2', 'Second')] }),
      makeTab('tab_2', 'Two', 'group_1_1', { tasks: [makeTask('task_3', 'Kept dear', { isFavourite: true })] }),
      makeTab('tab_3', 'Three', 'group_1_1', { tasks: [makeTask('task_4', 'Elsewhere')] }),
    ]),
    groups: keyed([makeGroup('group_1_1', 'G', 0)]),
    currentGroupId: 'group_1_1',
    currentTabId: 'tab_1',
    taskCounter: 4,
  });

  it('stores the whole document after each change to a task, in whichever list the task is', async () => {
    await env.withApp({ storage: storedDocument(threeLists()) }, async (app) => {
      const steps = await app.evaluate(() => {
        const whole = () => localStorage.getItem('vorn-todo-data') === JSON.stringify(currentDocument());
        const changes = [
          ['add', () => addTask('Added here')],
          ['complete', () => toggleTask('task_1')],
          ['complete a favourite in another list', () => toggleTask('task_3')],
          ['reopen', () => toggleTask('task_1')],
          ['rename in another list', () => _saveTaskText('task_4', 'Renamed elsewhere')],
          ['delete', () => deleteTask('task_2')],
          ['reopen in another list', () => toggleTask('task_3')],
          ['add while notes typed in another list wait for their save', () => {
            _recordNotesEdit('task_4', '<p>Noted</p>');
            addTask('While the notes wait');
          }],
        ];
        return changes.map(([name, change]) => {
          change();
          return [name, whole()];
        });
      });
      assert.deepEqual(steps, steps.map(([name]) => [name, true]));
      const stored = JSON.parse(await app.storedDocumentText());
      assert.equal(stored.tabs.tab_2.tasks[0].completed, false);
      assert.equal(stored.tabs.tab_3.tasks[0].text, 'Renamed elsewhere');
      assert.deepEqual(stored.tabs.tab_1.tasks.map((task) => task.text), ['First', 'Added here', 'While the notes wait']);
      assert.equal(stored.tabs.tab_3.tasks[0].notes, '<p>Noted</p>');
    });
  });

  it('stores a list changed without its save being told within a moment, but never over another window\'s save', async () => {
    await env.withApp({ storage: storedDocument(threeLists()) }, async (app) => {
      const missed = await app.evaluate(() => {
        addTask('First told');
        tabs.tab_3.name = 'Changed quietly';
        addTask('Told');
        return JSON.parse(localStorage.getItem('vorn-todo-data')).tabs.tab_3.name;
      });
      assert.equal(missed, 'Three', 'the save named only the list it was told of');
      await app.page.waitForFunction(() => JSON.parse(localStorage.getItem('vorn-todo-data')).tabs.tab_3.name === 'Changed quietly',
        null, { timeout: 20000 });
      assert.equal(await app.evaluate(() => localStorage.getItem('vorn-todo-data') === JSON.stringify(currentDocument())), true);

      // The same slip, but another window saves before the moment comes: its text stays.
      await app.evaluate(() => {
        tabs.tab_2.name = 'Changed quietly too';
        addTask('Told again');
        localStorage.setItem('vorn-todo-data', JSON.stringify({ ...JSON.parse(localStorage.getItem('vorn-todo-data')), taskCounter: 99 }));
      });
      await app.page.waitForFunction(() => _listTextsCheckTimer === null, null, { timeout: 20000 });
      const stored = JSON.parse(await app.storedDocumentText());
      assert.equal(stored.taskCounter, 99);
      assert.equal(stored.tabs.tab_2.name, 'Two');
      // The slips above were made on purpose.
      await app.evaluate(() => { window.__vornSaveMismatches = []; });
    });
  });

  it('after an undo makes each list\'s text again while idle, and the next change then writes only its own list', async () => {
    await env.withApp({ storage: storedDocument(threeLists()) }, async (app) => {
      const undoThenIdle = async () => {
        await app.evaluate(() => {
          addTask('To be undone');
          performHistoryUndo();
        });
        await app.page.waitForFunction(() => _listTextsMaking === null, null, { timeout: 20000 });
      };
      await undoThenIdle();
      const steps = await app.evaluate(() => {
        const whole = () => localStorage.getItem('vorn-todo-data') === JSON.stringify(currentDocument());
        const changes = [
          ['complete in another list', () => toggleTask('task_3')],
          ['rename in a third list', () => _saveTaskText('task_4', 'Renamed after the undo')],
          ['add', () => addTask('Added after the undo')],
        ];
        return changes.map(([name, change]) => {
          change();
          return [name, whole()];
        });
      });
      assert.deepEqual(steps, steps.map(([name]) => [name, true]));

      // A list changed quietly right after an undo: the save names another list, so the text made while
      // idle is written for it (and the check a moment later stores the change).
      await undoThenIdle();
      const written = await app.evaluate(() => {
        tabs.tab_2.name = 'Changed quietly';
        addTask('Told');
        return JSON.parse(localStorage.getItem('vorn-todo-data')).tabs.tab_2.name;
      });
      assert.equal(written, 'Two');
      await app.page.waitForFunction(() => JSON.parse(localStorage.getItem('vorn-todo-data')).tabs.tab_2.name === 'Changed quietly',
        null, { timeout: 20000 });
      // The slip above was made on purpose.
      await app.evaluate(() => { window.__vornSaveMismatches = []; });
    });
  });
});

describe('Identifiers', () => {
  it('forms prefix, time and a random number below 100000', async () => {
    await env.withApp({}, async (app) => {
      const ids = await app.evaluate(() => [generateUniqueCollectionId('tab', {}), generateUniqueCollectionId('group', {})]);
      assertGeneratedId(ids[0], 'tab');
      assertGeneratedId(ids[1], 'group');
    });
  });

  it('draws again while the collection already holds the candidate', async () => {
    await env.withApp({}, async (app) => {
      const id = await app.evaluate(() => {
        const realNow = Date.now;
        const realRandom = Math.random;
        const draws = [0.5, 0.5, 0.25];
        Date.now = () => 1700000000000;
        Math.random = () => draws.shift();
        try {
          return generateUniqueCollectionId('tab', { tab_1700000000000_50000: {} });
        } finally {
          Date.now = realNow;
          Math.random = realRandom;
        }
      });
      assert.equal(id, 'tab_1700000000000_25000');
    });
  });

  it('gives a new list a fresh id in the current group, at the end of the list order', async () => {
    await env.withApp({}, async (app) => {
      const result = await app.evaluate(() => {
        const existing = Object.keys(tabs);
        const id = createNewTab('  Groceries  ');
        return { id, existing, order: Object.keys(tabs), record: tabs[id], currentGroupId };
      });
      assertGeneratedId(result.id, 'tab');
      assert.ok(!result.existing.includes(result.id));
      assert.deepEqual(result.order, [...result.existing, result.id]);
      assert.deepEqual(result.record, {
        id: result.id, name: 'Groceries', tasks: [], basecampProjectId: null, basecampListId: null,
        remindersListId: null, groupId: result.currentGroupId,
      });
    });
  });

  it('names an unnamed new list "New Tab" and an unnamed new group "New Group"', async () => {
    await env.withApp({}, async (app) => {
      const result = await app.evaluate(() => {
        const tabId = createNewTab('   ');
        const groupId = createGroup('');
        return { tab: tabs[tabId].name, group: groups[groupId], currentGroupId, groupCount: Object.keys(groups).length };
      });
      assert.equal(result.tab, 'New Tab');
      assert.equal(result.group.name, 'New Group');
      assert.equal(result.group.order, 1, 'order is the number of groups that existed before');
      assert.equal(result.currentGroupId, result.group.id);
      assert.equal(result.groupCount, 2);
    });
  });
});
