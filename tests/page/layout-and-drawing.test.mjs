import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS, makeDocument, makeGroup, makeTab, makeTask, keyed, storedDocument } from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

describe('Page markup', () => {
  it('has the document head, style sheets and scripts in their order', async () => {
    await env.withApp({}, async (app) => {
      const head = await app.evaluate(() => ({
        title: document.title,
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name="viewport"]').content,
        sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute('href')),
        scripts: [...document.querySelectorAll('script')].map((script) => script.getAttribute('src')),
      }));
      assert.deepEqual(head, {
        title: 'Vorn Do',
        lang: 'en',
        charset: 'UTF-8',
        viewport: 'width=device-width, initial-scale=1.0',
        sheets: ['styles.css'],
        scripts: ['brael-api.js', 'app/bridge.js', 'app/page-parts.js',
          'app/document.js', 'app/lists.js', 'app/list-dialog.js', 'app/task-rows.js', 'app/tasks.js', 'app/task-editing.js', 'app/settings.js',
          'app/history.js', 'app/reorder.js', 'app/focus.js', 'app/focus-controls.js', 'app/reminders.js', 'app/basecamp.js',
          'app/basecamp-sync.js', 'app.js'],
      });
    });
  });

  it('loads the page\'s own scripts at start, and the editor, the plan view and the calendar parser when first used', async () => {
    await env.withApp({ storage: storedDocument(makeDocument({ enablePlan: true })) }, async (app) => {
      const missing = app.requests.filter((request) => request.status !== 200).map((request) => new URL(request.url).pathname);
      assert.deepEqual(missing, []);
      assert.deepEqual(await app.evaluate(() => [typeof Quill, typeof PlanModule, typeof CalendarSync, typeof ICAL]),
        ['undefined', 'undefined', 'undefined', 'undefined'], 'nothing of them at start');
      await app.page.click(SELECTORS.planViewButton);
      await app.page.waitForSelector('#plan-mode .plan-calendar-grid');
      await app.evaluate(() => Promise.all([CalendarSync.loadParser(), CalendarSync.loadParser()]));
      assert.equal(await app.evaluate(() => typeof ICAL.parse), 'function', 'the calendar parser loaded');
      assert.equal(await app.evaluate(() => document.querySelectorAll('script[src="lib/ical.js"]').length), 1, 'loaded once');
      await app.evaluate(() => Promise.all([loadPagePart('notesEditor'), loadPagePart('notesEditor'), loadPagePart('plan')]));
      const head = await app.evaluate(() => ({
        sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute('href')),
        scripts: [...document.querySelectorAll('script')].map((script) => script.getAttribute('src')).filter((src) => !src.startsWith('app')),
        editor: typeof Quill,
      }));
      assert.deepEqual(head, {
        sheets: ['quill.snow.css', 'styles.css', 'plan/plan.css'],
        scripts: ['plan/calendar-sync.js', 'plan/plan-grid.js', 'plan/plan-notes.js', 'plan/plan-lines.js',
          'plan/plan-editing.js', 'plan/plan-feeds.js', 'plan/plan.js', 'lib/ical.js', 'quill.js', 'brael-api.js'],
        editor: 'function',
      }, 'each loaded once, the sheets in the cascade order of the head');
    });
  });

  const REGION_IDS = [
    'normal-mode', 'view-switcher', 'view-lists-btn', 'view-fav-btn', 'view-plan-btn', 'window-controls', 'min-btn',
    'max-btn', 'close-btn', 'plan-mode', 'add-task-container', 'add-task-resizer', 'new-task-input',
    'duration-input-container', 'duration-trigger-btn', 'task-duration-input', 'duration-increment',
    'duration-decrement', 'add-task-btn', 'sync-btn', 'settings-btn', 'done-container', 'done-heading', 'done-toggle',
    'done-task-count', 'done-time-spent', 'delete-all-btn', 'tab-name-modal', 'modal-title', 'tab-name-input',
    'tab-color-selection', 'custom-color-input', 'basecamp-selection', 'bc-project-select', 'bc-list-wrapper',
    'bc-list-select', 'reminders-selection', 'reminders-list-select', 'cancel-tab-btn', 'create-tab-btn',
    'settings-modal', 'theme-select', 'language-select', 'enable-groups-toggle', 'enable-plan-toggle', 'groups-info',
    'export-data-btn', 'import-data-btn', 'import-file-input', 'close-settings-btn', 'current-app-version',
    'delete-confirm-modal', 'delete-confirm-message', 'cancel-delete-btn', 'confirm-delete-btn', 'confirm-modal',
    'confirm-modal-title', 'confirm-modal-message', 'confirm-modal-cancel', 'confirm-modal-ok', 'undo-toast',
    'undo-message', 'undo-btn', 'close-undo-btn', 'focus-mode',
  ];
  const REGION_CLASSES = [
    'app-container', 'title-bar', 'groups-container', 'groups', 'tabs-container', 'tabs', 'tasks-container',
    'input-wrapper', 'done-tasks', 'done-label', 'done-summary', 'arrow-down-icon', 'footer', 'footer-text',
  ];

  it('has every region and control the scripts look up', async () => {
    await env.withApp({}, async (app) => {
      const missing = await app.evaluate(({ ids, classes }) => [
        ...ids.filter((id) => document.getElementById(id) === null).map((id) => `#${id}`),
        ...classes.filter((name) => document.querySelector(`.${name}`) === null).map((name) => `.${name}`),
      ], { ids: REGION_IDS, classes: REGION_CLASSES });
      assert.deepEqual(missing, []);
    });
  });

  it('starts with dialogs, toast, focus display, plan view and optional buttons hidden', async () => {
    await env.withApp({}, async (app) => {
      const hidden = ['#tab-name-modal', '#settings-modal', '#delete-confirm-modal', '#confirm-modal', '#undo-toast',
        '#focus-mode', '#plan-mode', '#view-plan-btn', '#window-controls', '#sync-btn', '#add-task-btn'];
      for (const selector of hidden) assert.equal(await app.isShown(selector), false, `${selector} is hidden`);
      for (const selector of ['.title-bar', SELECTORS.listBar, SELECTORS.addTaskRow, SELECTORS.settingsButton, '.footer']) {
        assert.equal(await app.isShown(selector), true, `${selector} is shown`);
      }
    });
  });

  it('lists the colour swatches in palette order with their titles, the first selected', async () => {
    await env.withApp({}, async (app) => {
      const swatches = await app.evaluate(() => [...document.querySelectorAll('#tab-color-selection .color-swatch')]
        .map((swatch) => [swatch.dataset.color, swatch.title, swatch.classList.contains('selected')]));
      assert.deepEqual(swatches, [
        ['', 'None', true], ['blue', 'Sky', false], ['gray', 'Ice', false], ['green', 'Mint', false],
        ['yellow', 'Buttercup', false], ['pink', 'Blush', false], ['orange', 'Apricot', false], ['red', 'Sunset', false],
        ['purple', 'Lavender', false], ['custom', 'Custom color', false],
      ]);
    });
  });

  it('keeps an element with the class hidden hidden whatever inline display it gets', async () => {
    await env.withApp({}, async (app) => {
      const display = await app.evaluate(() => {
        const toast = document.getElementById('undo-toast');
        toast.style.display = 'flex';
        return getComputedStyle(toast).display;
      });
      assert.equal(display, 'none');
    });
  });

  it('caps the Done section at 120 px until the saved height is applied', async () => {
    await env.withApp({}, async (app) => {
      const maxHeight = await app.evaluate(() => {
        const section = document.createElement('div');
        section.className = 'done-container';
        document.body.append(section);
        const value = getComputedStyle(section).maxHeight;
        section.remove();
        return value;
      });
      assert.equal(maxHeight, '120px');
    });
  });
});

