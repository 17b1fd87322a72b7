import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { makeTask, makeTab, keyed, storedDocument } from './harness/fixtures.mjs';
import {
  shellWithStore, reminder, seconds, linkedDocument, sync, calls, storeReminders, listTasks, settle,
} from './harness/reminders-store.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

function openLinked(tasks, reminders, extraStore = {}) {
  return {
    storage: storedDocument(linkedDocument(tasks)),
    beforeLoad: [shellWithStore({ lists: [{ id: 'home', name: 'Home' }], reminders: { home: reminders, ...extraStore } })],
  };
}

const T10 = '2026-01-05T10:00:00.000Z';
const T11 = '2026-01-05T11:00:00.000Z';

describe('Reminders sync: completion conflicts', () => {
  const cases = [
    { name: 'same time: the local state wins and is pushed', local: { completed: true, statusChangedAt: T10 },
      store: { completed: false, lastModifiedDate: seconds(T10) }, completed: true, pushed: true },
    { name: 'the store is newer', local: { completed: true, statusChangedAt: T10 },
      store: { completed: false, lastModifiedDate: seconds(T11) }, completed: false, pushed: false },
    { name: 'the local side is newer', local: { completed: false, statusChangedAt: T11 },
      store: { completed: true, completionDate: seconds(T10), lastModifiedDate: seconds(T10) }, completed: false, pushed: true },
    { name: 'completion time stands in for the status time', local: { completed: true, completedAt: T11 },
      store: { completed: false, lastModifiedDate: seconds(T10) }, completed: true, pushed: true },
    { name: 'no local time: the store wins', local: { completed: true },
      store: { completed: false, lastModifiedDate: seconds(T10) }, completed: false, pushed: false },
    { name: 'no store time: the local side wins', local: { completed: false, statusChangedAt: T10 },
      store: { completed: true, lastModifiedDate: 0 }, completed: false, pushed: true },
    { name: 'no times, completed in the store: completion is preferred', local: { completed: false },
      store: { completed: true, lastModifiedDate: 0 }, completed: true, pushed: false },
    { name: 'no times, completed here: pushed back', local: { completed: true },
      store: { completed: false, lastModifiedDate: 0 }, completed: true, pushed: true },
    { name: 'unreadable local time, completed in the store', local: { completed: false, statusChangedAt: 'soon' },
      store: { completed: true, lastModifiedDate: seconds(T10) }, completed: true, pushed: false },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const task = makeTask('task_1', 'Milk', { remindersId: 'home/a.ics', ...c.local });
      await env.withApp(openLinked([task], [reminder('home/a.ics', 'Milk', c.store)]), async (app) => {
        await sync(app);
        await settle(app);
        const [after] = await listTasks(app);
        assert.equal(after.completed, c.completed);
        const pushes = await calls(app, ['update_reminders_status']);
        assert.deepEqual(pushes, c.pushed ? [['update_reminders_status', { taskId: 'home/a.ics', completed: c.local.completed }]] : []);
        if (!c.pushed) {
          assert.equal(after.statusChangedAt, c.store.lastModifiedDate ? new Date(c.store.lastModifiedDate * 1000).toISOString() : null);
        }
      });
    });
  }
});

