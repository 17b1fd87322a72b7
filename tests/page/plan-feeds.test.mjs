import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { planStorage, storedPlan, withPlanIn } from './harness/plan.mjs';
import { startFeedServer, icsText, COPENHAGEN_VTIMEZONE } from './harness/feed-server.mjs';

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
beforeEach(() => {
  feeds.requests.length = 0;
});

const withPlan = (options, body) => withPlanIn(env, options, body);

// The clock of these tests is 15 March 2026; the window runs from 15 January 2026 to 15 March 2027.
const EVENTS = [
  ['UID:allday', 'DTSTART;VALUE=DATE:20260310', 'DTEND;VALUE=DATE:20260313', 'SUMMARY:Trip', 'DESCRIPTION:VORN-DO Conference'],
  ['UID:dentist', 'DTSTART:20260320T090000Z', 'DTEND:20260320T100000Z', 'SUMMARY:x', 'DESCRIPTION:  vorn-do: Dentist'],
  ['UID:bare', 'DTSTART:20260321T090000Z', 'SUMMARY:Standup', 'DESCRIPTION:VORN-DO'],
  ['UID:empty', 'DTSTART:20260322T090000Z', 'DESCRIPTION:vorn-do'],
  ['UID:later-mention', 'DTSTART:20260323T090000Z', 'DESCRIPTION:Call about VORN-DO'],
  ['UID:long-ago', 'DTSTART;VALUE=DATE:20251201', 'DTEND;VALUE=DATE:20251203', 'DESCRIPTION:VORN-DO Old'],
  ['UID:far-ahead', 'DTSTART;VALUE=DATE:20270401', 'DESCRIPTION:VORN-DO Future'],
  ['UID:long-running', 'DTSTART;VALUE=DATE:20251215', 'DTEND;VALUE=DATE:20260320', 'DESCRIPTION:VORN-DO Project'],
  ['UID:one-day', 'DTSTART;VALUE=DATE:20260325', 'DESCRIPTION:VORN-DO Holiday'],
  ['UID:three-days', 'DTSTART:20260326T100000Z', 'DTEND:20260328T100000Z', 'DESCRIPTION:VORN-DO Workshop'],
  ['UID:weekly', 'DTSTART:20260317T080000Z', 'RRULE:FREQ=WEEKLY', 'DESCRIPTION:VORN-DO Weekly'],
  ['UID:weekly', 'RECURRENCE-ID:20260324T080000Z', 'DTSTART:20260324T120000Z', 'DESCRIPTION:VORN-DO Weekly moved'],
];

function feedItems(app) {
  return app.evaluate(() => ({
    notes: PlanModule.state.freeformNotes.filter((note) => note.source === 'calendar')
      .map((note) => ({ id: note.id, text: note.text, dateKey: note.dateKey, offsetX: note.offsetX, calendarId: note.calendarId })),
    lines: PlanModule.state.freeformLines.filter((line) => line.source === 'calendar')
      .map((line) => ({ id: line.id, label: line.label, startDate: line.startDate, endDate: line.endDate, verticalLineX: line.verticalLineX, color: line.color })),
  }));
}

function status(app) {
  return app.evaluate(() => document.getElementById('plan-calendar-status').textContent);
}

async function syncAndWait(app) {
  await app.page.click('#plan-calendar-sync-all-btn');
  await app.page.waitForFunction(() => !PlanModule.state.syncRunning);
}

async function addFeed(app, name, url) {
  await app.page.click('#plan-calendar-add-btn');
  await app.page.fill('.plan-calendar-name-input', name);
  await app.page.fill('.plan-calendar-url-input', url);
  await app.page.click('.plan-calendar-add-submit');
  await app.page.waitForFunction(() => !PlanModule.state.syncRunning && !document.getElementById('plan-calendar-sync-all-btn').classList.contains('syncing'));
}

