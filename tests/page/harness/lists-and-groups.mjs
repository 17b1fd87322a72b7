// Helpers for the tests of the list bar, the group bar and their dialogs.
import { makeDocument, makeGroup, makeTab, makeTask, keyed } from './fixtures.mjs';

// A name that is markup: the bars and dialogs must show it as text.
export const MARKUP = '<img src=x onerror="window.__injected=true"><b>bold</b> & "q"';

export const DIALOG = {
  overlay: '#tab-name-modal',
  title: '#modal-title',
  name: '#tab-name-input',
  create: '#create-tab-btn',
  cancel: '#cancel-tab-btn',
  selectedSwatch: '#tab-color-selection .color-swatch.selected',
  customSwatch: '#tab-color-selection .custom-swatch',
  customInput: '#custom-color-input',
  basecampSection: '#basecamp-selection',
  projectPicker: '#bc-project-select',
  listWrapper: '#bc-list-wrapper',
  listPicker: '#bc-list-select',
  remindersSection: '#reminders-selection',
  remindersLabel: '#reminders-selection-label',
  remindersPicker: '#reminders-list-select',
};

export const CONFIRM = {
  overlay: '#delete-confirm-modal',
  message: '#delete-confirm-message',
  confirm: '#confirm-delete-btn',
  cancel: '#cancel-delete-btn',
};

export function swatch(color) {
  return `#tab-color-selection .color-swatch[data-color="${color}"]`;
}

export function tabSelector(tabId) {
  return `.tabs .tab[data-tab-id="${tabId}"]`;
}

export function groupSelector(groupId) {
  return `.groups .group-tab[data-group-id="${groupId}"]`;
}

// Three lists in one group, the middle one current; tasks only where a test needs a confirmation.
export function threeListDocument(extra = {}) {
  return makeDocument({
    tabs: keyed([
      makeTab('tab_a', 'Alpha', 'group_1'),
      makeTab('tab_b', 'Beta', 'group_1'),
      makeTab('tab_c', 'Gamma', 'group_1'),
    ]),
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_b',
    ...extra,
  });
}

export { makeDocument, makeGroup, makeTab, makeTask, keyed };

// The undo slot and toast come with the undo feature. Where it is not there yet, a stand-in toast shows the
// message in the page's toast text and the slot is a plain global, so the tests read both the same way.
export async function watchDeletions(app) {
  await app.evaluate(() => {
    if (typeof lastDeletedItem === 'undefined') window.lastDeletedItem = null;
    if (typeof window.showUndoToast !== 'function') {
      window.showUndoToast = (message) => {
        document.getElementById('undo-message').textContent = message;
      };
    }
  });
}

export function deletionRecord(app) {
  // eslint-disable-next-line no-undef
  return app.evaluate(() => lastDeletedItem);
}

export function toastMessage(app) {
  return app.evaluate(() => document.getElementById('undo-message').textContent);
}

// Replaces a remote look-up of a later feature with one the test answers by hand, in call order.
export async function holdRemoteCalls(app, functionName) {
  await app.evaluate((name) => {
    window.__held = window.__held || {};
    window.__held[name] = [];
    window[name] = (...args) => new Promise((resolve, reject) => {
      window.__held[name].push({ args, resolve, reject });
    });
  }, functionName);
}

export function answerRemoteCall(app, functionName, index, value) {
  return app.evaluate(({ name, at, answer }) => window.__held[name][at].resolve(answer), { name: functionName, at: index, answer: value });
}

export function failRemoteCall(app, functionName, index, message) {
  return app.evaluate(({ name, at, text }) => window.__held[name][at].reject(new Error(text)), { name: functionName, at: index, text: message });
}

export function heldCallArgs(app, functionName) {
  return app.evaluate((name) => window.__held[name].map((call) => call.args), functionName);
}

// Records the calls of a later feature's function without doing anything.
export async function recordCalls(app, functionName) {
  await app.evaluate((name) => {
    window.__calls = window.__calls || {};
    window.__calls[name] = [];
    window[name] = (...args) => {
      window.__calls[name].push(args);
    };
  }, functionName);
}

export function recordedCalls(app, functionName) {
  return app.evaluate((name) => window.__calls[name], functionName);
}

// Lets pending promise callbacks and timers of the page run.
export function flush(app) {
  return app.evaluate(() => new Promise((resolve) => window.setTimeout(resolve, 0)));
}

export function optionsOf(app, selector) {
  return app.evaluate((target) => [...document.querySelector(target).options].map((option) => [option.value, option.textContent]), selector);
}