describe('Add-task bar', () => {
  async function resizerOpacity(app) {
    return app.evaluate(() => getComputedStyle(document.getElementById('add-task-resizer')).opacity);
  }

  it('shows over the footer, the Done section and the row, and never while the task field has focus', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1', 'L', 'group_1', { tasks: [makeTask('task_1', 'Done', { completed: true })] })]),
      groups: keyed([makeGroup('group_1', 'G', 0)]),
      currentGroupId: 'group_1',
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.page.addStyleTag({ content: '* { transition: none !important; }' });
      await app.page.mouse.move(225, 150);
      assert.equal(await resizerOpacity(app), '0', 'hidden over the task list');
      for (const selector of ['.footer', SELECTORS.doneSection, SELECTORS.addTaskRow]) {
        await app.page.hover(selector);
        assert.equal(await resizerOpacity(app), '1', `shown over ${selector}`);
      }
      await app.page.focus(SELECTORS.newTaskInput);
      await app.page.hover('.footer');
      assert.equal(await resizerOpacity(app), '0', 'hidden while typing');
    });
  });

  // WebKit restyles the whole page for a :has() rule on an element that holds the task lists whenever the
  // focus or the pointer changes what it matches: in a long list that is a noticeable pause each time.
  it('matches nothing through :has() on an element that holds the task lists', async () => {
    await env.withApp({}, async (app) => {
      const anchors = await app.evaluate(() => {
        // The compound selector that carries the first :has() of a selector.
        const anchorOf = (selector) => {
          let depth = 0;
          let start = selector.indexOf(':has(');
          while (start > 0) {
            const c = selector[start - 1];
            if (c === ')') depth += 1;
            // An opening parenthesis with none to close is a function the :has() sits in, as in :not(:has(...)).
            else if (c === '(') depth = Math.max(0, depth - 1);
            else if (depth === 0 && ' >+~,'.includes(c)) break;
            start -= 1;
          }
          return selector.slice(start, selector.indexOf(':has(')).replace(/(:[\w-]+\()+$/, '') || '*';
        };
        const lists = [document.querySelector('.tasks-container'), document.querySelector('.done-tasks')];
        const found = [];
        const visit = (rules) => {
          for (const rule of rules) {
            if (rule.cssRules) visit(rule.cssRules);
            if (!rule.selectorText || !rule.selectorText.includes(':has(')) continue;
            const anchor = anchorOf(rule.selectorText);
            const holders = [...document.querySelectorAll(anchor)].filter(($el) => lists.some(($list) => $el.contains($list)));
            found.push({ selector: rule.selectorText, anchor, holdsLists: holders.length > 0 });
          }
        };
        for (const sheet of document.styleSheets) visit(sheet.cssRules);
        return found;
      });
      assert.ok(anchors.length > 0, 'the style sheet has :has() rules to check');
      assert.deepEqual(anchors.filter((rule) => rule.holdsLists), []);
    });
  });
});

