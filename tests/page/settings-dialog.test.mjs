import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment, USER_AGENTS } from './harness/browser.mjs';
import { SELECTORS, keyed, makeDocument, makeGroup, makeTab, storedDocument } from './harness/fixtures.mjs';
import { SETTINGS, consoleLines, versionShell } from './harness/settings-and-undo.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

// Two groups of two lists each; the second group is current with its second list shown.
function twoGroupDocument(members = {}) {
  return makeDocument({
    tabs: keyed([
      makeTab('tab_a1', 'Home one', 'group_a'),
      makeTab('tab_b1', 'Work one', 'group_b'),
      makeTab('tab_a2', 'Home two', 'group_a'),
      makeTab('tab_b2', 'Work two', 'group_b'),
    ]),
    groups: keyed([makeGroup('group_a', 'Home', 0), makeGroup('group_b', 'Work', 1)]),
    currentGroupId: 'group_b',
    currentTabId: 'tab_b2',
    ...members,
  });
}

async function openSettings(app) {
  await app.page.click(SETTINGS.openButton);
  await app.page.waitForSelector(SETTINGS.dialog, { state: 'visible' });
}

async function versionLine(app) {
  await app.page.waitForFunction((selector) => !document.querySelector(selector).textContent.endsWith('...'), SETTINGS.version);
  return app.page.textContent(SETTINGS.version);
}

describe('Opening and closing the settings dialog', () => {
  it('opens from the gear with the switches showing the document', async () => {
    const document = twoGroupDocument({ enableGroups: true, enablePlan: true });
    await env.withApp({ storage: storedDocument(document) }, async (app) => {
      assert.equal(await app.isShown(SETTINGS.dialog), false);
      await openSettings(app);
      assert.equal(await app.page.isChecked(SETTINGS.groupsToggle), true);
      assert.equal(await app.page.isChecked(SETTINGS.planToggle), true);
    });
    await env.withApp({ storage: storedDocument(twoGroupDocument({ enableGroups: false })) }, async (app) => {
      await openSettings(app);
      assert.equal(await app.page.isChecked(SETTINGS.groupsToggle), false);
      assert.equal(await app.page.isChecked(SETTINGS.planToggle), false);
    });
  });

  const closings = [
    ['the Close button', (app) => app.page.click(SETTINGS.closeButton)],
    ['a click beside the box', (app) => app.page.mouse.click(5, 5)],
    ['Escape', (app) => app.page.keyboard.press('Escape')],
  ];
  for (const [name, close] of closings) {
    it(`closes on ${name} and stores nothing`, async () => {
      await env.withApp({}, async (app) => {
        await openSettings(app);
        const before = await app.storage();
        await close(app);
        assert.equal(await app.isShown(SETTINGS.dialog), false);
        assert.deepEqual(await app.storage(), before);
      });
    });
  }

  it('stays open on a click inside its box', async () => {
    await env.withApp({}, async (app) => {
      await openSettings(app);
      await app.page.click('#settings-title');
      assert.equal(await app.isShown(SETTINGS.dialog), true);
    });
  });

  it('Escape closes the settings dialog before a delete confirmation under it', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument()) }, async (app) => {
      await app.evaluate(() => {
        document.getElementById('delete-confirm-modal').classList.remove('hidden');
        openSettingsModal();
      });
      await app.page.keyboard.press('Escape');
      assert.equal(await app.isShown(SETTINGS.dialog), false);
      assert.equal(await app.isShown('#delete-confirm-modal'), true);
      await app.page.keyboard.press('Escape');
      assert.equal(await app.isShown('#delete-confirm-modal'), false);
    });
  });

  it('re-reads the switches each time it opens', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument({ enableGroups: false })) }, async (app) => {
      await openSettings(app);
      await app.page.click(SETTINGS.closeButton);
      await app.evaluate(() => {
        enablePlan = true;
      });
      await openSettings(app);
      assert.equal(await app.page.isChecked(SETTINGS.planToggle), true);
    });
  });
});

describe('The version line', () => {
  it('reads "Unknown" in a plain browser, with the log lines', async () => {
    await env.withApp({ load: false }, async (app) => {
      const lines = consoleLines(app);
      await app.load();
      assert.equal(await app.page.textContent(SETTINGS.version), 'Your version: ...');
      await openSettings(app);
      assert.equal(await versionLine(app), 'Your version: Unknown');
      assert.ok(lines.includes('[Version] Fetching app version...'));
      assert.ok(lines.some((line) => line.startsWith('[Version] Got version:')));
    });
  });

  it('shows the version the shell answers', async () => {
    await env.withApp({ beforeLoad: [{ fn: versionShell.fn, arg: { version: '2.2.2' } }] }, async (app) => {
      await openSettings(app);
      assert.equal(await versionLine(app), 'Your version: 2.2.2');
    });
  });

  it('says "Error" when the query fails', async () => {
    await env.withApp({ load: false, beforeLoad: [{ fn: versionShell.fn, arg: { failure: 'no such command' } }] }, async (app) => {
      const lines = consoleLines(app);
      await app.load();
      await openSettings(app);
      assert.equal(await versionLine(app), 'Your version: Error');
      assert.ok(lines.some((line) => line.startsWith('[Version] Error fetching version:')));
    });
  });

  it('follows the language, also while the dialog is open', async () => {
    await env.withApp({ storage: { language: 'da' }, beforeLoad: [{ fn: versionShell.fn, arg: { version: '2.2.2' } }] }, async (app) => {
      await openSettings(app);
      assert.equal(await versionLine(app), 'Din version: 2.2.2');
      await app.page.selectOption(SELECTORS.languageSelect, 'en');
      assert.equal(await app.page.textContent(SETTINGS.version), 'Your version: 2.2.2');
    });
  });
});

