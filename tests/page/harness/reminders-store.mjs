// A stand-in for the shell whose reminders commands work on a small store held in the page
// (window.__store), answering a little later as the real helper does. Every command is recorded in
// window.__calls; window.__failNext[command] makes the next call of a command fail with that text, and
// window.__beforeAnswer[command] runs just before a command answers; window.__hold[command], a promise,
// holds the next answer of a command back until it settles.
import { makeDocument, makeGroup, makeTab, keyed, STARTUP_CALLS } from './fixtures.mjs';

export const remindersShell = {
  fn: (initialStore) => {
    window.__store = initialStore;
    window.__calls = [];
    window.__failNext = {};
    window.__beforeAnswer = {};
    window.__hold = {};
    let created = 0;
    const now = () => Date.now() / 1000;
    const find = (id) => {
      for (const reminders of Object.values(window.__store.reminders)) {
        const reminder = reminders.find((r) => r.id === id);
        if (reminder) return reminder;
      }
      return null;
    };
    const commands = {
      fetch_reminders_lists: () => (Array.isArray(window.__store.lists)
        ? window.__store.lists.map((list) => ({ groupName: null, sourceName: null, ...list }))
        : window.__store.lists),
      fetch_reminders_tasks: ({ listId }) => {
        if (!window.__store.reminders[listId]) throw 'Ekbridge error: List not found';
        return JSON.parse(JSON.stringify(window.__store.reminders[listId]));
      },
      create_reminders_task: ({ listId, title }) => {
        if (!window.__store.reminders[listId]) throw 'Ekbridge error: List not found';
        created += 1;
        const id = `${listId}/new-${created}.ics`;
        window.__store.reminders[listId].push({
          id, name: title, completed: false, notes: '', creationDate: now(), completionDate: 0, lastModifiedDate: now(),
        });
        return { success: null, error: null, id };
      },
      update_reminders_status: ({ taskId, completed }) => {
        const reminder = find(taskId);
        if (!reminder) throw 'Ekbridge error: Task not found';
        Object.assign(reminder, { completed, completionDate: completed ? now() : 0, lastModifiedDate: now() });
        return { success: true, error: null, id: null };
      },
      update_reminders_title: ({ taskId, title }) => {
        const reminder = find(taskId);
        if (!reminder) throw 'Ekbridge error: Task not found';
        Object.assign(reminder, { name: title, lastModifiedDate: now() });
        return { success: true, error: null, id: null };
      },
      update_reminders_notes: ({ taskId, notes }) => {
        const reminder = find(taskId);
        if (!reminder) throw 'Ekbridge error: Task not found';
        Object.assign(reminder, { notes, lastModifiedDate: now() });
        return { success: true, error: null, id: null };
      },
      delete_reminders_task: ({ taskId }) => {
        for (const [listId, reminders] of Object.entries(window.__store.reminders)) {
          window.__store.reminders[listId] = reminders.filter((r) => r.id !== taskId);
        }
        return { success: true, error: null, id: null };
      },
      open_reminders_privacy_settings: () => null,
    };
    const invoke = (cmd, args) => new Promise((resolve, reject) => {
      window.__calls.push([cmd, args]);
      // A held command answers what the store held when it was called, once the hold is let go.
      const hold = window.__hold[cmd];
      if (hold) {
        delete window.__hold[cmd];
        let answer;
        try {
          answer = { value: commands[cmd](args) };
        } catch (error) {
          answer = { error };
        }
        hold.then(() => ('error' in answer ? reject(answer.error) : resolve(answer.value)));
        return;
      }
      window.setTimeout(() => {
        try {
          if (window.__beforeAnswer[cmd]) window.__beforeAnswer[cmd](args);
          if (window.__failNext[cmd] !== undefined) {
            const failure = window.__failNext[cmd];
            delete window.__failNext[cmd];
            throw failure;
          }
          if (!commands[cmd]) {
            resolve(null);
            return;
          }
          resolve(commands[cmd](args));
        } catch (error) {
          reject(error);
        }
      }, 5);
    });
    window.__BRAEL__ = { core: { invoke }, event: { listen: () => Promise.resolve(() => {}) } };
  },
};

export function shellWithStore(store) {
  return { fn: remindersShell.fn, arg: store };
}

// A reminder as the helper answers it; times are seconds since 1970.
export function reminder(id, name, extra = {}) {
  return { id, name, completed: false, notes: '', creationDate: 1767600000, completionDate: 0, lastModifiedDate: 1767600000, ...extra };
}

export const seconds = (iso) => Date.parse(iso) / 1000;

// One list linked to the store list "home", with the connection on.
export function linkedDocument(tasks, members = {}) {
  return makeDocument({
    tabs: keyed([makeTab('tab_1', 'Home', 'group_1', { tasks, remindersListId: 'home' })]),
    currentTabId: 'tab_1',
    taskCounter: 10,
    remindersConfig: { isConnected: true },
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    ...members,
  });
}

export function sync(app, tabId = 'tab_1') {
  return app.evaluate((id) => syncRemindersList(id), tabId);
}

// The reminders commands the page sent (the start-up's calls of other features left out).
export function calls(app, names = null) {
  const skipped = ['get_app_version', ...STARTUP_CALLS];
  return app.evaluate(([wanted, skip]) => window.__calls.filter(([cmd]) => !skip.includes(cmd)
    && (wanted === null || wanted.includes(cmd))), [names, skipped]);
}

export function storeReminders(app, listId = 'home') {
  return app.evaluate((id) => window.__store.reminders[id], listId);
}

export function listTasks(app, tabId = 'tab_1') {
  return app.evaluate((id) => tabs[id].tasks, tabId);
}

// Waits until no reminders command is still on its way.
export function settle(app) {
  return app.evaluate(() => new Promise((resolve) => window.setTimeout(resolve, 60)));
}
