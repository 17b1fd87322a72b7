import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS } from './harness/browser.mjs';
import { SELECTORS, keyed, makeDocument, makeGroup, makeTab, makeTask, storedDocument } from './harness/fixtures.mjs';
import { TOAST, historyStacks } from './harness/settings-and-undo.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

function oneListDocument(tasks = []) {
  return makeDocument({
    tabs: keyed([makeTab('tab_1', 'Tasks', 'group_1', { tasks })]),
    currentTabId: 'tab_1',
    taskCounter: tasks.length,
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
  });
}

async function addTaskByTyping(app, text) {
  await app.page.fill(SELECTORS.newTaskInput, text);
  await app.page.press(SELECTORS.newTaskInput, 'Enter');
  await app.page.waitForFunction((wanted) => [...document.querySelectorAll('.tasks-container .task-text')]
    .some((node) => node.textContent === wanted), text);
}

// Key presses go to the page itself, not to a field.
async function pressOnPage(app, keys) {
  await app.evaluate(() => document.activeElement && document.activeElement.blur());
  await app.page.keyboard.press(keys);
}

function emptyHistory(app) {
  return app.evaluate(() => {
    undoHistoryStack.length = 0;
    redoHistoryStack.length = 0;
  });
}

describe('Recording the history', () => {
  it('keeps at most 100 entries: 101 saves drop the oldest replaced text', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await emptyHistory(app);
      const original = await app.storedDocumentText();
      await app.evaluate(() => {
        for (let i = 1; i <= 101; i += 1) {
          taskCounter = 1000 + i;
          saveData();
        }
      });
      const { undo, redo } = await historyStacks(app);
      assert.equal(undo.length, 100);
      assert.equal(undo.includes(original), false, 'the oldest replaced text is gone');
      assert.equal(JSON.parse(undo[0]).taskCounter, 1001);
      assert.equal(JSON.parse(undo[99]).taskCounter, 1100);
      assert.deepEqual(redo, []);
    });
  });

  it('keeps at most 100 redo entries too', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await emptyHistory(app);
      await app.evaluate(() => {
        for (let i = 1; i <= 101; i += 1) {
          taskCounter = 1000 + i;
          saveData();
        }
        while (performHistoryUndo()) { /* walk back all the way */ }
      });
      const { undo, redo } = await historyStacks(app);
      assert.equal(undo.length, 0);
      assert.equal(redo.length, 100);
      assert.equal((await app.storedDocument()).taskCounter, 1001);
    });
  });
});

describe('Undo and redo keys', () => {
  it('undo then redo returns to exactly the same stored text, and the screen follows', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      const texts = [await app.storedDocumentText()];
      await addTaskByTyping(app, 'First');
      texts.push(await app.storedDocumentText());
      await addTaskByTyping(app, 'Second');
      texts.push(await app.storedDocumentText());

      await pressOnPage(app, 'Meta+z');
      assert.equal(await app.storedDocumentText(), texts[1]);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['First']);
      await pressOnPage(app, 'Meta+z');
      assert.equal(await app.storedDocumentText(), texts[0]);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), []);
      assert.equal((await app.state()).taskCounter, 0);

      await pressOnPage(app, 'Meta+Shift+z');
      assert.equal(await app.storedDocumentText(), texts[1]);
      await pressOnPage(app, 'Meta+Shift+Z');
      assert.equal(await app.storedDocumentText(), texts[2]);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['First', 'Second']);
      const { redo } = await historyStacks(app);
      assert.deepEqual(redo, []);
    });
  });

  it('a change after an undo empties the redo stack', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      await pressOnPage(app, 'Control+z');
      assert.equal((await historyStacks(app)).redo.length, 1);
      await addTaskByTyping(app, 'Other');
      assert.equal((await historyStacks(app)).redo.length, 0);
      const before = await app.storedDocumentText();
      await pressOnPage(app, 'Meta+Shift+z');
      assert.equal(await app.storedDocumentText(), before, 'nothing to redo');
    });
  });

  it('a history step restores the view by the start-up rule and hides the undo toast', async () => {
    const document = oneListDocument([makeTask('task_1', 'Keep')]);
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.evaluate(() => {
        enablePlan = true;
        saveData();
        showUndoToast('Task deleted');
      });
      assert.equal(await app.isShown(TOAST.toast), true);
      await pressOnPage(app, 'Meta+z');
      assert.equal(await app.isShown(TOAST.toast), false);
      assert.equal((await app.state()).enablePlan, false);
      assert.equal(await app.isShown(SELECTORS.planViewButton), false);
    });
  });

  it('a history step brings back the lists view when the stored view is no longer allowed', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(), { currentView: 'plan' }) }, async (app) => {
      await app.evaluate(() => {
        enablePlan = true;
        saveData();
        switchView('plan');
      });
      assert.equal((await app.state()).currentView, 'plan');
      // While the plan view shows, the keys step the plan's own history; the document's undo is reached
      // from the code here.
      await app.evaluate(() => performHistoryUndo());
      assert.equal((await app.state()).currentView, 'lists');
      assert.equal(await app.isShown(SELECTORS.planView), false);
    });
  });

  it('leaves Cmd/Ctrl+Z to the plan while the plan view shows', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      await app.evaluate(() => {
        enablePlan = true;
        saveData();
        switchView('plan');
      });
      const before = await app.storedDocumentText();
      const undoCount = (await app.state()).undoCount;
      await pressOnPage(app, 'Meta+z');
      await pressOnPage(app, 'Control+z');
      assert.equal(await app.storedDocumentText(), before);
      assert.equal((await app.state()).undoCount, undoCount);
    });
  });

  it('with Alt held, nothing happens', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      const before = await app.storedDocumentText();
      await pressOnPage(app, 'Meta+Alt+z');
      await pressOnPage(app, 'Control+Alt+z');
      assert.equal(await app.storedDocumentText(), before);
    });
  });
});

