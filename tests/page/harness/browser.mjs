// Drives the page in Debian's Chromium. One browser per test file; every app gets its own browser context,
// so its local storage starts empty unless the test presets it.
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { before, after } from 'node:test';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startPageServer } from './server.mjs';

export const CHROMIUM_PATH = '/usr/bin/chromium';

export const CHROMIUM_FLAGS = [
  '--headless=new',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const USER_AGENTS = {
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15',
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36',
};

// Presets local storage once per tab: the marker lives in session storage, which a reload keeps,
// so reloading shows what the page itself stored.
function presetStorageOnce({ entries }) {
  const MARKER = '__vornTestStoragePreset';
  try {
    if (window.sessionStorage.getItem(MARKER) !== null) return;
    window.sessionStorage.setItem(MARKER, '1');
    window.localStorage.clear();
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
  } catch {
    // Documents without storage of their own, such as about:blank.
  }
}

// Lets a test make local-storage writes fail like a full quota, by setting window.__vornTestWriteFailure
// to { keys: null } (every key) or { keys: [...] }.
function installWriteFailureSwitch() {
  const realSetItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function setItem(key, value) {
    const rule = window.__vornTestWriteFailure;
    let isLocal = false;
    try {
      isLocal = this === window.localStorage;
    } catch {
      isLocal = false;
    }
    if (isLocal && rule && (rule.keys === null || rule.keys.includes(String(key)))) {
      throw new DOMException(`Setting the value of '${key}' exceeded the quota.`, 'QuotaExceededError');
    }
    return realSetItem.call(this, key, value);
  };
}

// After every save the stored document must be the JSON of the whole document as the page holds it; a save
// that leaves a list behind is noted and fails the test when its app closes.
function installSaveCheck() {
  window.addEventListener('DOMContentLoaded', () => {
    const save = window.saveData;
    if (typeof save !== 'function' || typeof window.currentDocument !== 'function') return;
    window.saveData = function checkedSaveData(...args) {
      const result = save.apply(this, args);
      const stored = window.localStorage.getItem('vorn-todo-data');
      const whole = JSON.stringify(window.currentDocument());
      if (stored !== whole) {
        let at = 0;
        while (at < whole.length && stored !== null && stored[at] === whole[at]) at += 1;
        (window.__vornSaveMismatches ??= []).push(
          `stored ${JSON.stringify(stored?.slice(Math.max(0, at - 40), at + 40))}, whole ${JSON.stringify(whole.slice(Math.max(0, at - 40), at + 40))}`);
      }
      return result;
    };
  }, { once: true });
}

function injectPageApiStandIn() {
  window.__BRAEL__ = {};
}

async function readLocalStorage(page) {
  return page.evaluate(() => {
    const entries = {};
    for (let i = 0; i < window.localStorage.length; i += 1) {
      const key = window.localStorage.key(i);
      entries[key] = window.localStorage.getItem(key);
    }
    return entries;
  });
}

class App {
  constructor(context, page, origin) {
    this.context = context;
    this.page = page;
    this.origin = origin;
    this.alerts = [];
    this.pageErrors = [];
    this.requests = [];
    page.on('dialog', async (dialog) => {
      this.alerts.push(dialog.message());
      await dialog.accept();
    });
    page.on('pageerror', (error) => this.pageErrors.push(error));
    page.on('response', (response) => this.requests.push({ url: response.url(), status: response.status() }));
  }

  async load() {
    await this.page.goto(`${this.origin}/index.html`);
    await this.ready();
  }

  async reload() {
    await this.page.reload();
    await this.ready();
  }

  // The start-up has run once the footer has been written; notices it raised show on the next turn.
  async ready() {
    await this.page.waitForSelector('.footer-text .heart', { state: 'attached' });
    await this.settle();
  }

  // Lets queued timers (such as start-up notices) run before the test looks.
  async settle() {
    await this.page.evaluate(() => new Promise((resolve) => window.setTimeout(resolve, 0)));
  }

  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  storage() {
    return readLocalStorage(this.page);
  }

  async storedDocumentText() {
    return (await this.storage())['vorn-todo-data'];
  }

  async storedDocument() {
    const text = await this.storedDocumentText();
    return text === undefined ? undefined : JSON.parse(text);
  }

  // The page's module state, read through its shared globals.
  state() {
    return this.page.evaluate(() => ({
      tabs,
      currentTabId,
      taskCounter,
      basecampConfig,
      remindersConfig,
      isDoneCollapsed,
      doneMaxHeight,
      groups,
      currentGroupId,
      enableGroups,
      enablePlan,
      favouritesOrder,
      currentView,
      currentLang,
      undoCount: undoHistoryStack.length,
      redoCount: redoHistoryStack.length,
    }));
  }

  failWrites(keys = null) {
    return this.page.evaluate((failingKeys) => {
      window.__vornTestWriteFailure = { keys: failingKeys };
    }, keys);
  }

  allowWrites() {
    return this.page.evaluate(() => {
      window.__vornTestWriteFailure = null;
    });
  }

  // Picks a value in a select the way the user does, also while its dialog is closed.
  choose(selector, value) {
    return this.page.evaluate(({ target, chosen }) => {
      const select = document.querySelector(target);
      select.value = chosen;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }, { target: selector, chosen: value });
  }

  texts(selector) {
    return this.page.locator(selector).allTextContents();
  }

  async isShown(selector) {
    return this.page.locator(selector).first().isVisible();
  }

  async close() {
    let mismatches = [];
    try {
      mismatches = await this.page.evaluate(() => window.__vornSaveMismatches ?? []);
    } catch {
      // The page is gone already; there is nothing to check.
    }
    await this.context.close();
    assert.deepEqual(mismatches, [], 'every save stored the whole document as the page held it');
  }
}

export async function startTestEnvironment() {
  const server = await startPageServer();
  // Playwright gives every launched browser a fresh temporary user-data directory and removes it on close.
  // The browser also gets a home of its own, so what it keeps there (crash reports, certificates) is
  // neither the user's nor shared with the browsers of test files running at the same time.
  const home = await mkdtemp(path.join(os.tmpdir(), 'vorn-page-test-'));
  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_FLAGS,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') },
  });

  async function openApp({
    storage = {},
    userAgent = USER_AGENTS.mac,
    colorScheme = 'light',
    viewport = { width: 450, height: 600 },
    pageApi = false,
    beforeLoad = [],
    load = true,
    timezoneId = undefined,
  } = {}) {
    const context = await browser.newContext({ userAgent, colorScheme, viewport, timezoneId });
    await context.addInitScript(presetStorageOnce, { entries: storage });
    await context.addInitScript(installWriteFailureSwitch);
    await context.addInitScript(installSaveCheck);
    if (pageApi) await context.addInitScript(injectPageApiStandIn);
    for (const script of beforeLoad) await context.addInitScript(script.fn, script.arg);
    const page = await context.newPage();
    const app = new App(context, page, server.origin);
    if (load) await app.load();
    return app;
  }

  // Runs a test body on a fresh app, checks that the page raised no uncaught error, and always closes it.
  // A failure of the body is the one reported, before one its closing finds.
  async function withApp(options, body) {
    const app = await openApp(options);
    try {
      await body(app);
      assert.deepEqual(app.pageErrors.map(String), [], 'the page raised no uncaught error');
    } catch (error) {
      await app.close().catch(() => {});
      throw error;
    }
    await app.close();
  }

  return {
    origin: server.origin,
    browser,
    openApp,
    withApp,
    async close() {
      await browser.close();
      await server.close();
      await rm(home, { recursive: true, force: true });
    },
  };
}

// A test file's environment: started before its first test and closed after its last. The answer is
// filled in by then, so tests use it as they would the result of startTestEnvironment.
export function useTestEnvironment() {
  const env = {};
  before(async () => {
    Object.assign(env, await startTestEnvironment());
  });
  after(async () => {
    await env.close();
  });
  return env;
}

// Compact JSON of a stored document, as the page writes it.
export function documentText(document) {
  return JSON.stringify(document);
}
