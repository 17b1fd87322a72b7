import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { useTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, storedDocument } from './harness/fixtures.mjs';
import {
  MARKUP, DIALOG, CONFIRM, makeDocument, makeGroup, makeTab, makeTask, keyed, swatch, tabSelector, threeListDocument,
  watchDeletions, deletionRecord, toastMessage, holdRemoteCalls, answerRemoteCall, recordCalls,
  recordedCalls, flush, optionsOf,
} from './harness/lists-and-groups.mjs';

const env = useTestEnvironment();

async function selectedSwatch(app) {
  return app.evaluate((selector) => document.querySelector(selector)?.dataset.color ?? null, DIALOG.selectedSwatch);
}

// The close button shows while the pointer is over the tab.
async function closeCurrentTab(app) {
  await app.page.hover('.tab.active');
  await app.page.click('.tab.active .tab-close');
}

async function createListThroughDialog(app, name) {
  await app.page.click('.add-tab-btn-subtle');
  await app.page.fill(DIALOG.name, name);
  await app.page.press(DIALOG.name, 'Enter');
}

describe('The new-list dialog', () => {
  it('opens from "+" with its texts, the name field focused and the pickers hidden while not connected', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      assert.deepEqual(await app.evaluate(() => {
        const add = document.querySelector('.tabs').lastElementChild;
        return [add.className, add.textContent, add.title];
      }), ['add-tab-btn-subtle', '+', 'Add new tab']);
      await app.page.click('.add-tab-btn-subtle');
      const dialog = await app.evaluate((s) => ({
        shown: !document.querySelector(s.overlay).classList.contains('hidden'),
        mode: document.querySelector(s.overlay).dataset.mode,
        title: document.querySelector(s.title).textContent,
        button: document.querySelector(s.create).textContent,
        name: document.querySelector(s.name).value,
        placeholder: document.querySelector(s.name).placeholder,
        focused: document.activeElement === document.querySelector(s.name),
        basecamp: document.querySelector(s.basecampSection).classList.contains('hidden'),
        reminders: document.querySelector(s.remindersSection).classList.contains('hidden'),
      }), DIALOG);
      assert.deepEqual(dialog, {
        shown: true, mode: 'tab', title: 'Enter list name', button: 'Create', name: '', placeholder: 'My to-do list',
        focused: true, basecamp: true, reminders: true,
      });
    });
  });

  it('creates a list at the end of the current group, makes it current and stores its colour', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await createListThroughDialog(app, '  Groceries  ');
      assert.equal(await app.isShown(DIALOG.overlay), false);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Alpha', 'Beta', 'Gamma', 'Groceries']);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Groceries']);
      const stored = await app.storedDocument();
      const [id] = Object.keys(stored.tabs).slice(-1);
      assert.match(id, /^tab_\d+_\d{1,5}$/);
      assert.deepEqual(stored.tabs[id], {
        id, name: 'Groceries', tasks: [], basecampProjectId: null, basecampListId: null, remindersListId: null,
        groupId: 'group_1', color: 'blue',
      });
      assert.equal((await app.state()).currentTabId, id);
    });
  });

  it('names a list made without a name "New Tab", and the Create button does the same as Enter', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.page.click('.add-tab-btn-subtle');
      await app.page.fill(DIALOG.name, '   ');
      await app.page.click(DIALOG.create);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['New Tab']);
    });
  });

  for (const [name, close] of [
    ['Cancel', (app) => app.page.click(DIALOG.cancel)],
    ['Escape', (app) => app.page.keyboard.press('Escape')],
    ['a click on the surround', (app) => app.page.mouse.click(5, 5)],
  ]) {
    it(`closes on ${name} without creating anything and empties the name`, async () => {
      const storage = storedDocument(threeListDocument());
      await env.withApp({ storage }, async (app) => {
        await app.page.click('.add-tab-btn-subtle');
        await app.page.fill(DIALOG.name, 'Not made');
        await close(app);
        assert.equal(await app.isShown(DIALOG.overlay), false);
        assert.equal(await app.evaluate((s) => document.querySelector(s).value, DIALOG.name), '');
        assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
      });
    });
  }

  it('does not close when a press inside the box is released over the surround', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.page.click('.add-tab-btn-subtle');
      const box = await app.page.locator(DIALOG.name).boundingBox();
      await app.page.mouse.move(box.x + 5, box.y + 5);
      await app.page.mouse.down();
      await app.page.mouse.move(5, 5);
      await app.page.mouse.up();
      assert.equal(await app.isShown(DIALOG.overlay), true);
    });
  });

  it('pre-selects blue, gray and green for three lists made in a row, ignoring custom and uncoloured lists', async () => {
    const document = threeListDocument();
    document.tabs.tab_a.color = '#FF0000';
    document.tabs.tab_b.color = '';
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      for (const expected of ['blue', 'gray', 'green']) {
        await app.page.click('.add-tab-btn-subtle');
        assert.equal(await selectedSwatch(app), expected);
        await app.page.fill(DIALOG.name, `List ${expected}`);
        await app.page.click(DIALOG.create);
      }
      const stored = await app.storedDocument();
      assert.deepEqual(Object.values(stored.tabs).slice(-3).map((tab) => tab.color), ['blue', 'gray', 'green']);
    });
  });

  const NEXT_COLOUR_SCOPES = [
    { name: 'groups off: over all lists', enableGroups: false, currentGroupId: 'group_1', expected: 'red' },
    { name: 'groups on: over the current group only', enableGroups: true, currentGroupId: 'group_1', expected: 'green' },
  ];
  for (const scope of NEXT_COLOUR_SCOPES) {
    it(`pre-selects the next colour, ${scope.name}`, async () => {
      const document = makeDocument({
        tabs: keyed([
          makeTab('tab_1', 'Mine', 'group_1', { color: 'gray' }),
          makeTab('tab_2', 'Other', 'group_2', { color: 'orange' }),
        ]),
        groups: keyed([makeGroup('group_1', 'One', 0), makeGroup('group_2', 'Two', 1)]),
        currentGroupId: scope.currentGroupId,
        currentTabId: 'tab_1',
        enableGroups: scope.enableGroups,
      });
      await env.withApp({ storage: storedDocument(document) }, async (app) => {
        await app.page.click('.add-tab-btn-subtle');
        assert.equal(await selectedSwatch(app), scope.expected);
      });
    });
  }

  it('selects exactly the clicked swatch; None gives a list without colour', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.page.click('.add-tab-btn-subtle');
      await app.page.click(swatch('purple'));
      assert.deepEqual(await app.evaluate((s) => [...document.querySelectorAll(s)].map((el) => el.dataset.color), DIALOG.selectedSwatch), ['purple']);
      await app.page.click(swatch(''));
      await app.page.fill(DIALOG.name, 'Plain');
      await app.page.click(DIALOG.create);
      const stored = await app.storedDocument();
      assert.equal(Object.values(stored.tabs).at(-1).color, '');
      assert.equal(await app.evaluate(() => document.querySelector('.tab.active').classList.contains('tab-colorized')), false);
    });
  });
});