describe('Places where the user edits text', () => {
  it('Cmd+Z in the add-task field leaves the history alone', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      const before = await app.storedDocumentText();
      const stacks = await historyStacks(app);
      await app.page.focus(SELECTORS.newTaskInput);
      await app.page.keyboard.press('Meta+z');
      await app.page.keyboard.press('Meta+Shift+z');
      assert.equal(await app.storedDocumentText(), before);
      assert.deepEqual(await historyStacks(app), stacks);
    });
  });

  it('are recognised for every kind of editing element, and nowhere else', async () => {
    await env.withApp({}, async (app) => {
      const answers = await app.evaluate(() => {
        const make = (html) => {
          const holder = document.createElement('div');
          holder.innerHTML = html;
          document.body.append(holder);
          return holder.firstElementChild;
        };
        const cases = {
          'a text input': make('<input type="text">'),
          'a checkbox input': make('<input type="checkbox">'),
          'a text area': make('<textarea></textarea>'),
          'an editable element': make('<div contenteditable="true">x</div>'),
          'a child of an editable element': make('<div contenteditable="true"><b>x</b></div>').firstElementChild,
          'a text node in an editable element': make('<div contenteditable="true">words</div>').firstChild,
          'a rich-text editor': make('<div class="ql-editor"><p>x</p></div>').firstElementChild,
          'the editor\'s link tooltip': make('<div class="ql-tooltip"><a>x</a></div>').firstElementChild,
          'the page body': document.body,
          'a button': document.getElementById('settings-btn'),
          'an element made not editable': make('<div contenteditable="false">x</div>'),
          'a select': document.getElementById('theme-select'),
          'nothing': null,
        };
        return Object.fromEntries(Object.entries(cases).map(([name, target]) => [name, isEditableUndoTarget(target)]));
      });
      assert.deepEqual(answers, {
        'a text input': true,
        'a checkbox input': true,
        'a text area': true,
        'an editable element': true,
        'a child of an editable element': true,
        'a text node in an editable element': true,
        'a rich-text editor': true,
        'the editor\'s link tooltip': true,
        'the page body': false,
        'a button': false,
        'an element made not editable': false,
        'a select': false,
        'nothing': false,
      });
    });
  });
});

describe('Redo with Y', () => {
  it('Ctrl+Y redoes off macOS', async () => {
    await env.withApp({ userAgent: USER_AGENTS.linux, pageApi: true, storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      const after = await app.storedDocumentText();
      await pressOnPage(app, 'Control+z');
      assert.notEqual(await app.storedDocumentText(), after);
      await pressOnPage(app, 'Control+y');
      assert.equal(await app.storedDocumentText(), after);
    });
  });

  it('Cmd+Y and Ctrl+Y do nothing on macOS', async () => {
    await env.withApp({ userAgent: USER_AGENTS.mac, storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      await pressOnPage(app, 'Meta+z');
      const undone = await app.storedDocumentText();
      await pressOnPage(app, 'Meta+y');
      await pressOnPage(app, 'Control+y');
      assert.equal(await app.storedDocumentText(), undone);
      assert.equal((await historyStacks(app)).redo.length, 1);
    });
  });
});

