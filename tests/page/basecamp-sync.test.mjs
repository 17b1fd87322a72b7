import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { makeTask, storedDocument } from './harness/fixtures.mjs';
import { ACCOUNT_ID, createFakeBasecamp, keyringFor, linkedDocument, openBasecampApp } from './harness/basecamp.mjs';

let env;
let fake;
before(async () => {
  env = await startTestEnvironment();
  fake = createFakeBasecamp();
  await fake.start();
});
after(async () => {
  await fake.close();
  await env.close();
});

const T1 = '2026-03-01T10:00:00.000Z';
const T2 = '2026-03-02T10:00:00.000Z';

// A connected app with one list linked to a fresh Basecamp list.
async function linkedApp({ tasks = [], todos = [], taskCounter = 0 } = {}) {
  const project = fake.addProject(`Project ${Math.random()}`, { todoListNames: ['Launch'] });
  const listId = project.lists[0];
  const made = todos.map(([content, options]) => fake.addTodo(listId, content, options));
  const withIds = tasks.map((task) => (typeof task === 'function' ? task(made) : task));
  const tokens = fake.issueTokens();
  const app = await openBasecampApp(env, fake, {
    storage: storedDocument(linkedDocument({ projectId: project.id, listId, tasks: withIds, taskCounter })),
    keyring: keyringFor(tokens),
  });
  return { app, listId, projectId: project.id, made, tokens };
}

function localTasks(app) {
  return app.evaluate(() => tabs.tab_bc.tasks);
}

function requestsTo(pathPart, method) {
  return fake.requests((r) => r.path.includes(pathPart) && (!method || r.method === method));
}

describe('Merge rules', () => {
  it('decides completion conflicts by the table', async () => {
    const app = await env.openApp();
    try {
      // [local time, remote time, local completed, remote completed, remote wins]
      const table = [
        [1000, 2000, false, true, true],
        [2000, 1000, false, true, false],
        [1000, 1000, true, false, false],
        [0, 1000, true, false, true],
        [1000, 0, false, true, false],
        [0, 0, false, true, true],
        [0, 0, true, false, false],
      ];
      const answers = await app.evaluate((rows) => rows.map(([lt, rt, lc, rc]) => basecampCompletionUseRemote(lt, rt, lc, rc)), table);
      assert.deepEqual(answers, table.map((row) => row[4]));
    } finally {
      await app.close();
    }
  });

  it('decides notes conflicts by the table', async () => {
    const app = await env.openApp();
    try {
      // [local time, remote time, local notes, remote notes, remote wins]
      const table = [
        [1000, 2000, 'a', 'b', true],
        [2000, 1000, 'a', 'b', false],
        [1000, 1000, 'a', 'b', false],
        [0, 1000, 'a', '', true],
        [1000, 0, '', 'b', false],
        [0, 0, '', 'b', true],
        [0, 0, 'a', 'b', false],
        [0, 0, 'a', '', false],
      ];
      const answers = await app.evaluate((rows) => rows.map(([lt, rt, ln, rn]) => basecampNotesUseRemote(lt, rt, ln, rn)), table);
      assert.deepEqual(answers, table.map((row) => row[4]));
    } finally {
      await app.close();
    }
  });
});

