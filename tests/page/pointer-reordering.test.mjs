// Reordering list tabs, group chips and task rows by dragging them with the mouse.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, documentText } from './harness/browser.mjs';
import { makeDocument, makeGroup, makeTab, makeTask, keyed } from './harness/fixtures.mjs';
import { row } from './harness/task-fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

// Drags from the centre of one element to a point, in steps, with real mouse events.
async function drag(app, fromSelector, to, { release = true } = {}) {
  const box = await app.page.locator(fromSelector).first().boundingBox();
  const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await app.page.mouse.move(start.x, start.y);
  await app.page.mouse.down();
  const steps = 8;
  for (let step = 1; step <= steps; step += 1) {
    await app.page.mouse.move(start.x + ((to.x - start.x) * step) / steps, start.y + ((to.y - start.y) * step) / steps);
  }
  if (release) await app.page.mouse.up();
}

async function centreOf(app, selector) {
  const box = await app.page.locator(selector).first().boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

const tab = (id) => `.tabs .tab[data-tab-id="${id}"]`;
const chip = (id) => `.groups .group-tab[data-group-id="${id}"]`;

function listsAndGroupsDocument(extra = {}) {
  return makeDocument({
    tabs: keyed([
      makeTab('tab_a', 'Alpha', 'group_1'),
      makeTab('tab_x', 'Other', 'group_2'),
      makeTab('tab_b', 'Beta', 'group_1'),
      makeTab('tab_c', 'Gamma', 'group_1'),
    ]),
    groups: keyed([makeGroup('group_1', 'Work', 0), makeGroup('group_2', 'Home', 1), makeGroup('group_3', 'Later', 2)]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_a',
    enableGroups: true,
    ...extra,
  });
}

describe('list tabs', () => {
  it('a tab dragged past the last tab lands before "+", and the current group\'s lists come first', async () => {
    await env.withApp({ storage: { 'vorn-todo-data': documentText(listsAndGroupsDocument()) } }, async (app) => {
      const plus = await centreOf(app, '.tabs .add-tab-btn-subtle');
      await drag(app, tab('tab_a'), { x: plus.box.x + plus.box.width + 20, y: plus.y });
      assert.deepEqual(await app.texts('.tabs .tab .tab-name'), ['Beta', 'Gamma', 'Alpha']);
      assert.equal(await app.evaluate(() => document.querySelector('.tabs').lastElementChild.className), 'add-tab-btn-subtle');
      const stored = await app.storedDocument();
      assert.deepEqual(Object.keys(stored.tabs), ['tab_b', 'tab_c', 'tab_a', 'tab_x']);
      assert.equal(await app.page.locator('.tabs .dragging').count(), 0);
      assert.equal(await app.evaluate(() => document.body.classList.contains('is-reordering')), false);
    });
  });

  it('a click on the dragged tab within 250 ms opens no dialog; a later one does', async () => {
    await env.withApp({ storage: { 'vorn-todo-data': documentText(listsAndGroupsDocument()) } }, async (app) => {
      await app.page.clock.install();
      await app.page.clock.pauseAt(new Date(Date.now() + 1000));
      const beta = await centreOf(app, tab('tab_b'));
      await drag(app, tab('tab_a'), { x: beta.box.x + beta.box.width + 4, y: beta.y });
      await app.page.locator(tab('tab_a')).click();
      assert.equal(await app.isShown('#tab-name-modal'), false, 'the click right after the drag is ignored');
      await app.page.clock.fastForward(300);
      await app.page.locator(tab('tab_a')).click();
      assert.equal(await app.isShown('#tab-name-modal'), true, 'a later click on the current tab edits it');
    });
  });

  it('a press with a 3 px wiggle is an ordinary click', async () => {
    const document = listsAndGroupsDocument({ enableGroups: false, currentTabId: 'tab_b' });
    await env.withApp({ storage: { 'vorn-todo-data': documentText(document) } }, async (app) => {
      const alpha = await centreOf(app, tab('tab_a'));
      await app.page.mouse.move(alpha.x, alpha.y);
      await app.page.mouse.down();
      await app.page.mouse.move(alpha.x + 3, alpha.y + 3);
      await app.page.mouse.up();
      assert.deepEqual(await app.texts('.tabs .tab.active .tab-name'), ['Alpha'], 'the click switched lists');
      assert.deepEqual(Object.keys((await app.storedDocument()).tabs), ['tab_a', 'tab_x', 'tab_b', 'tab_c']);
    });
  });

  it('with groups off, a drag that ends where it started changes no stored text and adds no undo step', async () => {
    const document = listsAndGroupsDocument({ enableGroups: false });
    await env.withApp({ storage: { 'vorn-todo-data': documentText(document) } }, async (app) => {
      const before = await app.storedDocumentText();
      const undoBefore = (await app.state()).undoCount;
      const plus = await centreOf(app, '.tabs .add-tab-btn-subtle');
      await drag(app, tab('tab_c'), { x: plus.box.x + plus.box.width + 20, y: plus.y });
      assert.deepEqual(await app.texts('.tabs .tab .tab-name'), ['Alpha', 'Other', 'Beta', 'Gamma']);
      assert.equal(await app.storedDocumentText(), before);
      assert.equal((await app.state()).undoCount, undoBefore);
    });
  });

  it('lists the bar does not show keep their place after the shown ones', async () => {
    // With groups on, a list whose group is the current one but that the bar does not draw (here removed from
    // the page by hand, as a redraw racing the drag could) is kept, not dropped.
    await env.withApp({ storage: { 'vorn-todo-data': documentText(listsAndGroupsDocument()) } }, async (app) => {
      await app.evaluate(() => document.querySelector('.tabs .tab[data-tab-id="tab_c"]').remove());
      const plus = await centreOf(app, '.tabs .add-tab-btn-subtle');
      await drag(app, tab('tab_a'), { x: plus.box.x + plus.box.width + 20, y: plus.y });
      const stored = await app.storedDocument();
      assert.deepEqual(Object.keys(stored.tabs), ['tab_b', 'tab_a', 'tab_x', 'tab_c']);
      assert.equal(stored.tabs.tab_c.name, 'Gamma');
    });
  });
});

describe('group chips', () => {
  it('a chip dragged past the last chip lands before "+" and the groups are numbered 0..n-1', async () => {
    const document = listsAndGroupsDocument({
      groups: keyed([makeGroup('group_1', 'Work', 5), makeGroup('group_2', 'Home', 7), makeGroup('group_3', 'Later', 9)]),
    });
    await env.withApp({ storage: { 'vorn-todo-data': documentText(document) } }, async (app) => {
      await app.page.clock.install();
      await app.page.clock.pauseAt(new Date(Date.now() + 1000));
      const plus = await centreOf(app, '.groups .add-group-btn');
      await drag(app, chip('group_1'), { x: plus.box.x + plus.box.width + 20, y: plus.y });
      assert.deepEqual(await app.texts('.groups .group-tab .group-name'), ['Home', 'Later', 'Work']);
      assert.equal(await app.evaluate(() => document.querySelector('.groups').lastElementChild.className), 'add-group-btn');
      const stored = await app.storedDocument();
      assert.deepEqual(
        Object.fromEntries(Object.entries(stored.groups).map(([id, group]) => [id, group.order])),
        { group_1: 2, group_2: 0, group_3: 1 },
      );
      // A click on the moved chip right after the drag neither switches nor edits.
      await app.page.locator(chip('group_2')).click();
      assert.equal((await app.state()).currentGroupId, 'group_1');
      assert.equal(await app.isShown('#tab-name-modal'), false);
    });
  });
});

function tasksDocument(tasks, extra = {}) {
  return makeDocument({
    tabs: keyed([makeTab('tab_1', 'Tasks', 'group_1', { tasks }), makeTab('tab_2', 'More', 'group_1', { tasks: extra.moreTasks || [] })]),
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_1',
  });
}

describe('task rows', () => {
  it('moves an active task; completed tasks keep their relative order after the active ones', async () => {
    const tasks = [
      makeTask('task_1', 'One'),
      makeTask('task_d1', 'Done one', { completed: true, completedAt: '2026-01-06T08:00:00.000Z' }),
      makeTask('task_2', 'Two'),
      makeTask('task_d2', 'Done two', { completed: true, completedAt: '2026-01-07T08:00:00.000Z' }),
      makeTask('task_3', 'Three'),
    ];
    await env.withApp({ storage: { 'vorn-todo-data': documentText(tasksDocument(tasks)) } }, async (app) => {
      const three = await centreOf(app, row('task_3'));
      const one = await centreOf(app, row('task_1'));
      await drag(app, row('task_3'), { x: three.x, y: one.box.y + 2 });
      assert.deepEqual(await app.texts('.tasks-container .task-item .task-text'), ['Three', 'One', 'Two']);
      const stored = (await app.storedDocument()).tabs.tab_1.tasks.map((task) => task.id);
      assert.deepEqual(stored, ['task_3', 'task_1', 'task_2', 'task_d1', 'task_d2']);
    });
  });

  it('a press on a completed row or on a row\'s own controls starts no drag', async () => {
    const tasks = [
      makeTask('task_1', 'One'),
      makeTask('task_2', 'Two'),
      makeTask('task_d1', 'Done one', { completed: true, completedAt: '2026-01-06T08:00:00.000Z' }),
    ];
    await env.withApp({ storage: { 'vorn-todo-data': documentText(tasksDocument(tasks)) } }, async (app) => {
      const before = await app.storedDocumentText();
      const one = await centreOf(app, row('task_1'));
      await drag(app, `${row('task_d1')}`, { x: one.x, y: one.box.y + 2 });
      await drag(app, `${row('task_2')} .task-checkbox`, { x: one.x, y: one.box.y - 30 }, { release: false });
      assert.equal(await app.page.locator('.dragging').count(), 0);
      await app.page.mouse.up();
      assert.equal(await app.storedDocumentText(), before);
    });
  });

  it('active tasks that are not drawn are kept after the drawn ones, in their previous order', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_hidden', 'Hidden'), makeTask('task_2', 'Two'), makeTask('task_3', 'Three')];
    await env.withApp({ storage: { 'vorn-todo-data': documentText(tasksDocument(tasks)) } }, async (app) => {
      // A row missing from the page, as when a redraw raced the drag.
      await app.evaluate(() => document.querySelector('.task-item[data-task-id="task_hidden"]').remove());
      const three = await centreOf(app, row('task_3'));
      const one = await centreOf(app, row('task_1'));
      await drag(app, row('task_3'), { x: three.x, y: one.box.y + 2 });
      const stored = (await app.storedDocument()).tabs.tab_1.tasks.map((task) => task.id);
      assert.deepEqual(stored, ['task_3', 'task_1', 'task_2', 'task_hidden']);
    });
  });

  it('while a drag goes on nothing on the page can be selected', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two'), makeTask('task_3', 'Three')];
    await env.withApp({ storage: { 'vorn-todo-data': documentText(tasksDocument(tasks)) } }, async (app) => {
      const three = await centreOf(app, row('task_3'));
      const one = await centreOf(app, row('task_1'));
      // Elements that could be selected: a value of their own that allows it, or none below a body that forbids it.
      const selectable = () => app.evaluate(() => [...document.querySelectorAll('body, body *')]
        .filter((el) => !(el instanceof HTMLInputElement && el.type === 'checkbox'))
        .filter((el) => ['text', 'all', 'contain'].includes(getComputedStyle(el).userSelect)
          || (el === document.body && getComputedStyle(el).userSelect !== 'none'))
        .map((el) => (el === document.body ? 'BODY' : el.id || el.classList[0] || el.tagName)));
      const before = await selectable();
      assert.ok(before.includes('BODY'), `selectable before the drag: ${before}`);
      await drag(app, row('task_3'), { x: three.x, y: one.box.y + 2 }, { release: false });
      assert.equal(await app.evaluate(() => document.body.classList.contains('is-reordering')), true);
      assert.deepEqual(await selectable(), []);
      await app.page.mouse.up();
    });
  });

  it('the window losing focus mid-drag finishes the drag where it is', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two'), makeTask('task_3', 'Three')];
    await env.withApp({ storage: { 'vorn-todo-data': documentText(tasksDocument(tasks)) } }, async (app) => {
      const three = await centreOf(app, row('task_3'));
      const one = await centreOf(app, row('task_1'));
      await drag(app, row('task_3'), { x: three.x, y: one.box.y + 2 }, { release: false });
      assert.equal(await app.evaluate(() => document.body.classList.contains('is-reordering')), true);
      await app.evaluate(() => window.dispatchEvent(new Event('blur')));
      assert.equal(await app.evaluate(() => document.body.classList.contains('is-reordering')), false);
      assert.equal(await app.page.locator('.dragging').count(), 0);
      const stored = (await app.storedDocument()).tabs.tab_1.tasks.map((task) => task.id);
      assert.deepEqual(stored, ['task_3', 'task_1', 'task_2']);
      await app.page.mouse.up();
    });
  });

  it('in the favourites view a drag rewrites the favourites order to the active favourites only', async () => {
    const favourite = { isFavourite: true };
    const document = makeDocument({
      tabs: keyed([
        makeTab('tab_1', 'Tasks', 'group_1', {
          tasks: [
            makeTask('task_1', 'One', favourite),
            makeTask('task_2', 'Two', favourite),
            makeTask('task_d', 'Done fav', { ...favourite, completed: true, completedAt: '2026-01-06T08:00:00.000Z' }),
          ],
        }),
        makeTab('tab_2', 'More', 'group_1', { tasks: [makeTask('task_3', 'Three', favourite), makeTask('task_4', 'Plain')] }),
      ]),
      groups: keyed([makeGroup('group_1', 'General', 0)]),
      currentGroupId: 'group_1',
      currentTabId: 'tab_1',
      favouritesOrder: ['task_d', 'task_2', 'task_gone'],
    });
    await env.withApp({ storage: { 'vorn-todo-data': documentText(document) } }, async (app) => {
      await app.page.locator('#view-fav-btn').click();
      const shown = await app.texts('.tasks-container .task-item .task-text');
      assert.deepEqual(shown, ['Two', 'One', 'Three']);
      const three = await centreOf(app, row('task_3'));
      const two = await centreOf(app, row('task_2'));
      await drag(app, row('task_3'), { x: three.x, y: two.box.y + 2 });
      assert.deepEqual(await app.texts('.tasks-container .task-item .task-text'), ['Three', 'Two', 'One']);
      const stored = await app.storedDocument();
      assert.deepEqual(stored.favouritesOrder, ['task_3', 'task_2', 'task_1']);
      assert.deepEqual(stored.tabs.tab_1.tasks.map((task) => task.id), ['task_1', 'task_2', 'task_d'], 'the lists are unchanged');
    });
  });
});

describe('the debug switch', () => {
  it('logs the task drag\'s steps only while debugTaskDnD is "1"', async () => {
    const tasks = [makeTask('task_1', 'One'), makeTask('task_2', 'Two')];
    const storage = { 'vorn-todo-data': documentText(tasksDocument(tasks)) };
    for (const [flag, expected] of [[null, []], ['1', ['pointer-dragstart', 'pointer-preview-order', 'pointer-drop', 'persist-order']]]) {
      const withFlag = flag === null ? storage : { ...storage, debugTaskDnD: flag };
      await env.withApp({ storage: withFlag }, async (app) => {
        const lines = [];
        app.page.on('console', (message) => {
          if (message.text().startsWith('[TaskDnD]')) lines.push(message.text().split(' ')[1]);
        });
        const two = await centreOf(app, row('task_2'));
        const one = await centreOf(app, row('task_1'));
        await drag(app, row('task_2'), { x: two.x, y: one.box.y + 2 });
        await app.settle();
        assert.deepEqual(lines, expected);
      });
    }
  });
});
