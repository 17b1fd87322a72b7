// Properties of the page's readers of outside text, over generated inputs: the stored document at
// start-up, backup files, colour values and the duration field.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { startTestEnvironment } from './harness/browser.mjs';

// A fixed seed keeps a failure reproducible; VORN_PROPERTY_SEED tries others.
const SEED = Number(process.env.VORN_PROPERTY_SEED || 20261217);
const RUNS = Number(process.env.VORN_PROPERTY_RUNS || 150);

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

// ----- Generated documents: mostly the right shape, with any member of any kind now and then -----

const TAB_IDS = ['tab_1', 'tab_2', 'tab_3'];
const GROUP_IDS = ['group_1', 'group_2'];
const anything = fc.jsonValue({ maxDepth: 3 });
const sometimes = (arbitrary) => fc.oneof({ weight: 4, arbitrary }, { weight: 1, arbitrary: anything });

const taskArb = fc.record({
  id: sometimes(fc.constantFrom('task_1', 'task_2', 'task_3', 'task_4')),
  text: sometimes(fc.string()),
  completed: sometimes(fc.boolean()),
  isFavourite: sometimes(fc.boolean()),
  notes: sometimes(fc.option(fc.string())),
  timeSpent: sometimes(fc.nat()),
}, { requiredKeys: [] });

const tabArb = fc.record({
  id: sometimes(fc.constantFrom(...TAB_IDS)),
  name: sometimes(fc.string()),
  tasks: sometimes(fc.array(sometimes(taskArb), { maxLength: 4 })),
  groupId: sometimes(fc.constantFrom(...GROUP_IDS)),
  color: sometimes(fc.constantFrom('', 'blue', '#abc', '#12345g')),
}, { requiredKeys: [] });

const groupArb = fc.record({
  id: sometimes(fc.constantFrom(...GROUP_IDS)),
  name: sometimes(fc.string()),
  order: sometimes(fc.integer()),
  color: sometimes(fc.constantFrom('', 'green', '#fff')),
}, { requiredKeys: [] });

const documentArb = fc.record({
  tabs: sometimes(fc.dictionary(fc.constantFrom(...TAB_IDS), sometimes(tabArb), { maxKeys: 3 })),
  currentTabId: sometimes(fc.constantFrom(...TAB_IDS, 'tab_gone')),
  taskCounter: sometimes(fc.nat()),
  groups: sometimes(fc.dictionary(fc.constantFrom(...GROUP_IDS), sometimes(groupArb), { maxKeys: 2 })),
  currentGroupId: sometimes(fc.constantFrom(...GROUP_IDS, 'group_gone')),
  enableGroups: sometimes(fc.boolean()),
  enablePlan: sometimes(fc.boolean()),
  doneMaxHeight: sometimes(fc.nat()),
  favouritesOrder: sometimes(fc.array(fc.string(), { maxLength: 3 })),
}, { requiredKeys: [] });

const storedTextArb = fc.oneof(
  { weight: 1, arbitrary: fc.string() },
  { weight: 1, arbitrary: anything.map((value) => JSON.stringify(value)) },
  { weight: 4, arbitrary: documentArb.map((value) => JSON.stringify(value)) },
);

// ----- In the page -----

// Loads a stored text the way the start-up does, on a page whose state is put back to a fresh start
// first; answers what the properties look at, or the error that escaped.
function loadInPage(text) {
  try {
    localStorage.clear();
    if (text !== null) localStorage.setItem('vorn-todo-data', text);
    const fresh = documentFromStored({});
    tabs = fresh.tabs;
    currentTabId = fresh.currentTabId;
    groups = fresh.groups;
    currentGroupId = fresh.currentGroupId;
    enableGroups = fresh.enableGroups;
    loadData();
    _runStartUpRepairs();
    const entries = {};
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      entries[key] = localStorage.getItem(key);
    }
    const listGroups = Object.values(tabs).filter(isPlainObject).map((tab) => tab.groupId);
    return {
      error: null,
      storage: entries,
      groupIds: Object.keys(groups).filter((id) => isPlainObject(groups[id])),
      currentGroupId,
      listGroups,
      listCount: Object.values(tabs).filter(isPlainObject).length,
    };
  } catch (error) {
    return { error: `${error && error.stack ? error.stack : error}` };
  }
}

