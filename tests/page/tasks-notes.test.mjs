import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { makeTask, storedDocument } from './harness/fixtures.mjs';
import { CLOCK_START, oneListDocument, openWithClock, row, storedTask } from './harness/task-fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

async function withClockApp(options, body) {
  const app = await openWithClock(env, options);
  try {
    await body(app);
    assert.deepEqual(app.pageErrors.map(String), []);
  } finally {
    await app.close();
  }
}

async function openNotes(app, taskId) {
  await app.page.hover(row(taskId));
  await app.page.click(`${row(taskId)} .notes-btn`);
  await app.page.waitForSelector(`${row(taskId)} .ql-editor`);
}

function editorHtml(app, taskId) {
  return app.evaluate((selector) => document.querySelector(`${selector} .ql-editor`).innerHTML, row(taskId));
}

function notesButton(app, taskId) {
  return app.evaluate((selector) => {
    const button = document.querySelector(`${selector} .notes-btn`);
    return {
      hasNotes: button.classList.contains('has-notes'),
      active: button.classList.contains('active'),
      alwaysShown: button.parentElement.classList.contains('task-shown-actions'),
    };
  }, row(taskId));
}

const RICH_NOTES = '<p>Outline <strong>goals</strong></p>';
const PLAIN_NOTES = 'milk\neggs < 12';

