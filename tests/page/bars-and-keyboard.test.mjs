import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { storedDocument } from './harness/fixtures.mjs';
import { makeDocument, makeGroup, makeTab, makeTask, keyed, tabSelector } from './harness/lists-and-groups.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const SHOTS = process.env.VORN_TEST_SHOTS;

const NAMES = ['Inbox', 'Groceries and household', 'Work projects', 'Reading list', 'Travel plans for summer',
  'Garden', 'Birthday presents', 'Someday maybe'];

// Eight lists and four groups: more than the bars can show in the window at once.
function crowdedDocument(currentTabId = 'tab_1', extraTasks = []) {
  const tabs = NAMES.map((name, i) => makeTab(`tab_${i + 1}`, name, 'group_1',
    { color: i === 2 ? 'green' : '', tasks: i === 0 ? extraTasks : [] }));
  return makeDocument({
    tabs: keyed(tabs),
    groups: keyed([makeGroup('group_1', 'Personal', 0), makeGroup('group_2', 'Work and clients', 1),
      makeGroup('group_3', 'Family', 2), makeGroup('group_4', 'Volunteering', 3)]),
    currentGroupId: 'group_1',
    currentTabId,
    enableGroups: true,
    taskCounter: extraTasks.length,
  });
}

// Where an element sits inside its bar's visible part: true when wholly shown.
function whollyShown(app, selector) {
  return app.evaluate((s) => {
    const $item = document.querySelector(s);
    const bar = $item.parentElement.getBoundingClientRect();
    const box = $item.getBoundingClientRect();
    return box.left >= bar.left - 0.5 && box.right <= bar.right + 0.5;
  }, selector);
}

// The "+" is drawn over the items scrolled under it; the current item must be left of it.
function shownLeftOfAdd(app, selector) {
  return app.evaluate((s) => {
    const $item = document.querySelector(s);
    const add = $item.parentElement.lastElementChild.getBoundingClientRect();
    const bar = $item.parentElement.getBoundingClientRect();
    const box = $item.getBoundingClientRect();
    return box.left >= bar.left - 0.5 && box.right <= add.left + 0.5;
  }, selector);
}

