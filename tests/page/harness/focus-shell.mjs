// A stand-in for the shell's page API for the focus tests: it records every command in window.__calls,
// answers null, delivers events with window.__deliver(name, payload) and names the window by a label.
import { makeTask, STARTUP_CALLS } from './fixtures.mjs';
import { oneListDocument } from './task-fixtures.mjs';
import { documentText } from './browser.mjs';

// The label "auto" names the window as the shell does from its address: a focus window by its task.
function installFakeShell({ label: givenLabel, startupCalls }) {
  let label = givenLabel;
  if (label === 'auto') {
    const query = new URLSearchParams(window.location.search);
    const prefix = query.get('fullscreen') === '1' ? 'focusfs-' : 'focus-';
    label = query.get('focus') === '1' ? prefix + query.get('taskId') : 'main';
  }
  window.__calls = [];
  window.__listeners = [];
  const call = (cmd, args) => {
    if (startupCalls.includes(cmd)) return Promise.resolve(null);
    window.__calls.push([cmd, JSON.parse(JSON.stringify(args === undefined ? {} : args))]);
    return Promise.resolve(null);
  };
  const listen = (event, handler) => {
    window.__listeners.push({ event, handler });
    return Promise.resolve(() => {});
  };
  window.__deliver = (event, payload) => {
    for (const listener of window.__listeners) if (listener.event === event) listener.handler({ event, payload });
  };
  window.__BRAEL__ = {
    core: { invoke: call },
    event: { listen },
    window: { getCurrent: () => ({ label, listen, startDragging: () => call('start_dragging', {}) }) },
    opener: { openUrl: (url) => call('open_url', { url }) },
  };
}

export function fakeShell(label = 'main') {
  return { fn: installFakeShell, arg: { label, startupCalls: STARTUP_CALLS } };
}

export const FOCUS = {
  mode: '#focus-mode',
  normal: '#normal-mode',
  container: '.focus-container',
  bar: '.focus-bar',
  name: '#focus-task-name',
  timer: '#focus-timer',
  toast: '#focus-toast',
  undo: '#focus-undo-btn',
  complete: '#complete-focus-btn',
  fullscreen: '#fullscreen-focus-btn',
  reset: '#reset-focus-btn',
  notes: '#notes-focus-btn',
  notesContainer: '#focus-notes-container',
  notesWrapper: '.focus-notes-editor-wrapper',
  notesEditor: '#focus-notes-editor .ql-editor',
  notesDone: '#focus-notes-done-btn',
  switchButton: '#switch-focus-task-btn',
  switchMenu: '#focus-task-switch-menu',
  switchItems: '#focus-task-switch-list .focus-task-switch-item',
  exit: '#exit-focus-btn',
};

// One list "Tasks" with three open tasks and one done task.
export function focusDocument(extraFirstTask = {}) {
  return oneListDocument([
    makeTask('task_1', 'Write the report', { expectedDuration: 25, timeSpent: 0, ...extraFirstTask }),
    makeTask('task_2', 'Call Anna', { timeSpent: 90000 }),
    makeTask('task_3', ''),
    makeTask('task_4', 'Old thing', { completed: true, completedAt: '2026-01-04T08:00:00.000Z' }),
  ], { taskCounter: 4 });
}

export function focusStorage(extraFirstTask = {}) {
  return { 'vorn-todo-data': documentText(focusDocument(extraFirstTask)) };
}

// The commands the page sent, optionally only those of the given names.
export async function shellCalls(app, ...names) {
  const calls = await app.evaluate(() => window.__calls);
  return names.length === 0 ? calls : calls.filter(([cmd]) => names.includes(cmd));
}

export function clearShellCalls(app) {
  return app.evaluate(() => {
    window.__calls = [];
  });
}

export function deliver(app, event, payload) {
  return app.evaluate(({ name, data }) => window.__deliver(name, data), { name: event, data: payload });
}

// Waits until the page has sent a command of this name, and answers its arguments.
export async function waitForCall(app, cmd) {
  await app.page.waitForFunction((name) => window.__calls.some(([called]) => called === name), cmd);
  const calls = await shellCalls(app, cmd);
  return calls[calls.length - 1][1];
}

export function focusAddress(params) {
  const query = new URLSearchParams(params).toString();
  return `/index.html?${query}`;
}

export function storedTask(document, taskId) {
  for (const tab of Object.values(document.tabs)) {
    const task = tab.tasks.find((candidate) => candidate.id === taskId);
    if (task) return task;
  }
  return undefined;
}
