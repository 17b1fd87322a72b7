// The plan view in tests: a stored document with plan mode on, plan keys, a fixed clock and a time zone.
import assert from 'node:assert/strict';
import { makeDocument, storedDocument } from './fixtures.mjs';

export const PLAN_PREFIX = 'vorn-do-plan-';

export function planStorage({ notes, lines, calendars, lastSync, language, extra = {} } = {}) {
  const storage = storedDocument(makeDocument({ enablePlan: true }));
  if (notes !== undefined) storage[`${PLAN_PREFIX}freeform-notes`] = JSON.stringify(notes);
  if (lines !== undefined) storage[`${PLAN_PREFIX}freeform-lines`] = JSON.stringify(lines);
  if (calendars !== undefined) storage[`${PLAN_PREFIX}calendars`] = JSON.stringify(calendars);
  if (lastSync !== undefined) storage[`${PLAN_PREFIX}calendar-last-sync`] = lastSync;
  if (language !== undefined) storage.language = language;
  return { ...storage, ...extra };
}

// Opens the app at a fixed time (timers keep running) in a time zone and shows the plan view once its
// first drawing is done.
export async function openPlan(env, { time = '2026-03-15T12:00:00+01:00', timezoneId = 'Europe/Copenhagen',
  viewport = { width: 1280, height: 800 }, storage = planStorage(), colorScheme = 'light', pageApi = false,
  beforeLoad = [], show = true } = {}) {
  const app = await env.openApp({ storage, viewport, timezoneId, colorScheme, pageApi, beforeLoad, load: false });
  await app.page.clock.setFixedTime(new Date(time));
  await app.load();
  if (show) {
    await app.page.click('#view-plan-btn');
    await drawn(app, 0);
  } else {
    // The plan view's scripts come with its first showing; tests of its functions bring them in.
    await app.evaluate(() => loadPagePart('plan'));
  }
  return app;
}

export function drawCount(app) {
  return app.evaluate(() => PlanModule.state.drawCount);
}

// Waits until the plan has drawn its marks more often than `before` and no drawing is pending.
export async function drawn(app, before) {
  await app.page.waitForFunction((count) => typeof PlanModule !== 'undefined' && PlanModule.state.drawCount > count
    && PlanModule.state.renderFrame === null, before);
}

// Runs an action that redraws every mark and waits for the drawing.
// Runs a test body on a fresh app with the plan view shown, checks that the page raised no uncaught
// error, and always closes it.
export async function withPlanIn(env, options, body) {
  const app = await openPlan(env, options);
  try {
    await body(app);
    assert.deepEqual(app.pageErrors.map(String), [], 'the page raised no uncaught error');
  } finally {
    await app.close();
  }
}

export async function redrawnAfter(app, action) {
  const before = await drawCount(app);
  await action();
  await drawn(app, before);
}

export function storedPlan(app, name) {
  return app.evaluate((key) => {
    const text = localStorage.getItem(key);
    return text === null ? null : JSON.parse(text);
  }, `${PLAN_PREFIX}${name}`);
}

// The centre of a day row's note area, or a point a given distance into its month column, in page pixels.
export function rowPoint(app, dateKey, { offsetX = null } = {}) {
  return app.evaluate(({ key, offset }) => {
    const row = document.querySelector(`.plan-day-row[data-date-key="${key}"]`);
    row.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const rect = row.getBoundingClientRect();
    const area = row.querySelector('.plan-note-area').getBoundingClientRect();
    const column = row.closest('.plan-month-column').getBoundingClientRect();
    const x = offset === null ? area.left + area.width / 2 : column.left + offset;
    return { x, y: rect.top + rect.height / 2 };
  }, { key: dateKey, offset: offsetX });
}

// A pointer stroke from one page point to another in a few steps.
export async function stroke(app, from, to, { steps = 5, modifiers = [] } = {}) {
  const mouse = app.page.mouse;
  for (const key of modifiers) await app.page.keyboard.down(key);
  await mouse.move(from.x, from.y);
  await mouse.down();
  await mouse.move(to.x, to.y, { steps });
  await mouse.up();
  for (const key of modifiers) await app.page.keyboard.up(key);
}

export async function clickAt(app, point, { modifiers = [] } = {}) {
  for (const key of modifiers) await app.page.keyboard.down(key);
  await app.page.mouse.click(point.x, point.y);
  for (const key of modifiers) await app.page.keyboard.up(key);
}

export function centreOf(app, selector) {
  return app.evaluate((target) => {
    const element = document.querySelector(target);
    element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const rect = element.getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  }, selector);
}
