import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, makeDocument, storedDocument } from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

// Makes the named keys fail to store, from before the page's own scripts run.
function failingWrites(keys) {
  return {
    fn: (failingKeys) => {
      window.__vornTestWriteFailure = { keys: failingKeys };
    },
    arg: keys,
  };
}

function assertFreshDocument(text) {
  const stored = JSON.parse(text);
  assert.deepEqual(Object.values(stored.groups).map((group) => group.name), ['General']);
  assert.deepEqual(Object.values(stored.tabs).map((tab) => tab.name), ['Tasks']);
}

describe('Unreadable stored document', () => {
  const UNREADABLE_TEXTS = [
    { name: 'text that is not JSON', text: '{"tabs": {"tab_1_1": ' },
    { name: 'a JSON number', text: '42' },
    { name: 'a JSON text', text: '"my tasks"' },
    { name: 'a JSON array', text: '[{"id":"task_1"}]' },
    { name: 'JSON true', text: 'true' },
    { name: 'JSON false', text: 'false' },
    { name: 'JSON zero', text: '0' },
  ];

  for (const { name, text } of UNREADABLE_TEXTS) {
    it(`keeps ${name} aside, tells the user once and starts fresh`, async () => {
      await env.withApp({ storage: { 'vorn-todo-data': text } }, async (app) => {
        const storage = await app.storage();
        assert.equal(storage['vorn-todo-data-unreadable'], text);
        assertFreshDocument(storage['vorn-todo-data']);
        assert.equal(app.alerts.length, 1);
        assert.match(app.alerts[0], /could not be read/);
        assert.match(app.alerts[0], /"vorn-todo-data-unreadable"/);
        assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Tasks'], 'the page is drawn');
      });
    });
  }

  it('never overwrites an earlier side copy: the next free numbered key is used', async () => {
    const storage = {
      'vorn-todo-data': 'broken {',
      'vorn-todo-data-unreadable': 'older broken text',
      'vorn-todo-data-unreadable-2': 'even older',
    };
    await env.withApp({ storage }, async (app) => {
      const after = await app.storage();
      assert.equal(after['vorn-todo-data-unreadable'], 'older broken text');
      assert.equal(after['vorn-todo-data-unreadable-2'], 'even older');
      assert.equal(after['vorn-todo-data-unreadable-3'], 'broken {');
      assert.match(app.alerts[0], /"vorn-todo-data-unreadable-3"/);
    });
  });

  it('does not copy the same text twice when it is already kept aside', async () => {
    const storage = { 'vorn-todo-data': 'broken {', 'vorn-todo-data-unreadable': 'broken {' };
    await env.withApp({ storage }, async (app) => {
      const keys = Object.keys(await app.storage()).filter((key) => key.startsWith('vorn-todo-data-unreadable'));
      assert.deepEqual(keys, ['vorn-todo-data-unreadable']);
      assert.equal(app.alerts.length, 1);
    });
  });

  it('says nothing more after the fresh document has been saved', async () => {
    await env.withApp({ storage: { 'vorn-todo-data': '[]' } }, async (app) => {
      assert.equal(app.alerts.length, 1);
      await app.reload();
      assert.equal(app.alerts.length, 1);
      assert.equal((await app.storage())['vorn-todo-data-unreadable'], '[]');
    });
  });

  it('puts the unreadable text on the undo stack with the first save, as any replaced text', async () => {
    await env.withApp({ storage: { 'vorn-todo-data': 'oops' } }, async (app) => {
      assert.equal(await app.evaluate(() => undoHistoryStack[0]), 'oops');
    });
  });

  it('keeps an unreadable legacy document aside and leaves the legacy key in place', async () => {
    await env.withApp({ storage: { 'vorn-task-data': '{not json' } }, async (app) => {
      const storage = await app.storage();
      assert.equal(storage['vorn-task-data-unreadable'], '{not json');
      assert.equal(storage['vorn-task-data'], '{not json');
      assertFreshDocument(storage['vorn-todo-data']);
      assert.equal(app.alerts.length, 1);
      assert.match(app.alerts[0], /"vorn-task-data-unreadable"/);
    });
  });

  it('treats JSON null as no document, with no side copy and no message', async () => {
    await env.withApp({ storage: { 'vorn-todo-data': 'null' } }, async (app) => {
      const storage = await app.storage();
      assert.equal(storage['vorn-todo-data-unreadable'], undefined);
      assertFreshDocument(storage['vorn-todo-data']);
      assert.deepEqual(app.alerts, []);
    });
  });

  it('does not save over unreadable text that could not be kept aside', async () => {
    const options = {
      storage: { 'vorn-todo-data': 'precious but broken' },
      beforeLoad: [failingWrites(['vorn-todo-data-unreadable'])],
    };
    await env.withApp(options, async (app) => {
      assert.equal(await app.storedDocumentText(), 'precious but broken');
      assert.equal(app.alerts.length, 2);
      assert.match(app.alerts[0], /could not be read, and it could not be kept aside \(the storage space is full\)/);
      assert.match(app.alerts[1], /could not be saved/);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Tasks'], 'the page is drawn all the same');

      const outcome = await app.evaluate(() => {
        try {
          saveData();
          return 'saved';
        } catch (error) {
          return error.message;
        }
      });
      assert.match(outcome, /could not be kept aside/);
      assert.equal(await app.storedDocumentText(), 'precious but broken');
    });
  });
});