describe('Task notes', () => {
  it('opening the notes shows them without changing what is stored', async () => {
    const tasks = [
      makeTask('task_1', 'Rich', { notes: RICH_NOTES, notesChangedAt: '2025-12-01T00:00:00.000Z' }),
      makeTask('task_2', 'Plain', { notes: PLAIN_NOTES, notesChangedAt: '2025-12-02T00:00:00.000Z' }),
    ];
    const storage = storedDocument(oneListDocument(tasks));
    await withClockApp({ storage }, async (app) => {
      assert.deepEqual(await notesButton(app, 'task_1'), { hasNotes: true, active: false, alwaysShown: true });
      await openNotes(app, 'task_1');
      await openNotes(app, 'task_2');
      await app.page.clock.runFor(5000);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data'], 'nothing saved');
      assert.deepEqual(await app.evaluate(() => [tabs.tab_1.tasks[0].notes, tabs.tab_1.tasks[0].notesChangedAt]),
        [RICH_NOTES, '2025-12-01T00:00:00.000Z'], 'nothing changed in memory either');
      assert.equal(await editorHtml(app, 'task_1'), RICH_NOTES);
      assert.equal(await editorHtml(app, 'task_2'), '<p>milk</p><p>eggs &lt; 12</p>', 'plain notes keep their lines');
      assert.deepEqual(await notesButton(app, 'task_1'), { hasNotes: true, active: true, alwaysShown: true });
      const container = await app.evaluate((selector) => {
        const node = document.querySelector(`${selector} .notes-container`);
        return { id: node.id, open: node.classList.contains('open'), editorId: node.querySelector('.ql-container').id };
      }, row('task_1'));
      assert.deepEqual(container, { id: 'notes-task_1', open: true, editorId: 'editor-task_1' });
    });
  });

  it('the first opening waits for the editor; a failed load says so, loses nothing and is tried again', async () => {
    const storage = storedDocument(oneListDocument([
      makeTask('task_1', 'Rich', { notes: RICH_NOTES, notesChangedAt: '2025-12-01T00:00:00.000Z' }),
    ]));
    await withClockApp({ storage }, async (app) => {
      let refuse = true;
      await app.page.route('**/quill.js', (route) => (refuse ? route.abort() : route.continue()));
      await app.page.hover(row('task_1'));
      await app.page.click(`${row('task_1')} .notes-btn`);
      const error = await app.page.waitForSelector(`${row('task_1')} .notes-container.open .notes-editor-error`);
      assert.equal(await error.textContent(),
        'The notes editor could not be loaded. Close the notes and open them again to try again.');
      assert.equal(await app.evaluate((selector) => document.querySelector(`${selector} .ql-editor`), row('task_1')), null);

      refuse = false;
      await app.page.click(`${row('task_1')} .notes-btn`);
      await openNotes(app, 'task_1');
      assert.equal(await editorHtml(app, 'task_1'), RICH_NOTES);
      assert.equal(await app.evaluate((selector) => document.querySelectorAll(`${selector} .notes-editor-error`).length,
        row('task_1')), 0, 'the message went with the retry');
      assert.equal(await app.evaluate(() => document.activeElement.classList.contains('ql-editor')), true, 'ready to write');
      await app.page.clock.runFor(5000);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data'], 'nothing saved');
    });
  });

  it('typing stamps the task at once and saves one second after the last keystroke', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Task')]));
    await withClockApp({ storage }, async (app) => {
      assert.deepEqual(await notesButton(app, 'task_1'), { hasNotes: false, active: false, alwaysShown: false });
      await openNotes(app, 'task_1');
      await app.page.click(`${row('task_1')} .ql-editor`);
      await app.page.keyboard.type('Call');
      assert.deepEqual(await app.evaluate(() => [tabs.tab_1.tasks[0].notes, tabs.tab_1.tasks[0].notesChangedAt]),
        ['<p>Call</p>', CLOCK_START]);
      assert.deepEqual(await notesButton(app, 'task_1'), { hasNotes: true, active: true, alwaysShown: true });
      await app.page.clock.runFor(900);
      await app.page.keyboard.type(' Bo');
      await app.page.clock.runFor(900);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data'], 'each keystroke restarts the wait');
      await app.page.clock.runFor(100);
      const task = await storedTask(app, 'task_1');
      assert.equal(task.notes, '<p>Call Bo</p>');
      assert.equal(task.notesChangedAt, '2026-02-01T09:00:00.900Z');
      assert.equal((await app.state()).undoCount, 1, 'one save for the whole burst');
    });
  });

  it('clearing the text stores the empty editor content and removes the notes mark', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Task', { notes: '<p>x</p>' })]));
    await withClockApp({ storage }, async (app) => {
      await openNotes(app, 'task_1');
      await app.page.click(`${row('task_1')} .ql-editor`);
      await app.page.keyboard.press('End');
      await app.page.keyboard.press('Backspace');
      await app.page.clock.runFor(1000);
      assert.equal((await storedTask(app, 'task_1')).notes, '<p><br></p>');
      assert.deepEqual(await notesButton(app, 'task_1'), { hasNotes: false, active: true, alwaysShown: false });
      await app.evaluate(() => renderTasks());
      assert.deepEqual(await notesButton(app, 'task_1'), { hasNotes: false, active: false, alwaysShown: false });
    });
  });

  it('a reload within the second before the save keeps the typing and the other window\'s change', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Task'), makeTask('task_2', 'Other')]));
    await withClockApp({ storage }, async (app) => {
      await openNotes(app, 'task_1');
      await app.page.click(`${row('task_1')} .ql-editor`);
      await app.page.keyboard.type('Typed just now');
      // Another window renames a task and stores the document; this window reloads it.
      await app.evaluate(() => {
        const stored = JSON.parse(localStorage.getItem('vorn-todo-data'));
        stored.tabs.tab_1.tasks[1].text = 'Renamed elsewhere';
        localStorage.setItem('vorn-todo-data', JSON.stringify(stored));
        loadData();
        renderTasks();
      });
      let stored = await app.storedDocument();
      assert.equal(stored.tabs.tab_1.tasks[0].notes, '<p>Typed just now</p>', 'saved at the reload');
      assert.equal(stored.tabs.tab_1.tasks[1].text, 'Renamed elsewhere');
      await app.page.clock.runFor(2000);
      stored = await app.storedDocument();
      assert.equal(stored.tabs.tab_1.tasks[0].notes, '<p>Typed just now</p>');
      assert.equal(stored.tabs.tab_1.tasks[1].text, 'Renamed elsewhere');
    });
  });

  it('the delayed save finds the task again after a redraw closed the editor', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Task')]));
    await withClockApp({ storage }, async (app) => {
      await openNotes(app, 'task_1');
      await app.page.click(`${row('task_1')} .ql-editor`);
      await app.page.keyboard.type('Kept');
      await app.evaluate(() => renderTasks());
      assert.equal(await app.evaluate(() => document.querySelector('.notes-container.open')), null, 'the redraw closed it');
      await app.page.clock.runFor(1000);
      assert.equal((await storedTask(app, 'task_1')).notes, '<p>Kept</p>');
    });
  });

  it('reopening shows notes that changed meanwhile, again without saving', async () => {
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Task', { notes: '<p>old</p>' })]));
    await withClockApp({ storage }, async (app) => {
      await openNotes(app, 'task_1');
      await app.page.click(`${row('task_1')} .notes-btn`);
      await app.evaluate(() => {
        tabs.tab_1.tasks[0].notes = 'from the reminders store';
      });
      await app.page.click(`${row('task_1')} .notes-btn`);
      assert.equal(await editorHtml(app, 'task_1'), '<p>from the reminders store</p>');
      await app.page.clock.runFor(2000);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
    });
  });

  it('shows the toolbar and the done button only while editing', async () => {
    await withClockApp({ storage: storedDocument(oneListDocument([makeTask('task_1', 'Task')])) }, async (app) => {
      await openNotes(app, 'task_1');
      const shown = () => app.evaluate((selector) => ({
        toolbar: getComputedStyle(document.querySelector(`${selector} .ql-toolbar`)).display !== 'none',
        done: getComputedStyle(document.querySelector(`${selector} .notes-done-btn`)).display !== 'none',
        placeholder: document.querySelector(`${selector} .ql-editor`).dataset.placeholder,
      }), row('task_1'));
      // Opening the notes puts the cursor in the editor, so the user is editing at once.
      assert.deepEqual(await shown(), { toolbar: true, done: true, placeholder: 'Add notes...' });
      await app.page.click(`${row('task_1')} .notes-done-btn`);
      assert.deepEqual(await shown(), { toolbar: false, done: false, placeholder: 'Add notes...' });
      await app.page.click(`${row('task_1')} .ql-editor`);
      assert.deepEqual(await shown(), { toolbar: true, done: true, placeholder: 'Add notes...' });
      const buttons = await app.evaluate((selector) => [...document.querySelectorAll(`${selector} .ql-toolbar button`)]
        .map((button) => button.className + (button.value ? `:${button.value}` : '')), row('task_1'));
      assert.deepEqual(buttons, ['ql-bold', 'ql-italic', 'ql-underline', 'ql-strike', 'ql-list:ordered', 'ql-list:bullet', 'ql-link']);
      await app.page.click(`${row('task_1')} .notes-done-btn`);
      assert.deepEqual(await shown(), { toolbar: false, done: false, placeholder: 'Add notes...' });
      assert.equal(await app.evaluate(() => document.activeElement.classList.contains('ql-editor')), false);
    });
  });

  it('notes markup goes only through the editor: no script runs and no handler survives', async () => {
    const hostile = '<p>Hi<img src="x" onerror="window.__hit = 1"></p><script>window.__hit = 2</script><p><a href="javascript:window.__hit=3">link</a></p>';
    const storage = storedDocument(oneListDocument([makeTask('task_1', 'Task', { notes: hostile })]));
    await withClockApp({ storage }, async (app) => {
      await openNotes(app, 'task_1');
      await app.page.clock.runFor(100);
      const found = await app.evaluate((selector) => ({
        hit: window.__hit ?? null,
        handlers: document.querySelectorAll(`${selector} [onerror], ${selector} script`).length,
        links: [...document.querySelectorAll(`${selector} .ql-editor a`)].map((link) => link.getAttribute('href')),
      }), row('task_1'));
      assert.deepEqual(found, { hit: null, handlers: 0, links: ['about:blank'] });
    });
  });
});