describe('The feature switches', () => {
  it('turning groups on shows the bar and selects the first list of the current group', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument({ enableGroups: false })) }, async (app) => {
      assert.equal(await app.isShown(SELECTORS.groupBar), false);
      await openSettings(app);
      await app.page.click(SETTINGS.groupsToggle);
      assert.equal((await app.storedDocument()).enableGroups, true);
      const state = await app.state();
      assert.equal(state.currentGroupId, 'group_b');
      assert.equal(state.currentTabId, 'tab_b1');
      assert.deepEqual(await app.texts(SELECTORS.activeListTab), ['Work one']);
      assert.equal(await app.isShown(SELECTORS.groupBar), true);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Work one', 'Work two']);
    });
  });

  it('turning groups off shows every list again', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument({ enableGroups: true })) }, async (app) => {
      await openSettings(app);
      await app.page.click(SETTINGS.groupsToggle);
      assert.equal((await app.storedDocument()).enableGroups, false);
      assert.equal(await app.isShown(SELECTORS.groupBar), false);
      assert.deepEqual(await app.texts(SELECTORS.listTabs), ['Home one', 'Work one', 'Home two', 'Work two']);
    });
  });

  it('turning plan mode on and off shows and hides the plan button and saves', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument()) }, async (app) => {
      await openSettings(app);
      await app.page.click(SETTINGS.planToggle);
      assert.equal((await app.storedDocument()).enablePlan, true);
      assert.equal(await app.isShown(SELECTORS.planViewButton), true);
      await app.page.click(SETTINGS.planToggle);
      assert.equal((await app.storedDocument()).enablePlan, false);
      assert.equal(await app.isShown(SELECTORS.planViewButton), false);
    });
  });

  it('turning plan mode off while the plan view shows returns to the lists view', async () => {
    const storage = storedDocument(twoGroupDocument({ enablePlan: true }), { currentView: 'plan' });
    await env.withApp({ storage }, async (app) => {
      assert.equal((await app.state()).currentView, 'plan');
      // The plan view has no gear of its own, so the dialog is opened the way the page opens it.
      await app.evaluate(() => openSettingsModal());
      await app.page.click(SETTINGS.planToggle);
      assert.equal((await app.state()).currentView, 'lists');
      assert.equal(await app.isShown(SELECTORS.planView), false);
      assert.equal(await app.isShown(SELECTORS.planViewButton), false);
      assert.equal((await app.storage()).currentView, 'lists');
    });
  });

  it('a switch whose save fails keeps the page running and says so once', async () => {
    await env.withApp({ storage: storedDocument(twoGroupDocument()) }, async (app) => {
      await openSettings(app);
      await app.failWrites(['vorn-todo-data']);
      await app.page.click(SETTINGS.planToggle);
      assert.equal(await app.isShown(SELECTORS.planViewButton), true);
      assert.equal(app.alerts.length, 1);
      assert.match(app.alerts[0], /could not be saved/);
    });
  });
});

describe('Info buttons', () => {
  it('show and hide their paragraph and report it in aria-expanded', async () => {
    await env.withApp({}, async (app) => {
      await openSettings(app);
      assert.equal(await app.page.getAttribute(SETTINGS.groupsInfoButton, 'aria-expanded'), 'false');
      assert.equal(await app.isShown(SETTINGS.groupsInfo), false);
      await app.page.click(SETTINGS.groupsInfoButton);
      assert.equal(await app.page.getAttribute(SETTINGS.groupsInfoButton, 'aria-expanded'), 'true');
      assert.equal(await app.page.textContent(SETTINGS.groupsInfo), 'Organize your to-do lists into groups (shown in a top bar).');
      assert.equal(await app.isShown(SETTINGS.groupsInfo), true);
      await app.page.click(SETTINGS.groupsInfoButton);
      assert.equal(await app.page.getAttribute(SETTINGS.groupsInfoButton, 'aria-expanded'), 'false');
      assert.equal(await app.isShown(SETTINGS.groupsInfo), false);
    });
  });

  it('keeps every button of one paragraph in step', async () => {
    await env.withApp({}, async (app) => {
      await app.evaluate(() => {
        const second = document.querySelector('.info-toggle-btn[aria-controls="groups-info"]').cloneNode(true);
        second.id = 'second-info-btn';
        document.getElementById('groups-info').after(second);
      });
      await openSettings(app);
      await app.page.click('#second-info-btn');
      assert.equal(await app.isShown(SETTINGS.groupsInfo), true);
      assert.equal(await app.page.getAttribute(SETTINGS.groupsInfoButton, 'aria-expanded'), 'true');
    });
  });
});

describe('Texts of the dialog', () => {
  it('follow the language, except the names of the languages', async () => {
    await env.withApp({ userAgent: USER_AGENTS.mac }, async (app) => {
      await openSettings(app);
      await app.page.selectOption(SELECTORS.languageSelect, 'da');
      assert.equal(await app.page.textContent('#settings-title'), 'Indstillinger');
      assert.equal(await app.page.textContent(SETTINGS.exportButton), 'Eksporter sikkerhedskopi');
      assert.equal(await app.page.textContent(SETTINGS.importButton), 'Importer sikkerhedskopi');
      assert.equal(await app.page.textContent(SETTINGS.closeButton), 'Luk');
      assert.deepEqual(await app.texts(`${SELECTORS.languageSelect} option`), ['English', 'Dansk']);
    });
  });
});