describe('The list and group bars', () => {
  it('keep the current list, the current group and both "+" in view, with no scroll bar', async () => {
    await env.withApp({ storage: storedDocument(crowdedDocument()) }, async (app) => {
      await app.page.click('.add-tab-btn-subtle');
      await app.page.fill('#tab-name-input', 'A brand new list at the end');
      await app.page.press('#tab-name-input', 'Enter');
      assert.equal(await app.evaluate(() => document.querySelector('.tab.active .tab-name').textContent),
        'A brand new list at the end');
      assert.equal(await shownLeftOfAdd(app, '.tab.active'), true);
      assert.equal(await whollyShown(app, '.add-tab-btn-subtle'), true);

      await app.evaluate(() => switchToGroup('group_4'));
      assert.equal(await shownLeftOfAdd(app, '.group-tab.active'), true);
      assert.equal(await whollyShown(app, '.add-group-btn'), true);

      // No scroll bar takes room under either bar.
      assert.deepEqual(await app.evaluate(() => [...document.querySelectorAll('.groups, .tabs')]
        .map(($bar) => $bar.offsetHeight - $bar.clientHeight)), [0, 0]);
      if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/bars-light.png` });
    });
  });

  it('bring the list restored by Undo into view', async () => {
    await env.withApp({ storage: storedDocument(crowdedDocument('tab_8')) }, async (app) => {
      await app.page.hover('.tab.active');
      await app.page.click('.tab.active .tab-close');
      await app.evaluate(() => switchToTab('tab_1'));
      await app.page.click('#undo-btn');
      assert.equal(await app.evaluate(() => currentTabId), 'tab_8');
      assert.equal(await shownLeftOfAdd(app, tabSelector('tab_8')), true);
    });
  });

  it('scroll sideways under an ordinary vertical wheel', async () => {
    await env.withApp({ storage: storedDocument(crowdedDocument()) }, async (app) => {
      for (const bar of ['.tabs', '.groups']) {
        const box = await app.page.locator(bar).boundingBox();
        await app.page.mouse.move(box.x + 40, box.y + box.height / 2);
        const before = await app.evaluate((s) => document.querySelector(s).scrollLeft, bar);
        await app.page.mouse.wheel(0, 120);
        await app.page.waitForFunction(([s, b]) => document.querySelector(s).scrollLeft > b, [bar, before]);
      }
    });
  });

  it('move nothing when the "×" of the current group or list appears, and a coloured current list keeps the bar\'s height',
    async () => {
      await env.withApp({ storage: storedDocument(crowdedDocument('tab_1')) }, async (app) => {
        const layout = () => app.evaluate(() => [...document.querySelectorAll('.group-tab, .tab, .tasks-container')]
          .map(($e) => { const b = $e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; }));
        await app.page.mouse.move(5, 590);
        const resting = await layout();
        await app.page.hover('.group-tab.active');
        assert.deepEqual(await layout(), resting, 'hovering the current group moved something');
        await app.page.hover('.tab.active');
        assert.deepEqual(await layout(), resting, 'hovering the current list moved something');

        const barHeight = () => app.evaluate(() => document.querySelector('.tabs-container').offsetHeight);
        const plain = await barHeight();
        await app.evaluate(() => switchToTab('tab_3'));
        assert.equal(await barHeight(), plain, 'a coloured current list changed the bar\'s height');
      });
    });
});

describe('The keyboard in the bars', () => {
  it('reaches list tabs and group chips with Tab, and Enter or Space switches', async () => {
    await env.withApp({ storage: storedDocument(crowdedDocument()) }, async (app) => {
      const focusable = await app.evaluate(() => [...document.querySelectorAll('.group-tab, .tab')]
        .every(($e) => $e.tabIndex === 0));
      assert.equal(focusable, true);
      await app.page.focus(tabSelector('tab_2'));
      await app.page.keyboard.press('Tab');
      assert.equal(await app.evaluate(() => document.activeElement.dataset.tabId), 'tab_3');
      await app.page.keyboard.press('Enter');
      assert.equal(await app.evaluate(() => currentTabId), 'tab_3');
      // The focus stays on the list just chosen, so the user can go on from there.
      assert.equal(await app.evaluate(() => document.activeElement.dataset.tabId), 'tab_3');
      await app.page.keyboard.press('Shift+Tab');
      await app.page.keyboard.press(' ');
      assert.equal(await app.evaluate(() => currentTabId), 'tab_2');

      await app.page.focus('.group-tab[data-group-id="group_2"]');
      await app.page.keyboard.press('Enter');
      assert.equal(await app.evaluate(() => currentGroupId), 'group_2');
    });
  });
});

describe('Adding tasks and opening notes', () => {
  it('scrolls a task added to a long list into view', async () => {
    const tasks = Array.from({ length: 30 }, (_, i) => makeTask(`task_${i + 1}`, `Task number ${i + 1}`));
    await env.withApp({ storage: storedDocument(crowdedDocument('tab_1', tasks)) }, async (app) => {
      await app.page.fill('#new-task-input', 'Added at the end');
      await app.page.press('#new-task-input', 'Enter');
      // The list scrolls in the next frame.
      await app.page.waitForFunction(() => {
        const $row = [...document.querySelectorAll('.task-item')].find(($r) => $r.textContent.includes('Added at the end'));
        const row = $row.getBoundingClientRect();
        const view = document.querySelector('.tasks-container').getBoundingClientRect();
        return row.top >= view.top - 0.5 && row.bottom <= view.bottom + 0.5;
      }, null, { timeout: 5000 });
    });
  });

  it('puts the cursor in the notes editor when the notes open', async () => {
    const tasks = [makeTask('task_1', 'Write the report', { notes: '<p>First line</p>' })];
    await env.withApp({ storage: storedDocument(crowdedDocument('tab_1', tasks)) }, async (app) => {
      await app.page.hover('.task-item');
      await app.page.click('.task-item .notes-btn');
      // The editor arrives with the first notes opened.
      await app.page.waitForFunction(() => document.activeElement.classList.contains('ql-editor'));
      await app.page.keyboard.type(' and more');
      await app.page.waitForFunction(() => JSON.parse(localStorage.getItem('vorn-todo-data'))
        .tabs.tab_1.tasks[0].notes === '<p>First line and more</p>');
    });
  });
});

describe('Screenshots of the bars', { skip: !SHOTS }, () => {
  it('with eight lists in the dark theme', async () => {
    await env.withApp({ storage: storedDocument(crowdedDocument('tab_5'), { theme: 'dark' }) }, async (app) => {
      await app.page.hover('.tab.active');
      await app.page.screenshot({ path: `${SHOTS}/bars-dark.png` });
    });
  });
});
