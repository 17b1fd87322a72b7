import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS } from './harness/browser.mjs';
import { makeTab, storedDocument } from './harness/fixtures.mjs';
import { shellWithStore, linkedDocument, calls, settle } from './harness/reminders-store.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const R = {
  connectRow: '#reminders-connect-row',
  connect: '#reminders-connect-btn',
  status: '#reminders-status',
  disconnect: '#disconnect-reminders-btn',
  info: '#reminders-info',
};

const STORE = { lists: [{ id: 'home', name: 'Home' }, { id: 'work', name: 'Work' }], reminders: { home: [], work: [] } };

function disconnectedDocument() {
  return linkedDocument([], { remindersConfig: { isConnected: false } });
}

async function openSettings(app) {
  await app.page.click('#settings-btn');
}

async function connectionState(app) {
  return app.evaluate((r) => ({
    connectRow: !document.querySelector(r.connectRow).classList.contains('hidden'),
    status: !document.querySelector(r.status).classList.contains('hidden'),
    disconnect: !document.querySelector(r.disconnect).classList.contains('hidden'),
    button: document.querySelector(r.connect).textContent.trim(),
    disabled: document.querySelector(r.connect).disabled,
    icon: document.querySelector(r.connect).querySelector('svg') !== null,
    stored: JSON.parse(localStorage.getItem('vorn-todo-data')).remindersConfig.isConnected,
  }), R);
}

describe('Reminders connection in the settings dialog', () => {
  it('connects when the store has lists, and disconnect keeps the links', async () => {
    await env.withApp({ storage: storedDocument(disconnectedDocument()), beforeLoad: [shellWithStore(STORE)] }, async (app) => {
      await openSettings(app);
      assert.equal((await connectionState(app)).button, 'Connect to Reminders');
      assert.equal(await app.page.getAttribute('#sync-btn', 'class'), 'sync-btn disconnected');
      await app.page.click(R.connect);
      await app.page.waitForFunction(() => remindersConfig.isConnected === true);
      assert.deepEqual(await connectionState(app), {
        connectRow: false, status: true, disconnect: true, button: 'Connecting...', disabled: true, icon: false, stored: true,
      });
      assert.equal(await app.page.getAttribute('#sync-btn', 'title'), 'Sync with Reminders');
      assert.equal(await app.page.textContent(`${R.status} .connection-status`), 'Connected to Reminders');

      await app.page.click(R.disconnect);
      assert.deepEqual(await connectionState(app), {
        connectRow: true, status: false, disconnect: false, button: 'Connect Reminders', disabled: false, icon: true, stored: false,
      });
      assert.equal(await app.evaluate(() => tabs.tab_1.remindersListId), 'home');
      assert.equal(await app.page.getAttribute('#sync-btn', 'title'), 'Reminders disconnected - click to reconnect');
    });
  });

  it('says so twice when the store answers no lists, and stays off', async () => {
    const empty = { lists: [], reminders: {} };
    await env.withApp({ storage: storedDocument(disconnectedDocument()), beforeLoad: [shellWithStore(empty)] }, async (app) => {
      await openSettings(app);
      await app.page.click(R.connect);
      await app.page.waitForFunction(() => !document.querySelector('#reminders-connect-btn').disabled);
      assert.equal(app.alerts.length, 2);
      assert.ok(app.alerts[0].startsWith('Connected, but no Reminders lists were returned.\n\n'));
      assert.equal(app.alerts[1], 'Could not connect to Reminders. Please check permissions.');
      const state = await connectionState(app);
      assert.equal(state.stored, false);
      assert.equal(state.button, 'Connect Reminders');
    });
  });

  for (const answer of ['failure', 'error object']) {
    it(`sends the user to the store's folder when access is denied (${answer})`, async () => {
      await env.withApp({ storage: storedDocument(disconnectedDocument()), beforeLoad: [shellWithStore(STORE)] }, async (app) => {
        await app.evaluate((kind) => {
          if (kind === 'failure') {
            window.__failNext.fetch_reminders_lists = 'Ekbridge error: Permission denied';
          } else {
            window.__beforeAnswer.fetch_reminders_lists = () => { window.__store.lists = { error: 'PERMISSION DENIED' }; };
          }
        }, answer);
        await openSettings(app);
        await app.page.click(R.connect);
        await app.page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'open_reminders_privacy_settings'));
        await app.page.waitForFunction(() => !document.querySelector('#reminders-connect-btn').disabled);
        assert.deepEqual(app.alerts, ['Reminders access is currently denied.\n\nI will open macOS Privacy settings now. '
          + 'Enable access for this app, then click "Connect Reminders" again.']);
        assert.equal((await connectionState(app)).stored, false);
      });
    });
  }

  it('reports other failures with their text', async () => {
    await env.withApp({ storage: storedDocument(disconnectedDocument()), beforeLoad: [shellWithStore(STORE)] }, async (app) => {
      await app.evaluate(() => { window.__failNext.fetch_reminders_lists = 'Ekbridge not found at: "/x/ekbridge"'; });
      await openSettings(app);
      await app.page.click(R.connect);
      await app.page.waitForFunction(() => !document.querySelector('#reminders-connect-btn').disabled);
      assert.deepEqual(app.alerts, ['Failed to connect to Reminders: Ekbridge not found at: "/x/ekbridge"']);
    });
  });

  it('outside the shell the button is active and finds nothing to connect to', async () => {
    await env.withApp({ storage: storedDocument(disconnectedDocument()), userAgent: USER_AGENTS.linux }, async (app) => {
      await openSettings(app);
      await app.page.click(R.connect);
      await app.page.waitForFunction(() => !document.querySelector('#reminders-connect-btn').disabled);
      assert.deepEqual(app.alerts, ['Could not connect to Reminders. Please check permissions.']);
    });
  });

  it('is disabled on the non-macOS paths of the shell', async () => {
    await env.withApp({ storage: storedDocument(disconnectedDocument()), userAgent: USER_AGENTS.linux, beforeLoad: [shellWithStore(STORE)] }, async (app) => {
      await openSettings(app);
      const button = await app.evaluate((selector) => {
        const b = document.querySelector(selector);
        return { disabled: b.disabled, title: b.title, text: b.textContent, opacity: b.style.opacity, cursor: b.style.cursor };
      }, R.connect);
      assert.deepEqual(button, { disabled: true, title: 'Reminders integration is only available on macOS',
        text: ' Connect Reminders (macOS only)', opacity: '0.5', cursor: 'not-allowed' });
      await app.page.click(R.connect, { force: true });
      await settle(app);
      assert.deepEqual(await calls(app), []);
    });
  });

  it('shows the info paragraph from either button and speaks Danish', async () => {
    await env.withApp({ storage: storedDocument(linkedDocument([])), beforeLoad: [shellWithStore(STORE)] }, async (app) => {
      await openSettings(app);
      await app.page.click(`${R.status} .info-toggle-btn`);
      assert.equal(await app.isShown(R.info), true);
      assert.equal(await app.page.textContent(R.info), 'Import tasks from Reminders.');
      await app.choose('#language-select', 'da');
      assert.equal(await app.page.textContent(`${R.status} .connection-status`), 'Forbundet til Påmindelser');
      assert.equal(await app.page.textContent(R.disconnect), 'Afbryd forbindelse');
      assert.equal(await app.page.textContent(R.info), 'Importer opgaver fra Påmindelser.');
    });
  });
});

