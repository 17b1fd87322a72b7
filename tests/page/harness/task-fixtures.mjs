// Documents, selectors and page helpers shared by the task-list tests.
import { makeDocument, makeGroup, makeTab, keyed } from './fixtures.mjs';

export const TASKS = {
  activeRows: '.tasks-container .task-item',
  doneRows: '.done-tasks .task-item',
  activeTexts: '.tasks-container .task-item .task-text',
  doneTexts: '.done-tasks .task-item .task-text',
  newTaskInput: '#new-task-input',
  addButton: '#add-task-btn',
  durationContainer: '#duration-input-container',
  durationTrigger: '#duration-trigger-btn',
  durationInput: '#task-duration-input',
  durationUp: '#duration-increment',
  durationDown: '#duration-decrement',
  doneSection: '#done-container',
  doneToggle: '.done-toggle',
  doneCount: '#done-task-count',
  doneTimeSpent: '#done-time-spent',
  clearAll: '#delete-all-btn',
  resizer: '#add-task-resizer',
  moveDialog: '#move-task-modal',
  moveSelect: '#move-task-select',
  moveConfirm: '#confirm-move-btn',
  moveCancel: '#cancel-move-btn',
};

export function row(taskId) {
  return `.task-item[data-task-id="${taskId}"]:not(.task-completion-ghost)`;
}

// One group with the given lists; the first list is current.
export function listsDocument(lists, members = {}) {
  return makeDocument({
    tabs: keyed(lists),
    currentTabId: lists.length > 0 ? lists[0].id : null,
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    ...members,
  });
}

export function oneListDocument(tasks, members = {}, listExtra = {}) {
  return listsDocument([makeTab('tab_1', 'Tasks', 'group_1', { tasks, ...listExtra })], members);
}

// Records every call to the named page functions (remote pushes, toasts, focus) in window.__calls.
export function recordCalls(app, names) {
  return app.evaluate((functionNames) => {
    window.__calls = [];
    for (const name of functionNames) {
      window[name] = (...args) => {
        window.__calls.push([name, ...JSON.parse(JSON.stringify(args))]);
        return Promise.resolve(null);
      };
    }
  }, names);
}

export function recordedCalls(app) {
  return app.evaluate(() => window.__calls);
}

// The stored tasks of one list, by id.
export async function storedTasks(app, tabId = 'tab_1') {
  const document = await app.storedDocument();
  return document.tabs[tabId].tasks;
}

export async function storedTask(app, taskId) {
  const document = await app.storedDocument();
  for (const tab of Object.values(document.tabs)) {
    const task = tab.tasks.find((candidate) => candidate.id === taskId);
    if (task) return task;
  }
  return undefined;
}

export const CLOCK_START = '2026-02-01T09:00:00.000Z';

// Hands the page's timers and animation frames to Playwright's clock once the page is up, and stops
// time at CLOCK_START: from then on only the test moves it.
export async function openWithClock(env, options) {
  const app = await env.openApp(options);
  await app.page.clock.install({ time: new Date(Date.parse(CLOCK_START) - 60000) });
  await app.page.clock.pauseAt(new Date(CLOCK_START));
  return app;
}