describe('Reminders sync: titles and notes', () => {
  it('always takes the store\'s title', async () => {
    const task = makeTask('task_1', 'Renamed here', { remindersId: 'home/a.ics' });
    await env.withApp(openLinked([task], [reminder('home/a.ics', 'Store title')]), async (app) => {
      await sync(app);
      assert.equal((await listTasks(app))[0].text, 'Store title');
      assert.equal(JSON.parse((await app.storage())['vorn-todo-data']).tabs.tab_1.tasks[0].text, 'Store title');
    });
  });

  const cases = [
    { name: 'rich text with the same words is no conflict', notes: '<p>Buy milk</p>', notesChangedAt: T10,
      store: { notes: 'Buy milk', lastModifiedDate: seconds(T11) }, expected: '<p>Buy milk</p>', pushed: null },
    { name: 'newer store lines replace two paragraphs', notes: '<p>a</p><p>b</p>', notesChangedAt: T10,
      store: { notes: 'a\nb', lastModifiedDate: seconds(T11) }, expected: 'a\nb', pushed: null },
    { name: 'notes emptied in the editor clear the store\'s', notes: '<p><br></p>', notesChangedAt: T11,
      store: { notes: 'old', lastModifiedDate: seconds(T10) }, expected: '<p><br></p>', pushed: '' },
    { name: 'newer local notes are pushed as plain text', notes: '<ol><li>x</li><li>y</li></ol>', notesChangedAt: T11,
      store: { notes: 'old', lastModifiedDate: seconds(T10) }, expected: '<ol><li>x</li><li>y</li></ol>', pushed: '1. x\n2. y' },
    { name: 'empty local notes push nothing', notes: '', notesChangedAt: T11,
      store: { notes: 'kept', lastModifiedDate: seconds(T10) }, expected: '', pushed: null },
    { name: 'no local time: the store\'s notes come in', notes: null, notesChangedAt: null,
      store: { notes: 'from the store ', lastModifiedDate: seconds(T10) }, expected: 'from the store ', pushed: null },
    { name: 'no times at all: store notes fill empty local notes', notes: null, notesChangedAt: null,
      store: { notes: 'fill', lastModifiedDate: 0 }, expected: 'fill', pushed: null },
    { name: 'no times at all: local notes stay and are pushed', notes: 'mine', notesChangedAt: null,
      store: { notes: 'theirs', lastModifiedDate: 0 }, expected: 'mine', pushed: 'mine' },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const task = makeTask('task_1', 'Milk', { remindersId: 'home/a.ics', notes: c.notes, notesChangedAt: c.notesChangedAt });
      await env.withApp(openLinked([task], [reminder('home/a.ics', 'Milk', c.store)]), async (app) => {
        await sync(app);
        await settle(app);
        assert.equal((await listTasks(app))[0].notes, c.expected);
        const pushes = await calls(app, ['update_reminders_notes']);
        assert.deepEqual(pushes, c.pushed === null ? [] : [['update_reminders_notes', { taskId: 'home/a.ics', notes: c.pushed }]]);
      });
    });
  }
});