describe('Synchronising a linked list', () => {
  it('imports new to-dos, settles conflicts by time, takes remote text and drops deleted to-dos', async () => {
    const { app, made } = await linkedApp({
      todos: [
        ['Imported', { description: '<p>Plan</p>', updatedAt: T1 }],
        ['Completed remotely later', { completed: true, updatedAt: T2 }],
        ['Renamed remotely', { updatedAt: T1 }],
        ['Open remotely', { updatedAt: T1 }],
      ],
      tasks: [
        (m) => makeTask('task_1', 'Completed remotely later', { basecampId: m[1].id, statusChangedAt: T1 }),
        (m) => makeTask('task_2', 'Old name', { basecampId: m[2].id }),
        (m) => makeTask('task_3', 'Open remotely', { basecampId: m[3].id, completed: true, statusChangedAt: T2, completedAt: T2 }),
        makeTask('task_4', 'Deleted remotely', { basecampId: 1 }),
      ],
      taskCounter: 4,
    });
    try {
      await app.evaluate(() => syncBasecampList('tab_bc'));
      const tasks = await localTasks(app);
      assert.deepEqual(tasks.map((t) => [t.text, t.completed]), [
        ['Completed remotely later', true],
        ['Renamed remotely', false],
        ['Open remotely', true],
        ['Imported', false],
      ]);
      const imported = tasks[3];
      assert.deepEqual(imported, {
        id: 'task_5', text: 'Imported', completed: false, completedAt: null, statusChangedAt: T1, createdAt: T1,
        expectedDuration: null, actualDuration: null, basecampId: made[0].id, notes: '<p>Plan</p>', notesChangedAt: T1,
      });
      assert.equal(tasks[0].completedAt, T2);
      // The local completion that won went to Basecamp.
      await app.page.waitForFunction(() => true);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(fake.state.todos.get(made[3].id).completed, true);
      assert.equal((await app.storedDocument()).tabs.tab_bc.tasks.length, 4);
      assert.deepEqual(app.alerts, []);
    } finally {
      await app.close();
    }
  });

  it('changes and deletes nothing when a read fails', async () => {
    const { app, made, projectId, listId } = await linkedApp({
      todos: [['Done', { completed: true, updatedAt: T1 }], ['Open', { updatedAt: T1 }]],
      tasks: [
        (m) => makeTask('task_1', 'Done', { basecampId: m[0].id, completed: true, statusChangedAt: T1 }),
        (m) => makeTask('task_2', 'Open', { basecampId: m[1].id }),
      ],
      taskCounter: 2,
    });
    try {
      const before = await localTasks(app);
      const path = `/${ACCOUNT_ID}/buckets/${projectId}/todolists/${listId}/todos.json`;
      for (const failing of [`GET ${path}?completed=true`, `GET ${path}`]) {
        fake.state.failNext.set(failing, 500);
        await app.evaluate(() => syncBasecampList('tab_bc'));
        assert.deepEqual(await localTasks(app), before, failing);
        assert.equal(app.alerts.at(-1), 'Failed to sync with Basecamp. Check your connection.');
      }
      assert.equal(made.length, 2);
    } finally {
      await app.close();
    }
  });

  it('creates to-dos for unlinked tasks once, even when syncs overlap', async () => {
    const { app, listId } = await linkedApp({
      tasks: [makeTask('task_1', 'Local only', { completed: true, statusChangedAt: T1, completedAt: T1 })],
      taskCounter: 1,
    });
    try {
      await app.evaluate(() => Promise.all([syncBasecampList('tab_bc'), syncBasecampList('tab_bc'), syncBasecampList('tab_bc')]));
      const remote = fake.todosOf(listId);
      assert.equal(remote.length, 1);
      const [task] = await localTasks(app);
      assert.equal(task.basecampId, remote[0].id);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(fake.state.todos.get(remote[0].id).completed, true, 'the completion followed the creation');
      assert.equal((await localTasks(app)).length, 1, 'the new to-do was not dropped by an overlapping sync');
    } finally {
      await app.close();
    }
  });

  it('finds the list again after a reload during the sync', async () => {
    const { app, listId } = await linkedApp({ todos: [['Remote', { updatedAt: T1 }]] });
    try {
      await app.evaluate(async () => {
        const running = syncBasecampList('tab_bc');
        loadData();
        await running;
      });
      const tasks = await localTasks(app);
      assert.deepEqual(tasks.map((t) => t.text), ['Remote']);
      assert.deepEqual((await app.storedDocument()).tabs.tab_bc.tasks.map((t) => t.text), ['Remote']);
      assert.equal(fake.todosOf(listId).length, 1);
    } finally {
      await app.close();
    }
  });
});

