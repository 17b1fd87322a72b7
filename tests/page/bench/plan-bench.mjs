// Plan view benchmark: redraw of 2,000 notes and lines on a grid of 24 months, and the reading of a
// 5,000-event calendar feed. Prints medians against one frame (16.7 ms).
import { startTestEnvironment } from '../harness/browser.mjs';
import { planStorage, drawn } from '../harness/plan.mjs';
import { icsText } from '../harness/feed-server.mjs';

const RUNS = Number(process.env.PLAN_BENCH_RUNS || 9);
const FRAME_MS = 1000 / 60;

function marks(count) {
  const notes = [];
  const lines = [];
  const start = new Date(2026, 2, 1);
  for (let i = 0; i < count; i += 1) {
    const day = new Date(start.getFullYear(), start.getMonth(), start.getDate() + (i * 7) % 720);
    const key = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
    if (i % 2 === 0) {
      notes.push({ id: `n${i}`, text: `Note ${i}`, dateKey: key, offsetX: (i * 13) % 150, group: 'personal' });
    } else {
      const end = new Date(day.getFullYear(), day.getMonth(), day.getDate() + (i % 5));
      const endKey = `${end.getFullYear()}-${String(end.getMonth() + 1).padStart(2, '0')}-${String(end.getDate()).padStart(2, '0')}`;
      lines.push({ id: `l${i}`, startDate: key, startOffsetX: 40, endDate: endKey, endOffsetX: 200, color: null, width: 8, label: i % 3 ? `L${i}` : '' });
    }
  }
  return { notes, lines };
}

function feedText(count) {
  const events = [];
  for (let i = 0; i < count; i += 1) {
    const day = new Date(Date.UTC(2026, 0, 20 + (i % 400)));
    const stamp = day.toISOString().slice(0, 10).replace(/-/g, '');
    const allDay = i % 4 === 0;
    events.push([
      `UID:event-${i}@bench`,
      allDay ? `DTSTART;VALUE=DATE:${stamp}` : `DTSTART:${stamp}T090000Z`,
      allDay ? `DTEND;VALUE=DATE:${stamp.slice(0, 6)}${String(Math.min(28, Number(stamp.slice(6)) + 3)).padStart(2, '0')}` : `DTEND:${stamp}T100000Z`,
      `SUMMARY:Event ${i}`,
      i % 2 ? `DESCRIPTION:VORN-DO Item ${i}` : `DESCRIPTION:Ordinary ${i}`,
    ]);
  }
  return icsText(events);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const env = await startTestEnvironment();
try {
  const { notes, lines } = marks(2000);
  const app = await env.openApp({ storage: planStorage({ notes, lines }), viewport: { width: 1440, height: 900 },
    timezoneId: 'Europe/Copenhagen', load: false });
  await app.page.clock.setFixedTime(new Date('2026-03-15T12:00:00+01:00'));
  await app.load();
  await app.page.click('#view-plan-btn');
  await drawn(app, 0);
  // Scroll right twice: 24 months.
  for (let i = 0; i < 2; i += 1) {
    const before = await app.evaluate(() => PlanModule.state.drawCount);
    await app.evaluate(() => {
      const box = document.getElementById('plan-calendar-container');
      box.scrollLeft = box.scrollWidth;
    });
    await drawn(app, before);
  }
  const setup = await app.evaluate(() => ({
    months: document.querySelectorAll('.plan-month-column').length,
    notes: document.querySelectorAll('.plan-note-text.freeform').length,
    lines: document.querySelectorAll('.plan-note-line-container').length,
  }));
  const redraws = [];
  for (let i = 0; i < RUNS; i += 1) {
    redraws.push(await app.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      PlanModule.renderFreeformElements();
      const clearMs = performance.now() - t0;
      // The drawing itself runs in the next frame; time it there, with the layout it causes.
      cancelAnimationFrame(PlanModule.state.renderFrame);
      PlanModule.state.renderFrame = requestAnimationFrame(() => {
        PlanModule.state.renderFrame = null;
        const t1 = performance.now();
        planDrawMarks();
        const t2 = performance.now();
        void document.body.offsetHeight;
        resolve({ clearMs, drawMs: t2 - t1, layoutMs: performance.now() - t2 });
      });
    })));
  }
  const feed = feedText(5000);
  // The parser comes with the first sync; the bench times the parse alone.
  await app.evaluate(() => CalendarSync.loadParser());
  const parses = [];
  for (let i = 0; i < RUNS; i += 1) {
    parses.push(await app.evaluate((text) => {
      const t0 = performance.now();
      const events = CalendarSync.parseICS(text);
      const t1 = performance.now();
      const kept = CalendarSync.filterVornDoEvents(events);
      const converted = CalendarSync.convertEvents(kept);
      const t2 = performance.now();
      return { parseMs: t1 - t0, convertMs: t2 - t1, events: events.length, items: converted.notes.length + converted.lines.length };
    }, feed));
  }
  await app.close();
  const redrawMs = median(redraws.map((r) => r.clearMs + r.drawMs + r.layoutMs));
  const parseMs = median(parses.map((p) => p.parseMs + p.convertMs));
  console.log(`plan grid: ${setup.months} months, ${setup.notes} notes and ${setup.lines} line elements drawn`);
  console.log(`plan redraw   ${redrawMs.toFixed(1)} ms (clear ${median(redraws.map((r) => r.clearMs)).toFixed(1)}, draw ${median(redraws.map((r) => r.drawMs)).toFixed(1)}, layout ${median(redraws.map((r) => r.layoutMs)).toFixed(1)}; median of ${RUNS})`);
  console.log(`feed read     ${parseMs.toFixed(1)} ms for ${parses[0].events} events, ${parses[0].items} items kept (median of ${RUNS})`);
  console.log(`redraw / frame ${(redrawMs / FRAME_MS).toFixed(2)} (one frame is ${FRAME_MS.toFixed(1)} ms)`);
  console.log(`feed read / frame ${(parseMs / FRAME_MS).toFixed(2)}`);
} finally {
  await env.close();
}