describe('Group bar', () => {
  const groupsDocument = (extra = {}) => makeDocument({
    tabs: keyed([
      makeTab('tab_h1', 'Home one', 'group_home'),
      makeTab('tab_w1', 'Work one', 'group_work', { tasks: [makeTask('task_1', 'Report')] }),
      makeTab('tab_w2', 'Work two', 'group_work'),
    ]),
    groups: keyed([
      makeGroup('group_work', 'Work', 2, { color: 'blue' }),
      makeGroup('group_home', 'Home', 0),
      makeGroup('group_misc', 'Misc', 1, { color: '#123456' }),
      makeGroup('group_odd', 'Odd colour', 1, { color: 'not a colour' }),
    ]),
    currentGroupId: 'group_home',
    currentTabId: 'tab_h1',
    enableGroups: true,
    ...extra,
  });

  it('shows the groups by order, equal orders in key order, with the current one active and the others dimmed', async () => {
    await env.withApp({ storage: storedDocument(groupsDocument()) }, async (app) => {
      const chips = await app.evaluate(() => [...document.querySelectorAll('.groups .group-tab')].map((chip) => ({
        id: chip.dataset.groupId,
        name: chip.querySelector('.group-name').textContent,
        classes: [...chip.classList].filter((name) => name !== 'group-tab'),
        background: chip.style.backgroundColor,
      })));
      assert.deepEqual(chips, [
        { id: 'group_home', name: 'Home', classes: ['active'], background: '' },
        { id: 'group_misc', name: 'Misc', classes: ['dimmed'], background: 'rgb(18, 52, 86)' },
        { id: 'group_odd', name: 'Odd colour', classes: ['dimmed'], background: '' },
        { id: 'group_work', name: 'Work', classes: ['dimmed', 'tab-bg-blue'], background: '' },
      ]);
    });
  });

  it('is hidden while groups are off', async () => {
    await env.withApp({ storage: storedDocument(groupsDocument({ enableGroups: false })) }, async (app) => {
      assert.equal(await app.isShown(SELECTORS.groupBar), false);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Home one', 'Work one', 'Work two'], 'all lists show');
    });
  });

  it('switches to a clicked group and its first list without saving', async () => {
    const storage = storedDocument(groupsDocument());
    await env.withApp({ storage }, async (app) => {
      await app.page.click('.group-tab[data-group-id="group_work"]');
      assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), ['Work']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Work one', 'Work two']);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Work one']);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['Report']);
      const state = await app.state();
      assert.deepEqual([state.currentGroupId, state.currentTabId], ['group_work', 'tab_w1']);
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
    });
  });

  it('leaves no list current in a group without lists', async () => {
    await env.withApp({ storage: storedDocument(groupsDocument()) }, async (app) => {
      await app.page.click('.group-tab[data-group-id="group_misc"]');
      assert.deepEqual(await app.texts(SELECTORS.listTabs), []);
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tab selected']);
      assert.equal((await app.state()).currentTabId, null);
    });
  });
});

