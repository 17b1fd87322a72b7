import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startTestEnvironment } from './harness/browser.mjs';
import { keyed, makeDocument, makeGroup, makeTab, makeTask, storedDocument } from './harness/fixtures.mjs';
import { SETTINGS, freezeClock } from './harness/settings-and-undo.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const DOCUMENT_MEMBERS = [
  'tabs', 'currentTabId', 'taskCounter', 'basecampConfig', 'remindersConfig', 'isDoneCollapsed', 'doneMaxHeight',
  'groups', 'currentGroupId', 'enableGroups', 'enablePlan', 'favouritesOrder',
];

// Clicks Export in the settings dialog and answers the downloaded file's name and text.
async function exportBackup(app) {
  await app.page.click(SETTINGS.openButton);
  const [download] = await Promise.all([
    app.page.waitForEvent('download'),
    app.page.click(SETTINGS.exportButton),
  ]);
  const text = await readFile(await download.path(), 'utf8');
  return { name: download.suggestedFilename(), text };
}

function linkedDocument(basecampConfig) {
  return makeDocument({
    tabs: keyed([
      makeTab('tab_1', 'Launch', 'group_1', {
        basecampProjectId: '77', basecampListId: 88, tasks: [makeTask('task_1', 'Ship', { basecampId: 99 })],
      }),
    ]),
    currentTabId: 'tab_1',
    taskCounter: 1,
    basecampConfig,
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    enableGroups: true,
  });
}

describe('Exporting a backup', () => {
  it('from a fresh start holds the twelve members, an empty planData and the default preferences', async () => {
    await env.withApp({}, async (app) => {
      const storedText = await app.storedDocumentText();
      const { name, text } = await exportBackup(app);
      assert.match(name, /^vorn-do-backup-\d{4}-\d{2}-\d{2}\.json$/);
      const backup = JSON.parse(text);
      assert.deepEqual(Object.keys(backup), [...DOCUMENT_MEMBERS, 'planData', 'uiPrefs']);
      assert.deepEqual(backup.planData, {});
      assert.deepEqual(backup.uiPrefs, { theme: 'system', language: 'en', currentView: 'lists' });
      assert.equal(text, JSON.stringify({ ...JSON.parse(storedText), planData: {}, uiPrefs: backup.uiPrefs }), 'compact, members as stored');
      assert.equal(text.includes('\n') || text.includes(': '), false);
    });
  });

  it('while connected to Basecamp writes no secrets and not connected, and keeps the links', async () => {
    // A document stored by an older version may still carry the secrets.
    const connected = {
      accountId: '4242', accessToken: 'acc-secret', refreshToken: 'ref-secret', clientId: 'client',
      clientSecret: 'client-secret', email: 'me@example.test', isConnected: true,
    };
    const document = linkedDocument(connected);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const { text } = await exportBackup(app);
      const backup = JSON.parse(text);
      assert.deepEqual(backup.basecampConfig, {
        accountId: '4242', accessToken: null, refreshToken: null, clientId: 'client',
        clientSecret: null, email: 'me@example.test', isConnected: false,
      });
      assert.deepEqual(Object.keys(backup.basecampConfig), Object.keys(connected));
      assert.deepEqual(backup.tabs, document.tabs);
      for (const secret of ['acc-secret', 'ref-secret', 'client-secret']) assert.equal(text.includes(secret), false);
    });
  });

  it('carries the plan keys, parsed where they are JSON, and the stored preferences', async () => {
    const storage = storedDocument(makeDocument(), {
      'vorn-do-plan-freeform-notes': JSON.stringify([{ id: 'n1', text: 'Trip' }]),
      'vorn-do-plan-calendars': '[]',
      'vorn-do-plan-active-group': 'work',
      'vorn-do-plan-last-sync': '2026-01-31T10:00:00.000Z',
      'vorn-do-plan-zoom': '1.5',
      'other-key': 'not exported',
      theme: 'dark',
      language: 'da',
      currentView: 'favourites',
    });
    await env.withApp({ storage }, async (app) => {
      const backup = JSON.parse((await exportBackup(app)).text);
      assert.deepEqual(backup.planData, {
        'freeform-notes': [{ id: 'n1', text: 'Trip' }],
        calendars: [],
        'active-group': 'work',
        'last-sync': '2026-01-31T10:00:00.000Z',
        zoom: 1.5,
      });
      assert.deepEqual(backup.uiPrefs, { theme: 'dark', language: 'da', currentView: 'favourites' });
      assert.equal(Object.hasOwn(backup, 'other-key'), false);
    });
  });

  it('names the file after the date in UTC', async () => {
    await env.withApp({}, async (app) => {
      const names = await app.evaluate(() => [
        backupFileName(new Date('2026-03-04T23:30:00-05:00')),
        backupFileName(new Date('2026-03-05T00:30:00+02:00')),
        backupFileName(new Date('2026-12-31T23:59:59.999Z')),
      ]);
      assert.deepEqual(names, [
        'vorn-do-backup-2026-03-05.json',
        'vorn-do-backup-2026-03-04.json',
        'vorn-do-backup-2026-12-31.json',
      ]);
    });
  });

  it('downloads through a blob link that is released only after the download has started', async () => {
    await env.withApp({}, async (app) => {
      await freezeClock(app, '2026-07-09T22:15:00.000Z');
      await app.evaluate(() => {
        window.__revoked = [];
        window.__created = [];
        const create = URL.createObjectURL.bind(URL);
        const revoke = URL.revokeObjectURL.bind(URL);
        URL.createObjectURL = (blob) => {
          const url = create(blob);
          window.__created.push({ url, type: blob.type });
          return url;
        };
        URL.revokeObjectURL = (url) => {
          window.__revoked.push(url);
          revoke(url);
        };
      });
      const { name } = await exportBackup(app);
      assert.equal(name, 'vorn-do-backup-2026-07-09.json');
      const created = await app.evaluate(() => window.__created);
      assert.equal(created.length, 1);
      assert.equal(created[0].type, 'application/json');
      assert.deepEqual(await app.evaluate(() => window.__revoked), [], 'still there right after the click');
      assert.equal(await app.evaluate(() => document.querySelectorAll('a[download]').length), 0, 'the link is gone');
      await app.page.clock.runFor(30000);
      assert.deepEqual(await app.evaluate(() => window.__revoked), [created[0].url]);
    });
  });

  it('says "No data to export!" when nothing is stored', async () => {
    await env.withApp({}, async (app) => {
      await app.evaluate(() => localStorage.removeItem('vorn-todo-data'));
      await app.page.click(SETTINGS.openButton);
      await app.page.click(SETTINGS.exportButton);
      await app.settle();
      assert.deepEqual(app.alerts, ['No data to export!']);
    });
  });

  it('says "Failed to export data." when the stored text cannot be read', async () => {
    await env.withApp({}, async (app) => {
      await app.evaluate(() => localStorage.setItem('vorn-todo-data', '{broken'));
      await app.page.click(SETTINGS.openButton);
      await app.page.click(SETTINGS.exportButton);
      await app.settle();
      assert.deepEqual(app.alerts, ['Failed to export data.']);
    });
  });
});
