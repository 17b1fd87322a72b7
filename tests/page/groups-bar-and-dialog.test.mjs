import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { useTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, storedDocument } from './harness/fixtures.mjs';
import {
  MARKUP, DIALOG, CONFIRM, makeDocument, makeGroup, makeTab, makeTask, keyed, swatch, groupSelector, watchDeletions,
  deletionRecord, toastMessage, holdRemoteCalls, answerRemoteCall, failRemoteCall, heldCallArgs, recordCalls,
  recordedCalls, flush, optionsOf,
} from './harness/lists-and-groups.mjs';

const env = useTestEnvironment();

// Three groups with orders 0, 1, 2: Work holds two lists, Home one, Empty none.
function threeGroupDocument(extra = {}) {
  return makeDocument({
    tabs: keyed([
      makeTab('tab_w1', 'Work one', 'group_work', { tasks: [makeTask('task_1', 'Open'), makeTask('task_2', 'Done', { completed: true })] }),
      makeTab('tab_h1', 'Home one', 'group_home', { tasks: [makeTask('task_3', 'Open too')] }),
      makeTab('tab_w2', 'Work two', 'group_work'),
    ]),
    groups: keyed([
      makeGroup('group_work', 'Work', 0, { color: 'blue' }),
      makeGroup('group_empty', 'Empty', 1),
      makeGroup('group_home', 'Home', 2, { color: 'gray' }),
    ]),
    currentGroupId: 'group_work',
    currentTabId: 'tab_w1',
    enableGroups: true,
    ...extra,
  });
}

const connected = {
  basecampConfig: {
    accountId: '1', accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: true,
  },
  remindersConfig: { isConnected: true },
};

async function deleteCurrentGroup(app) {
  await app.page.hover('.group-tab.active');
  await app.page.click('.group-tab.active .group-delete-btn');
}

function dialogState(app) {
  return app.evaluate((s) => ({
    shown: !document.querySelector(s.overlay).classList.contains('hidden'),
    mode: document.querySelector(s.overlay).dataset.mode,
    title: document.querySelector(s.title).textContent,
    button: document.querySelector(s.create).textContent,
    disabled: document.querySelector(s.create).disabled,
    name: document.querySelector(s.name).value,
    placeholder: document.querySelector(s.name).placeholder,
    basecampHidden: document.querySelector(s.basecampSection).classList.contains('hidden'),
    remindersHidden: document.querySelector(s.remindersSection).classList.contains('hidden'),
    swatch: document.querySelector(s.selectedSwatch)?.dataset.color ?? null,
  }), DIALOG);
}

