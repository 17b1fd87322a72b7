import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, keyed, makeDocument, makeGroup, makeTab, makeTask, storedDocument } from './harness/fixtures.mjs';
import { CONFIRM, SETTINGS } from './harness/settings-and-undo.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const CURRENT_DOCUMENT = makeDocument({
  tabs: keyed([makeTab('tab_old', 'Old list', 'group_old', { tasks: [makeTask('task_1', 'Old task')] })]),
  currentTabId: 'tab_old',
  taskCounter: 1,
  groups: keyed([makeGroup('group_old', 'Old group', 0)]),
  currentGroupId: 'group_old',
});

// What the user has before an import: a document, the legacy key, plan keys and preferences.
const CURRENT_STORAGE = storedDocument(CURRENT_DOCUMENT, {
  'vorn-task-data': JSON.stringify({ tabs: {} }),
  'vorn-do-plan-freeform-notes': '[{"id":"old"}]',
  'vorn-do-plan-old-only': 'gone after import',
  theme: 'light',
  language: 'en',
  currentView: 'lists',
});

const BACKUP_DOCUMENT = makeDocument({
  tabs: keyed([
    makeTab('tab_new', 'Restored list', 'group_new', {
      tasks: [makeTask('task_7', 'Restored task', { completed: true, completedAt: '2026-01-02T03:04:05.000Z' })],
      color: 'green',
    }),
    makeTab('tab_more', 'Second list', 'group_new'),
  ]),
  currentTabId: 'tab_more',
  taskCounter: 7,
  groups: keyed([makeGroup('group_new', 'Restored group', 0, { color: 'blue' })]),
  currentGroupId: 'group_new',
  enableGroups: true,
  enablePlan: true,
  favouritesOrder: ['task_7'],
});

const PLAN_DATA = {
  'freeform-notes': [{ id: 'n1', text: 'Trip' }],
  calendars: [],
  'active-group': 'work',
  'last-sync': '2026-01-31T10:00:00.000Z',
};

function backupFile(value, name = 'vorn-do-backup-2026-02-01.json') {
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  return { name, mimeType: 'application/json', buffer: Buffer.from(text) };
}

// Chooses a file the way the user does: the Import button opens the chooser, which gets the file.
async function chooseBackup(app, file) {
  await app.page.click(SETTINGS.openButton);
  const [chooser] = await Promise.all([
    app.page.waitForEvent('filechooser'),
    app.page.click(SETTINGS.importButton),
  ]);
  await chooser.setFiles(file);
}

async function restoreAndReload(app) {
  await app.page.waitForSelector(CONFIRM.dialog, { state: 'visible' });
  await Promise.all([app.page.waitForEvent('load'), app.page.click(CONFIRM.ok)]);
  await app.ready();
}

// Waits until the page has answered a refused file with its alert.
async function waitForAlert(app) {
  const deadline = Date.now() + 10000;
  while (app.alerts.length === 0 && Date.now() < deadline) await app.settle();
}

const REFUSED_FILES = [
  ['a file without tabs', { groups: {}, planData: {} }, 'Failed to import data: Invalid backup file format.'],
  ['a file whose tabs is empty text', { tabs: '' }, 'Failed to import data: Invalid backup file format.'],
  ['a file whose tabs is a list', { tabs: [makeTab('tab_x', 'X')] }, 'Failed to import data: Invalid backup file format.'],
  ['a file whose tabs is a number', { tabs: 5 }, 'Failed to import data: Invalid backup file format.'],
  ['a list without tasks', { tabs: { tab_x: { id: 'tab_x', name: 'X' } } }, 'Failed to import data: Invalid backup file format.'],
  ['a list whose tasks is not a list', { tabs: { tab_x: { id: 'tab_x', tasks: 'none' } } }, 'Failed to import data: Invalid backup file format.'],
  ['a list that is not a record', { tabs: { tab_x: 'X' } }, 'Failed to import data: Invalid backup file format.'],
  ['groups that are a list', { tabs: {}, groups: [] }, 'Failed to import data: Invalid backup file format.'],
  ['a group that is not a record', { tabs: {}, groups: { g: 3 } }, 'Failed to import data: Invalid backup file format.'],
  ['planData that is text', { tabs: {}, planData: 'notes' }, 'Failed to import data: Invalid backup file format.'],
  ['uiPrefs that are a list', { tabs: {}, uiPrefs: ['dark'] }, 'Failed to import data: Invalid backup file format.'],
  ['a JSON list', [{ tabs: {} }], 'Failed to import data: Invalid backup file format.'],
  ['JSON null', 'null', 'Failed to import data: Invalid backup file format.'],
  ['text that is not JSON', 'this is not a backup', /^Failed to import data: .+/],
  ['an empty file', '', /^Failed to import data: .+/],
];