describe('List bar', () => {
  it('switches to a clicked list, and to its group when it lies in another one', async () => {
    const document = makeDocument({
      tabs: keyed([
        makeTab('tab_1', 'First', 'group_a', { tasks: [makeTask('task_1', 'One')] }),
        makeTab('tab_2', 'Second', 'group_b', { tasks: [makeTask('task_2', 'Two')] }),
      ]),
      groups: keyed([makeGroup('group_a', 'A', 0), makeGroup('group_b', 'B', 1)]),
      currentGroupId: 'group_a',
      currentTabId: 'tab_1',
      enableGroups: false,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      await app.page.click('.tab[data-tab-id="tab_2"]');
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Second']);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['Two']);
      assert.equal((await app.state()).currentGroupId, 'group_b');
    });
  });

  it('marks linked lists with the Basecamp logo and the Reminders icon', async () => {
    const document = makeDocument({
      tabs: keyed([
        makeTab('tab_1', 'Local', 'group_a'),
        makeTab('tab_2', 'Basecamp', 'group_a', { basecampProjectId: 'p1', basecampListId: 'l1' }),
        makeTab('tab_3', 'Reminders', 'group_a', { remindersListId: 'r1' }),
      ]),
      groups: keyed([makeGroup('group_a', 'A', 0)]),
      currentGroupId: 'group_a',
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const marks = await app.evaluate(() => [...document.querySelectorAll('.tabs .tab')].map((tab) => ({
        basecamp: tab.querySelector('img.basecamp-icon')?.getAttribute('src') ?? null,
        reminders: tab.querySelector('.reminders-icon') !== null,
      })));
      assert.deepEqual(marks, [
        { basecamp: null, reminders: false },
        { basecamp: './images/basecamp_logo_icon_147315.png', reminders: false },
        { basecamp: null, reminders: true },
      ]);
      const logo = app.requests.find((request) => request.url.endsWith('/images/basecamp_logo_icon_147315.png'));
      assert.equal(logo?.status, 200);
    });
  });
});

