import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { planStorage, redrawnAfter, storedPlan, rowPoint, stroke, clickAt, centreOf, withPlanIn } from './harness/plan.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const withPlan = (options, body) => withPlanIn(env, options, body);

// Where the marks are drawn, relative to the drawing layer.
function lineGeometry(app, lineId) {
  return app.evaluate((id) => {
    const layer = document.getElementById('plan-canvas-layer').getBoundingClientRect();
    return [...document.querySelectorAll('.plan-note-line-container')].filter((c) => c.dataset.lineId === id).map((container) => {
      const bar = container.querySelector('.plan-note-line').getBoundingClientRect();
      return {
        piece: container.dataset.pieceId || null,
        vertical: container.classList.contains('vertical-line'),
        hidden: container.style.display === 'none',
        ends: container.planEnds ? { from: container.planEnds.from, to: container.planEnds.to } : null,
        bar: { left: bar.left - layer.left, top: bar.top - layer.top, bottom: bar.bottom - layer.top },
        label: container.querySelector('.plan-line-label').textContent,
      };
    });
  }, lineId);
}

function rowCentreOnLayer(app, dateKey) {
  return app.evaluate((key) => {
    const layer = document.getElementById('plan-canvas-layer').getBoundingClientRect();
    const row = document.querySelector(`.plan-day-row[data-date-key="${key}"]`).getBoundingClientRect();
    const column = document.querySelector(`.plan-day-row[data-date-key="${key}"]`).closest('.plan-month-column').getBoundingClientRect();
    return { y: row.top - layer.top + row.height / 2, top: row.top - layer.top, bottom: row.bottom - layer.top, columnLeft: column.left - layer.left };
  }, dateKey);
}