describe('The group bar', () => {
  it('ends with "+", gives only the current group a delete button, and none with one group', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument()) }, async (app) => {
      assert.deepEqual(await app.evaluate(() => {
        const add = document.querySelector('.groups').lastElementChild;
        return [add.className, add.textContent, add.title];
      }), ['add-group-btn', '+', 'Add new group']);
      assert.deepEqual(await app.evaluate(() => [...document.querySelectorAll('.group-tab')].map((chip) => {
        const button = chip.querySelector('.group-delete-btn');
        return button && [chip.dataset.groupId, button.textContent, button.title];
      })), [['group_work', '×', 'Delete group'], null, null]);
    });
    const single = makeDocument({
      tabs: keyed([makeTab('tab_1', 'L', 'group_1')]),
      groups: keyed([makeGroup('group_1', 'Only', 0)]),
      currentGroupId: 'group_1',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(single) }, async (app) => {
      assert.equal(await app.evaluate(() => document.querySelectorAll('.group-delete-btn').length), 0);
      await app.evaluate(() => deleteGroup('group_1'));
      assert.deepEqual(app.alerts, ['You must have at least one group!']);
      assert.deepEqual(Object.keys((await app.storedDocument()).groups), ['group_1']);
    });
  });

  it('opens "Edit group" on a click on the current group, unless a finished drag suppresses clicks', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument()) }, async (app) => {
      await app.evaluate(() => {
        suppressGroupClickUntil = Date.now() + 60000;
      });
      await app.page.click(groupSelector('group_work'));
      await app.page.click(groupSelector('group_home'));
      assert.equal(await app.isShown(DIALOG.overlay), false);
      assert.equal((await app.state()).currentGroupId, 'group_work');
      await app.evaluate(() => {
        suppressGroupClickUntil = 0;
      });
      await app.page.click(groupSelector('group_work'));
      assert.deepEqual(await dialogState(app), {
        shown: true, mode: 'group-rename', title: 'Edit group', button: 'Save', disabled: false, name: 'Work',
        placeholder: 'My Group', basecampHidden: true, remindersHidden: true, swatch: 'blue',
      });
      assert.deepEqual(await app.evaluate((s) => {
        const input = document.querySelector(s);
        return [document.activeElement === input, input.selectionStart, input.selectionEnd];
      }, DIALOG.name), [true, 0, 4]);
    });
  });

  const RENAMES = [
    ['a new name, trimmed', '  Office ', 'Office'],
    ['an empty name gives "Untitled Group"', '', 'Untitled Group'],
  ];
  for (const [name, typed, expected] of RENAMES) {
    it(`saving "Edit group": ${name}, with the chosen colour`, async () => {
      await env.withApp({ storage: storedDocument(threeGroupDocument()) }, async (app) => {
        await app.page.click(groupSelector('group_work'));
        await app.page.fill(DIALOG.name, typed);
        await app.page.click(swatch('pink'));
        await app.page.press(DIALOG.name, 'Enter');
        const stored = await app.storedDocument();
        assert.deepEqual(stored.groups.group_work, { id: 'group_work', name: expected, order: 0, color: 'pink' });
        assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), [expected]);
        assert.deepEqual(await app.evaluate(() => [
          document.getElementById('tab-name-modal').dataset.mode, renamingGroupId,
          document.querySelector('.group-tab.active').classList.contains('tab-bg-pink'),
        ]), ['', null, true]);
      });
    });
  }

  it('shows a group name with markup characters literally', async () => {
    const document = threeGroupDocument();
    document.groups.group_work.name = MARKUP;
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual((await app.texts(SELECTORS.groupChips))[0], MARKUP);
      await app.page.click(groupSelector('group_work'));
      assert.equal(await app.evaluate((s) => document.querySelector(s).value, DIALOG.name), MARKUP);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.groups img, .groups b').length), 0);
    });
  });
});

describe('Creating groups', () => {
  it('opens the new-group dialog with the next colour over all groups', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument()) }, async (app) => {
      await app.page.click('.add-group-btn');
      assert.deepEqual(await dialogState(app), {
        shown: true, mode: 'group', title: 'Enter group name', button: 'Create Group', disabled: false, name: '',
        placeholder: 'My Group', basecampHidden: true, remindersHidden: true, swatch: 'green',
      });
      assert.equal(await app.evaluate((s) => document.activeElement === document.querySelector(s), DIALOG.name), true);
    });
  });

  it('creates an empty current group with the next order and its colour, leaving no list current', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument()) }, async (app) => {
      await app.page.click('.add-group-btn');
      await app.page.fill(DIALOG.name, ' Ideas ');
      await app.page.click(DIALOG.create);
      const stored = await app.storedDocument();
      const id = Object.keys(stored.groups).at(-1);
      assert.match(id, /^group_\d+_\d{1,5}$/);
      assert.deepEqual(stored.groups[id], { id, name: 'Ideas', order: 3, color: 'green' });
      assert.equal(stored.currentGroupId, id);
      assert.equal(stored.currentTabId, null);
      assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), ['Ideas']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), []);
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tab selected']);
      assert.deepEqual(await app.evaluate(() => [document.getElementById('tab-name-modal').classList.contains('hidden'),
        document.getElementById('tab-name-modal').dataset.mode]), [true, '']);
    });
  });

  it('names a group made without a name "New Group", and new lists join it', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument()) }, async (app) => {
      await app.page.click('.add-group-btn');
      await app.page.press(DIALOG.name, 'Enter');
      assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), ['New Group']);
      await app.page.click('.add-tab-btn-subtle');
      assert.equal(await app.evaluate((s) => document.querySelector(s).dataset.color, DIALOG.selectedSwatch), 'blue');
      await app.page.fill(DIALOG.name, 'First here');
      await app.page.press(DIALOG.name, 'Enter');
      const state = await app.state();
      assert.equal(state.tabs[state.currentTabId].groupId, state.currentGroupId);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['First here']);
    });
  });

  it('after deleting the middle of three groups, a new group gets order 2 and shows after the old order 2', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument({ currentGroupId: 'group_empty', currentTabId: null })) }, async (app) => {
      await deleteCurrentGroup(app);
      assert.equal(await app.isShown(CONFIRM.overlay), false, 'a group without lists goes at once');
      await app.page.click('.add-group-btn');
      await app.page.fill(DIALOG.name, 'Newest');
      await app.page.click(DIALOG.create);
      const stored = await app.storedDocument();
      assert.deepEqual(Object.values(stored.groups).map((group) => [group.name, group.order]), [['Work', 0], ['Home', 2], ['Newest', 2]]);
      assert.deepEqual(await app.texts(SELECTORS.groupChips), ['Work', 'Home', 'Newest']);
    });
  });
});

