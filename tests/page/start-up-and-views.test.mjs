import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS } from './harness/browser.mjs';
import { SELECTORS, makeDocument, makeGroup, makeTab, makeTask, keyed, storedDocument } from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

describe('Start-up repairs', () => {
  it('creates "General" for lists stored without groups and gives them that group', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1_1', 'No group'), makeTab('tab_1_2', 'Empty group', '')]),
      currentTabId: 'tab_1_2',
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const stored = await app.storedDocument();
      const [groupId] = Object.keys(stored.groups);
      assert.equal(stored.groups[groupId].name, 'General');
      assert.equal(stored.currentGroupId, groupId);
      assert.deepEqual(Object.values(stored.tabs).map((tab) => tab.groupId), [groupId, groupId]);
      // Switching to the new group leaves no list current, so the first list is shown.
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['No group']);
    });
  });

  it('makes the first group current when the stored one no longer exists, without saving', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1_1', 'Second group list', 'group_2'), makeTab('tab_1_2', 'First group list', 'group_1')]),
      groups: keyed([makeGroup('group_1', 'First', 1), makeGroup('group_2', 'Second', 0)]),
      currentGroupId: 'group_deleted',
      enableGroups: true,
    });
    const storage = storedDocument(document);
    await env.withApp({ storage }, async (app) => {
      assert.equal((await app.state()).currentGroupId, 'group_1', 'the first group in key order, not by order');
      assert.equal(await app.storedDocumentText(), storage['vorn-todo-data']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['First group list']);
      assert.deepEqual(await app.texts(SELECTORS.activeGroupChip), ['First']);
    });
  });

  it('gives lists without a group the current group and saves once', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1_1', 'Missing'), makeTab('tab_1_2', 'Present', 'group_1')]),
      groups: keyed([makeGroup('group_1', 'One', 0), makeGroup('group_2', 'Two', 1)]),
      currentGroupId: 'group_2',
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const stored = await app.storedDocument();
      assert.equal(stored.tabs.tab_1_1.groupId, 'group_2');
      assert.equal(stored.tabs.tab_1_2.groupId, 'group_1');
      assert.equal((await app.state()).undoCount, 1);
    });
  });

  it('creates the list "Tasks" in the current group when there is no list', async () => {
    const document = makeDocument({
      groups: keyed([makeGroup('group_1', 'One', 0), makeGroup('group_2', 'Two', 1)]),
      currentGroupId: 'group_2',
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      const stored = await app.storedDocument();
      const lists = Object.values(stored.tabs);
      assert.deepEqual(lists.map((tab) => [tab.name, tab.groupId]), [['Tasks', 'group_2']]);
      assert.equal(stored.currentTabId, null);
      assert.equal((await app.state()).currentTabId, lists[0].id);
    });
  });

  const SELECTION_CASES = [
    {
      name: 'a stored list of another group is replaced by the current group\'s first list',
      currentTabId: 'tab_b1',
      expectedTab: 'A one',
    },
    { name: 'a stored list that fits the current group is kept', currentTabId: 'tab_a2', expectedTab: 'A two' },
    { name: 'a stored list that no longer exists is replaced by the first list', currentTabId: 'tab_gone', expectedTab: 'A one' },
  ];
  for (const { name, currentTabId, expectedTab } of SELECTION_CASES) {
    it(name, async () => {
      const document = makeDocument({
        tabs: keyed([
          makeTab('tab_b1', 'B one', 'group_b', { tasks: [makeTask('task_1', 'Task of B')] }),
          makeTab('tab_a1', 'A one', 'group_a', { tasks: [makeTask('task_2', 'Task of A one')] }),
          makeTab('tab_a2', 'A two', 'group_a', { tasks: [makeTask('task_3', 'Task of A two')] }),
        ]),
        groups: keyed([makeGroup('group_a', 'A', 0), makeGroup('group_b', 'B', 1)]),
        currentGroupId: 'group_a',
        currentTabId,
        enableGroups: true,
      });
      const storage = storedDocument(document);
      await env.withApp({ storage }, async (app) => {
        assert.deepEqual(await app.texts(SELECTORS.listTabs), ['A one', 'A two']);
        assert.deepEqual(await app.texts(SELECTORS.activeListTab), [expectedTab]);
        assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), [`Task of ${expectedTab}`]);
        assert.equal(await app.storedDocumentText(), storage['vorn-todo-data'], 'the choice on screen is not saved');
      });
    });
  }

  it('shows all lists and the stored list when the current group has none and groups are off', async () => {
    const document = makeDocument({
      tabs: keyed([makeTab('tab_1', 'One', 'group_b'), makeTab('tab_2', 'Two', 'group_b', { tasks: [makeTask('task_1', 'In two')] })]),
      groups: keyed([makeGroup('group_a', 'Empty', 0), makeGroup('group_b', 'Full', 1)]),
      currentGroupId: 'group_a',
      currentTabId: 'tab_2',
      enableGroups: false,
    });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['One', 'Two']);
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Two']);
      assert.deepEqual(await app.texts(SELECTORS.activeTaskTexts), ['In two']);
      const state = await app.state();
      assert.equal(state.currentGroupId, 'group_a');
      assert.equal(state.currentTabId, 'tab_2');
    });
  });

  it('applies the saved Done height, and 0 also removes the vertical padding', async () => {
    const CASES = [
      { stored: {}, maxHeight: '140px', paddingTop: '7px' },
      { stored: { doneMaxHeight: 260 }, maxHeight: '260px', paddingTop: '7px' },
      { stored: { doneMaxHeight: 0 }, maxHeight: '0px', paddingTop: '0px', paddingBottom: '0px' },
    ];
    for (const testCase of CASES) {
      const document = makeDocument({
        tabs: keyed([makeTab('tab_1', 'L', 'group_1', { tasks: [makeTask('task_1', 'x', { completed: true })] })]),
        groups: keyed([makeGroup('group_1', 'G', 0)]),
        currentGroupId: 'group_1',
        ...testCase.stored,
      });
      await env.withApp({ storage: storedDocument(document) }, async (app) => {
        const style = await app.evaluate(() => {
          const computed = getComputedStyle(document.getElementById('done-container'));
          return { maxHeight: computed.maxHeight, paddingTop: computed.paddingTop, paddingBottom: computed.paddingBottom };
        });
        assert.equal(style.maxHeight, testCase.maxHeight);
        assert.equal(style.paddingTop, testCase.paddingTop);
        if (testCase.paddingBottom) assert.equal(style.paddingBottom, testCase.paddingBottom);
      });
    }
  });
});