describe('History in a focus window', () => {
  it('stores and loads the older document without redrawing the lists', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      const before = await app.storedDocumentText();
      await app.evaluate(() => {
        window.isFocusPanelWindow = true;
        tabs.tab_1.tasks.push({ ...tabs.tab_1.tasks[0], id: 'task_2', text: 'Second' });
        saveData();
      });
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['First'], 'the test changed only the data');
      await app.evaluate(() => {
        document.querySelector('.tasks-container').dataset.marker = 'untouched';
        performHistoryUndo();
      });
      assert.equal(await app.storedDocumentText(), before);
      assert.equal((await app.state()).tabs.tab_1.tasks.length, 1);
      assert.equal(await app.evaluate(() => document.querySelector('.tasks-container').dataset.marker), 'untouched');
    });
  });
});

describe('A history step whose write fails', () => {
  it('leaves the stacks and the document as they were and says so', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      await addTaskByTyping(app, 'First');
      const before = await app.storedDocumentText();
      const stacks = await historyStacks(app);
      await app.failWrites(['vorn-todo-data']);
      await pressOnPage(app, 'Meta+z');
      assert.equal(await app.storedDocumentText(), before);
      assert.deepEqual(await historyStacks(app), stacks);
      assert.deepEqual(app.alerts, ['The change could not be undone: the storage space is full.']);
      assert.equal((await app.state()).tabs.tab_1.tasks.length, 1);
    });
  });
});

// The texts the history would hold as plain arrays, for comparing the page's compact stacks against.
class PlainHistory {
  constructor(stored) {
    this.stored = stored;
    this.undo = [];
    this.redo = [];
  }

  save(next) {
    if (next !== this.stored) {
      this.undo.push(this.stored);
      if (this.undo.length > 100) this.undo.shift();
      this.redo = [];
    }
    this.stored = next;
  }

  step(from, to) {
    if (from.length === 0) return;
    const entry = from.pop();
    if (entry !== this.stored) {
      to.push(this.stored);
      if (to.length > 100) to.shift();
    }
    this.stored = entry;
  }
}

// Changes made through the page's own state, each ending in a save, on a document of many lists and tasks.
const CHANGE_SEQUENCES = {
  'adding tasks at the top of different lists': (i) => `
    taskCounter += 1;
    tabs['tab_' + (${i} % 6)].tasks.unshift({ id: 'task_' + taskCounter, text: 'New ' + ${i}, completed: false,
      isFavourite: false, createdAt: '2026-02-01T09:00:00.000Z', expectedDuration: null, actualDuration: null, basecampId: null });`,
  'completing, reopening and renaming far apart': (i) => `
    const task = tabs['tab_' + (${i} % 6)].tasks[(${i} * 7) % 12];
    if (${i} % 3 === 0) task.text += ' ✓ {edited} ' + ${i}; else task.completed = !task.completed;`,
  'deleting and moving tasks between lists': (i) => `
    const from = tabs['tab_' + (${i} % 6)].tasks;
    const [task] = from.splice((${i} * 5) % from.length, 1);
    if (${i} % 2 === 0) tabs['tab_' + ((${i} + 3) % 6)].tasks.push(task);`,
  'whole lists added and removed, and one unreadable text': (i) => `
    if (${i} === 4) { localStorage.setItem('vorn-todo-data', 'oops {not json'); }
    if (${i} % 4 === 1) { tabs['tab_new_' + ${i}] = { id: 'tab_new_' + ${i}, name: 'Made ' + ${i}, tasks: tabs.tab_0.tasks.slice(0, 30), groupId: 'group_1' }; }
    else if (${i} % 4 === 3) { delete tabs['tab_new_' + (${i} - 2)]; }
    else { tabs.tab_2.tasks.reverse(); }`,
};

function manyListsDocument(listCount, tasksPerList) {
  const lists = [];
  let counter = 0;
  for (let l = 0; l < listCount; l += 1) {
    const tasks = [];
    for (let t = 0; t < tasksPerList; t += 1) {
      counter += 1;
      tasks.push(makeTask(`task_${counter}`, `Task ${counter} of list ${l} {"x":1}`, { completed: t % 4 === 0 }));
    }
    lists.push(makeTab(`tab_${l}`, `List ${l}`, 'group_1', { tasks }));
  }
  return makeDocument({
    tabs: keyed(lists),
    currentTabId: 'tab_0',
    taskCounter: counter,
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
  });
}