describe('Pushing single changes', () => {
  it('pushes a new task, a tick, a rename and a deletion at once', async () => {
    const { app, listId } = await linkedApp();
    try {
      await app.page.fill('#new-task-input', 'Write launch notes');
      await app.page.press('#new-task-input', 'Enter');
      await app.page.waitForFunction(() => tabs.tab_bc.tasks[0] && tabs.tab_bc.tasks[0].basecampId !== null);
      const [todo] = fake.todosOf(listId);
      assert.equal(todo.content, 'Write launch notes');
      assert.equal((await app.storedDocument()).tabs.tab_bc.tasks[0].basecampId, todo.id);

      await app.page.click('.tasks-container .task-item .task-checkbox');
      await waitFor(() => fake.state.todos.get(todo.id).completed === true);

      await app.evaluate(() => {
        const task = tabs.tab_bc.tasks[0];
        task.text = 'Write the launch notes';
        return updateBasecampTodoText('tab_bc', task);
      });
      assert.equal(fake.state.todos.get(todo.id).content, 'Write the launch notes');

      await app.evaluate(() => deleteBasecampTodo('tab_bc', tabs.tab_bc.tasks[0].basecampId));
      assert.equal(fake.state.todos.has(todo.id), false);
    } finally {
      await app.close();
    }
  });
});

describe('The API client', () => {
  it('shares one refresh among concurrent 401s and retries each request once', async () => {
    const { app, tokens } = await linkedApp();
    try {
      fake.expireAccessTokens();
      fake.state.refreshCount = 0;
      fake.state.log.length = 0;
      const answers = await app.evaluate(() => Promise.all([1, 2, 3].map(() => fetchBasecampProjects())));
      assert.ok(answers.every(Array.isArray));
      assert.equal(fake.state.refreshCount, 1);
      const projectReads = requestsTo('/projects.json', 'GET');
      assert.equal(projectReads.length, 6, 'three requests, each retried once');
      const [refresh] = fake.requests((r) => r.path === '/auth');
      assert.equal(refresh.auth, null, 'no bearer token to the token function');
      const keyring = await app.evaluate(() => JSON.parse(sessionStorage.getItem('__testKeyring')));
      assert.notEqual(keyring.accessToken, tokens.access);
      assert.notEqual(keyring.refreshToken, tokens.refresh);

      // An answer without a refresh token keeps the old one.
      fake.state.omitRefreshToken = true;
      fake.expireAccessTokens();
      await app.evaluate(() => fetchBasecampProjects());
      const after = await app.evaluate(() => JSON.parse(sessionStorage.getItem('__testKeyring')));
      assert.equal(after.refreshToken, keyring.refreshToken);
    } finally {
      fake.state.omitRefreshToken = false;
      await app.close();
    }
  });

  it('filters projects by the e-mail, and sends the token only to the configured API host', async () => {
    const { app, projectId } = await linkedApp();
    try {
      fake.addProject('Not mine', { people: ['someone@example.com'] });
      await app.evaluate(() => { basecampConfig.email = '  ADA@example.com '; });
      const names = (await app.evaluate(() => fetchBasecampProjects())).map((p) => p.id);
      assert.ok(names.includes(projectId));
      assert.equal(names.length, fake.state.projects.filter((p) => fake.state.people.get(p.id).some((x) => x.email_address === 'ada@example.com')).length);

      const lists = await app.evaluate((id) => getBasecampTodoLists(id), projectId);
      assert.deepEqual(lists.map((l) => l.name), ['Launch']);

      const project = fake.state.projects.find((p) => p.id === projectId);
      project.todosetUrl = 'https://elsewhere.example/buckets/1/todosets/2.json';
      fake.state.log.length = 0;
      assert.deepEqual(await app.evaluate((id) => getBasecampTodoLists(id), projectId), []);
      assert.equal(fake.state.log.length, 1, 'only the project was read');
      delete project.todosetUrl;
    } finally {
      await app.close();
    }
  });
});

async function waitFor(condition, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 25));
  }
}