describe('Task area', () => {
  const listDocument = (tasks) => makeDocument({
    tabs: keyed([makeTab('tab_1', 'List', 'group_1', { tasks })]),
    groups: keyed([makeGroup('group_1', 'G', 0)]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_1',
  });

  it('shows active tasks in list order and completed ones newest first, undated last', async () => {
    const tasks = [
      makeTask('task_1', 'Old done', { completed: true, completedAt: '2026-01-01T10:00:00.000Z' }),
      makeTask('task_2', 'Active one'),
      makeTask('task_3', 'Undated done', { completed: true }),
      makeTask('task_4', 'New done', { completed: true, completedAt: '2026-02-01T10:00:00.000Z' }),
      makeTask('task_5', 'Active two'),
    ];
    await env.withApp({ storage: storedDocument(listDocument(tasks)) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['Active one', 'Active two']);
      assert.deepEqual(await app.texts(SELECTORS.doneTaskTexts), ['New done', 'Old done', 'Undated done']);
      assert.equal(await app.evaluate(() => document.querySelector('.tasks-container').lastElementChild.className), 'bottom-drag-target');
      const rows = await app.evaluate(() => [...document.querySelectorAll('.task-item')].map((row) => [
        row.dataset.taskId, row.classList.contains('completed-task'), row.querySelector('.task-checkbox').checked,
        row.querySelector('.task-text').classList.contains('completed'),
      ]));
      assert.deepEqual(rows, [
        ['task_2', false, false, false], ['task_5', false, false, false],
        ['task_4', true, true, true], ['task_1', true, true, true], ['task_3', true, true, true],
      ]);
      assert.deepEqual(await app.texts(SELECTORS.doneTaskCount), ['3 tasks']);
      assert.equal(await app.isShown(SELECTORS.clearAllButton), true);
    });
  });

  const DONE_SUMMARIES = [
    { name: 'one completed task: singular count and no Clear all', durations: [null], count: '1 task', time: null, clearAll: false },
    { name: '65 minutes read as hours and minutes', durations: [60 * 60000, 5 * 60000], count: '2 tasks', time: 'Time spent: 1hr 5m', clearAll: true },
    { name: 'under thirty seconds read as 0m', durations: [20000, null], count: '2 tasks', time: 'Time spent: 0m', clearAll: true },
    { name: 'no time spent hides the line', durations: [0, null, null], count: '3 tasks', time: null, clearAll: true },
  ];
  for (const summary of DONE_SUMMARIES) {
    it(`Done summary: ${summary.name}`, async () => {
      const tasks = summary.durations.map((actualDuration, index) => makeTask(`task_${index + 1}`, `Done ${index + 1}`, {
        completed: true, completedAt: '2026-01-01T10:00:00.000Z', actualDuration,
      }));
      await env.withApp({ storage: storedDocument(listDocument(tasks)) }, async (app) => {
        assert.deepEqual(await app.texts(SELECTORS.doneTaskCount), [summary.count]);
        assert.equal(await app.isShown(SELECTORS.doneTimeSpent), summary.time !== null);
        if (summary.time !== null) assert.deepEqual(await app.texts(SELECTORS.doneTimeSpent), [summary.time]);
        assert.equal(await app.isShown(SELECTORS.clearAllButton), summary.clearAll);
        assert.deepEqual(await app.texts(SELECTORS.emptyState), ['All tasks completed! 🎉']);
      });
    });
  }

  // The engine looks up each font the page draws with at start-up; the buttons of a row that show only
  // an icon need no font of their own, so they all draw in one.
  it('draws the icon-only buttons of the rows in one font', async () => {
    const tasks = [makeTask('task_1', 'Planned', { expectedDuration: 25 }), makeTask('task_2', 'Open')];
    await env.withApp({ storage: storedDocument(listDocument(tasks)) }, async (app) => {
      const fonts = await app.evaluate(() => {
        const iconOnly = [...document.querySelectorAll('.task-item button')]
          .filter(($button) => $button.getClientRects().length > 0 && $button.textContent.trim() === '');
        const fontOf = ($button) => {
          const style = getComputedStyle($button);
          return [style.fontFamily, style.fontSize, style.fontWeight, style.fontStyle].join(' | ');
        };
        return { classes: [...new Set(iconOnly.map(($button) => $button.className))].sort(), fonts: new Set(iconOnly.map(fontOf)).size };
      });
      assert.deepEqual(fonts, { classes: ['fav-btn', 'focus-btn'], fonts: 1 });
    });
  });

  it('shows names and texts with markup characters literally', async () => {
    const markup = '<img src=x onerror="window.__injected=true"><b>bold</b> & "quotes"';
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1', `List ${markup}`, 'group_1', { tasks: [makeTask('task_1', `Task ${markup}`)] })]),
      groups: keyed([makeGroup('group_1', `Group ${markup}`, 0)]),
      currentGroupId: 'group_1',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.groupChips), [`Group ${markup}`]);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), [`List ${markup}`]);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), [`Task ${markup}`]);
      const injected = await app.evaluate(() => ({
        elements: document.querySelectorAll('.groups img, .groups b, .tabs img, .tabs b, .tasks-container img, .tasks-container b').length,
        ran: window.__injected === true,
      }));
      assert.deepEqual(injected, { elements: 0, ran: false });
    });
  });

  it('shows "No tab selected" when the current list is gone and no list fits', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1', 'Elsewhere', 'group_2')]),
      groups: keyed([makeGroup('group_1', 'Empty', 0), makeGroup('group_2', 'Other', 1)]),
      currentGroupId: 'group_1',
      currentTabId: 'tab_missing',
      enableGroups: true,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tab selected']);
      assert.equal(await app.isShown(SELECTORS.doneSection), false);
    });
  });
});