describe('The history kept compact', () => {
  for (const [name, change] of Object.entries(CHANGE_SEQUENCES)) {
    it(`holds and restores exactly the texts of plain stacks: ${name}`, async () => {
      await env.withApp({ storage: storedDocument(manyListsDocument(6, 12)) }, async (app) => {
        await emptyHistory(app);
        const model = new PlainHistory(await app.storedDocumentText());
        // 110 changes pass the limit of 100; then undo 60, change 5 (emptying the redo stack), undo past the
        // end and redo past the end.
        const steps = [];
        for (let i = 0; i < 110; i += 1) steps.push(['change', i]);
        for (let i = 0; i < 60; i += 1) steps.push(['undo']);
        for (let i = 0; i < 3; i += 1) steps.push(['redo']);
        for (let i = 110; i < 115; i += 1) steps.push(['change', i]);
        for (let i = 0; i < 101; i += 1) steps.push(['undo']);
        for (let i = 0; i < 101; i += 1) steps.push(['redo']);
        const observed = await app.evaluate(({ steps, bodies }) => {
          const out = [];
          for (const [kind, i] of steps) {
            if (kind === 'change') {
              new Function(bodies[i])();
              // The unreadable text is written straight to storage; it is a text the next save replaces.
              out.push({ before: localStorage.getItem('vorn-todo-data') });
              saveData();
            } else if (kind === 'undo') {
              performHistoryUndo();
              out.push({});
            } else {
              performHistoryRedo();
              out.push({});
            }
            out[out.length - 1].stored = localStorage.getItem('vorn-todo-data');
            out[out.length - 1].sizes = [undoHistoryStack.length, redoHistoryStack.length];
          }
          return { out, undo: [...undoHistoryStack], redo: [...redoHistoryStack] };
        }, { steps, bodies: steps.map(([kind, i]) => (kind === 'change' ? change(i) : '')) });
        steps.forEach(([kind], k) => {
          const seen = observed.out[k];
          if (kind === 'change') {
            // A text written straight to storage is what the save replaces.
            model.stored = seen.before;
            model.save(seen.stored);
          } else if (kind === 'undo') {
            model.step(model.undo, model.redo);
          } else {
            model.step(model.redo, model.undo);
          }
          assert.equal(seen.stored, model.stored, `stored text after step ${k} (${kind})`);
          assert.deepEqual(seen.sizes, [model.undo.length, model.redo.length], `stack sizes after step ${k}`);
        });
        assert.equal(observed.undo.length, model.undo.length);
        assert.ok(observed.undo.every((text, k) => text === model.undo[k]), 'every undo entry is the same text');
        assert.ok(observed.redo.every((text, k) => text === model.redo[k]), 'every redo entry is the same text');
      });
    });
  }

  it('after 100 changes holds less than twice the document', async () => {
    await env.withApp({ storage: storedDocument(manyListsDocument(10, 100)) }, async (app) => {
      await emptyHistory(app);
      const sizes = await app.evaluate((body) => {
        for (let i = 0; i < 100; i += 1) {
          new Function('i', body)(i);
          saveData();
        }
        return { document: localStorage.getItem('vorn-todo-data').length, ...historyFootprint() };
      }, `const task = tabs['tab_' + (i % 10)].tasks[(i * 13) % 100];
          task.completed = !task.completed;
          if (i % 5 === 0) { taskCounter += 1; tabs['tab_' + (i % 10)].tasks.unshift({ ...task, id: 'task_' + taskCounter }); }`);
      assert.equal(sizes.entries, 100);
      assert.ok(sizes.document > 200000, `a document of some size (${sizes.document} characters)`);
      assert.ok(sizes.heldCharacters < 2 * sizes.document, `held ${sizes.heldCharacters} for a document of ${sizes.document}`);
    });
  });

  it('reads back plain arrays that were set in its place, and rewrites every entry', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument()) }, async (app) => {
      const result = await app.evaluate(() => {
        undoHistoryStack = ['one {a}', 'two {a} {b}', 'three {b}'];
        redoHistoryStack = ['four'];
        const stored = localStorage.getItem('vorn-todo-data');
        performHistoryUndo();
        const afterUndo = { stored: localStorage.getItem('vorn-todo-data'), undo: [...undoHistoryStack], redo: [...redoHistoryStack] };
        rewriteHistoryTexts((text) => text.toUpperCase());
        return { stored, afterUndo, undo: [...undoHistoryStack], redo: [...redoHistoryStack], second: undoHistoryStack[1] };
      });
      assert.equal(result.afterUndo.stored, 'three {b}');
      assert.deepEqual(result.afterUndo.undo, ['one {a}', 'two {a} {b}']);
      assert.deepEqual(result.afterUndo.redo, ['four', result.stored]);
      assert.deepEqual(result.undo, ['ONE {A}', 'TWO {A} {B}']);
      assert.deepEqual(result.redo, ['FOUR', result.stored.toUpperCase()]);
      assert.equal(result.second, 'TWO {A} {B}');
    });
  });
});