describe('Deleting groups', () => {
  it('asks before deleting a group with lists, with the counts over all its lists and its name in bold', async () => {
    const document = threeGroupDocument();
    document.groups.group_work.name = MARKUP;
    const storage = storedDocument(document);
    await env.withApp({ storage }, async (app) => {
      await deleteCurrentGroup(app);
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
        text: `Are you sure you want to delete the group '${MARKUP}'?\n\nThis will delete 2 lists containing 1 uncompleted and 1 completed tasks.`,
        bold: [`'${MARKUP}'`, '2 lists'],
        elements: ['STRONG', 'STRONG'],
        heading: 'Delete List?',
        button: 'Delete list',
      });
      assert.equal(await app.evaluate(() => window.__injected === true), false);
      await app.page.click(CONFIRM.cancel);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
    });
  });

  it('"Delete list" deletes the group with its lists, makes the first remaining group current and keeps an undo record', async () => {
    const document = threeGroupDocument();
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await watchDeletions(app);
      await deleteCurrentGroup(app);
      await app.page.click(CONFIRM.confirm);
      const stored = await app.storedDocument();
      assert.deepEqual(Object.keys(stored.groups), ['group_empty', 'group_home']);
      assert.deepEqual(Object.keys(stored.tabs), ['tab_h1']);
      assert.equal(stored.currentGroupId, 'group_empty', 'first remaining group in key order, not by order');
      assert.equal(stored.currentTabId, null);
      assert.deepEqual(await deletionRecord(app), {
        type: 'group', data: document.groups.group_work, tabs: [document.tabs.tab_w1, document.tabs.tab_w2], index: 0,
      });
      assert.equal(await toastMessage(app), "Group 'Work' deleted");
      assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), ['Empty']);
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tab selected']);
    });
  });

  it('selects the first list of the group that becomes current', async () => {
    const document = threeGroupDocument({ currentGroupId: 'group_home', currentTabId: 'tab_h1' });
    document.groups = keyed([
      makeGroup('group_home', 'Home', 2), makeGroup('group_work', 'Work', 0), makeGroup('group_empty', 'Empty', 1),
    ]);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await deleteCurrentGroup(app);
      await app.page.click(CONFIRM.confirm);
      const stored = await app.storedDocument();
      assert.deepEqual([stored.currentGroupId, stored.currentTabId], ['group_work', 'tab_w1']);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Work one']);
    });
  });

  it('deleting a group that holds every list leaves no list at all, and a list can be made again', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1', 'One', 'group_all'), makeTab('tab_2', 'Two', 'group_all')]),
      groups: keyed([makeGroup('group_all', 'All', 0), makeGroup('group_none', 'None', 1)]),
      currentGroupId: 'group_all',
      currentTabId: 'tab_2',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await deleteCurrentGroup(app);
      await app.page.click(CONFIRM.confirm);
      const stored = await app.storedDocument();
      assert.deepEqual([stored.tabs, stored.currentGroupId, stored.currentTabId], [{}, 'group_none', null]);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), []);
      assert.equal(await app.isShown('#sync-btn'), false);
      await app.page.click('.add-tab-btn-subtle');
      await app.page.fill(DIALOG.name, 'Fresh');
      await app.page.click(DIALOG.create);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Fresh']);
      assert.equal((await app.state()).tabs[(await app.state()).currentTabId].groupId, 'group_none');
    });
  });
});

