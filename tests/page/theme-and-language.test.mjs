import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { SELECTORS } from './harness/fixtures.mjs';

let env;
before(async () => {
  env = await startTestEnvironment();
});
after(async () => {
  await env.close();
});

function themeAttribute(app) {
  return app.evaluate(() => document.documentElement.getAttribute('data-theme'));
}

// Flips the system scheme and waits until the page has been told of it.
async function setSystemScheme(app, colorScheme) {
  await app.evaluate(() => {
    window.__schemeChanged = new Promise((resolve) => {
      window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', resolve, { once: true });
    });
  });
  await app.page.emulateMedia({ colorScheme });
  await app.evaluate(() => window.__schemeChanged);
  await app.settle();
}

function selectValue(app, selector) {
  return app.evaluate((target) => document.querySelector(target).value, selector);
}

describe('Theme', () => {
  const CASES = [
    { name: 'no stored theme follows a light system', stored: undefined, system: 'light', dark: false, select: 'system' },
    { name: 'no stored theme follows a dark system', stored: undefined, system: 'dark', dark: true, select: 'system' },
    { name: '"system" follows a dark system', stored: 'system', system: 'dark', dark: true, select: 'system' },
    { name: '"system" follows a light system', stored: 'system', system: 'light', dark: false, select: 'system' },
    { name: '"light" stays light on a dark system', stored: 'light', system: 'dark', dark: false, select: 'light' },
    { name: '"dark" stays dark on a light system', stored: 'dark', system: 'light', dark: true, select: 'dark' },
    { name: 'an unknown theme shows the light colours and no option', stored: 'sepia', system: 'dark', dark: false, select: '' },
  ];
  for (const testCase of CASES) {
    it(testCase.name, async () => {
      const storage = testCase.stored === undefined ? {} : { theme: testCase.stored };
      await env.withApp({ storage, colorScheme: testCase.system }, async (app) => {
        assert.equal(await themeAttribute(app), testCase.dark ? 'dark' : null);
        assert.equal(await selectValue(app, SELECTORS.themeSelect), testCase.select);
        assert.equal((await app.storage()).theme, testCase.stored, 'start-up stores no theme');
      });
    });
  }

  it('"Auto" follows the system scheme while the page runs', async () => {
    await env.withApp({ colorScheme: 'light' }, async (app) => {
      await setSystemScheme(app, 'dark');
      assert.equal(await themeAttribute(app), 'dark');
      await setSystemScheme(app, 'light');
      assert.equal(await themeAttribute(app), null);
    });
  });

  const FIXED = [
    { stored: 'light', from: 'light', to: 'dark', dark: false },
    { stored: 'dark', from: 'dark', to: 'light', dark: true },
  ];
  for (const testCase of FIXED) {
    it(`"${testCase.stored}" ignores a change of the system scheme`, async () => {
      await env.withApp({ storage: { theme: testCase.stored }, colorScheme: testCase.from }, async (app) => {
        await setSystemScheme(app, testCase.to);
        assert.equal(await themeAttribute(app), testCase.dark ? 'dark' : null);
      });
    });
  }

  it('stores and applies a choice at once', async () => {
    await env.withApp({ colorScheme: 'light' }, async (app) => {
      await app.choose(SELECTORS.themeSelect, 'dark');
      assert.equal(await themeAttribute(app), 'dark');
      assert.equal((await app.storage()).theme, 'dark');
      await app.choose(SELECTORS.themeSelect, 'system');
      assert.equal(await themeAttribute(app), null);
      assert.equal((await app.storage()).theme, 'system');
      await setSystemScheme(app, 'dark');
      assert.equal(await themeAttribute(app), 'dark', 'a choice of "Auto" follows the system from then on');
    });
  });

  it('swaps the colour tokens with the theme, while the task menu stays white', async () => {
    for (const [theme, expected] of [['light', { appBg: '#f0f4f8', text: '#333333', modal: 'white' }], ['dark', { appBg: '#18181b', text: '#fafafa', modal: '#18181b' }]]) {
      await env.withApp({ storage: { theme } }, async (app) => {
        const seen = await app.evaluate(() => {
          const root = getComputedStyle(document.documentElement);
          const menu = document.createElement('div');
          menu.className = 'task-menu';
          document.body.append(menu);
          const menuBackground = getComputedStyle(menu).backgroundColor;
          menu.remove();
          return {
            appBg: root.getPropertyValue('--app-bg-solid').trim(),
            text: root.getPropertyValue('--text-primary').trim(),
            modal: root.getPropertyValue('--modal-bg').trim(),
            body: getComputedStyle(document.body).backgroundColor,
            menuBackground,
          };
        });
        assert.deepEqual({ appBg: seen.appBg, text: seen.text, modal: seen.modal }, expected);
        assert.equal(seen.body, theme === 'dark' ? 'rgb(24, 24, 27)' : 'rgb(240, 244, 248)');
        assert.equal(seen.menuBackground, 'rgb(255, 255, 255)');
      });
    }
  });
});