function isReadableDocumentText(text) {
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  } catch {
    return false;
  }
}

function sideCopies(storage) {
  return Object.entries(storage)
    .filter(([key]) => key.startsWith('vorn-todo-data-unreadable'))
    .map(([, value]) => value);
}

describe('the stored document at start-up', () => {
  it('never throws, keeps unreadable text, and leaves a current group holding every list', async () => {
    const app = await env.openApp({ beforeLoad: [{ fn: () => { window.alert = () => {}; } }] });
    try {
      await fc.assert(fc.asyncProperty(storedTextArb, async (text) => {
        const result = await app.evaluate(loadInPage, text);
        assert.equal(result.error, null);
        assert.ok(result.groupIds.includes(result.currentGroupId), 'a current group exists');
        assert.ok(result.listCount >= 1, 'there is a list');
        for (const groupId of result.listGroups) assert.ok(result.groupIds.includes(groupId), `list in group ${groupId}`);
        // "null" holds nothing to keep: it starts like no document at all.
        if (text.trim() === 'null') {
          // nothing to check
        } else if (!isReadableDocumentText(text)) {
          assert.ok(
            result.storage['vorn-todo-data'] === text || sideCopies(result.storage).includes(text),
            'unreadable stored text is kept',
          );
        } else {
          const value = JSON.parse(text);
          const wrongShape = (member) => Object.hasOwn(value, member) && value[member] !== null
            && (typeof value[member] !== 'object' || Array.isArray(value[member]));
          if (wrongShape('tabs') || wrongShape('groups')) {
            assert.ok(sideCopies(result.storage).includes(text), 'a document of the wrong shape is kept aside');
          }
        }
      }), { seed: SEED, numRuns: RUNS });
      assert.deepEqual(app.pageErrors.map(String), []);
    } finally {
      await app.close();
    }
  });
});

// ----- Backups -----

const backupArb = fc.oneof(
  { weight: 1, arbitrary: anything },
  {
    weight: 4,
    arbitrary: fc.tuple(
      documentArb,
      fc.option(fc.dictionary(fc.constantFrom('freeform-notes', 'freeform-lines', 'calendars', 'x'), anything, { maxKeys: 3 })),
      fc.option(fc.record({ theme: sometimes(fc.constantFrom('dark', 'light', 'system')), language: sometimes(fc.constantFrom('en', 'da')) }, { requiredKeys: [] })),
    ).map(([document, planData, uiPrefs]) => ({ ...document, ...(planData === null ? {} : { planData }), ...(uiPrefs === null ? {} : { uiPrefs }) })),
  },
);

// Runs the import's own steps without its questions and reload; answers what storage looks like.
function importInPage(backup) {
  const read = () => {
    const entries = {};
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      entries[key] = localStorage.getItem(key);
    }
    return entries;
  };
  localStorage.clear();
  localStorage.setItem('vorn-todo-data', '{"tabs":{},"groups":{}}');
  localStorage.setItem('vorn-do-plan-freeform-notes', '[]');
  const before = read();
  let valid;
  try {
    valid = isValidBackup(backup);
  } catch (error) {
    return { error: `isValidBackup threw: ${error}` };
  }
  if (!valid) return { error: null, valid, before, after: read() };
  let restoreError = null;
  try {
    restoreBackup(backup);
  } catch (error) {
    restoreError = String(error);
  }
  const after = read();
  let loadError = null;
  try {
    loadData();
    _runStartUpRepairs();
  } catch (error) {
    loadError = `${error && error.stack ? error.stack : error}`;
  }
  return { error: loadError, valid, restoreError, before, after };
}