describe('Reminders sync: new, deleted and unlinked items', () => {
  it('imports a new reminder with exactly the imported members and saves', async () => {
    const store = [reminder('home/n.ics', 'From the store', {
      completed: true, notes: 'two\nlines', completionDate: seconds(T10), lastModifiedDate: seconds(T11),
    })];
    await env.withApp(openLinked([], store), async (app) => {
      await sync(app);
      const [task] = await listTasks(app);
      assert.deepEqual(Object.keys(task), ['id', 'text', 'completed', 'completedAt', 'statusChangedAt', 'createdAt',
        'expectedDuration', 'actualDuration', 'basecampId', 'remindersId', 'notes', 'notesChangedAt']);
      assert.deepEqual({ ...task, createdAt: null }, {
        id: 'task_11', text: 'From the store', completed: true, completedAt: T10, statusChangedAt: T11, createdAt: null,
        expectedDuration: null, actualDuration: null, basecampId: null, remindersId: 'home/n.ics', notes: 'two\nlines',
        notesChangedAt: T11,
      });
      const saved = JSON.parse((await app.storage())['vorn-todo-data']);
      assert.equal(saved.taskCounter, 11);
      assert.equal(saved.tabs.tab_1.tasks[0].remindersId, 'home/n.ics');
      assert.deepEqual(await app.texts('.done-tasks .task-item .task-text'), ['From the store']);
    });
  });

  it('removes a task whose reminder was deleted and creates the unlinked ones in order, one at a time', async () => {
    const tasks = [
      makeTask('task_1', 'Gone in the store', { remindersId: 'home/gone.ics' }),
      makeTask('task_2', 'First new'),
      makeTask('task_3', 'Second new', { completed: true, completedAt: T10, statusChangedAt: T10 }),
      makeTask('task_4', 'Third new', { notes: '<p>n</p>' }),
    ];
    await env.withApp(openLinked(tasks, []), async (app) => {
      await app.evaluate(() => {
        window.__inFlight = 0;
        window.__most = 0;
        const real = window.__BRAEL__.core.invoke;
        window.__BRAEL__.core.invoke = async (cmd, args) => {
          if (cmd !== 'create_reminders_task') return real(cmd, args);
          window.__inFlight += 1;
          window.__most = Math.max(window.__most, window.__inFlight);
          try { return await real(cmd, args); } finally { window.__inFlight -= 1; }
        };
      });
      await sync(app);
      await settle(app);
      const after = await listTasks(app);
      assert.deepEqual(after.map((t) => [t.id, t.remindersId]),
        [['task_2', 'home/new-1.ics'], ['task_3', 'home/new-2.ics'], ['task_4', 'home/new-3.ics']]);
      assert.equal(await app.evaluate(() => window.__most), 1);
      assert.deepEqual((await calls(app)).map(([cmd, args]) => [cmd, args.title ?? args.completed ?? args.notes ?? args.listId]), [
        ['fetch_reminders_tasks', 'home'],
        ['create_reminders_task', 'First new'],
        ['create_reminders_task', 'Second new'],
        ['update_reminders_status', true],
        ['create_reminders_task', 'Third new'],
        ['update_reminders_notes', 'n'],
      ]);
      const stored = await storeReminders(app);
      assert.deepEqual(stored.map((r) => [r.name, r.completed, r.notes]), [['First new', false, ''], ['Second new', true, ''], ['Third new', false, 'n']]);
      // In step: a second sync changes nothing and sends nothing.
      const before = await calls(app);
      await sync(app);
      await settle(app);
      assert.deepEqual((await calls(app)).slice(before.length).map(([cmd]) => cmd), ['fetch_reminders_tasks']);
      assert.deepEqual(await listTasks(app), after);
    });
  });

  it('an empty answer removes the linked tasks and creates the unlinked ones', async () => {
    const tasks = [makeTask('task_1', 'Linked', { remindersId: 'home/a.ics' }), makeTask('task_2', 'Local')];
    await env.withApp(openLinked(tasks, []), async (app) => {
      await sync(app);
      assert.deepEqual((await listTasks(app)).map((t) => [t.text, t.remindersId]), [['Local', 'home/new-1.ics']]);
    });
  });

  const failures = [
    { name: 'a helper error', setUp: () => { window.__failNext.fetch_reminders_tasks = 'Ekbridge error: Unreadable reminder file: home/x.ics'; } },
    { name: 'an unreadable answer', setUp: () => { window.__store.reminders.home = { lists: [] }; } },
    { name: 'a list gone from the store', setUp: () => { delete window.__store.reminders.home; } },
    { name: 'a malformed reminder', setUp: () => { window.__store.reminders.home = [{ id: 'home/a.ics' }]; } },
  ];
  for (const f of failures) {
    it(`leaves the list as it was after ${f.name}`, async () => {
      const tasks = [makeTask('task_1', 'Linked', { remindersId: 'home/a.ics' }), makeTask('task_2', 'Local')];
      await env.withApp(openLinked(tasks, [reminder('home/a.ics', 'Linked')]), async (app) => {
        const lines = [];
        app.page.on('console', (m) => lines.push(m.text()));
        const storedBefore = (await app.storage())['vorn-todo-data'];
        await app.evaluate(f.setUp);
        await sync(app);
        await settle(app);
        assert.deepEqual(await listTasks(app), tasks);
        assert.equal((await app.storage())['vorn-todo-data'], storedBefore);
        assert.deepEqual((await calls(app)).map(([cmd]) => cmd), ['fetch_reminders_tasks']);
        assert.ok(lines.some((line) => line.startsWith('Sync Reminders Error:')), lines.join('\n'));
      });
    });
  }

  it('does nothing while disconnected or for a list without a link', async () => {
    const doc = linkedDocument([makeTask('task_1', 'Local')], { remindersConfig: { isConnected: false } });
    await env.withApp({ storage: storedDocument(doc), beforeLoad: [shellWithStore({ lists: [], reminders: { home: [] } })] }, async (app) => {
      await sync(app);
      await sync(app, 'tab_nope');
      assert.deepEqual(await calls(app), []);
    });
  });
});

