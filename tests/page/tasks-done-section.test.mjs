import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, makeTask, storedDocument } from './harness/fixtures.mjs';
import { TASKS, oneListDocument } from './harness/task-fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

function completedTasks(count, extra = {}) {
  return Array.from({ length: count }, (_, index) => makeTask(`task_${index + 1}`, `Done ${index + 1}`, {
    completed: true, completedAt: `2026-01-0${(index % 9) + 1}T10:00:00.000Z`, ...extra,
  }));
}

function doneBox(app) {
  return app.evaluate(() => {
    const section = document.getElementById('done-container');
    return {
      maxHeight: section.style.maxHeight,
      paddingTop: section.style.paddingTop,
      paddingBottom: section.style.paddingBottom,
      stored: JSON.parse(localStorage.getItem('vorn-todo-data')).doneMaxHeight,
    };
  });
}

describe('Done section height rules', () => {
  const TOGGLE_CASES = [
    { name: 'three tasks open to 80 + 3 x 60', count: 3, current: 140, window: 600, result: [260, true] },
    { name: 'three tasks, open: collapse', count: 3, current: 260, window: 600, result: [24, false] },
    { name: 'ten tasks open to 80 + 3.5 x 60', count: 10, current: 140, window: 600, result: [290, true] },
    { name: 'one task at the default height collapses', count: 1, current: 140, window: 600, result: [24, false] },
    { name: 'one task, collapsed: opens to 140', count: 1, current: 24, window: 600, result: [140, true] },
    { name: 'short window: opens only as far as the window allows', count: 3, current: 140, window: 350, result: [200, true] },
    { name: 'short window: open at the window limit collapses again', count: 3, current: 200, window: 350, result: [24, false] },
    { name: 'tiny window never gives a negative height', count: 3, current: 24, window: 120, result: [24, false] },
    { name: 'nothing completed: nothing to do', count: 0, current: 140, window: 600, result: null },
  ];
  for (const testCase of TOGGLE_CASES) {
    it(`toggle: ${testCase.name}`, async () => {
      await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
        const result = await app.evaluate(({ count, current, height }) => {
          const next = doneSectionToggleHeight(count, current, height);
          return next === null ? null : [next.height, next.expanded];
        }, { count: testCase.count, current: testCase.current, height: testCase.window });
        assert.deepEqual(result, testCase.result);
      });
    });
  }

  const RESIZE_CASES = [
    { name: 'dragging up enlarges', start: 140, moved: 60, window: 600, height: 200 },
    { name: 'dragging down shrinks', start: 140, moved: -40, window: 600, height: 100 },
    { name: 'falling to 20 snaps to 32', start: 140, moved: -120, window: 600, height: 32 },
    { name: 'falling to 15 snaps to 32', start: 140, moved: -125, window: 600, height: 32 },
    { name: 'falling to 10 closes it', start: 140, moved: -130, window: 600, height: 0 },
    { name: 'held at the window limit', start: 140, moved: 500, window: 600, height: 450 },
    { name: 'a window shorter than its reserve gives 0, never less', start: 140, moved: 20, window: 100, height: 0 },
  ];
  for (const testCase of RESIZE_CASES) {
    it(`resize: ${testCase.name}`, async () => {
      await env.withApp({ storage: storedDocument(oneListDocument([])) }, async (app) => {
        const height = await app.evaluate(({ start, moved, window }) => doneSectionResizeHeight(start, 300, 300 - moved, window),
          testCase);
        assert.equal(height, testCase.height);
      });
    });
  }
});