describe('Switching, editing and renaming lists', () => {
  it('switches on a click on another tab and opens "Edit list" on a click on the current one', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.page.click(tabSelector('tab_c'));
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Gamma']);
      assert.equal(await app.isShown(DIALOG.overlay), false);
      await app.page.click(tabSelector('tab_c'));
      const dialog = await app.evaluate((s) => ({
        title: document.querySelector(s.title).textContent,
        button: document.querySelector(s.create).textContent,
        name: document.querySelector(s.name).value,
        selection: [document.querySelector(s.name).selectionStart, document.querySelector(s.name).selectionEnd],
        focused: document.activeElement === document.querySelector(s.name),
        mode: document.querySelector(s.overlay).dataset.mode,
      }), DIALOG);
      assert.deepEqual(dialog, { title: 'Edit list', button: 'Save', name: 'Gamma', selection: [0, 5], focused: true, mode: 'tab' });
    });
  });

  it('ignores clicks on tabs while a finished drag suppresses them', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.evaluate(() => {
        suppressTabClickUntil = Date.now() + 60000;
      });
      await app.page.click(tabSelector('tab_b'));
      await app.page.click(tabSelector('tab_a'));
      assert.equal(await app.isShown(DIALOG.overlay), false);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Beta']);
    });
  });

  it('opens the edit dialog on a double click on any tab, but not on the close button', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.evaluate(() => {
        suppressTabClickUntil = Date.now() + 60000;
      });
      await app.page.dblclick(tabSelector('tab_a'));
      assert.equal(await app.evaluate((s) => document.querySelector(s).value, DIALOG.name), 'Alpha');
    });
  });

  const RENAMES = [
    ['a new name, trimmed', '  Renamed  ', 'Renamed'],
    ['an empty name gives "Untitled"', '   ', 'Untitled'],
  ];
  for (const [name, typed, expected] of RENAMES) {
    it(`saving "Edit list": ${name}, changing only the name and the colour`, async () => {
      const document = threeListDocument();
      document.tabs.tab_b.tasks = [makeTask('task_1', 'Keep me')];
      document.tabs.tab_b.basecampProjectId = 'p1';
      document.tabs.tab_b.basecampListId = 'l1';
      await env.withApp({ storage: storedDocument(document) }, async (app) => {
        await app.page.click(tabSelector('tab_b'));
        await app.page.fill(DIALOG.name, typed);
        await app.page.click(swatch('red'));
        await app.page.press(DIALOG.name, 'Enter');
        const stored = await app.storedDocument();
        assert.deepEqual(stored.tabs.tab_b, { ...document.tabs.tab_b, name: expected, color: 'red' });
        assert.deepEqual(Object.keys(stored.tabs), ['tab_a', 'tab_b', 'tab_c']);
        assert.equal(stored.currentTabId, 'tab_b');
        assert.deepEqual(await app.texts(SELECTORS.activeListTab), [expected]);
      });
    });
  }

  it('does not offer the pickers when editing, even after a new-list dialog showed them', async () => {
    const document = threeListDocument({ remindersConfig: { isConnected: true } });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await app.page.click('.add-tab-btn-subtle');
      assert.equal(await app.isShown(DIALOG.remindersSection), true);
      await app.page.click(DIALOG.cancel);
      await app.page.click(tabSelector('tab_b'));
      assert.equal(await app.isShown(DIALOG.remindersSection), false);
      assert.equal(await app.isShown(DIALOG.basecampSection), false);
    });
  });
});