describe('Drawing at start-up', () => {
  it('draws nothing of the window while its scripts load, and the whole window once the start-up has run', async () => {
    const watchWhileLoading = {
      fn: () => {
        window.shownWhileLoading = [];
        document.addEventListener('load', (event) => {
          if (!(event.target instanceof HTMLScriptElement)) return;
          const $container = document.querySelector('.app-container');
          window.shownWhileLoading.push(getComputedStyle($container).display);
        }, true);
      },
    };
    const document = makeDocument({ tabs: keyed([makeTab('tab_1', 'Shown')]), currentTabId: 'tab_1' });
    await env.withApp({ storage: storedDocument(document), beforeLoad: [watchWhileLoading] }, async (app) => {
      const seen = await app.evaluate(() => ({
        whileLoading: [...new Set(window.shownWhileLoading)],
        scripts: window.shownWhileLoading.length,
        starting: document.body.classList.contains('starting'),
        now: getComputedStyle(document.querySelector('.app-container')).display,
      }));
      // Each script's load event comes before the start-up, which runs once the document is parsed.
      assert.deepEqual(seen.whileLoading, ['none']);
      assert.ok(seen.scripts > 10, `${seen.scripts} scripts seen`);
      assert.deepEqual([seen.starting, seen.now], [false, 'flex']);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Shown']);
    });
  });
});