describe('Turning groups off and on', () => {
  it('off shows every list and hides the bar; on again makes the current group\'s first list current', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument({ currentTabId: 'tab_w2' })) }, async (app) => {
      await app.evaluate(() => setGroupsEnabled(false));
      assert.equal(await app.isShown(SELECTORS.groupBar), false);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Work one', 'Home one', 'Work two']);
      assert.deepEqual((await app.storedDocument()).enableGroups, false);
      await app.page.click('.tab[data-tab-id="tab_h1"]');
      assert.equal((await app.state()).currentGroupId, 'group_home', 'a list of another group takes its group along');

      await app.evaluate(() => setGroupsEnabled(true));
      assert.equal(await app.isShown(SELECTORS.groupBar), true);
      const state = await app.state();
      assert.deepEqual([state.enableGroups, state.currentGroupId, state.currentTabId], [true, 'group_home', 'tab_h1']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Home one']);
    });
  });

  it('on with a current group that no longer exists switches to the first group in key order', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument({ enableGroups: false })) }, async (app) => {
      await app.evaluate(() => {
        currentGroupId = 'group_gone';
        setGroupsEnabled(true);
      });
      const state = await app.state();
      assert.deepEqual([state.currentGroupId, state.currentTabId], ['group_work', 'tab_w1']);
    });
  });

  it('on without any group creates "General" without a colour', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument({ enableGroups: false })) }, async (app) => {
      await app.evaluate(() => {
        groups = {};
        currentGroupId = null;
        setGroupsEnabled(true);
      });
      const stored = await app.storedDocument();
      const [group] = Object.values(stored.groups);
      assert.deepEqual(Object.keys(group), ['id', 'name', 'order']);
      assert.equal(group.name, 'General');
      assert.equal((await app.state()).currentGroupId, group.id);
    });
  });
});