describe('Plan notes', () => {
  it('opens the note input at the nearest day on a click, and Enter keeps the note there', async () => {
    await withPlan({}, async (app) => {
      const point = await rowPoint(app, '2026-03-18');
      await clickAt(app, point);
      await app.page.waitForSelector('.plan-note-input-inline');
      await app.page.keyboard.type('Dentist <b>9:00</b>');
      await app.page.keyboard.press('Enter');
      const [note] = await storedPlan(app, 'freeform-notes');
      assert.equal(note.text, 'Dentist <b>9:00</b>');
      assert.equal(note.dateKey, '2026-03-18');
      assert.equal(note.group, 'personal');
      assert.ok(note.offsetX > 0);
      const shown = await app.evaluate(() => {
        const element = document.querySelector('.plan-day-row[data-date-key="2026-03-18"] .plan-note-text.freeform');
        return { text: element.textContent, markup: element.querySelector('b') !== null };
      });
      assert.deepEqual(shown, { text: 'Dentist <b>9:00</b>', markup: false }, 'typed tags show as typed');
      assert.equal(await app.evaluate(() => PlanModule.state.undoStack.length), 1);
    });
  });

  it('creates nothing on Escape or empty text, and a short stroke opens the input at its start', async () => {
    await withPlan({}, async (app) => {
      await clickAt(app, await rowPoint(app, '2026-03-18'));
      await app.page.keyboard.type('Gone');
      await app.page.keyboard.press('Escape');
      await clickAt(app, await rowPoint(app, '2026-03-19'));
      await app.page.keyboard.press('Enter');
      assert.equal(await app.evaluate(() => localStorage.getItem('vorn-do-plan-freeform-notes')), null);
      const start = await rowPoint(app, '2026-03-20');
      await stroke(app, start, { x: start.x + 8, y: start.y + 2 });
      await app.page.keyboard.type('Short');
      await app.page.keyboard.press('Enter');
      const notes = await storedPlan(app, 'freeform-notes');
      assert.deepEqual(notes.map((note) => [note.text, note.dateKey]), [['Short', '2026-03-20']]);
      assert.deepEqual(await storedPlan(app, 'freeform-lines'), []);
    });
  });

  it('reduces stored note markup to bold, italic and underline and shows "Note" for an empty note', async () => {
    const notes = [
      { id: 'n1', html: '<b>Bold</b> <i style="color:red">it</i><u>u</u><img src="x" onerror="window.__hit=1"><script>window.__hit=2</script><a href="javascript:alert(1)">link</a>', text: 'x', dateKey: '2026-03-16', offsetX: 0 },
      { id: 'n2', html: '', text: '', dateKey: '2026-03-17', offsetX: 0 },
    ];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      const shown = await app.evaluate(() => ({
        n1: document.querySelector('[data-note-id="n1"]').innerHTML,
        n2: document.querySelector('[data-note-id="n2"]').textContent,
        hit: window.__hit === undefined ? null : window.__hit,
      }));
      assert.deepEqual(shown, { n1: '<b>Bold</b> <i>it</i><u>u</u>link', n2: 'Note', hit: null });
    });
  });

  it('moves a dragged note to the day it is dropped on, keeping its grab offset', async () => {
    const notes = [{ id: 'n1', text: 'Move me', dateKey: '2026-03-16', offsetX: 20 }];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      const from = await centreOf(app, '[data-note-id="n1"]');
      const target = await rowPoint(app, '2026-04-09');
      const lefts = await app.evaluate(() => ({
        note: document.querySelector('[data-note-id="n1"]').getBoundingClientRect().left,
        area: document.querySelector('.plan-day-row[data-date-key="2026-04-09"] .plan-note-area').getBoundingClientRect().left,
      }));
      await redrawnAfter(app, () => stroke(app, from, { x: target.x, y: target.y }, { steps: 8 }));
      const [note] = await storedPlan(app, 'freeform-notes');
      assert.equal(note.dateKey, '2026-04-09');
      assert.ok(Math.abs(note.offsetX - (lefts.note + (target.x - from.x) - lefts.area)) < 1.5, `offset ${note.offsetX}`);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.plan-day-row[data-date-key="2026-04-09"] [data-note-id="n1"]').length), 1);
      assert.equal(await app.evaluate(() => PlanModule.state.isDragInProgress), false);
    });
  });

  it('pastes plain text into a note being edited', async () => {
    const notes = [{ id: 'n1', text: 'Trip', dateKey: '2026-03-16', offsetX: 0 }];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      const point = await centreOf(app, '[data-note-id="n1"]');
      await clickAt(app, point);
      await clickAt(app, point);
      assert.equal(await app.evaluate(() => document.activeElement.dataset.noteId), 'n1');
      await app.evaluate(() => {
        const data = new DataTransfer();
        data.setData('text/html', '<img src=x onerror="window.__hit=1"><b>rich</b>');
        data.setData('text/plain', ' to Rome\nnext');
        document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      const [note] = await storedPlan(app, 'freeform-notes');
      assert.match(note.text, /to Rome next/);
      assert.equal(note.html.includes('<'), false);
      assert.equal(await app.evaluate(() => window.__hit === undefined), true);
    });
  });
});

