import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { planStorage, redrawnAfter, storedPlan, withPlanIn } from './harness/plan.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

const withPlan = (options, body) => withPlanIn(env, options, body);

function headers(app) {
  return app.texts('.plan-month-header');
}

describe('Plan grid', () => {
  it('shows twelve months from the current one, each day with its name, today and the weekends marked', async () => {
    await withPlan({}, async (app) => {
      assert.deepEqual(await headers(app), ['March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
        'November', 'December', 'January 2027', 'February 2027']);
      const grid = await app.evaluate(() => ({
        template: document.getElementById('plan-calendar-grid').style.gridTemplateColumns,
        februaryRows: document.querySelectorAll('.plan-month-column[data-month="1"][data-year="2027"] .plan-day-row').length,
        today: [...document.querySelectorAll('.plan-day-row.today')].map((row) => row.dataset.dateKey),
        firstRow: [...document.querySelector('.plan-day-row[data-date-key="2026-03-01"]').children].map((child) => child.className),
        weekends: [...document.querySelectorAll('.plan-month-column[data-month="2"] .plan-day-row.weekend')].map((row) => row.dataset.dateKey.slice(8)),
        names: [...document.querySelectorAll('.plan-month-column[data-month="2"] .plan-day-name')].slice(0, 7).map((n) => n.textContent),
        weekNumbers: [...document.querySelectorAll('.plan-month-column[data-month="2"] .plan-week-number')].map((n) => n.closest('.plan-day-row').dataset.dateKey),
        period: document.getElementById('plan-period-display').textContent,
        todayButtonHidden: document.getElementById('plan-today-btn').classList.contains('hidden'),
      }));
      assert.equal(grid.template, 'repeat(12, 240px)');
      assert.equal(grid.februaryRows, 28);
      assert.deepEqual(grid.today, ['2026-03-15']);
      assert.deepEqual(grid.firstRow, ['plan-day-name', 'plan-day-number', 'plan-note-area', 'plan-week-number']);
      assert.deepEqual(grid.weekends, ['01', '07', '08', '14', '15', '21', '22', '28', '29']);
      assert.deepEqual(grid.names, ['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa']);
      assert.deepEqual(grid.weekNumbers, ['2026-03-01', '2026-03-08', '2026-03-15', '2026-03-22', '2026-03-29']);
      assert.match(grid.period, /^Mar – [A-Z][a-z]{2} 2026$/);
      assert.equal(grid.todayButtonHidden, true);
    });
  });

  // Today's row follows the local date, also where the UTC date is another day.
  const TODAY_CASES = [
    { zone: 'Europe/Copenhagen', time: '2026-03-15T00:30:00+01:00', today: '2026-03-15' },
    { zone: 'America/Los_Angeles', time: '2026-03-15T20:00:00-07:00', today: '2026-03-15' },
    { zone: 'America/Los_Angeles', time: '2026-02-28T23:30:00-08:00', today: '2026-02-28' },
  ];
  for (const testCase of TODAY_CASES) {
    it(`marks ${testCase.today} as today at ${testCase.time} in ${testCase.zone}`, async () => {
      await withPlan({ time: testCase.time, timezoneId: testCase.zone }, async (app) => {
        const today = await app.evaluate(() => [...document.querySelectorAll('.plan-day-row.today')].map((row) => row.dataset.dateKey));
        assert.deepEqual(today, [testCase.today]);
      });
    });
  }

  it('numbers weeks from the week holding 1 January, shown on Sundays only', async () => {
    await withPlan({ time: '2026-12-10T12:00:00+01:00' }, async (app) => {
      const numbers = await app.evaluate(() => ({
        jan3: PlanModule.getWeekNumber(new Date(2027, 0, 3)),
        dec31of2023: PlanModule.getWeekNumber(new Date(2023, 11, 31)),
        jan1of2023: PlanModule.getWeekNumber(new Date(2023, 0, 1)),
        rowJan3: document.querySelector('.plan-day-row[data-date-key="2027-01-03"] .plan-week-number').textContent,
        rowDec27: document.querySelector('.plan-day-row[data-date-key="2026-12-27"] .plan-week-number').textContent,
        notOnSaturday: document.querySelector('.plan-day-row[data-date-key="2027-01-02"] .plan-week-number'),
      }));
      assert.deepEqual(numbers, { jan3: 1, dec31of2023: 53, jan1of2023: 1, rowJan3: '1', rowDec27: '52', notOnSaturday: null });
    });
  });

  const EASTER = { 2024: '2024-03-31', 2025: '2025-04-20', 2026: '2026-04-05', 2027: '2027-03-28', 2038: '2038-04-25', 2285: '2285-03-22' };
  for (const zone of ['Europe/Copenhagen', 'America/New_York']) {
    it(`puts the Easter-based holidays on their days over several years (${zone})`, async () => {
      await withPlan({ timezoneId: zone, storage: planStorage({ language: 'da' }) }, async (app) => {
        const tables = await app.evaluate((years) => Object.fromEntries(years.map((year) => [year, PlanModule.getHolidays(Number(year))])), Object.keys(EASTER));
        for (const [year, easter] of Object.entries(EASTER)) {
          const expected = {};
          const add = (days, name) => {
            const date = new Date(`${easter}T12:00:00Z`);
            date.setUTCDate(date.getUTCDate() + days);
            expected[date.toISOString().slice(0, 10)] = name;
          };
          add(-7, 'Palmesøndag');
          add(-3, 'Skærtorsdag');
          add(-2, 'Langfredag');
          add(0, 'Påskedag');
          add(1, '2. påskedag');
          add(39, 'Kr. himmelfartsdag');
          add(49, 'Pinsedag');
          add(50, '2. pinsedag');
          Object.assign(expected, { [`${year}-01-01`]: 'Nytårsdag', [`${year}-06-05`]: 'Grundlovsdag',
            [`${year}-12-24`]: 'Juleaften', [`${year}-12-25`]: 'Juledag', [`${year}-12-26`]: '2. Juledag' });
          assert.deepEqual(tables[year], expected, `holidays of ${year}`);
        }
      });
    });
  }

  it('shows the holidays of the language: Danish only days stay empty in English, and fixed dates win', async () => {
    const labels = (app, keys) => app.evaluate((wanted) => Object.fromEntries(wanted.map((key) => {
      const label = document.querySelector(`.plan-day-row[data-date-key="${key}"] .plan-note-text.holiday`);
      return [key, label ? label.textContent : null];
    })), keys);
    await withPlan({ storage: planStorage({ language: 'da' }) }, async (app) => {
      assert.deepEqual(await labels(app, ['2026-05-14', '2026-04-05', '2026-12-26', '2026-06-05']), {
        '2026-05-14': 'Kr. himmelfartsdag', '2026-04-05': 'Påskedag', '2026-12-26': '2. Juledag', '2026-06-05': 'Grundlovsdag' });
      const fixedWins = await app.evaluate(() => [PlanModule.getHolidays(2022)['2022-06-05'], PlanModule.getHolidays(2017)['2017-06-05']]);
      assert.deepEqual(fixedWins, ['Grundlovsdag', 'Grundlovsdag']);
    });
    await withPlan({ storage: planStorage({ language: 'xx' }) }, async (app) => {
      assert.deepEqual(await labels(app, ['2026-05-14', '2026-04-05', '2026-12-26', '2026-06-05', '2026-05-24', '2026-12-25']), {
        '2026-05-14': null, '2026-04-05': 'Easter Sunday', '2026-12-26': null, '2026-06-05': null, '2026-05-24': null,
        '2026-12-25': 'Christmas Day' });
      assert.deepEqual((await headers(app)).slice(0, 1), ['March']);
    });
  });

  it('redraws names, holidays, the label and the marks after a language change', async () => {
    const notes = [{ id: 'n1', text: 'Trip', dateKey: '2026-03-20', offsetX: 10 }];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      await redrawnAfter(app, () => app.choose('#language-select', 'da'));
      assert.deepEqual((await headers(app)).slice(0, 2), ['Marts', 'April']);
      const after = await app.evaluate(() => ({
        weekday: document.querySelector('.plan-day-row[data-date-key="2026-03-21"] .plan-day-name').textContent,
        note: document.querySelector('.plan-day-row[data-date-key="2026-03-20"] .plan-note-text.freeform').textContent,
        easter: document.querySelector('.plan-day-row[data-date-key="2026-04-05"] .holiday').textContent,
        period: document.getElementById('plan-period-display').textContent,
      }));
      assert.equal(after.weekday, 'Lø');
      assert.equal(after.note, 'Trip');
      assert.equal(after.easter, 'Påskedag');
      assert.match(after.period, /^Mar – [A-Z][a-z]{2} 2026$/);
    });
  });

  it('writes the year into headers of other years and labels a span across a year end with both years', async () => {
    await withPlan({ time: '2025-11-10T12:00:00+01:00', viewport: { width: 900, height: 700 },
      storage: planStorage({ language: 'da' }) }, async (app) => {
      assert.deepEqual((await headers(app)).slice(0, 3), ['November', 'December', 'Januar 2026']);
      assert.equal(await app.evaluate(() => document.getElementById('plan-period-display').textContent), 'Nov 2025 – Feb 2026');
    });
  });

  it('adds six months on the right near the end, and six on the left without moving the dates in view', async () => {
    const notes = [{ id: 'n1', text: 'Far ahead', dateKey: '2027-06-10', offsetX: 5 },
      { id: 'n2', text: 'Behind', dateKey: '2025-11-10', offsetX: 5 }];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      await redrawnAfter(app, () => app.evaluate(() => {
        const box = document.getElementById('plan-calendar-container');
        box.scrollLeft = box.scrollWidth;
      }));
      let state = await app.evaluate(() => ({
        columns: document.querySelectorAll('.plan-month-column').length,
        last: document.querySelector('.plan-month-column:last-child .plan-month-header').textContent,
        note: document.querySelectorAll('[data-note-id="n1"]').length,
        template: document.getElementById('plan-calendar-grid').style.gridTemplateColumns,
      }));
      assert.deepEqual(state, { columns: 18, last: 'August 2027', note: 1, template: 'repeat(18, 240px)' });

      // Both moves in one turn: the scroll settles once, at 200, as a user's scroll does; a settle in
      // between (a slow machine) would add months at 300 already.
      let before;
      await redrawnAfter(app, async () => {
        before = await app.evaluate(() => {
          const box = document.getElementById('plan-calendar-container');
          box.scrollLeft = 300;
          const shown = document.elementFromPoint(700, 400).closest('.plan-day-row').dataset.dateKey;
          box.scrollLeft = 200;
          return shown;
        });
      });
      state = await app.evaluate(() => ({
        columns: document.querySelectorAll('.plan-month-column').length,
        first: document.querySelector('.plan-month-column .plan-month-header').textContent,
        scrollLeft: document.getElementById('plan-calendar-container').scrollLeft,
        startMonth: PlanModule.state.startMonth,
        startYear: PlanModule.state.startYear,
        note: document.querySelectorAll('[data-note-id="n2"]').length,
        inView: document.elementFromPoint(700, 400).closest('.plan-day-row').dataset.dateKey,
      }));
      assert.deepEqual(state, { columns: 24, first: 'September 2025', scrollLeft: 200 + 1512, startMonth: 8,
        startYear: 2025, note: 1, inView: before });
    });
  });

  it('"Go to Today" scrolls to today\'s column, and rebuilds the grid from today when it is gone', async () => {
    await withPlan({ viewport: { width: 900, height: 700 } }, async (app) => {
      await app.evaluate(() => {
        document.getElementById('plan-calendar-container').scrollLeft = 1800;
      });
      await app.page.waitForFunction(() => !document.getElementById('plan-today-btn').classList.contains('hidden'));
      await app.page.click('#plan-today-btn');
      await app.page.waitForFunction(() => {
        const box = document.getElementById('plan-calendar-container');
        const column = document.querySelector('.plan-day-row.today').closest('.plan-month-column');
        return box.scrollLeft === column.offsetLeft;
      });
      // Today's month is no longer in the grid: the grid starts again from it and shows it.
      await app.evaluate(() => {
        PlanModule.state.startMonth = 0;
        PlanModule.state.startYear = 2030;
        PlanModule.refresh();
        document.getElementById('plan-calendar-container').scrollLeft = 2000;
      });
      await redrawnAfter(app, () => app.evaluate(() => document.getElementById('plan-today-btn').click()));
      await app.page.waitForFunction(() => document.querySelectorAll('.plan-month-column').length === 18);
      const after = await app.evaluate(() => {
        const box = document.getElementById('plan-calendar-container');
        const row = document.querySelector('.plan-day-row.today');
        const rowRect = row.getBoundingClientRect();
        const boxRect = box.getBoundingClientRect();
        return {
          month: row.closest('.plan-month-column').querySelector('.plan-month-header').textContent,
          columns: document.querySelectorAll('.plan-month-column').length,
          visible: rowRect.left >= boxRect.left && rowRect.right <= boxRect.right && rowRect.top >= boxRect.top && rowRect.bottom <= boxRect.bottom,
        };
      });
      // Rebuilt from March; being at the left end, six months were then added before it.
      assert.deepEqual(after, { month: 'March', columns: 18, visible: true });
    });
  });

  const WRONG_TYPES = [['null', 'null'], ['an object', '{"a":1}'], ['a number', '7'], ['not JSON', '[{']];
  for (const [name, text] of WRONG_TYPES) {
    it(`reads stored plan data that is ${name} as empty and keeps working`, async () => {
      const extra = { 'vorn-do-plan-freeform-notes': text, 'vorn-do-plan-freeform-lines': text, 'vorn-do-plan-groups': text,
        'vorn-do-plan-calendars': text };
      await withPlan({ storage: planStorage({ extra }) }, async (app) => {
        const state = await app.evaluate(() => ({ notes: PlanModule.state.freeformNotes, lines: PlanModule.state.freeformLines,
          calendars: PlanModule.state.calendars, groups: PlanModule.state.groups.map((group) => group.id),
          columns: document.querySelectorAll('.plan-month-column').length }));
        assert.deepEqual(state, { notes: [], lines: [], calendars: [], groups: ['personal', 'work'], columns: 12 });
      });
    });
  }

  it('keeps notes without a date in storage and never draws them', async () => {
    const notes = [{ id: 'old', text: 'From long ago', offsetX: 3 }, { id: 'n1', text: 'Now', dateKey: '2026-03-16', offsetX: 0 }];
    await withPlan({ storage: planStorage({ notes }) }, async (app) => {
      assert.deepEqual(await app.texts('.plan-note-text.freeform'), ['Now']);
      await app.evaluate(() => {
        PlanModule.state.freeformNotes[1].text = 'Changed';
        planSaveData();
      });
      assert.deepEqual((await storedPlan(app, 'freeform-notes')).map((note) => note.id), ['old', 'n1']);
    });
  });
});