describe('Importing a group', () => {
  it('imports every to-do list of a Basecamp project as linked lists of the new group', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument(connected)) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await holdRemoteCalls(app, 'getBasecampTodoLists');
      await recordCalls(app, 'syncBasecampList');
      await app.page.click('.add-group-btn');
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 5, name: 'Launch' }]);
      await flush(app);
      await app.choose(DIALOG.projectPicker, '5');
      await app.evaluate(() => updateGroupImportButtonLabel());
      assert.equal((await dialogState(app)).button, 'Import to-do lists from project');
      await app.page.fill(DIALOG.name, 'Launch');
      await app.page.click(DIALOG.create);
      const waiting = await dialogState(app);
      assert.deepEqual([waiting.shown, waiting.button, waiting.disabled], [true, 'Importing...', true]);
      assert.deepEqual(await heldCallArgs(app, 'getBasecampTodoLists'), [['5']]);
      await answerRemoteCall(app, 'getBasecampTodoLists', 0, [{ id: 1, name: 'Design' }, { id: 2, name: 'Build' }, { id: 3, name: 'Ship' }]);
      await flush(app);

      const stored = await app.storedDocument();
      const groupId = stored.currentGroupId;
      const imported = Object.values(stored.tabs).filter((tab) => tab.groupId === groupId);
      assert.deepEqual(imported.map((tab) => [tab.name, tab.basecampProjectId, tab.basecampListId, tab.remindersListId, 'color' in tab]), [
        ['Design', '5', 1, null, false], ['Build', '5', 2, null, false], ['Ship', '5', 3, null, false],
      ]);
      assert.equal((await app.state()).currentTabId, imported[0].id);
      assert.deepEqual((await recordedCalls(app, 'syncBasecampList')).map(([id]) => id), imported.map((tab) => tab.id));
      const done = await dialogState(app);
      assert.deepEqual([done.shown, done.mode, done.button, done.disabled], [false, '', 'Create Group', false]);
    });
  });

  it('reports a failed Basecamp import and keeps the group', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument(connected)) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await holdRemoteCalls(app, 'getBasecampTodoLists');
      await app.page.click('.add-group-btn');
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 5, name: 'Launch' }]);
      await flush(app);
      await app.choose(DIALOG.projectPicker, '5');
      await app.page.click(DIALOG.create);
      await failRemoteCall(app, 'getBasecampTodoLists', 0, 'offline');
      await flush(app);
      assert.deepEqual(app.alerts, ['Failed to import all lists from Basecamp.']);
      const stored = await app.storedDocument();
      // The empty name took the picked project's name.
      assert.equal(stored.groups[stored.currentGroupId].name, 'Launch');
      assert.equal((await dialogState(app)).shown, false);
    });
  });

  it('offers the reminders lists by group in first-seen order and imports the chosen one', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument(connected)) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await recordCalls(app, 'syncRemindersList');
      await app.page.click('.add-group-btn');
      assert.equal(await app.evaluate((s) => document.querySelector(s).textContent, DIALOG.remindersLabel), 'Reminders List Group');
      await answerRemoteCall(app, 'fetchRemindersLists', 0, [
        { id: 'r1', name: 'One', groupName: 'A', sourceName: 'iCloud' },
        { id: 'r2', name: 'Two', groupName: ' ', sourceName: null },
        { id: 'r3', name: 'Three', groupName: ' A ', sourceName: null },
        { id: 'r4', name: 'Four', groupName: 'B', sourceName: null },
      ]);
      await flush(app);
      assert.deepEqual(await optionsOf(app, DIALOG.remindersPicker), [
        ['', 'Select a list group...'], ['group_0', 'A (2 lists)'], ['group_1', 'All Lists (1 lists)'], ['group_2', 'B (1 lists)'],
      ]);
      await app.choose(DIALOG.remindersPicker, 'group_0');
      await app.evaluate(() => updateGroupImportButtonLabel());
      assert.equal((await dialogState(app)).button, 'Import to-do lists from reminders group');
      await app.page.fill(DIALOG.name, 'A');
      await app.page.click(DIALOG.create);
      const stored = await app.storedDocument();
      const imported = Object.values(stored.tabs).filter((tab) => tab.groupId === stored.currentGroupId);
      assert.deepEqual(imported.map((tab) => [tab.name, tab.remindersListId, tab.basecampListId]), [['One', 'r1', null], ['Three', 'r3', null]]);
      assert.deepEqual((await recordedCalls(app, 'syncRemindersList')).map(([id]) => id), imported.map((tab) => tab.id));
      assert.equal((await app.state()).currentTabId, imported[0].id);
    });
  });

  it('says when the reminders store has no lists', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument(connected)) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await app.page.click('.add-group-btn');
      await answerRemoteCall(app, 'fetchRemindersLists', 0, []);
      await flush(app);
      assert.deepEqual(await optionsOf(app, DIALOG.remindersPicker), [['', 'No list groups found']]);
      assert.equal((await dialogState(app)).button, 'Create Group');
    });
  });

  it('a Basecamp import that finishes after the dialog was reopened leaves the new dialog alone', async () => {
    await env.withApp({ storage: storedDocument(threeGroupDocument(connected)) }, async (app) => {
      await holdRemoteCalls(app, 'fetchBasecampProjects');
      await holdRemoteCalls(app, 'fetchRemindersLists');
      await holdRemoteCalls(app, 'getBasecampTodoLists');
      await app.page.click('.add-group-btn');
      await answerRemoteCall(app, 'fetchBasecampProjects', 0, [{ id: 5, name: 'Launch' }]);
      await flush(app);
      await app.choose(DIALOG.projectPicker, '5');
      await app.page.click(DIALOG.create);
      await app.page.keyboard.press('Escape');
      await app.page.click('.add-tab-btn-subtle');
      await app.page.fill(DIALOG.name, 'Typing');
      await answerRemoteCall(app, 'getBasecampTodoLists', 0, [{ id: 1, name: 'Design' }]);
      await flush(app);
      const state = await dialogState(app);
      assert.deepEqual([state.shown, state.mode, state.title, state.button, state.disabled, state.name],
        [true, 'tab', 'Enter list name', 'Create', false, 'Typing']);
      const stored = await app.storedDocument();
      assert.deepEqual(Object.values(stored.tabs).filter((tab) => tab.groupId === stored.currentGroupId).map((tab) => tab.name), ['Design']);
    });
  });
});