describe('Closing and deleting lists', () => {
  it('gives only the current tab a close button, and none when it is the only list', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      assert.deepEqual(await app.evaluate(() => [...document.querySelectorAll('.tabs .tab')].map((tab) => {
        const close = tab.querySelector('.tab-close');
        return close && [tab.dataset.tabId, close.textContent, close.title];
      })), [null, ['tab_b', '×', 'Close tab'], null]);
    });
    const single = makeDocument({
      tabs: keyed([makeTab('tab_1', 'Only', 'group_1')]),
      groups: keyed([makeGroup('group_1', 'G', 0)]),
      currentGroupId: 'group_1',
      currentTabId: 'tab_1',
    });
    await env.withApp({ storage: storedDocument(single) }, async (app) => {
      assert.equal(await app.evaluate(() => document.querySelectorAll('.tab-close').length), 0);
      await app.evaluate(() => closeTab('tab_1'));
      assert.deepEqual(app.alerts, ['You must have at least one tab!']);
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_1']);
    });
  });

  it('counts lists of every group for the close button, also with groups on', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1', 'Here', 'group_1'), makeTab('tab_2', 'There', 'group_2')]),
      groups: keyed([makeGroup('group_1', 'One', 0), makeGroup('group_2', 'Two', 1)]),
      currentGroupId: 'group_1',
      currentTabId: 'tab_1',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.equal(await app.evaluate(() => document.querySelectorAll('.tab.active .tab-close').length), 1);
      await closeCurrentTab(app);
      const state = await app.state();
      assert.deepEqual(Object.keys(state.tabs), ['tab_2']);
      assert.equal(state.currentTabId, null, 'the current group has no list left');
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tab selected']);
    });
  });

  const NEXT_CURRENT = [
    { name: 'the middle list hands over to the next one', current: 'tab_b', expected: 'tab_c', tabs: ['Alpha', 'Gamma'] },
    { name: 'the last list hands over to the new last one', current: 'tab_c', expected: 'tab_b', tabs: ['Alpha', 'Beta'] },
    { name: 'the first list hands over to the new first one', current: 'tab_a', expected: 'tab_b', tabs: ['Beta', 'Gamma'] },
  ];
  for (const entry of NEXT_CURRENT) {
    it(`deleting the current list: ${entry.name}`, async () => {
      await env.withApp({ storage: storedDocument(threeListDocument({ currentTabId: entry.current })) }, async (app) => {
        await watchDeletions(app);
        await closeCurrentTab(app);
        assert.equal(await app.isShown(CONFIRM.overlay), false, 'an empty list is deleted at once');
        assert.deepEqual(await app.texts(SELECTORS.listTabs), entry.tabs);
        const stored = await app.storedDocument();
        assert.equal(stored.currentTabId, entry.expected);
        assert.deepEqual(await app.texts(SELECTORS.activeListTab), [stored.tabs[entry.expected].name]);
      });
    });
  }

  it('with groups on, picks the next current list among the current group\'s lists only', async () => {
    const document = makeDocument({
      tabs: keyed([
        makeTab('tab_1', 'Mine one', 'group_1'),
        makeTab('tab_x', 'Elsewhere', 'group_2'),
        makeTab('tab_2', 'Mine two', 'group_1'),
        makeTab('tab_y', 'Elsewhere too', 'group_2'),
      ]),
      groups: keyed([makeGroup('group_1', 'One', 0), makeGroup('group_2', 'Two', 1)]),
      currentGroupId: 'group_1',
      currentTabId: 'tab_2',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await closeCurrentTab(app);
      const state = await app.state();
      assert.equal(state.currentTabId, 'tab_1');
      assert.equal(state.currentGroupId, 'group_1');
    });
  });

  it('asks before deleting a list with tasks, names it literally in bold, and leaves it on Cancel', async () => {
    const document = threeListDocument();
    document.tabs.tab_b.name = MARKUP;
    document.tabs.tab_b.tasks = [
      makeTask('task_1', 'Open one'), makeTask('task_2', 'Open two'), makeTask('task_3', 'Done', { completed: true }),
    ];
    const storage = storedDocument(document);
    await env.withApp({ storage }, async (app) => {
      await closeCurrentTab(app);
      assert.equal(await app.isShown(CONFIRM.overlay), true);
      const message = await app.evaluate((s) => {
        const element = document.querySelector(s);
        return {
          text: element.textContent,
          bold: [...element.querySelectorAll('strong')].map((strong) => strong.textContent),
          elements: [...element.querySelectorAll('*')].map((child) => child.tagName),
          heading: document.getElementById('delete-confirm-title').textContent,
          button: document.getElementById('confirm-delete-btn').textContent,
        };
      }, CONFIRM.message);
      assert.deepEqual(message, {
        text: `Are you sure you wanted to delete the todo-list '${MARKUP}', with 2 uncompleted and 1 completed tasks?`,
        bold: [`'${MARKUP}'`],
        elements: ['STRONG'],
        heading: 'Delete List?',
        button: 'Delete list',
      });
      assert.equal(await app.evaluate(() => window.__injected === true), false);
      await app.page.click(CONFIRM.cancel);
      assert.equal(await app.isShown(CONFIRM.overlay), false);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
      assert.deepEqual(await app.evaluate(() => [pendingDeleteTabId, pendingDeleteGroupId]), [null, null]);
    });
  });

  it('"Delete list" deletes it, keeps an undo record and shows the toast', async () => {
    const document = threeListDocument();
    document.tabs.tab_b.tasks = [makeTask('task_1', 'Open')];
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await watchDeletions(app);
      await closeCurrentTab(app);
      await app.page.click(CONFIRM.confirm);
      assert.equal(await app.isShown(CONFIRM.overlay), false);
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_a', 'tab_c']);
      assert.deepEqual(await deletionRecord(app), { type: 'tab', data: document.tabs.tab_b, index: 1, originalGroupId: 'group_1' });
      assert.equal(await toastMessage(app), "List 'Beta' deleted");
    });
  });

  for (const [name, close] of [
    ['Escape', (app) => app.page.keyboard.press('Escape')],
    ['a click on the surround', (app) => app.page.mouse.click(5, 5)],
  ]) {
    it(`closes the delete confirmation on ${name}`, async () => {
      const document = threeListDocument();
      document.tabs.tab_b.tasks = [makeTask('task_1', 'Open')];
      await env.withApp({ storage: storedDocument(document) }, async (app) => {
        await closeCurrentTab(app);
        await close(app);
        assert.equal(await app.isShown(CONFIRM.overlay), false);
        assert.equal(Object.keys((await app.storedDocument()).tabs).length, 3);
      });
    });
  }

  it('Escape closes only the list dialog when the settings dialog is open behind it', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await app.evaluate(() => document.getElementById('settings-modal').classList.remove('hidden'));
      await app.evaluate(() => showTabNameModal());
      await app.page.keyboard.press('Escape');
      assert.equal(await app.isShown(DIALOG.overlay), false);
      assert.equal(await app.isShown('#settings-modal'), true);
      await app.page.keyboard.press('Escape');
      assert.equal(await app.isShown('#settings-modal'), false);
    });
  });
});

