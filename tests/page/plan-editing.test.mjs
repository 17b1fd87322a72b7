import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { planStorage, redrawnAfter, storedPlan, clickAt, centreOf, stroke, withPlanIn } from './harness/plan.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const withPlan = (options, body) => withPlanIn(env, options, body);

const NOTES = [
  { id: 'n1', text: 'First', dateKey: '2026-03-16', offsetX: 10 },
  { id: 'n2', text: 'Second', dateKey: '2026-03-18', offsetX: 10 },
];

function history(app) {
  return app.evaluate(() => ({
    undo: PlanModule.state.undoStack.length,
    redo: PlanModule.state.redoStack.length,
    undoDisabled: document.getElementById('plan-undo-btn').disabled,
    redoDisabled: document.getElementById('plan-redo-btn').disabled,
  }));
}

function selection(app) {
  return app.evaluate(() => PlanModule.state.selectedElements.map((entry) => entry.id));
}

describe('Plan selection and undo', () => {
  it('keeps the last 50 steps, enables the buttons by their stacks, and a new change empties redo', async () => {
    await withPlan({ storage: planStorage({ notes: NOTES }) }, async (app) => {
      assert.deepEqual(await history(app), { undo: 0, redo: 0, undoDisabled: true, redoDisabled: true });
      await app.evaluate(() => {
        for (let i = 0; i < 60; i += 1) {
          pushHistory();
          PlanModule.state.freeformNotes[0].text = `Step ${i}`;
        }
      });
      assert.deepEqual(await history(app), { undo: 50, redo: 0, undoDisabled: false, redoDisabled: true });
      await redrawnAfter(app, () => app.page.click('#plan-undo-btn'));
      assert.deepEqual(await history(app), { undo: 49, redo: 1, undoDisabled: false, redoDisabled: false });
      assert.equal((await storedPlan(app, 'freeform-notes'))[0].text, 'Step 58');
      assert.equal(await app.evaluate(() => document.querySelector('[data-note-id="n1"]').textContent), 'Step 58');
      await redrawnAfter(app, () => app.page.click('#plan-redo-btn'));
      assert.equal((await storedPlan(app, 'freeform-notes'))[0].text, 'Step 59');
      await app.page.click('#plan-undo-btn');
      await app.evaluate(() => pushHistory());
      assert.deepEqual(await history(app), { undo: 50, redo: 0, undoDisabled: false, redoDisabled: true });
    });
  });

  it('deletes a selected note with Backspace, and Cmd/Ctrl+Z brings it back', async () => {
    await withPlan({ storage: planStorage({ notes: NOTES }) }, async (app) => {
      await clickAt(app, await centreOf(app, '[data-note-id="n1"]'));
      assert.deepEqual(await selection(app), ['n1']);
      assert.equal(await app.evaluate(() => document.querySelector('.plan-app-container').classList.contains('has-selection')), true);
      await app.page.keyboard.press('Backspace');
      assert.deepEqual((await storedPlan(app, 'freeform-notes')).map((note) => note.id), ['n2']);
      assert.equal(await app.evaluate(() => document.querySelector('.plan-app-container').classList.contains('has-selection')), false);
      await redrawnAfter(app, () => app.page.keyboard.press('Control+z'));
      assert.deepEqual((await storedPlan(app, 'freeform-notes')).map((note) => note.id), ['n1', 'n2']);
      await redrawnAfter(app, () => app.page.keyboard.press('Meta+Shift+z'));
      assert.deepEqual((await storedPlan(app, 'freeform-notes')).map((note) => note.id), ['n2']);
    });
  });

  it('edits a note in place on a second click, keeping the browser\'s text undo, and Enter ends the edit', async () => {
    await withPlan({ storage: planStorage({ notes: NOTES }) }, async (app) => {
      const point = await centreOf(app, '[data-note-id="n1"]');
      await clickAt(app, point);
      await clickAt(app, point);
      assert.equal(await app.evaluate(() => document.activeElement.isContentEditable), true);
      await app.page.keyboard.press('End');
      await app.page.keyboard.type('!!');
      assert.equal((await storedPlan(app, 'freeform-notes'))[0].text, 'First!!');
      const before = await history(app);
      await app.page.keyboard.press('Control+z');
      assert.deepEqual(await history(app), before, 'the plan history is untouched');
      assert.equal(await app.evaluate(() => document.querySelector('[data-note-id="n1"]').textContent), 'First');
      await app.page.keyboard.press('Backspace');
      assert.equal(await app.evaluate(() => document.querySelector('[data-note-id="n1"]').textContent), 'Firs');
      await app.page.keyboard.press('Enter');
      const after = await app.evaluate(() => ({ editing: document.querySelector('[data-note-id="n1"]').isContentEditable,
        selected: PlanModule.state.selectedElements.map((entry) => entry.id), text: document.querySelector('[data-note-id="n1"]').textContent }));
      assert.deepEqual(after, { editing: false, selected: ['n1'], text: 'Firs' });
      assert.equal((await storedPlan(app, 'freeform-notes'))[0].text, 'Firs');
    });
  });

  it('adds and removes notes with Shift-click, and empty space only clears the selection', async () => {
    // Far enough apart that the toolbar over one does not cover the other.
    const notes = [{ ...NOTES[0], dateKey: '2026-03-25' }, { ...NOTES[1], dateKey: '2026-03-16' }];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      await clickAt(app, await centreOf(app, '[data-note-id="n1"]'));
      await clickAt(app, await centreOf(app, '[data-note-id="n2"]'), { modifiers: ['Shift'] });
      assert.deepEqual(await selection(app), ['n1', 'n2']);
      await clickAt(app, await centreOf(app, '[data-note-id="n1"]'), { modifiers: ['Shift'] });
      assert.deepEqual(await selection(app), ['n2']);
      const empty = await app.evaluate(() => {
        const area = document.querySelector('.plan-day-row[data-date-key="2026-03-28"] .plan-note-area').getBoundingClientRect();
        return { x: area.left + area.width / 2, y: area.top + area.height / 2 };
      });
      await clickAt(app, empty);
      assert.deepEqual(await selection(app), []);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.plan-note-input-inline').length), 0);
    });
  });

  it('colours every selected note with one step per picker input; Snap moves nothing and adds no step', async () => {
    await withPlan({ storage: planStorage({ notes: NOTES }) }, async (app) => {
      await clickAt(app, await centreOf(app, '[data-note-id="n1"]'));
      await clickAt(app, await centreOf(app, '[data-note-id="n2"]'), { modifiers: ['Shift'] });
      await app.evaluate(() => {
        const input = document.querySelector('#plan-note-toolbar .plan-font-color-input');
        for (const colour of ['#112233', '#445566', '#aa0000']) {
          input.value = colour;
          input.dispatchEvent(new Event('input', { bubbles: true }));
        }
      });
      assert.equal((await history(app)).undo, 3);
      assert.deepEqual((await storedPlan(app, 'freeform-notes')).map((note) => note.fontColor), ['#aa0000', '#aa0000']);
      assert.deepEqual(await app.evaluate(() => ['n1', 'n2'].map((id) => document.querySelector(`[data-note-id="${id}"]`).style.color)),
        ['rgb(170, 0, 0)', 'rgb(170, 0, 0)']);
      await app.page.click('#plan-note-toolbar .plan-snap-checkbox');
      const notes = await storedPlan(app, 'freeform-notes');
      assert.deepEqual(notes.map((note) => [note.snapToDate, note.dateKey, note.offsetX]), [[false, '2026-03-16', 10], [false, '2026-03-18', 10]]);
      assert.equal((await history(app)).undo, 3);
      await app.page.click('#plan-note-toolbar .plan-clear-bg-btn');
      assert.equal((await history(app)).undo, 4);
    });
  });

  it('keeps Backspace in the line toolbar\'s label field for the text', async () => {
    const lines = [{ id: 'L1', startDate: '2026-03-02', startOffsetX: 60, endDate: '2026-03-02', endOffsetX: 220, color: null, width: 8, label: 'Plan' }];
    await withPlan({ storage: planStorage({ lines }) }, async (app) => {
      await clickAt(app, await centreOf(app, '[data-line-id="L1"] .plan-note-line'));
      await app.page.click('#plan-line-toolbar .plan-line-label-input');
      await app.page.keyboard.press('End');
      await app.page.keyboard.press('Backspace');
      const [line] = await storedPlan(app, 'freeform-lines');
      assert.equal(line.label, 'Pla');
      assert.equal(await app.evaluate(() => document.querySelector('[data-line-id="L1"] .plan-line-label').textContent), 'Pla');
      await app.page.selectOption('#plan-line-toolbar .plan-line-width-select', '14');
      assert.equal((await storedPlan(app, 'freeform-lines'))[0].width, 14);
      assert.equal(await app.evaluate(() => document.querySelector('[data-line-id="L1"] .plan-note-line').style.height), '14px');
    });
  });

  it('keeps a toolbar inside the plan at the left and right edges', async () => {
    const notes = [{ id: 'left', text: 'L', dateKey: '2026-03-16', offsetX: 0 }];
    await withPlan({ viewport: { width: 1000, height: 700 }, storage: planStorage({ notes }) }, async (app) => {
      await clickAt(app, await centreOf(app, '[data-note-id="left"]'));
      assert.equal(await app.evaluate(() => document.getElementById('plan-note-toolbar').dataset.left), '8');
      await app.evaluate(() => {
        const toolbar = document.getElementById('plan-note-toolbar');
        const fake = document.createElement('div');
        fake.style.cssText = 'position:fixed;left:990px;top:300px;width:4px;height:4px';
        document.body.appendChild(fake);
        planPlaceToolbar(toolbar, fake);
      });
      const width = await app.evaluate(() => document.querySelector('.plan-app-container').getBoundingClientRect().width);
      assert.equal(await app.evaluate(() => document.getElementById('plan-note-toolbar').dataset.left), String(width - 288));
    });
  });

  it('runs a redraw asked for while a feed bar is dragged once the drag ends, keeping the bar\'s offset', async () => {
    const calendars = [{ id: 'c1', name: 'Work', url: 'http://127.0.0.1:9/x', visible: true }];
    const lines = [{ id: 'cal-line-c1/a', startDate: '2026-03-10', endDate: '2026-03-13', startOffsetX: 40, endOffsetX: 200,
      color: '#6366f1', width: 8, label: 'Conference', source: 'calendar', isCalendarEvent: true, calendarId: 'c1', calendarName: 'Work' }];
    await withPlan({ storage: planStorage({ lines, calendars }) }, async (app) => {
      const bar = await centreOf(app, '[data-line-id="cal-line-c1/a"] .plan-note-line');
      const mouse = app.page.mouse;
      await mouse.move(bar.x, bar.y);
      await mouse.down();
      await mouse.move(bar.x + 40, bar.y, { steps: 4 });
      const before = await app.evaluate(() => PlanModule.state.drawCount);
      await app.evaluate(() => {
        PlanModule.state.freeformNotes.push({ id: 'new', text: 'Added meanwhile', dateKey: '2026-03-20', offsetX: 0 });
        PlanModule.renderFreeformElements();
      });
      assert.equal(await app.evaluate(() => document.querySelectorAll('[data-note-id="new"]').length), 0);
      await mouse.up();
      await app.page.waitForFunction((count) => PlanModule.state.drawCount > count, before);
      assert.equal(await app.evaluate(() => document.querySelectorAll('[data-note-id="new"]').length), 1);
      const [line] = await storedPlan(app, 'freeform-lines');
      assert.ok(Math.abs(line.verticalLineX - 90) < 1.5, `bar offset ${line.verticalLineX}`);
      assert.deepEqual(await selection(app), ['cal-line-c1/a']);
    });
  });
});