describe('Reminders sync: waits and overlaps', () => {
  it('two overlapping syncs create each reminder once', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two')];
    await env.withApp(openLinked(tasks, []), async (app) => {
      await app.evaluate(() => Promise.all([syncRemindersList('tab_1'), syncRemindersList('tab_1')]));
      await settle(app);
      assert.deepEqual((await storeReminders(app)).map((r) => r.name), ['One', 'Two']);
      assert.deepEqual((await listTasks(app)).map((t) => [t.text, t.remindersId]), [['One', 'home/new-1.ics'], ['Two', 'home/new-2.ics']]);
      // A sync that read the store before a creation does not take the new reminder for a deleted one.
      await app.evaluate(() => Promise.all([syncRemindersList('tab_1'), syncRemindersList('tab_1')]));
      assert.equal((await listTasks(app)).length, 2);
    });
  });

  it('keeps a task made while the store answered, and links it', async () => {
    await env.withApp(openLinked([makeTask('task_1', 'Early')], []), async (app) => {
      await app.evaluate(() => {
        window.__beforeAnswer.fetch_reminders_tasks = () => {
          window.__beforeAnswer.fetch_reminders_tasks = null;
          tabs.tab_1.tasks.push({ id: 'task_99', text: 'Added meanwhile', completed: false, isFavourite: false,
            createdAt: new Date().toISOString(), expectedDuration: null, actualDuration: null, basecampId: null });
        };
      });
      await sync(app);
      assert.deepEqual((await listTasks(app)).map((t) => [t.text, t.remindersId]),
        [['Early', 'home/new-1.ics'], ['Added meanwhile', 'home/new-2.ics']]);
    });
  });

  it('removes the new reminder again when its task was deleted during the wait', async () => {
    await env.withApp(openLinked([makeTask('task_1', 'Short-lived'), makeTask('task_2', 'Stays')], []), async (app) => {
      await app.evaluate(() => {
        window.__beforeAnswer.create_reminders_task = (args) => {
          if (args.title === 'Short-lived') deleteTask('task_1');
        };
      });
      await sync(app);
      await settle(app);
      assert.deepEqual((await storeReminders(app)).map((r) => r.name), ['Stays']);
      assert.deepEqual((await listTasks(app)).map((t) => t.text), ['Stays']);
    });
  });

  it('finds the list again after a reload during the fetch and links the reloaded task', async () => {
    await env.withApp(openLinked([makeTask('task_1', 'Survives a reload')], []), async (app) => {
      await app.evaluate(() => {
        window.__beforeAnswer.create_reminders_task = () => loadData();
      });
      await sync(app);
      const saved = JSON.parse((await app.storage())['vorn-todo-data']);
      assert.equal(saved.tabs.tab_1.tasks[0].remindersId, 'home/new-1.ics');
      assert.equal((await storeReminders(app)).length, 1);
    });
  });

  it('keeps a task whose new reminder came after the store\'s answer was read', async () => {
    const task = makeTask('task_1', 'Comes back', { remindersId: 'home/a.ics' });
    await env.withApp(openLinked([task], [reminder('home/a.ics', 'Comes back')]), async (app) => {
      await app.evaluate(() => deleteTask('task_1'));
      await settle(app);
      // The sync's answer is read now, before the undo makes the reminder again, and arrives after it.
      await app.evaluate(() => {
        window.__hold.fetch_reminders_tasks = new Promise((resolve) => { window.__letGo = resolve; });
        window.__syncing = syncRemindersList('tab_1');
      });
      await app.page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'fetch_reminders_tasks'));
      await app.evaluate(() => performUndo());
      assert.deepEqual((await listTasks(app)).map((t) => t.remindersId), ['home/new-1.ics']);
      await app.evaluate(async () => {
        window.__letGo();
        await window.__syncing;
      });
      assert.deepEqual((await listTasks(app)).map((t) => [t.text, t.remindersId]), [['Comes back', 'home/new-1.ics']]);
      assert.deepEqual((await storeReminders(app)).map((r) => r.id), ['home/new-1.ics']);
    });
  });

  it('stops when the list is deleted while the store answers', async () => {
    await env.withApp(openLinked([makeTask('task_1', 'Local')], [reminder('home/a.ics', 'Remote')]), async (app) => {
      await app.evaluate(() => {
        window.__beforeAnswer.fetch_reminders_tasks = () => { delete tabs.tab_1; };
      });
      await sync(app);
      assert.deepEqual((await calls(app)).map(([cmd]) => cmd), ['fetch_reminders_tasks']);
    });
  });
});