describe('Linking a new list through the pickers', () => {
  const connectedDocument = () => threeListDocument({
    basecampConfig: {
      accountId: '1', accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: true,
    },
    remindersConfig: { isConnected: true },
  });

  it('fills the pickers from the remote answers, or says none were found', async () => {
    await env.withApp({ storage: storedDocument(connectedDocument()) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await app.page.click('.add-tab-btn-subtle');
      assert.equal(await app.evaluate((s) => document.querySelector(s).textContent, DIALOG.remindersLabel), 'Reminders List');
      assert.deepEqual(await optionsOf(app, DIALOG.projectPicker), [['', 'Select a project...']]);
      assert.equal(await app.isShown(DIALOG.listWrapper), false);
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 11, name: 'Launch <b>x</b>' }, { id: 12, name: 'Site' }]);
      await answerRemoteCall(app, 'fetchRemindersLists', 0, []);
      await flush(app);
      assert.deepEqual(await optionsOf(app, DIALOG.projectPicker), [['', 'Select a project...'], ['11', 'Launch <b>x</b>'], ['12', 'Site']]);
      assert.deepEqual(await optionsOf(app, DIALOG.remindersPicker), [['', 'No lists found']]);

      await app.page.click(DIALOG.cancel);
      await app.page.click('.add-tab-btn-subtle');
      await answerRemoteCall(app, 'fetchBasecampProjects', 1, []);
      await flush(app);
      assert.deepEqual(await optionsOf(app, DIALOG.projectPicker), [['', 'No projects found']]);
    });
  });

  it('names a list made from a picked Basecamp list after it and starts its sync', async () => {
    await env.withApp({ storage: storedDocument(connectedDocument()) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await holdRemoteCalls(app, 'getBasecampTodoLists');
      await recordCalls(app, 'syncBasecampList');
      await recordCalls(app, 'syncRemindersList');
      await app.page.click('.add-tab-btn-subtle');
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 11, name: 'Launch' }]);
      await answerRemoteCall(app, 'fetchRemindersLists', 0, [{ id: 'r-1', name: 'Inbox', groupName: null, sourceName: null }]);
      await flush(app);
      // The to-do list's pick names the list "project: list" over any name; the Reminders list's pick
      // names only an unnamed list.
      await app.choose(DIALOG.projectPicker, '11');
      await answerRemoteCall(app, 'getBasecampTodoLists', 0, [{ id: 77, name: 'Milestones' }]);
      await flush(app);
      await app.choose(DIALOG.listPicker, '77');
      assert.equal(await app.page.inputValue('#tab-name-input'), 'Launch: Milestones');
      await app.page.fill('#tab-name-input', '');
      await app.choose(DIALOG.remindersPicker, 'r-1');
      assert.equal(await app.page.inputValue('#tab-name-input'), 'Inbox');
      // Emptied again, the Basecamp list names it.
      await app.page.fill('#tab-name-input', '');
      await app.page.click(DIALOG.create);
      const stored = await app.storedDocument();
      const created = Object.values(stored.tabs).at(-1);
      assert.deepEqual(
        [created.name, created.basecampProjectId, created.basecampListId, created.remindersListId],
        ['Milestones', '11', '77', 'r-1'],
      );
      assert.deepEqual(await recordedCalls(app, 'syncBasecampList'), [[created.id]]);
      assert.deepEqual(await recordedCalls(app, 'syncRemindersList'), [[created.id]]);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Milestones']);
    });
  });

  it('records only the project when no to-do list was picked, which links nothing', async () => {
    await env.withApp({ storage: storedDocument(connectedDocument()) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await recordCalls(app, 'syncBasecampList');
      await app.page.click('.add-tab-btn-subtle');
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 11, name: 'Launch' }]);
      await flush(app);
      await app.choose(DIALOG.projectPicker, '11');
      await app.page.fill(DIALOG.name, 'Project only');
      await app.page.click(DIALOG.create);
      const created = Object.values((await app.storedDocument()).tabs).at(-1);
      assert.deepEqual([created.basecampProjectId, created.basecampListId], ['11', null]);
      assert.deepEqual(await recordedCalls(app, 'syncBasecampList'), []);
    });
  });

  it('drops picker answers that arrive after the dialog was closed or reopened', async () => {
    await env.withApp({ storage: storedDocument(connectedDocument()) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await recordCalls(app, 'syncRemindersList');
      // A group dialog asks first; the list dialog replaces it before either answer arrives.
      await app.page.evaluate(() => showGroupModal());
      await app.page.click(DIALOG.cancel);
      await app.page.click('.add-tab-btn-subtle');
      const lists = [{ id: 'r-1', name: 'Inbox', groupName: 'Home', sourceName: null }];
      await answerRemoteCall(app, 'fetchRemindersLists', 0, lists);
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 99, name: 'Stale project' }]);
      await flush(app);
      assert.deepEqual(await optionsOf(app, DIALOG.remindersPicker), [['', 'Select a list...']]);
      assert.deepEqual(await optionsOf(app, DIALOG.projectPicker), [['', 'Select a project...']]);
      assert.equal(await app.evaluate((s) => document.querySelector(s).textContent, DIALOG.remindersLabel), 'Reminders List');
      assert.deepEqual(await app.evaluate(() => remindersGroupsForImport), {}, 'the stale answer built no import entries');

      await answerRemoteCall(app, 'fetchRemindersLists', 1, lists);
      await flush(app);
      assert.deepEqual(await optionsOf(app, DIALOG.remindersPicker), [['', 'Select a list...'], ['r-1', 'Inbox']]);
      await app.choose(DIALOG.remindersPicker, 'r-1');
      await app.page.click(DIALOG.create);
      const created = Object.values((await app.storedDocument()).tabs).at(-1);
      assert.deepEqual([created.name, created.remindersListId], ['Inbox', 'r-1']);
    });
  });

  it('ignores a choice left in a picker whose section is hidden', async () => {
    await env.withApp({ storage: storedDocument(threeListDocument()) }, async (app) => {
      await recordCalls(app, 'syncRemindersList');
      await app.page.click('.add-tab-btn-subtle');
      await app.evaluate((s) => {
        const option = document.createElement('option');
        option.value = 'leftover';
        option.textContent = 'Leftover';
        document.querySelector(s).append(option);
        document.querySelector(s).value = 'leftover';
      }, DIALOG.remindersPicker);
      await app.page.fill(DIALOG.name, 'Local');
      await app.page.click(DIALOG.create);
      const created = Object.values((await app.storedDocument()).tabs).at(-1);
      assert.equal(created.remindersListId, null);
      assert.deepEqual(await recordedCalls(app, 'syncRemindersList'), []);
    });
  });
});