describe('backup import', () => {
  it('either refuses a backup and changes nothing, or restores all of it', async () => {
    const app = await env.openApp({ beforeLoad: [{ fn: () => { window.alert = () => {}; } }] });
    try {
      await fc.assert(fc.asyncProperty(backupArb, async (generated) => {
        // As a file would carry it: plain objects only.
        const backup = JSON.parse(JSON.stringify(generated));
        const result = await app.evaluate(importInPage, backup);
        assert.equal(result.error, null);
        if (!result.valid || result.restoreError !== null) {
          assert.deepEqual(result.after, result.before, 'nothing changed');
          return;
        }
        const { planData, uiPrefs, ...members } = backup;
        const stored = JSON.parse(result.after['vorn-todo-data']);
        assert.deepEqual(Object.keys(stored).sort(), Object.keys(members).sort());
        assert.deepEqual(stored.tabs, members.tabs);
        assert.equal(result.after['vorn-do-plan-freeform-notes'] === undefined, !(planData && 'freeform-notes' in planData));
        for (const [name, value] of Object.entries(planData || {})) {
          const text = result.after[`vorn-do-plan-${name}`];
          assert.equal(text, typeof value === 'string' ? value : JSON.stringify(value));
        }
      }), { seed: SEED, numRuns: RUNS });
      assert.deepEqual(app.pageErrors.map(String), []);
    } finally {
      await app.close();
    }
  });
});

// ----- Small readers -----

describe('colour values and the duration field', () => {
  it('normalizeHexColor answers null or one six-digit colour, and is stable', async () => {
    await env.withApp({}, async (app) => {
      const texts = fc.sample(fc.oneof(
        fc.string(),
        fc.stringMatching(/^#[0-9a-fA-F]{3}$|^#[0-9a-fA-F]{6}$|^#[0-9a-fA-F ]{0,8}$/),
      ), { seed: SEED, numRuns: 2000 });
      const answers = await app.evaluate((all) => all.map((text) => {
        const once = normalizeHexColor(text);
        return { once, twice: once === null ? null : normalizeHexColor(once), rgba: hexToRgba(text, 0.5) };
      }), texts);
      texts.forEach((text, index) => {
        const { once, twice, rgba } = answers[index];
        if (once === null) {
          assert.equal(rgba, null, text);
          return;
        }
        assert.match(once, /^#[0-9A-F]{6}$/, text);
        assert.equal(twice, once, text);
        assert.match(rgba, /^rgba\(\d{1,3}, \d{1,3}, \d{1,3}, 0\.5\)$/, text);
        if (/^#[0-9a-fA-F]{6}$/.test(text)) assert.equal(once, text.toUpperCase());
      });
    });
  });

  it('the duration field reads whole minutes from 0 to 999 or nothing, and steps stay on the grid', async () => {
    await env.withApp({}, async (app) => {
      const texts = fc.sample(fc.oneof(fc.string(), fc.integer().map(String), fc.double().map(String)), { seed: SEED, numRuns: 2000 });
      const values = fc.sample(fc.oneof(fc.integer({ min: -2000, max: 2000 }), fc.string(), fc.constant(null), fc.boolean()), { seed: SEED, numRuns: 500 });
      const answers = await app.evaluate(({ all, steps }) => ({
        minutes: all.map((text) => _minutesFromField(text)),
        up: steps.map((value) => snapDurationToStep(value, 'up')),
        down: steps.map((value) => snapDurationToStep(value, 'down')),
        step: DURATION_STEP_MINUTES,
      }), { all: texts, steps: values });
      answers.minutes.forEach((minutes, index) => {
        if (minutes === null) return;
        assert.ok(Number.isInteger(minutes) && minutes >= 0 && minutes <= 999, `${JSON.stringify(texts[index])} -> ${minutes}`);
      });
      values.forEach((value, index) => {
        const up = answers.up[index];
        const down = answers.down[index];
        assert.ok(Number.isFinite(up) && Number.isFinite(down), JSON.stringify(value));
        assert.equal(Math.abs(up % answers.step), 0, `up from ${JSON.stringify(value)}`);
        assert.equal(Math.abs(down % answers.step), 0, `down from ${JSON.stringify(value)}`);
        assert.ok(up > down, JSON.stringify(value));
      });
    });
  });
});