describe('Calendar feeds', () => {
  it('adds a feed, syncs it at once and shows the marked events in the window as notes and bars', async () => {
    feeds.serve('/main.ics', icsText(EVENTS));
    await withPlan({}, async (app) => {
      await addFeed(app, 'Work', `${feeds.origin}/main.ics`);
      const { notes, lines } = await feedItems(app);
      const feedId = (await storedPlan(app, 'calendars'))[0].id;
      assert.deepEqual(notes.map((note) => [note.text, note.dateKey]), [
        ['Dentist', '2026-03-20'], ['Standup', '2026-03-21'], ['Calendar Event', '2026-03-22'], ['Holiday', '2026-03-25'],
        ['Workshop', '2026-03-26'], ['Weekly', '2026-03-17'], ['Weekly moved', '2026-03-24']]);
      assert.deepEqual(lines.map((line) => [line.label, line.startDate, line.endDate, line.color]), [
        ['Conference', '2026-03-10', '2026-03-12', '#6366f1'], ['Project', '2025-12-15', '2026-03-19', '#6366f1']]);
      const ids = [...notes, ...lines].map((item) => item.id);
      assert.equal(new Set(ids).size, ids.length, 'every item has its own id');
      assert.ok(ids.every((id) => id.startsWith(`cal-${feedId}/`) || id.startsWith(`cal-line-${feedId}/`)));
      assert.match(await status(app), /^Last synced: .+ \d\d:\d\d • 1 cal • 9 events$/);
      assert.equal(feeds.requests.length, 1);
      assert.match(feeds.requests[0].search, /^\?_=\d+$/);
      const shown = await app.evaluate(() => ({
        note: document.querySelector('.plan-day-row[data-date-key="2026-03-20"] .plan-note-text.calendar-event').title,
        bar: document.querySelectorAll('.plan-note-line-container.calendar-event.vertical-line').length > 0,
        toggle: document.querySelector('.plan-calendar-toggle-name').textContent,
      }));
      assert.deepEqual(shown, { note: 'From calendar: Work', bar: true, toggle: 'Work' });
    });
  });

  it('keeps the user\'s offsets and labels across syncs and brings back deleted and moved items', async () => {
    feeds.serve('/keep.ics', icsText(EVENTS.slice(0, 2)));
    const calendars = [{ id: 'c1', name: 'Work', url: `${feeds.origin}/keep.ics`, visible: true }];
    await withPlan({ storage: planStorage({ calendars }) }, async (app) => {
      await syncAndWait(app);
      await app.evaluate(() => {
        const state = PlanModule.state;
        const note = state.freeformNotes.find((item) => item.text === 'Dentist');
        Object.assign(note, { offsetX: 33, dateKey: '2026-03-01', fontColor: '#ff0000' });
        Object.assign(state.freeformLines[0], { verticalLineX: 120, label: 'Renamed', width: 14 });
        planSaveData();
      });
      await syncAndWait(app);
      let items = await feedItems(app);
      assert.deepEqual(items.notes.map((note) => [note.dateKey, note.offsetX]), [['2026-03-20', 33]]);
      assert.deepEqual(items.lines.map((line) => [line.label, line.verticalLineX]), [['Renamed', 120]]);
      assert.equal((await storedPlan(app, 'freeform-lines'))[0].width, 8, 'a changed width does not survive');
      await app.evaluate(() => {
        PlanModule.state.freeformNotes = [];
        planSaveData();
      });
      await syncAndWait(app);
      items = await feedItems(app);
      assert.equal(items.notes.length, 1, 'a deleted item returns');
    });
  });

  it('keeps a failing feed\'s items and says so in the status line instead of "Last synced"', async () => {
    feeds.serve('/flaky.ics', icsText(EVENTS.slice(0, 2)));
    feeds.serve('/steady.ics', icsText([EVENTS[8]]));
    const calendars = [{ id: 'c1', name: 'Flaky', url: `${feeds.origin}/flaky.ics`, visible: true },
      { id: 'c2', name: 'Steady', url: `${feeds.origin}/steady.ics`, visible: true }];
    await withPlan({ storage: planStorage({ calendars }) }, async (app) => {
      await syncAndWait(app);
      await app.evaluate(() => {
        PlanModule.state.freeformNotes.find((item) => item.text === 'Dentist').offsetX = 44;
        planSaveData();
      });
      const lastSync = await app.evaluate(() => PlanModule.state.calendarLastSync);
      feeds.serve('/flaky.ics', 'gone', 500);
      await syncAndWait(app);
      const items = await feedItems(app);
      assert.deepEqual(items.notes.map((note) => [note.calendarId, note.text, note.offsetX]).sort(),
        [['c1', 'Dentist', 44], ['c2', 'Holiday', 0]]);
      assert.equal(items.lines.length, 1);
      assert.equal(await status(app), 'Sync failed: "Flaky" (HTTP error! status: 500)');
      assert.equal(await app.evaluate(() => PlanModule.state.calendarLastSync), lastSync, 'the other feed synced');
      // A feed that does not parse counts as failing too.
      feeds.serve('/flaky.ics', 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:nonsense');
      await syncAndWait(app);
      assert.match(await status(app), /^Sync failed: "Flaky" \(/);
      assert.equal((await feedItems(app)).notes.length, 2);
    });
  });

  for (const [zone, expected] of [['America/New_York', '2026-03-09'], ['Europe/Copenhagen', '2026-03-10']]) {
    it(`reads times with a TZID in the feed's own zone (${zone})`, async () => {
      feeds.serve('/tz.ics', icsText([
        ['UID:tz', 'DTSTART;TZID=Europe/Copenhagen:20260310T003000', 'DTEND;TZID=Europe/Copenhagen:20260310T013000', 'DESCRIPTION:VORN-DO Early'],
      ], { extra: COPENHAGEN_VTIMEZONE }));
      const calendars = [{ id: 'c1', name: 'TZ', url: `${feeds.origin}/tz.ics`, visible: true }];
      await withPlan({ timezoneId: zone, storage: planStorage({ calendars }) }, async (app) => {
        await syncAndWait(app);
        const { notes } = await feedItems(app);
        assert.deepEqual(notes.map((note) => note.dateKey), [expected]);
        const instant = await app.evaluate(async (url) => (await CalendarSync.parseICS(await (await fetch(url)).text()))[0].startDate.toISOString(), `${feeds.origin}/tz.ics`);
        assert.equal(instant, '2026-03-09T23:30:00.000Z');
      });
    });
  }

  it('runs one sync at a time and at most one more for the requests that came meanwhile', async () => {
    feeds.serve('/slow.ics', icsText(EVENTS.slice(0, 3)));
    const calendars = [{ id: 'c1', name: 'Slow', url: `${feeds.origin}/slow.ics`, visible: true }];
    await withPlan({ storage: planStorage({ calendars }) }, async (app) => {
      feeds.hold('/slow.ics');
      for (let i = 0; i < 3; i += 1) {
        await app.evaluate(() => {
          PlanModule.syncAllCalendars();
        });
      }
      await app.page.waitForFunction(() => document.getElementById('plan-calendar-status').textContent === 'Syncing...'
        || document.getElementById('plan-calendar-sync-all-btn').classList.contains('syncing'));
      while (feeds.heldCount('/slow.ics') === 0) await new Promise((resolve) => setImmediate(resolve));
      feeds.release('/slow.ics');
      await app.page.waitForFunction(() => !PlanModule.state.syncRunning);
      assert.equal(feeds.requests.filter((request) => request.path === '/slow.ics').length, 2);
      const { notes, lines } = await feedItems(app);
      assert.equal(notes.length, 2);
      assert.equal(lines.length, 1);
    });
  });

  it('gives two feeds with the same events their own items', async () => {
    feeds.serve('/same.ics', icsText(EVENTS.slice(1, 2)));
    const calendars = [{ id: 'c1', name: 'A', url: `${feeds.origin}/same.ics`, visible: true },
      { id: 'c2', name: 'B', url: `${feeds.origin}/same.ics?x=1`, visible: true }];
    await withPlan({ storage: planStorage({ calendars }) }, async (app) => {
      await syncAndWait(app);
      const { notes } = await feedItems(app);
      assert.deepEqual(notes.map((note) => note.id), ['cal-c1/dentist', 'cal-c2/dentist']);
      assert.equal(await app.evaluate(() => document.querySelectorAll('.plan-note-text.calendar-event').length), 2);
      assert.match(feeds.requests.find((request) => request.search.startsWith('?x=1')).search, /^\?x=1&_=\d+$/);
    });
  });

  it('hides a feed\'s items without a sync and removes them with the feed', async () => {
    feeds.serve('/hide.ics', icsText(EVENTS.slice(0, 2)));
    const calendars = [{ id: 'c1', name: 'Hide', url: `${feeds.origin}/hide.ics` }];
    await withPlan({ storage: planStorage({ calendars }) }, async (app) => {
      await syncAndWait(app);
      const requests = feeds.requests.length;
      const count = () => app.evaluate(() => document.querySelectorAll('.calendar-event').length);
      assert.equal(await count(), 2);
      await app.page.click('.plan-calendar-toggle input');
      await app.page.waitForFunction(() => document.querySelectorAll('.calendar-event').length === 0);
      assert.equal(feeds.requests.length, requests);
      assert.equal((await storedPlan(app, 'calendars'))[0].visible, false);
      await app.page.click('#plan-calendar-add-btn');
      await app.page.click('.plan-calendar-remove-btn');
      await app.page.waitForFunction(() => !PlanModule.state.syncRunning && PlanModule.state.calendars.length === 0);
      assert.deepEqual(await feedItems(app), { notes: [], lines: [] });
      assert.equal(await status(app), 'Add a calendar above to get started');
      assert.equal(await app.evaluate(() => localStorage.getItem('vorn-do-plan-calendar-last-sync')), null);
    });
  });

  it('asks for an address, and shows names and addresses as plain text', async () => {
    await withPlan({}, async (app) => {
      await app.page.click('#plan-calendar-add-btn');
      await app.page.click('.plan-calendar-add-submit');
      assert.equal(await status(app), 'Please enter a calendar URL');
      await app.evaluate(() => {
        PlanModule.state.calendars.push({ id: 'c9', name: '<img src=x onerror="window.__hit=1">', url: 'http://127.0.0.1:9/<b>x</b>' });
        renderCalendarList();
      });
      const shown = await app.evaluate(() => ({ images: document.querySelectorAll('#plan-calendar-list img, #plan-calendar-list b').length,
        name: document.querySelector('.plan-calendar-item-name').textContent }));
      assert.deepEqual(shown, { images: 0, name: '<img src=x onerror="window.__hit=1">' });
    });
  });

  it('fetches through the shell\'s HTTP client when the page runs in the app', async () => {
    feeds.serve('/shell.ics', icsText(EVENTS.slice(1, 2)));
    const shellStandIn = {
      fn: () => {
        window.__shellFetches = [];
        window.__BRAEL__ = {
          invoke: async () => null,
          event: { listen: async () => () => {} },
          http: {
            fetch: async (url, options) => {
              window.__shellFetches.push({ url, method: options.method });
              const response = await window.fetch(url);
              return { status: response.status, statusText: '', url, headers: {}, body: await response.text() };
            },
          },
        };
      },
    };
    const calendars = [{ id: 'c1', name: 'Shell', url: `${feeds.origin}/shell.ics`, visible: true }];
    await withPlan({ storage: planStorage({ calendars }), beforeLoad: [shellStandIn] }, async (app) => {
      await syncAndWait(app);
      const fetches = await app.evaluate(() => window.__shellFetches);
      assert.equal(fetches.length, 1);
      assert.equal(fetches[0].method, 'GET');
      assert.match(fetches[0].url, new RegExp(`^${feeds.origin}/shell\\.ics\\?_=\\d+$`));
      assert.equal((await feedItems(app)).notes.length, 1);
    });
  });

  it('reads webcal addresses over https and takes the marker only at the start of the description', async () => {
    await withPlan({ show: false }, async (app) => {
      const answers = await app.evaluate(() => ({
        webcal: CalendarSync.feedRequestUrl('webcal://example.invalid/cal.ics', 5),
        query: CalendarSync.feedRequestUrl('https://example.invalid/c?k=1', 5),
        texts: [
          { description: '  vorn-do: Dentist', summary: 'S' }, { description: 'VORN-DO', summary: 'Sum' },
          { description: 'vorn-do ,-: ', summary: '' }, { description: 'VORN-DO - Trip, Rome', summary: '' },
        ].map((event) => CalendarSync.getDisplayText(event)),
        // From 30 April the window starts on 2 March (1 March in a leap year).
        window: [2026, 2028].map((year) => CalendarSync.filterVornDoEvents([
          { description: 'VORN-DO', startDate: new Date(year, 2, 1, 12), endDate: new Date(year, 2, 1, 13) },
          { description: 'VORN-DO', startDate: new Date(year, 2, 2, 12), endDate: new Date(year, 2, 2, 13) },
        ], new Date(year, 3, 30, 12)).length),
      }));
      assert.deepEqual(answers, {
        webcal: 'https://example.invalid/cal.ics?_=5',
        query: 'https://example.invalid/c?k=1&_=5',
        texts: ['Dentist', 'Sum', 'Calendar Event', 'Trip, Rome'],
        window: [1, 2],
      });
    });
  });
});
