// Properties of the plan view's calendar-feed reader over generated feed texts: reading a feed never
// throws out of the sync, a feed that cannot be read keeps the items it had and the status line names
// it, and a feed that can be read gives well-formed items.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { startTestEnvironment } from './harness/browser.mjs';
import { planStorage, withPlanIn } from './harness/plan.mjs';
import { startFeedServer, icsText } from './harness/feed-server.mjs';

// A fixed seed keeps a failure reproducible; VORN_PROPERTY_SEED tries others.
const SEED = Number(process.env.VORN_PROPERTY_SEED || 20261217);
const RUNS = Number(process.env.VORN_PROPERTY_RUNS || 120);

let env;
let feeds;
before(async () => {
  env = await startTestEnvironment();
  feeds = await startFeedServer();
});
after(async () => {
  await feeds.close();
  await env.close();
});

// ----- Generated feeds: mostly iCalendar-shaped, with broken and odd lines mixed in -----

const VALUE_LINES = [
  'DTSTART:20260320T090000Z', 'DTSTART;VALUE=DATE:20260310', 'DTSTART:nonsense', 'DTSTART:', 'DTSTART;VALUE=DATE:2026',
  'DTSTART;TZID=Nowhere/Zone:20260320T090000', 'DTSTART:99991231T235959Z', 'DTSTART:00000101T000000Z',
  'DTSTART;VALUE=DATE:20261399', 'DTEND;VALUE=DATE:20260313', 'DTEND:20260319T090000Z', 'DTEND:garbage',
  'DURATION:P3D', 'DURATION:Pxyz', 'RRULE:FREQ=WEEKLY', 'RRULE:FREQ=NONSENSE;COUNT=-1',
  'RECURRENCE-ID:20260324T080000Z', 'RECURRENCE-ID:bad', 'UID:same', 'UID:', 'SUMMARY:Standup', 'SUMMARY;X=1:x',
  'DESCRIPTION:VORN-DO Dentist', 'DESCRIPTION:vorn-do', 'DESCRIPTION:Call about VORN-DO', 'DESCRIPTION:VORN-DO \\n\\,x',
  'LOCATION:Room 1', ' folded continuation', ':no name', 'X-ODD;PARAM="unterminated:value', 'BEGIN:VALARM', 'END:VALARM',
];
const STRUCTURE_LINES = ['BEGIN:VCALENDAR', 'END:VCALENDAR', 'BEGIN:VEVENT', 'END:VEVENT', 'VERSION:2.0',
  'BEGIN:VTIMEZONE', 'END:VTIMEZONE', 'BEGIN:VTODO', 'END:VTODO'];

const contentLine = fc.oneof(
  { weight: 5, arbitrary: fc.constantFrom(...VALUE_LINES) },
  { weight: 2, arbitrary: fc.constantFrom(...STRUCTURE_LINES) },
  { weight: 1, arbitrary: fc.string({ maxLength: 30 }) },
  { weight: 1, arbitrary: fc.tuple(fc.constantFrom('DTSTART', 'DTEND', 'DESCRIPTION', 'UID', 'SUMMARY'),
    fc.string({ maxLength: 20 })).map(([name, value]) => `${name}:${value}`) },
);
// Often an event that would show (a marked description, a start inside the window), then odd lines.
const SHOWN_EVENTS = [[], ['DTSTART:20260320T090000Z', 'DESCRIPTION:VORN-DO Dentist'],
  ['DTSTART;VALUE=DATE:20260310', 'DTEND;VALUE=DATE:20260313', 'DESCRIPTION:VORN-DO Trip']];
const eventArb = fc.tuple(fc.constantFrom(...SHOWN_EVENTS), fc.array(contentLine, { maxLength: 6 }))
  .map(([shown, extra]) => [...shown, ...extra]);

const feedTextArb = fc.oneof(
  { weight: 1, arbitrary: fc.string({ maxLength: 200 }) },
  { weight: 1, arbitrary: fc.string({ unit: 'binary', maxLength: 100 }) },
  // Events between the calendar's own lines, well closed.
  { weight: 3, arbitrary: fc.array(eventArb, { maxLength: 4 }).map((events) => icsText(events)) },
  // Events that would show, with one or two value lines of any sort.
  { weight: 3, arbitrary: fc.array(fc.tuple(fc.constantFrom(...SHOWN_EVENTS.slice(1)),
    fc.array(fc.constantFrom(...VALUE_LINES), { maxLength: 2 })), { minLength: 1, maxLength: 3 })
    .map((events) => icsText(events.map(([shown, extra]) => [...shown, ...extra]))) },
  // Any lines in any order, with either line end, sometimes cut short.
  { weight: 3, arbitrary: fc.tuple(fc.array(contentLine, { maxLength: 25 }), fc.constantFrom('\r\n', '\n'), fc.nat())
    .map(([lines, end, cut]) => {
      const text = ['BEGIN:VCALENDAR', ...lines, 'END:VCALENDAR'].join(end);
      return cut % 3 === 0 ? text.slice(0, cut % (text.length + 1)) : text;
    }) },
);