describe('Done section toggle', () => {
  it('opens with the paddings and collapses without them, saving each height', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(completedTasks(3))) }, async (app) => {
      await app.page.click(TASKS.doneToggle);
      assert.deepEqual(await doneBox(app), { maxHeight: '260px', paddingTop: '8px', paddingBottom: '16px', stored: 260 });
      await app.page.click(TASKS.doneToggle);
      assert.deepEqual(await doneBox(app), { maxHeight: '24px', paddingTop: '0px', paddingBottom: '0px', stored: 24 });
    });
  });

  it('in a short window it opens to what fits and then collapses again', async () => {
    const options = { storage: storedDocument(oneListDocument(completedTasks(3))), viewport: { width: 450, height: 350 } };
    await env.withApp(options, async (app) => {
      await app.page.click(TASKS.doneToggle);
      assert.equal((await doneBox(app)).stored, 200);
      await app.page.click(TASKS.doneToggle);
      assert.equal((await doneBox(app)).stored, 24);
    });
  });

  it('is reached by keyboard too', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(completedTasks(3))) }, async (app) => {
      await app.page.focus(TASKS.doneToggle);
      await app.page.keyboard.press('Enter');
      assert.equal((await doneBox(app)).stored, 260);
    });
  });

  it('in the favourites view counts the completed favourites it shows', async () => {
    const tasks = [...completedTasks(3), makeTask('task_fav', 'Fav done', {
      completed: true, completedAt: '2026-01-09T10:00:00.000Z', isFavourite: true,
    })];
    const storage = storedDocument(oneListDocument(tasks), { currentView: 'favourites' });
    await env.withApp({ storage }, async (app) => {
      assert.deepEqual(await app.texts(TASKS.doneCount), ['1 task']);
      await app.page.click(TASKS.doneToggle);
      assert.equal((await doneBox(app)).stored, 24, 'one row shown: the default height already shows it, so it collapses');
    });
  });
});

describe('Done section resize bar', () => {
  async function dragResizer(app, deltaY) {
    const box = await app.page.locator(TASKS.resizer).boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await app.page.mouse.move(x, y);
    await app.page.mouse.down();
    const during = await app.evaluate(() => ({
      dragging: document.getElementById('add-task-resizer').classList.contains('dragging'),
      resizing: document.body.classList.contains('done-resizing'),
      areaPointer: document.querySelector('.tasks-container').style.pointerEvents,
      // The cursor over the list, the task field, the Done section and the footer: the element hit there, or
      // the layer the body lays over the window.
      cursors: [...new Set(['.tasks-container', '#new-task-input', '.done-container', '.footer'].map((selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + Math.min(box.height / 2, 10));
        const layer = getComputedStyle(document.body, '::after');
        return hit === document.body && layer.content !== 'none' ? layer.cursor : getComputedStyle(hit).cursor;
      }))],
    }));
    await app.page.mouse.move(x, y - deltaY / 2);
    await app.page.mouse.move(x, y - deltaY);
    await app.page.mouse.up();
    return during;
  }

  it('dragging up enlarges the section and saves once on release', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(completedTasks(4))) }, async (app) => {
      const undoBefore = (await app.state()).undoCount;
      const during = await dragResizer(app, 80);
      assert.deepEqual(during, { dragging: true, resizing: true, areaPointer: 'none', cursors: ['grabbing'] });
      assert.deepEqual(await doneBox(app), { maxHeight: '220px', paddingTop: '8px', paddingBottom: '16px', stored: 220 });
      assert.equal((await app.state()).undoCount, undoBefore + 1, 'one save for the whole drag');
      const after = await app.evaluate(() => ({
        dragging: document.getElementById('add-task-resizer').classList.contains('dragging'),
        resizing: document.body.classList.contains('done-resizing'),
        areaPointer: document.querySelector('.tasks-container').style.pointerEvents,
      }));
      assert.deepEqual(after, { dragging: false, resizing: false, areaPointer: '' });
    });
  });

  it('stays shown after the drag while the pointer rests on it', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(completedTasks(4))) }, async (app) => {
      await app.page.addStyleTag({ content: '* { transition: none !important; }' });
      await dragResizer(app, 40);
      const atRest = await app.evaluate(() => {
        const bar = document.getElementById('add-task-resizer');
        return { opacity: getComputedStyle(bar).opacity };
      });
      assert.deepEqual(atRest, { opacity: '1' });
    });
  });

  it('dragging far down closes it with no paddings', async () => {
    await env.withApp({ storage: storedDocument(oneListDocument(completedTasks(4))) }, async (app) => {
      await dragResizer(app, -135);
      assert.deepEqual(await doneBox(app), { maxHeight: '0px', paddingTop: '0px', paddingBottom: '0px', stored: 0 });
      assert.equal(await app.isShown(SELECTORS.doneSection), false, 'nothing of it shows');
    });
  });
});