describe('Importing a backup: refused files', () => {
  for (const [name, content, message] of REFUSED_FILES) {
    it(`refuses ${name} without asking and changes nothing`, async () => {
      await env.withApp({ storage: CURRENT_STORAGE }, async (app) => {
        const before = await app.storage();
        await chooseBackup(app, backupFile(content));
        await waitForAlert(app);
        assert.equal(app.alerts.length, 1);
        if (typeof message === 'string') assert.equal(app.alerts[0], message); else assert.match(app.alerts[0], message);
        assert.equal(await app.isShown(CONFIRM.dialog), false);
        assert.deepEqual(await app.storage(), before);
        assert.equal(await app.evaluate((selector) => document.querySelector(selector).value, SETTINGS.importInput), '');
      });
    });
  }
});

describe('Importing a backup: restoring', () => {
  it('asks first, then replaces the document, the plan keys and the preferences and reloads', async () => {
    await env.withApp({ storage: CURRENT_STORAGE }, async (app) => {
      const backup = { ...BACKUP_DOCUMENT, planData: PLAN_DATA, uiPrefs: { theme: 'dark', language: 'da', currentView: 'favourites' } };
      await chooseBackup(app, backupFile(backup));
      await app.page.waitForSelector(CONFIRM.dialog, { state: 'visible' });
      assert.equal(await app.page.textContent(CONFIRM.title), 'Restore Backup');
      assert.equal(await app.page.textContent(CONFIRM.message),
        'This will overwrite all your current data with the backup.\n\nAre you sure you want to proceed?');
      assert.equal(await app.page.textContent(CONFIRM.ok), 'Restore');
      assert.equal(await app.page.textContent(CONFIRM.cancel), 'Cancel');
      // The message's blank line shows as one.
      const lineHeight = await app.evaluate((selector) => {
        const node = document.querySelector(selector);
        return node.getBoundingClientRect().height / parseFloat(getComputedStyle(node).lineHeight);
      }, CONFIRM.message);
      assert.ok(lineHeight >= 3, `the message spans at least three lines, got ${lineHeight}`);

      await restoreAndReload(app);
      assert.deepEqual(app.alerts, ['Backup restored successfully! The app will now reload.']);
      const storage = await app.storage();
      assert.equal(storage['vorn-todo-data'], JSON.stringify(BACKUP_DOCUMENT));
      assert.equal(Object.hasOwn(storage, 'vorn-task-data'), false, 'the legacy key is removed');
      assert.equal(Object.hasOwn(storage, 'vorn-do-plan-old-only'), false);
      assert.equal(storage['vorn-do-plan-freeform-notes'], '[{"id":"n1","text":"Trip"}]');
      assert.equal(storage['vorn-do-plan-calendars'], '[]');
      assert.equal(storage['vorn-do-plan-active-group'], 'work');
      assert.equal(storage['vorn-do-plan-last-sync'], '2026-01-31T10:00:00.000Z');
      assert.equal(storage.theme, 'dark');
      assert.equal(storage.language, 'da');
      assert.equal(storage.currentView, 'favourites');

      // The reloaded page shows the restored data.
      const state = await app.state();
      assert.equal(state.currentGroupId, 'group_new');
      assert.equal(state.currentView, 'favourites');
      assert.equal(await app.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
      await app.page.click(SELECTORS.listsViewButton);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Restored list', 'Second list']);
    });
  });

  it('without planData removes every plan key; without uiPrefs keeps the preferences', async () => {
    await env.withApp({ storage: { ...CURRENT_STORAGE, theme: 'dark', language: 'da', currentView: 'favourites' } }, async (app) => {
      await chooseBackup(app, backupFile(BACKUP_DOCUMENT));
      await restoreAndReload(app);
      const storage = await app.storage();
      assert.deepEqual(Object.keys(storage).filter((key) => key.startsWith('vorn-do-plan-')), []);
      assert.equal(storage.theme, 'dark');
      assert.equal(storage.language, 'da');
      assert.equal(storage.currentView, 'favourites');
      assert.equal(storage['vorn-todo-data'], JSON.stringify(BACKUP_DOCUMENT));
    });
  });

  it('keeps preferences whose backup value is empty or not text', async () => {
    await env.withApp({ storage: { ...CURRENT_STORAGE, theme: 'dark' } }, async (app) => {
      await chooseBackup(app, backupFile({ ...BACKUP_DOCUMENT, uiPrefs: { theme: '', language: 7, currentView: 'favourites' } }));
      await restoreAndReload(app);
      const storage = await app.storage();
      assert.equal(storage.theme, 'dark');
      assert.equal(storage.language, 'en');
      assert.equal(storage.currentView, 'favourites');
    });
  });

  it('drops Basecamp secrets that a backup carries and leaves Basecamp not connected', async () => {
    const withSecrets = {
      ...BACKUP_DOCUMENT,
      basecampConfig: {
        accountId: '4242', accessToken: 'acc-secret', refreshToken: 'ref-secret', clientId: 'client',
        clientSecret: 'client-secret', email: 'me@example.test', isConnected: true,
      },
    };
    await env.withApp({ storage: CURRENT_STORAGE }, async (app) => {
      await chooseBackup(app, backupFile(withSecrets));
      await restoreAndReload(app);
      const storage = await app.storage();
      for (const value of Object.values(storage)) {
        for (const secret of ['acc-secret', 'ref-secret', 'client-secret']) assert.equal(value.includes(secret), false);
      }
      assert.deepEqual(JSON.parse(storage['vorn-todo-data']).basecampConfig, {
        accountId: '4242', accessToken: null, refreshToken: null, clientId: 'client',
        clientSecret: null, email: 'me@example.test', isConnected: false,
      });
      assert.equal((await app.state()).basecampConfig.isConnected, false);
    });
  });

  it('cancelling changes nothing, and choosing the same file again asks again', async () => {
    await env.withApp({ storage: CURRENT_STORAGE }, async (app) => {
      const before = await app.storage();
      const file = backupFile(BACKUP_DOCUMENT);
      await chooseBackup(app, file);
      await app.page.waitForSelector(CONFIRM.dialog, { state: 'visible' });
      await app.page.click(CONFIRM.cancel);
      assert.equal(await app.isShown(CONFIRM.dialog), false);
      assert.deepEqual(await app.storage(), before);
      assert.equal(await app.evaluate((selector) => document.querySelector(selector).value, SETTINGS.importInput), '');
      assert.deepEqual(app.alerts, []);

      await app.page.setInputFiles(SETTINGS.importInput, file);
      await app.page.waitForSelector(CONFIRM.dialog, { state: 'visible' });
      assert.equal(await app.page.textContent(CONFIRM.title), 'Restore Backup');
    });
  });

  it('the question is closed only by its buttons', async () => {
    await env.withApp({ storage: CURRENT_STORAGE }, async (app) => {
      await chooseBackup(app, backupFile(BACKUP_DOCUMENT));
      await app.page.waitForSelector(CONFIRM.dialog, { state: 'visible' });
      await app.page.keyboard.press('Escape');
      await app.page.mouse.click(5, 5);
      assert.equal(await app.isShown(CONFIRM.dialog), true);
    });
  });
});

describe('Importing a backup: a failing write', () => {
  const failingKeys = [
    ['the document', 'vorn-todo-data'],
    ['a plan key', 'vorn-do-plan-calendars'],
    ['a preference', 'language'],
  ];
  for (const [name, key] of failingKeys) {
    it(`puts everything back when writing ${name} fails, and says so`, async () => {
      await env.withApp({ storage: CURRENT_STORAGE }, async (app) => {
        const before = await app.storage();
        const backup = { ...BACKUP_DOCUMENT, planData: PLAN_DATA, uiPrefs: { theme: 'dark', language: 'da', currentView: 'favourites' } };
        await chooseBackup(app, backupFile(backup));
        await app.page.waitForSelector(CONFIRM.dialog, { state: 'visible' });
        await app.failWrites([key]);
        await app.page.click(CONFIRM.ok);
        await waitForAlert(app);
        assert.deepEqual(app.alerts, ['Failed to import data: the storage space is full. Your current data has been kept.']);
        assert.deepEqual(await app.storage(), before);
        assert.equal(await app.evaluate((selector) => document.querySelector(selector).value, SETTINGS.importInput), '');
        // The page was not reloaded and still shows the user's data.
        assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Old list']);
      });
    });
  }
});

describe('A backup round trip', () => {
  it('an exported backup imports into a fresh profile with identical stored data', async () => {
    const storage = storedDocument(BACKUP_DOCUMENT, {
      'vorn-do-plan-freeform-notes': '[{"id":"n1","text":"Trip"}]',
      'vorn-do-plan-calendars': '[]',
      'vorn-do-plan-active-group': 'work',
      'vorn-do-plan-last-sync': '2026-01-31T10:00:00.000Z',
      theme: 'dark',
      language: 'da',
      currentView: 'favourites',
    });
    let exported;
    let sourceStorage;
    await env.withApp({ storage }, async (app) => {
      sourceStorage = await app.storage();
      await app.page.click(SETTINGS.openButton);
      const [download] = await Promise.all([app.page.waitForEvent('download'), app.page.click(SETTINGS.exportButton)]);
      exported = await readFile(await download.path());
    });
    await env.withApp({}, async (app) => {
      await chooseBackup(app, { name: 'backup.json', mimeType: 'application/json', buffer: exported });
      await restoreAndReload(app);
      assert.deepEqual(await app.storage(), sourceStorage);
    });
  });
});