describe('Restoring the view', () => {
  const CASES = [
    { name: 'no stored view opens the lists view', stored: undefined, enablePlan: false, view: 'lists', storedAfter: undefined },
    { name: 'a stored "lists" opens the lists view', stored: 'lists', enablePlan: false, view: 'lists', storedAfter: 'lists' },
    { name: 'a stored "favourites" opens the favourites view', stored: 'favourites', enablePlan: false, view: 'favourites', storedAfter: 'favourites' },
    { name: 'a stored "plan" with plan mode on opens the plan view', stored: 'plan', enablePlan: true, view: 'plan', storedAfter: 'plan' },
    { name: 'a stored "plan" with plan mode off opens the lists view and stays stored', stored: 'plan', enablePlan: false, view: 'lists', storedAfter: 'plan' },
    { name: 'an unknown stored view opens the lists view', stored: 'calendar', enablePlan: false, view: 'lists', storedAfter: 'calendar' },
  ];

  const ACTIVE_BUTTON = { lists: 'view-lists-btn', favourites: 'view-fav-btn', plan: 'view-plan-btn' };

  for (const testCase of CASES) {
    it(testCase.name, async () => {
      const document = makeDocument({ enablePlan: testCase.enablePlan });
      const storage = storedDocument(document, testCase.stored === undefined ? {} : { currentView: testCase.stored });
      await env.withApp({ storage }, async (app) => {
        const activeButtons = await app.evaluate(() => [...document.querySelectorAll('.view-btn.active')].map((button) => button.id));
        assert.deepEqual(activeButtons, [ACTIVE_BUTTON[testCase.view]]);
        assert.equal((await app.state()).currentView, testCase.view);
        assert.equal((await app.storage()).currentView, testCase.storedAfter);
        assert.equal(await app.isShown(SELECTORS.planViewButton), testCase.enablePlan);

        const shown = {
          plan: await app.evaluate(() => getComputedStyle(document.getElementById('plan-mode')).display !== 'none'),
          listBar: await app.isShown(SELECTORS.listBar),
          taskArea: await app.isShown(SELECTORS.taskArea),
          addTaskRow: await app.isShown(SELECTORS.addTaskRow),
        };
        assert.deepEqual(shown, {
          plan: testCase.view === 'plan',
          listBar: testCase.view === 'lists',
          taskArea: testCase.view !== 'plan',
          addTaskRow: testCase.view !== 'plan',
        });
      });
    });
  }

  it('stores a view only when it really changes', async () => {
    await env.withApp({}, async (app) => {
      await app.page.click(SELECTORS.listsViewButton);
      assert.equal((await app.storage()).currentView, undefined, 'the current view clicked again stores nothing');
      await app.page.click(SELECTORS.favouritesViewButton);
      assert.equal((await app.storage()).currentView, 'favourites');
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No favourited tasks yet. Click the heart on a task to favourite it! ❤️']);
      assert.equal(await app.isShown(SELECTORS.doneSection), false);
      await app.page.click(SELECTORS.listsViewButton);
      assert.equal((await app.storage()).currentView, 'lists');
      assert.deepEqual(await app.texts(SELECTORS.emptyState), ['No tasks yet. Add one below!']);
    });
  });

  it('hides the plan view with the class hidden when leaving it, whatever its inline display', async () => {
    await env.withApp({ storage: storedDocument(makeDocument({ enablePlan: true })) }, async (app) => {
      await app.page.click(SELECTORS.planViewButton);
      assert.equal(await app.evaluate(() => getComputedStyle(document.getElementById('plan-mode')).display), 'flex');
      assert.equal(await app.evaluate(() => document.getElementById('plan-mode').style.display), 'flex');
      await app.page.click(SELECTORS.listsViewButton);
      const planView = await app.evaluate(() => {
        const element = document.getElementById('plan-mode');
        const before = { hidden: element.classList.contains('hidden'), display: element.style.display };
        element.style.display = 'flex';
        return { ...before, displayedAfterInlineFlex: getComputedStyle(element).display };
      });
      assert.deepEqual(planView, { hidden: true, display: 'none', displayedAfterInlineFlex: 'none' });
    });
  });

  it('starts the plan view once, on its first showing, and asks it to refresh on a language change', async () => {
    await env.withApp({ storage: storedDocument(makeDocument({ enablePlan: true })) }, async (app) => {
      // The plan view's own module is brought in first; its two entry points are watched, not run.
      await app.evaluate(async () => {
        await loadPagePart('plan');
        window.__planCalls = [];
        window.PlanModule.init = (container) => {
          window.__planCalls.push(`init:${container.id}`);
        };
        window.PlanModule.refresh = () => {
          window.__planCalls.push('refresh');
        };
      });
      await app.choose(SELECTORS.languageSelect, 'da');
      assert.deepEqual(await app.evaluate(() => window.__planCalls), [], 'nothing before the plan view was shown');
      await app.page.click(SELECTORS.planViewButton);
      await app.page.click(SELECTORS.listsViewButton);
      await app.page.click(SELECTORS.planViewButton);
      await app.choose(SELECTORS.languageSelect, 'en');
      assert.deepEqual(await app.evaluate(() => window.__planCalls), ['init:plan-mode', 'refresh']);
    });
  });

  it('brings in the plan view on its first showing, says so when it cannot, and tries again at the next', async () => {
    await env.withApp({ storage: storedDocument(makeDocument({ enablePlan: true })) }, async (app) => {
      let refuse = true;
      await app.page.route('**/plan/plan-lines.js', (route) => (refuse ? route.abort() : route.continue()));
      await app.page.click(SELECTORS.planViewButton);
      const error = await app.page.waitForSelector('#plan-mode .plan-load-error');
      assert.equal(await error.textContent(), 'The plan view could not be loaded. Switch to another view and back to try again.');
      assert.equal(await app.evaluate(() => [currentView, planModuleLoaded].join()), 'plan,false');
      assert.equal((await app.storage()).currentView, 'plan');

      refuse = false;
      await app.page.click(SELECTORS.listsViewButton);
      await app.page.click(SELECTORS.planViewButton);
      await app.page.waitForSelector('#plan-mode .plan-calendar-grid .plan-day-row');
      assert.deepEqual(await app.evaluate(() => ({
        started: planModuleLoaded,
        error: document.querySelectorAll('.plan-load-error').length,
        scripts: document.querySelectorAll('script[src="plan/plan-lines.js"]').length,
        grid: document.querySelectorAll('script[src="plan/plan-grid.js"]').length,
      })), { started: true, error: 0, scripts: 1, grid: 1 });
    });
  });

  it('opens in the plan view when that was the view shown last', async () => {
    await env.withApp({ storage: storedDocument(makeDocument({ enablePlan: true }), { currentView: 'plan' }) }, async (app) => {
      await app.page.waitForSelector('#plan-mode .plan-calendar-grid .plan-day-row');
      assert.equal(await app.evaluate(() => currentView), 'plan');
      assert.equal(await app.isShown(SELECTORS.planView), true);
      assert.equal(await app.evaluate(() => document.getElementById('view-lists-btn').classList.contains('active')), false);
    });
  });
});