describe('Plan lines', () => {
  it('draws a stroke as a line anchored to the days under its ends, which reload puts back in place', async () => {
    await withPlan({}, async (app) => {
      const from = await rowPoint(app, '2026-03-10', { offsetX: 60 });
      const to = await rowPoint(app, '2026-03-12', { offsetX: 200 });
      await stroke(app, from, to);
      const [line] = await storedPlan(app, 'freeform-lines');
      assert.deepEqual({ start: line.startDate, end: line.endDate, color: line.color, width: line.width, group: line.group },
        { start: '2026-03-10', end: '2026-03-12', color: null, width: 8, group: 'personal' });
      assert.ok(Math.abs(line.startOffsetX - 60) < 1.5 && Math.abs(line.endOffsetX - 200) < 1.5);
      await app.reload();
      await app.page.click('#view-plan-btn');
      await app.page.waitForFunction(() => PlanModule.state.drawCount > 0 && PlanModule.state.renderFrame === null);
      const [drawnLine] = await lineGeometry(app, line.id);
      const startRow = await rowCentreOnLayer(app, '2026-03-10');
      const endRow = await rowCentreOnLayer(app, '2026-03-12');
      assert.ok(Math.abs(drawnLine.ends.from.y - startRow.y) < 0.01 && Math.abs(drawnLine.ends.to.y - endRow.y) < 0.01, 'ends on the rows\' centres');
      assert.ok(Math.abs(drawnLine.ends.from.x - (startRow.columnLeft + line.startOffsetX)) < 0.01);
    });
  });

  it('draws a line across months one piece per month: a feed event from 31 January to 3 February', async () => {
    const lines = [{ id: 'cal-line-c1/ev', startDate: '2027-01-31', endDate: '2027-02-03', startOffsetX: 40, endOffsetX: 200,
      color: '#6366f1', width: 8, label: 'Trip', source: 'calendar', isCalendarEvent: true, calendarId: 'c1', calendarName: 'Work' }];
    await withPlan({ storage: planStorage({ lines, calendars: [{ id: 'c1', name: 'Work', url: 'http://127.0.0.1:9/x' }] }) }, async (app) => {
      const pieces = await lineGeometry(app, 'cal-line-c1/ev');
      assert.deepEqual(pieces.map((piece) => [piece.piece, piece.vertical]),
        [['cal-line-c1/ev-seg-2027-1', false], ['cal-line-c1/ev-seg-2027-2', true]]);
      const jan31 = await rowCentreOnLayer(app, '2027-01-31');
      assert.deepEqual({ fromX: pieces[0].ends.from.x - jan31.columnLeft, toX: pieces[0].ends.to.x - jan31.columnLeft,
        y: pieces[0].ends.from.y === jan31.y && pieces[0].ends.to.y === jan31.y }, { fromX: 40, toX: 200, y: true });
      const feb1 = await rowCentreOnLayer(app, '2027-02-01');
      const feb3 = await rowCentreOnLayer(app, '2027-02-03');
      assert.ok(Math.abs(pieces[1].bar.top - feb1.top) < 0.5 && Math.abs(pieces[1].bar.bottom - feb3.bottom) < 0.5);
    });
  });

  it('lets a month piece act on its whole line: select, label and delete', async () => {
    const lines = [{ id: 'L1', startDate: '2026-03-28', startOffsetX: 80, endDate: '2026-04-03', endOffsetX: 80, color: null, width: 8, label: 'Sprint' }];
    await withPlan({ storage: planStorage({ lines }) }, async (app) => {
      assert.equal((await lineGeometry(app, 'L1')).length, 2);
      const bar = await centreOf(app, '.plan-note-line-container[data-piece-id="L1-seg-2026-4"] .plan-note-line');
      await clickAt(app, bar);
      const selected = await app.evaluate(() => ({
        selection: PlanModule.state.selectedElements.map((entry) => [entry.kind, entry.id]),
        marked: [...document.querySelectorAll('.plan-note-line-container.selected')].map((c) => c.dataset.pieceId),
        label: document.querySelector('#plan-line-toolbar .plan-line-label-input').value,
        toolbarShown: !document.getElementById('plan-line-toolbar').classList.contains('hidden'),
      }));
      assert.deepEqual(selected, { selection: [['line', 'L1']], marked: ['L1-seg-2026-3', 'L1-seg-2026-4'], label: 'Sprint', toolbarShown: true });
      await app.page.fill('#plan-line-toolbar .plan-line-label-input', 'Release');
      assert.equal((await storedPlan(app, 'freeform-lines'))[0].label, 'Release');
      assert.deepEqual((await lineGeometry(app, 'L1')).map((piece) => piece.label), ['Release', 'Release']);
      await app.page.click('#plan-line-toolbar .plan-delete-btn');
      assert.deepEqual(await storedPlan(app, 'freeform-lines'), []);
      assert.deepEqual(await lineGeometry(app, 'L1'), []);
    });
  });

  it('draws an older line at its pixels and stores it in the date form after its first move', async () => {
    const lines = [{ id: 'old', x1: 100, y: 200, x2: 220, y2: 260, color: '#333333', width: 8 }];
    await withPlan({ storage: planStorage({ lines }) }, async (app) => {
      const [drawnLine] = await lineGeometry(app, 'old');
      assert.deepEqual(drawnLine.ends, { from: { x: 100, y: 200 }, to: { x: 220, y: 260 } });
      assert.equal(await app.evaluate(() => document.querySelector('[data-line-id="old"] .plan-note-line').style.background), '',
        'the theme colour for #333333');
      const bar = await centreOf(app, '[data-line-id="old"] .plan-note-line');
      await redrawnAfter(app, () => stroke(app, bar, { x: bar.x + 30, y: bar.y + 60 }));
      const [stored] = await storedPlan(app, 'freeform-lines');
      assert.deepEqual(['x1', 'y1', 'x2', 'y2', 'y'].filter((key) => key in stored), []);
      assert.match(stored.startDate, /^2026-03-\d\d$/);
      assert.match(stored.endDate, /^2026-03-\d\d$/);
    });
  });

  it('moves an end with its handle to the day under the pointer, also with the grid scrolled down', async () => {
    const lines = [{ id: 'L1', startDate: '2026-03-02', startOffsetX: 60, endDate: '2026-03-04', endOffsetX: 200, color: null, width: 8 }];
    await withPlan({ viewport: { width: 1280, height: 800 }, storage: planStorage({ lines }) }, async (app) => {
      await clickAt(app, await centreOf(app, '[data-line-id="L1"] .plan-note-line'));
      await app.evaluate(() => {
        document.getElementById('plan-calendar-container').scrollTop = 60;
      });
      const handle = await centreOf(app, '[data-line-id="L1"] .plan-line-handle[data-handle="2"]');
      const target = await rowPoint(app, '2026-03-20', { offsetX: 150 });
      await redrawnAfter(app, () => stroke(app, handle, target));
      const [stored] = await storedPlan(app, 'freeform-lines');
      assert.equal(await app.evaluate(() => document.getElementById('plan-calendar-container').scrollTop), 60);
      assert.equal(stored.endDate, '2026-03-20');
      assert.ok(Math.abs(stored.endOffsetX - 150) < 1.5);
      assert.equal(stored.startDate, '2026-03-02');
    });
  });

  it('opens an empty label on a double press, and Escape puts the stored label back', async () => {
    const lines = [{ id: 'L1', startDate: '2026-03-02', startOffsetX: 60, endDate: '2026-03-02', endOffsetX: 220, color: null, width: 8 },
      { id: 'L2', startDate: '2026-03-05', startOffsetX: 60, endDate: '2026-03-05', endOffsetX: 220, color: null, width: 8, label: 'Keep' }];
    await withPlan({ storage: planStorage({ lines }) }, async (app) => {
      await app.page.dblclick('[data-line-id="L1"] .plan-note-line');
      assert.equal(await app.evaluate(() => document.activeElement.classList.contains('plan-line-label')), true);
      await app.page.keyboard.press('Enter');
      assert.equal(await app.evaluate(() => document.querySelector('[data-line-id="L1"] .plan-line-label').classList.contains('empty')), true);
      await app.page.dblclick('[data-line-id="L2"] .plan-line-label');
      await app.page.keyboard.type('Other');
      await app.page.keyboard.press('Escape');
      assert.equal(await app.evaluate(() => document.querySelector('[data-line-id="L2"] .plan-line-label').textContent), 'Keep');
      assert.equal((await storedPlan(app, 'freeform-lines'))[1].label, 'Keep');
    });
  });
});