describe('Reminders: clearing completed tasks and undo', () => {
  it('Clear all deletes the reminders, and undo makes them again completed', async () => {
    const tasks = [
      makeTask('task_1', 'Open', { remindersId: 'home/a.ics' }),
      makeTask('task_2', 'Done one', { remindersId: 'home/b.ics', completed: true, completedAt: T10, statusChangedAt: T10, notes: 'kept notes' }),
      makeTask('task_3', 'Done two', { remindersId: 'home/c.ics', completed: true, completedAt: T10, statusChangedAt: T10 }),
    ];
    const store = [reminder('home/a.ics', 'Open'),
      reminder('home/b.ics', 'Done one', { completed: true, notes: 'kept notes', lastModifiedDate: seconds(T10) }),
      reminder('home/c.ics', 'Done two', { completed: true, lastModifiedDate: seconds(T10) })];
    await env.withApp(openLinked(tasks, store), async (app) => {
      await app.page.click('#delete-all-btn');
      await settle(app);
      assert.deepEqual((await storeReminders(app)).map((r) => r.name), ['Open']);
      await sync(app);
      assert.deepEqual((await listTasks(app)).map((t) => t.text), ['Open'], 'the cleared tasks stay gone after a sync');

      await app.page.click('#undo-btn');
      await app.page.waitForFunction(() => tabs.tab_1.tasks.length === 3 && tabs.tab_1.tasks.every((t) => t.remindersId));
      await settle(app);
      const remote = await storeReminders(app);
      assert.deepEqual(remote.map((r) => [r.name, r.completed, r.notes]), [['Open', false, ''], ['Done one', true, 'kept notes'], ['Done two', true, '']]);
      await sync(app);
      await settle(app);
      assert.deepEqual((await listTasks(app)).map((t) => [t.text, t.completed, t.notes ?? null]),
        [['Open', false, null], ['Done one', true, 'kept notes'], ['Done two', true, null]]);
    });
  });

  it('undoing a deleted completed task makes its reminder again, completed', async () => {
    const task = makeTask('task_1', 'Finished', { remindersId: 'home/a.ics', completed: true, completedAt: T10, statusChangedAt: T10 });
    await env.withApp(openLinked([task], [reminder('home/a.ics', 'Finished', { completed: true, lastModifiedDate: seconds(T10) })]), async (app) => {
      await app.evaluate(() => deleteTask('task_1'));
      await settle(app);
      assert.deepEqual(await storeReminders(app), []);
      await app.evaluate(() => performUndo());
      await settle(app);
      const [remote] = await storeReminders(app);
      assert.equal(remote.completed, true);
      const [local] = await listTasks(app);
      assert.equal(local.remindersId, remote.id);
      const saved = JSON.parse((await app.storage())['vorn-todo-data']);
      assert.equal(saved.tabs.tab_1.tasks[0].remindersId, remote.id);
      await sync(app);
      assert.equal((await listTasks(app))[0].completed, true);
    });
  });

  it('an undo whose creation fails leaves the task unlinked, so the next sync makes it', async () => {
    const task = makeTask('task_1', 'Comes back', { remindersId: 'home/a.ics' });
    await env.withApp(openLinked([task], [reminder('home/a.ics', 'Comes back')]), async (app) => {
      await app.evaluate(() => deleteTask('task_1'));
      await settle(app);
      await app.evaluate(() => { window.__failNext.create_reminders_task = 'Ekbridge error: Failed to create: disk full'; });
      await app.evaluate(() => performUndo());
      assert.equal((await listTasks(app))[0].remindersId, null);
      await sync(app);
      assert.deepEqual((await listTasks(app)).map((t) => [t.text, t.remindersId]), [['Comes back', 'home/new-1.ics']]);
    });
  });
});