describe('Reminders pickers of the list and group dialogs', () => {
  it('names a new list after the picked store list and syncs it', async () => {
    const doc = linkedDocument([]);
    doc.tabs = { tab_0: makeTab('tab_0', 'Tasks', 'group_1') };
    doc.currentTabId = 'tab_0';
    const store = { ...STORE, reminders: { home: [], work: [{ id: 'work/a.ics', name: 'Report', completed: false, notes: '',
      creationDate: 1, completionDate: 0, lastModifiedDate: 1 }] } };
    await env.withApp({ storage: storedDocument(doc), beforeLoad: [shellWithStore(store)] }, async (app) => {
      await app.page.click('.add-tab-btn-subtle');
      await app.page.waitForFunction(() => document.querySelectorAll('#reminders-list-select option').length === 3);
      await app.choose('#reminders-list-select', 'work');
      assert.equal(await app.page.inputValue('#tab-name-input'), 'Work');
      await app.page.click('#create-tab-btn');
      await app.page.waitForFunction(() => Object.values(tabs).some((t) => t.remindersListId === 'work' && t.tasks.length === 1));
      assert.deepEqual(await app.texts('.tasks-container .task-item .task-text'), ['Report']);
      assert.deepEqual(await app.texts('.tabs .tab.active .tab-name'), ['Work']);
    });
  });

  it('in group mode fills the name without the count and clears a picked project', async () => {
    await env.withApp({ storage: storedDocument(linkedDocument([])), beforeLoad: [shellWithStore(STORE)] }, async (app) => {
      await app.evaluate(() => showGroupModal());
      await app.page.waitForFunction(() => document.querySelectorAll('#reminders-list-select option').length === 2);
      await app.evaluate(() => {
        const select = document.querySelector('#bc-project-select');
        select.append(new Option('Project', 'p1'));
        select.value = 'p1';
        document.querySelector('#bc-list-wrapper').classList.remove('hidden');
      });
      await app.choose('#reminders-list-select', 'group_0');
      assert.equal(await app.page.inputValue('#tab-name-input'), 'All Lists');
      assert.equal(await app.page.inputValue('#bc-project-select'), '');
      assert.equal(await app.isShown('#bc-list-wrapper'), false);
      assert.equal(await app.page.textContent('#create-tab-btn'), 'Import to-do lists from reminders group');
      // A name the user typed stays.
      await app.page.fill('#tab-name-input', 'Mine');
      await app.choose('#reminders-list-select', 'group_0');
      assert.equal(await app.page.inputValue('#tab-name-input'), 'Mine');
    });
  });
});