describe('Texts and language', () => {
  it('has the same 42 keys in English and Danish, none of them empty', async () => {
    await env.withApp({}, async (app) => {
      const table = await app.evaluate(() => translations);
      assert.deepEqual(Object.keys(table), ['en', 'da']);
      assert.equal(Object.keys(table.en).length, 42);
      assert.deepEqual(Object.keys(table.da), Object.keys(table.en));
      for (const language of ['en', 'da']) {
        for (const [key, text] of Object.entries(table[language])) assert.ok(text !== '', `${language}.${key} has a text`);
      }
    });
  });

  const LOOKUPS = [
    { name: 'an English key', language: 'en', key: 'done', expected: 'Done' },
    { name: 'a Danish key', language: 'da', key: 'done', expected: 'Færdig' },
    { name: 'a language without a table falls back to English', language: 'fr', key: 'clearAll', expected: 'Clear all' },
    { name: 'a key in neither language gives the key', language: 'da', key: 'noSuchKey', expected: 'noSuchKey' },
    { name: 'an empty Danish text falls back to English', language: 'da', key: 'settings', emptyDanish: true, expected: 'Settings' },
    { name: 'a key that names an object member is not a text', language: 'en', key: 'toString', expected: 'toString' },
    { name: 'a language that names an object member falls back to English', language: '__proto__', key: 'by', expected: 'by' },
  ];
  for (const lookup of LOOKUPS) {
    it(`t: ${lookup.name}`, async () => {
      await env.withApp({}, async (app) => {
        const text = await app.evaluate(({ language, key, emptyDanish }) => {
          if (emptyDanish) translations.da[key] = '';
          currentLang = language;
          return t(key);
        }, lookup);
        assert.equal(text, lookup.expected);
      });
    });
  }

  async function visibleTexts(app) {
    return app.evaluate(() => ({
      placeholder: document.getElementById('new-task-input').placeholder,
      doneLabel: document.querySelector('.done-label').textContent,
      clearAll: document.getElementById('delete-all-btn').textContent,
      clearAllTitle: document.getElementById('delete-all-btn').title,
      footer: document.querySelector('.footer-text').textContent,
      exportButton: document.getElementById('export-data-btn').textContent,
      importButton: document.getElementById('import-data-btn').textContent,
      settingsTitle: document.getElementById('settings-btn').title,
      settingsHeading: document.getElementById('settings-title').textContent,
      themeOptions: [...document.querySelectorAll('#theme-select option')].map((option) => option.textContent),
      languageOptions: [...document.querySelectorAll('#language-select option')].map((option) => option.textContent),
      closeButton: document.getElementById('close-settings-btn').textContent,
      groupsInfo: document.getElementById('groups-info').textContent,
      emptyState: document.querySelector('.tasks-container .empty-state').textContent,
      listsViewTitle: document.getElementById('view-lists-btn').title,
    }));
  }

  const ENGLISH = {
    placeholder: 'Add task...',
    doneLabel: 'Done',
    clearAll: 'Clear all',
    clearAllTitle: 'Delete all completed tasks',
    footer: 'Made with ♥ by Vorn',
    exportButton: 'Export Backup',
    importButton: 'Import Backup',
    settingsTitle: 'Settings',
    settingsHeading: 'Settings',
    themeOptions: ['Light', 'Dark', 'Auto'],
    languageOptions: ['English', 'Dansk'],
    closeButton: 'Close',
    groupsInfo: 'Organize your to-do lists into groups (shown in a top bar).',
    emptyState: 'No tasks yet. Add one below!',
    listsViewTitle: 'Lists View',
  };

  const DANISH = {
    ...ENGLISH,
    placeholder: 'Tilføj opgave...',
    doneLabel: 'Færdig',
    clearAll: 'Ryd alle',
    clearAllTitle: 'Slet alle færdige opgaver',
    footer: 'Lavet med ♥ af Vorn',
    exportButton: 'Eksporter sikkerhedskopi',
    importButton: 'Importer sikkerhedskopi',
    settingsTitle: 'Indstillinger',
    settingsHeading: 'Indstillinger',
    themeOptions: ['Lys', 'Mørk', 'Auto'],
    closeButton: 'Luk',
    groupsInfo: 'Organiser dine to-do lister i grupper (vist i en topbar).',
  };

  it('shows English texts on a first start', async () => {
    await env.withApp({}, async (app) => {
      assert.deepEqual(await visibleTexts(app), ENGLISH);
      assert.equal(await selectValue(app, SELECTORS.languageSelect), 'en');
    });
  });

  it('switches every translated text to Danish at once, and back', async () => {
    await env.withApp({}, async (app) => {
      await app.choose(SELECTORS.languageSelect, 'da');
      assert.deepEqual(await visibleTexts(app), DANISH, 'texts outside the table stay English');
      assert.equal((await app.storage()).language, 'da');
      await app.choose(SELECTORS.languageSelect, 'en');
      assert.deepEqual(await visibleTexts(app), ENGLISH);
    });
  });

  it('starts in the stored language', async () => {
    await env.withApp({ storage: { language: 'da' } }, async (app) => {
      assert.deepEqual(await visibleTexts(app), DANISH);
      assert.equal(await selectValue(app, SELECTORS.languageSelect), 'da');
    });
  });

  it('shows English for an unknown stored language, with no option chosen', async () => {
    await env.withApp({ storage: { language: 'xx' } }, async (app) => {
      assert.deepEqual(await visibleTexts(app), ENGLISH);
      assert.equal(await selectValue(app, SELECTORS.languageSelect), '');
      assert.equal((await app.state()).currentLang, 'xx');
    });
  });

  it('puts the footer heart in its own element and opens the maker link outside the page', async () => {
    await env.withApp({}, async (app) => {
      const footer = await app.evaluate(() => {
        const link = document.querySelector('.footer-text a');
        return {
          heart: document.querySelector('.footer-text .heart').textContent,
          target: link.target,
          rel: link.rel,
          href: link.href,
        };
      });
      assert.equal(footer.heart, '♥');
      assert.equal(footer.target, '_blank');
      assert.match(footer.rel, /noopener/);
      assert.match(footer.href, /^https:\/\//);
    });
  });
});