// Remote work follows a change only once the change is saved: a failed save leaves the store as it
// was, so the stored document and the store still agree.
describe('Reminders: a change that cannot be saved starts no remote work', () => {
  const CHANGES = [
    { name: 'completing a task', act: () => toggleTask('task_1') },
    { name: 'deleting a task', act: () => deleteTask('task_1') },
    { name: 'moving a task to another list', act: () => moveTaskToList('task_1', 'tab_2') },
    { name: 'clearing completed tasks', act: () => clearCompletedTasks() },
    { name: 'renaming a task', act: () => _saveTaskText('task_1', 'Renamed') },
    { name: 'undoing a deletion', before: () => deleteTask('task_1'), act: () => performUndo() },
  ];
  for (const change of CHANGES) {
    it(change.name, async () => {
      const tasks = [makeTask('task_1', 'Linked', { remindersId: 'home/a.ics' }),
        makeTask('task_2', 'Done', { remindersId: 'home/b.ics', completed: true, completedAt: T10, statusChangedAt: T10 })];
      const document = linkedDocument(tasks, {
        tabs: keyed([makeTab('tab_1', 'Home', 'group_1', { tasks, remindersListId: 'home' }), makeTab('tab_2', 'Other', 'group_1')]),
      });
      await env.withApp({
        storage: storedDocument(document),
        beforeLoad: [shellWithStore({ lists: [{ id: 'home', name: 'Home' }],
          reminders: { home: [reminder('home/a.ics', 'Linked'), reminder('home/b.ics', 'Done', { completed: true })] } })],
      }, async (app) => {
        if (change.before) {
          await app.evaluate(`(${change.before})()`);
          await settle(app);
        }
        const before = await storeReminders(app);
        await app.evaluate(() => { window.__calls = []; });
        await app.failWrites(['vorn-todo-data']);
        await app.evaluate(`(async () => { try { await (${change.act})(); } catch (error) { /* told to the user */ } })()`);
        await settle(app);
        assert.deepEqual(await calls(app), []);
        assert.deepEqual(await storeReminders(app), before);
        assert.equal(app.alerts.length, 1, 'the user is told the change was not saved');
      });
    });
  }
});

describe('Reminders: notes as plain text', () => {
  const cases = [
    ['<p><br></p>', ''],
    ['<p>a</p><p></p><p></p><p>b</p>', 'a\n\nb'],
    ['<ol><li>x</li><li>y</li></ol>', '1. x\n2. y'],
    ['<ul><li>x</li></ul>', '• x'],
    ['<h2>Title</h2><div>line<br>next</div>', 'Title\nline\nnext'],
    ['<p>a &amp; <b>b</b></p><img src="x" onerror="window.__ran = true">', 'a & b'],
    ['', ''],
  ];
  it('turns rich notes into text as the table says, running nothing', async () => {
    await env.withApp({}, async (app) => {
      const results = await app.evaluate((inputs) => inputs.map((html) => htmlToPlainText(html)), cases.map(([html]) => html));
      assert.deepEqual(results, cases.map(([, text]) => text));
      await settle(app);
      assert.equal(await app.evaluate(() => window.__ran === true), false);
    });
  });
});