describe('Platform and window controls', () => {
  it('derives the platform from the shell and the user agent', async () => {
    await env.withApp({}, async (app) => {
      const results = await app.evaluate((agents) => ({
        outsideShell: detectPlatform(false, agents.linux),
        mac: detectPlatform(true, agents.mac),
        windows: detectPlatform(true, agents.windows),
        linux: detectPlatform(true, agents.linux),
        empty: detectPlatform(true, ''),
      }), USER_AGENTS);
      assert.deepEqual(results, { outsideShell: 'darwin', mac: 'darwin', windows: 'win32', linux: 'linux', empty: 'linux' });
    });
  });

  const CASES = [
    { name: 'a plain browser takes the macOS paths', pageApi: false, userAgent: USER_AGENTS.linux, platform: 'darwin', controls: false },
    { name: 'the shell with a Mac user agent hides the window controls', pageApi: true, userAgent: USER_AGENTS.mac, platform: 'darwin', controls: false },
    { name: 'the shell on Linux shows the window controls', pageApi: true, userAgent: USER_AGENTS.linux, platform: 'linux', controls: true },
    { name: 'the shell on Windows shows the window controls', pageApi: true, userAgent: USER_AGENTS.windows, platform: 'win32', controls: true },
  ];
  for (const testCase of CASES) {
    it(testCase.name, async () => {
      await env.withApp({ pageApi: testCase.pageApi, userAgent: testCase.userAgent }, async (app) => {
        assert.equal(await app.evaluate(() => platform), testCase.platform);
        assert.equal(await app.evaluate(() => vornIsBrael), testCase.pageApi);
        assert.equal(await app.isShown(SELECTORS.windowControls), testCase.controls);
      });
    });
  }
});