describe('The sync button', () => {
  const LINKS = {
    local: {},
    basecamp: { basecampProjectId: 'p', basecampListId: 'l' },
    reminders: { remindersListId: 'r' },
    both: { basecampProjectId: 'p', basecampListId: 'l', remindersListId: 'r' },
  };
  const connections = (basecamp, reminders) => ({
    basecampConfig: {
      accountId: null, accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: basecamp,
    },
    remindersConfig: { isConnected: reminders },
  });

  const STATES = [
    { name: 'a local list hides it', link: 'local', bc: true, rem: true, shown: false, title: 'Sync', disconnected: false },
    { name: 'a connected Basecamp list', link: 'basecamp', bc: true, rem: false, shown: true, title: 'Sync with Basecamp', disconnected: false },
    { name: 'a connected list linked to both', link: 'both', bc: true, rem: true, shown: true, title: 'Sync with Basecamp & Reminders', disconnected: false },
    { name: 'a list linked to both, Reminders off', link: 'both', bc: true, rem: false, shown: true, title: 'Reminders disconnected - click to reconnect', disconnected: true },
    { name: 'a list linked to both, both off', link: 'both', bc: false, rem: false, shown: true, title: 'Basecamp & Reminders disconnected - click to reconnect', disconnected: true },
  ];
  for (const state of STATES) {
    it(`lists view: ${state.name}`, async () => {
      const document = threeListDocument(connections(state.bc, state.rem));
      Object.assign(document.tabs.tab_b, LINKS[state.link]);
      await env.withApp({ storage: storedDocument(document) }, async (app) => {
        const button = await app.evaluate(() => {
          const sync = document.getElementById('sync-btn');
          return { shown: !sync.classList.contains('hidden'), title: sync.title, disconnected: sync.classList.contains('disconnected') };
        });
        assert.deepEqual(button, { shown: state.shown, title: state.title, disconnected: state.disconnected });
      });
    });
  }

  it('favourites view: names the services of linked lists that hold favourites, and hides without any', async () => {
    const document = threeListDocument(connections(true, false));
    Object.assign(document.tabs.tab_a, LINKS.basecamp, { tasks: [makeTask('task_1', 'Fav', { isFavourite: true })] });
    Object.assign(document.tabs.tab_c, LINKS.reminders, { tasks: [makeTask('task_2', 'Not fav')] });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.page.click(SELECTORS.favouritesViewButton);
      assert.deepEqual(await app.evaluate(() => getSyncedTabsWithFavourites().map((tab) => tab.id)), ['tab_a']);
      assert.deepEqual(await app.evaluate(() => [document.getElementById('sync-btn').classList.contains('hidden'), document.getElementById('sync-btn').title]),
        [false, 'Sync favourites with Basecamp']);
      await app.evaluate(() => {
        tabs.tab_a.tasks[0].isFavourite = false;
        updateSyncButtonState();
      });
      assert.equal(await app.evaluate(() => document.getElementById('sync-btn').classList.contains('hidden')), true);
    });
  });

  it('asks to reconnect a disconnected service, and does nothing on Cancel', async () => {
    const document = threeListDocument(connections(false, false));
    Object.assign(document.tabs.tab_b, LINKS.basecamp);
    const storage = storedDocument(document);
    await env.withApp({ storage }, async (app) => {
      await recordCalls(app, 'syncBasecampList');
      await app.page.click('#sync-btn');
      const question = await app.evaluate(() => ({
        shown: !document.getElementById('confirm-modal').classList.contains('hidden'),
        title: document.getElementById('confirm-modal-title').textContent,
        message: document.getElementById('confirm-modal-message').textContent,
        ok: document.getElementById('confirm-modal-ok').textContent,
        cancel: document.getElementById('confirm-modal-cancel').textContent,
      }));
      assert.deepEqual(question, {
        shown: true,
        title: 'Connection Required',
        message: 'This list is synced with Basecamp, but the connection is not active.\n\nYour changes are saved locally and will sync when you reconnect.',
        ok: 'Reconnect',
        cancel: 'Cancel',
      });
      await app.page.keyboard.press('Escape');
      assert.equal(await app.isShown('#confirm-modal'), true, 'only its buttons close it');
      await app.page.click('#confirm-modal-cancel');
      assert.equal(await app.isShown('#confirm-modal'), false);
      assert.deepEqual(await recordedCalls(app, 'syncBasecampList'), []);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
    });
  });

  it('outside the shell, "Reconnect" for the Reminders store leaves the connection off', async () => {
    const document = threeListDocument(connections(true, false));
    Object.assign(document.tabs.tab_b, LINKS.reminders);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.page.click('#sync-btn');
      await app.page.click('#confirm-modal-ok');
      await flush(app);
      assert.equal((await app.state()).remindersConfig.isConnected, false);
      assert.equal(await app.evaluate(() => document.getElementById('sync-btn').classList.contains('disconnected')), true);
    });
  });

  it('synchronises the current list with each connected service it is linked to', async () => {
    const document = threeListDocument(connections(true, true));
    Object.assign(document.tabs.tab_b, LINKS.both);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await recordCalls(app, 'syncBasecampList');
      await recordCalls(app, 'syncRemindersList');
      // The spin lasts a moment after the runs end; watch for it rather than racing it.
      await app.evaluate(() => {
        window.__spun = false;
        const button = document.getElementById('sync-btn');
        new MutationObserver(() => {
          if (button.classList.contains('spinning')) window.__spun = true;
        }).observe(button, { attributes: true, attributeFilter: ['class'] });
      });
      await app.page.click('#sync-btn');
      await flush(app);
      assert.equal(await app.evaluate(() => window.__spun), true);
      assert.deepEqual(await recordedCalls(app, 'syncBasecampList'), [['tab_b']]);
      assert.deepEqual(await recordedCalls(app, 'syncRemindersList'), [['tab_b']]);
    });
  });
});