describe('A save that cannot be written', () => {
  function saveAndReport(app) {
    return app.evaluate(() => {
      taskCounter += 1;
      try {
        saveData();
        return 'saved';
      } catch (error) {
        return error.name;
      }
    });
  }

  it('reaches the caller, leaves storage and history unchanged, and tells the user why', async () => {
    await env.withApp({}, async (app) => {
      const before = await app.storedDocumentText();
      const historyBefore = (await app.state()).undoCount;
      await app.failWrites(['vorn-todo-data']);

      assert.equal(await saveAndReport(app), 'QuotaExceededError');
      assert.equal(await app.storedDocumentText(), before);
      assert.equal((await app.state()).undoCount, historyBefore, 'nothing recorded for a save that did not happen');
      assert.equal(app.alerts.length, 1);
      assert.match(app.alerts[0], /could not be saved: the storage space is full/);
    });
  });

  it('tells the user once per run of failures', async () => {
    await env.withApp({}, async (app) => {
      await app.failWrites(['vorn-todo-data']);
      assert.equal(await saveAndReport(app), 'QuotaExceededError');
      assert.equal(await saveAndReport(app), 'QuotaExceededError');
      assert.equal(app.alerts.length, 1, 'the second failure in a row says nothing');

      await app.allowWrites();
      const historyBefore = (await app.state()).undoCount;
      assert.equal(await saveAndReport(app), 'saved');
      assert.equal((await app.state()).undoCount, historyBefore + 1);
      assert.equal((await app.storedDocument()).taskCounter, 3, 'the next good save writes every change made meanwhile');

      await app.failWrites(['vorn-todo-data']);
      assert.equal(await saveAndReport(app), 'QuotaExceededError');
      assert.equal(app.alerts.length, 2, 'a new run of failures is told again');
    });
  });

  it('lets the failure reach the operation that saved', async () => {
    await env.withApp({}, async (app) => {
      await app.failWrites(['vorn-todo-data']);
      const outcome = await app.evaluate(() => {
        try {
          createNewTab('Unsaved');
          return 'finished';
        } catch (error) {
          return error.name;
        }
      });
      assert.equal(outcome, 'QuotaExceededError');
    });
  });

  it('still starts and draws the page when nothing can be stored, telling the user once', async () => {
    await env.withApp({ beforeLoad: [failingWrites(null)] }, async (app) => {
      assert.deepEqual(await app.storage(), {});
      assert.equal(app.alerts.length, 1);
      assert.match(app.alerts[0], /could not be saved/);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Tasks']);
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tasks yet. Add one below!']);
      const state = await app.state();
      assert.deepEqual(Object.values(state.groups).map((group) => group.name), ['General']);
      assert.equal(state.currentGroupId, Object.keys(state.groups)[0]);
    });
  });

  it('keeps a theme choice on screen even when it cannot be stored', async () => {
    await env.withApp({ storage: storedDocument(makeDocument()) }, async (app) => {
      await app.failWrites(null);
      await app.choose(SELECTORS.themeSelect, 'dark');
      assert.equal(await app.evaluate(() => document.documentElement.dataset.theme), 'dark');
    });
  });
});