// ----- In the page -----

// Puts the feed items of the first good sync back, syncs again and answers what the properties look at.
async function syncOnce(app, previous) {
  return app.evaluate(async (before) => {
    PlanModule.state.freeformNotes = JSON.parse(before.notes);
    PlanModule.state.freeformLines = JSON.parse(before.lines);
    PlanModule.state.lastSyncFailures = [];
    let escaped = null;
    try {
      await syncAllCalendars();
    } catch (error) {
      escaped = String(error);
    }
    const items = (list) => list.filter((item) => item.source === 'calendar');
    return {
      escaped,
      running: PlanModule.state.syncRunning,
      notes: items(PlanModule.state.freeformNotes),
      lines: items(PlanModule.state.freeformLines),
      status: document.getElementById('plan-calendar-status').textContent,
    };
  }, previous);
}

const DATE_KEY = /^\d{4}-\d\d-\d\d$/;
const byFeed = (items, id) => items.filter((item) => item.calendarId === id);

describe('Calendar feed reader over generated feeds', () => {
  it('never throws; a broken feed keeps its items and is named, a read feed gives well-formed items', async () => {
    const good = icsText([
      ['UID:dentist', 'DTSTART:20260320T090000Z', 'DTEND:20260320T100000Z', 'DESCRIPTION:VORN-DO Dentist'],
      ['UID:trip', 'DTSTART;VALUE=DATE:20260310', 'DTEND;VALUE=DATE:20260313', 'DESCRIPTION:VORN-DO Trip'],
    ]);
    feeds.serve('/any.ics', good);
    feeds.serve('/steady.ics', icsText([['UID:holiday', 'DTSTART;VALUE=DATE:20260325', 'DESCRIPTION:VORN-DO Holiday']]));
    const calendars = [{ id: 'c1', name: 'Any', url: `${feeds.origin}/any.ics`, visible: true },
      { id: 'c2', name: 'Steady', url: `${feeds.origin}/steady.ics`, visible: true }];
    await withPlanIn(env, { storage: planStorage({ calendars }) }, async (app) => {
      await app.evaluate(() => syncAllCalendars());
      const previous = await app.evaluate(() => ({
        notes: JSON.stringify(PlanModule.state.freeformNotes),
        lines: JSON.stringify(PlanModule.state.freeformLines),
      }));
      const before = { notes: JSON.parse(previous.notes), lines: JSON.parse(previous.lines) };
      assert.equal(byFeed(before.notes, 'c1').length, 1);
      assert.equal(byFeed(before.lines, 'c1').length, 1);

      await fc.assert(fc.asyncProperty(feedTextArb, async (text) => {
        feeds.serve('/any.ics', text);
        const after = await syncOnce(app, previous);
        assert.equal(after.escaped, null, 'the sync threw');
        assert.equal(after.running, false);
        // The steady feed reads every time.
        assert.deepEqual(byFeed(after.notes, 'c2').map((note) => note.text), ['Holiday']);
        if (after.status.startsWith('Sync failed: ')) {
          assert.match(after.status, /^Sync failed: "Any" \(.+\)$/s);
          assert.deepEqual(byFeed(after.notes, 'c1'), byFeed(before.notes, 'c1'), 'the broken feed kept its notes');
          assert.deepEqual(byFeed(after.lines, 'c1'), byFeed(before.lines, 'c1'), 'the broken feed kept its lines');
          return;
        }
        assert.match(after.status, /^Last synced: /);
        const ids = [...after.notes, ...after.lines].map((item) => item.id);
        assert.equal(new Set(ids).size, ids.length, 'every item has its own id');
        for (const note of byFeed(after.notes, 'c1')) {
          assert.equal(typeof note.text, 'string');
          assert.ok(note.text.length > 0);
          assert.match(String(note.dateKey), DATE_KEY);
        }
        for (const line of byFeed(after.lines, 'c1')) {
          assert.equal(typeof line.label, 'string');
          assert.match(String(line.startDate), DATE_KEY);
          assert.match(String(line.endDate), DATE_KEY);
          assert.ok(line.startDate <= line.endDate, `${line.startDate} is not after ${line.endDate}`);
        }
      }), { seed: SEED, numRuns: RUNS });
    });
  });
});
