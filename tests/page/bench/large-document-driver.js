// Benchmark driver for large documents, evaluated in the app's own page by shell/bench/large_bench.
// Each action is started the way the user starts it (an event on the element the user would use); its time
// runs from that event to the end of the first frame after it (see `frameDrawn`). The time of the saves made
// meanwhile is taken apart.
(() => {
  const bench = {};

  bench.makeDocument = (taskCount, listCount) => {
    const tabs = {};
    let counter = 0;
    const perList = Math.round(taskCount / listCount);
    for (let l = 0; l < listCount; l += 1) {
      const id = `tab_1700000000000_${l}`;
      const tasks = [];
      for (let t = 0; t < perList; t += 1) {
        counter += 1;
        tasks.push({
          id: `task_${counter}`, text: `Task number ${counter} of list ${l}`, completed: t % 5 === 0,
          isFavourite: t % 7 === 0, createdAt: '2026-01-05T08:00:00.000Z',
          expectedDuration: t % 3 === 0 ? 25 : null, actualDuration: null, basecampId: null,
          ...(t % 5 === 0 ? { completedAt: '2026-01-06T08:00:00.000Z', statusChangedAt: '2026-01-06T08:00:00.000Z' } : {}),
        });
      }
      tabs[id] = { id, name: `List ${l}`, tasks, basecampProjectId: null, basecampListId: null, remindersListId: null,
        groupId: 'group_1700000000000_1' };
    }
    return JSON.stringify({
      tabs, currentTabId: 'tab_1700000000000_0', taskCounter: counter,
      basecampConfig: { accountId: null, accessToken: null, refreshToken: null, clientId: null, clientSecret: null, email: null, isConnected: false },
      remindersConfig: { isConnected: false }, isDoneCollapsed: false, doneMaxHeight: 140,
      groups: { group_1700000000000_1: { id: 'group_1700000000000_1', name: 'General', order: 0 } },
      currentGroupId: 'group_1700000000000_1', enableGroups: false, enablePlan: false, favouritesOrder: [],
    });
  };

  bench.seed = (taskCount, listCount) => {
    localStorage.setItem('vorn-todo-data', bench.makeDocument(taskCount, listCount));
    localStorage.setItem('currentView', 'lists');
    return true;
  };

  let saveMs = 0;
  const originalSave = saveData;
  // eslint-disable-next-line no-global-assign
  saveData = function timedSave(...args) {
    const start = performance.now();
    try {
      return originalSave.apply(this, args);
    } finally {
      saveMs += performance.now() - start;
    }
  };

  // Where an action's script time goes: the page's main redraw and storage steps, timed by wrapping them.
  let parts = {};
  for (const name of ['renderTasks', 'renderTabs', 'renderGroups', 'loadData', 'applySerializedAppState',
    'updateSyncButtonState', '_revealTaskRow', 'historyEdits', 'applyHistoryEdits']) {
    if (typeof window[name] !== 'function') continue;
    const original = window[name];
    window[name] = function timedPart(...args) {
      const start = performance.now();
      try {
        return original.apply(this, args);
      } finally {
        parts[name] = (parts[name] || 0) + performance.now() - start;
      }
    };
  }

  const nextFrame = () => new Promise((resolve) => {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(0);
    });
  });
  // The end of the next frame, asked for before the action. A timer set from the frame's first animation
  // callback runs once style, layout and paint of that frame are done, and before any work the page itself
  // leaves for after the frame (a timer set from a later callback of the same frame). A message would come
  // only after all those timers: WebKitGTK runs due timers before posted messages.
  const frameDrawn = () => new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
  });
  const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const rowsAllBuilt = async (atMostMs = 10000) => {
    const until = performance.now() + atMostMs;
    while (typeof _rowsLaterHandle !== 'undefined' && _rowsLaterHandle !== null && performance.now() < until) {
      await settle(20);
    }
  };

  async function timed(action) {
    await nextFrame();
    saveMs = 0;
    parts = {};
    const drawn = frameDrawn();
    const start = performance.now();
    action();
    const script = performance.now() - start;
    const end = await drawn;
    return { paint: end - start, script, save: saveMs, parts };
  }

  const key = (target, keyName, extra = {}) => target.dispatchEvent(new KeyboardEvent('keydown',
    { key: keyName, bubbles: true, cancelable: true, ...extra }));
  const row = (selector) => document.querySelector(selector);
  const firstActive = () => row('.tasks-container .task-item:not(.task-completion-ghost)');
  const firstDone = () => row('.done-tasks .task-item:not(.task-completion-ghost)');
  const undoModifier = () => (navigator.userAgent.includes('Mac') ? { metaKey: true } : { ctrlKey: true });

  const actions = {
    add: () => {
      const input = document.getElementById('new-task-input');
      input.value = `Benchmark task ${Math.random().toString(36).slice(2, 8)}`;
      key(input, 'Enter');
    },
    complete: () => firstActive().querySelector('.task-checkbox').click(),
    reopen: () => firstDone().querySelector('.task-checkbox').click(),
    edit: () => {
      // Opening the field is not timed: the time is that of the changed text being kept.
      const field = document.querySelector('.task-edit-input');
      field.value = `${field.value} edited`;
      key(field, 'Enter');
    },
    delete: () => {
      const menuItem = firstActive().querySelector('.delete-task-item');
      if (menuItem !== null) menuItem.click();
      else deleteTask(firstActive().dataset.taskId);
    },
    undo: () => key(document.body, 'z', undoModifier()),
    redo: () => key(document.body, 'z', { ...undoModifier(), shiftKey: true }),
    switchList: () => {
      const tabsShown = [...document.querySelectorAll('.tabs .tab')];
      const other = tabsShown.find((tab) => !tab.classList.contains('active'));
      (other.querySelector('.tab-name') || other).click();
    },
  };
  const prepare = {
    edit: () => firstActive().querySelector('.task-text').click(),
  };

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length === 0 ? null : sorted[Math.floor((sorted.length - 1) / 2)];
  };

  bench.documentInfo = () => {
    const text = localStorage.getItem('vorn-todo-data');
    const tab = tabs[currentTabId];
    return { characters: text.length, tasks: Object.values(tabs).reduce((n, t) => n + t.tasks.length, 0),
      shown: tab ? tab.tasks.length : 0, elements: document.getElementsByTagName('*').length,
      idleCallbacks: typeof requestIdleCallback === 'function' };
  };

  bench.runActions = async (runs) => {
    document.activeElement && document.activeElement.blur();
    const results = {};
    for (const name of Object.keys(actions)) results[name] = { paint: [], script: [], save: [] };
    for (let r = 0; r < runs; r += 1) {
      for (const name of Object.keys(actions)) {
        try {
          if (prepare[name]) {
            prepare[name]();
            await nextFrame();
          }
          const { paint, script, save, parts: spent } = await timed(actions[name]);
          results[name].parts = results[name].parts || [];
          results[name].parts.push(spent);
          results[name].paint.push(paint);
          results[name].script.push(script);
          results[name].save.push(save);
        } catch (error) {
          results[name].error = String(error && error.stack ? error.stack : error);
        }
        // The completion animations finish before the next action, and so do the rows of a long list
        // switched to that are drawn in idle time (one slice a frame where there are no idle callbacks).
        await settle(name === 'complete' || name === 'reopen' || name === 'switchList' ? 900 : 30);
        await rowsAllBuilt();
        if (name !== 'undo' && name !== 'redo') document.activeElement && document.activeElement.blur();
      }
    }
    // The floor: a frame after an action that does nothing.
    const floor = [];
    for (let r = 0; r < runs; r += 1) floor.push((await timed(() => {})).paint);
    const out = { floor: { paint: median(floor), worstPaint: Math.max(...floor) } };
    for (const [name, { paint, script, save, parts: spent = [], error }] of Object.entries(results)) {
      if (paint.length === 0) {
        out[name] = { paint: null, script: null, save: null, worstPaint: null, error };
        continue;
      }
      const names = [...new Set(spent.flatMap((p) => Object.keys(p)))];
      const partMedians = Object.fromEntries(names.map((n) => [n, median(spent.map((p) => p[n] || 0))]));
      out[name] = { paint: median(paint), script: median(script), save: median(save), worstPaint: Math.max(...paint), parts: partMedians, error };
    }
    return out;
  };

  // The characters the history holds after 100 changes, beside the document's length.
  bench.historyAfterChanges = async () => {
    undoHistoryStack = [];
    redoHistoryStack = [];
    for (let i = 0; i < 100; i += 1) {
      const tasks = tabs[currentTabId].tasks;
      const task = tasks[(i * 7) % tasks.length];
      task.completed = !task.completed;
      saveData();
    }
    const documentLength = localStorage.getItem('vorn-todo-data').length;
    let held;
    if (typeof historyFootprint === 'function') {
      held = historyFootprint().heldCharacters;
    } else {
      held = undoHistoryStack.reduce((n, text) => n + text.length, 0);
    }
    return { document: documentLength, held, ratio: held / documentLength };
  };

  // The steps of a save timed apart (medians): the document's whole text, its text with one list written
  // afresh (as a save told of the list makes it), reading the stored text, comparing the two, writing the new
  // one, recording the replaced one in the history; and parsing it back and checking its shape, as a reload
  // does. Each round stores a different text.
  bench.saveSteps = (repeats) => {
    const steps = { stringify: [], oneList: [], read: [], compare: [], write: [], history: [], parse: [], repair: [] };
    const task = tabs[currentTabId].tasks[0];
    const time = (name, fn) => {
      const start = performance.now();
      const value = fn();
      steps[name].push(performance.now() - start);
      return value;
    };
    for (let i = 0; i < repeats; i += 1) {
      task.completed = !task.completed;
      const text = time('stringify', () => JSON.stringify(currentDocument()));
      if (typeof _documentText === 'function') time('oneList', () => _documentText([currentTabId]));
      const stored = time('read', () => localStorage.getItem('vorn-todo-data'));
      time('compare', () => stored === text);
      time('write', () => localStorage.setItem('vorn-todo-data', text));
      time('history', () => _recordHistory(stored, text));
      const loaded = documentFromStored(time('parse', () => JSON.parse(text)));
      time('repair', () => repairDocumentShape(loaded));
    }
    saveData();
    return Object.fromEntries(Object.entries(steps).map(([name, values]) => [name, median(values)]));
  };

  // Adds `count` tasks as a fast typist would: one every `intervalMs`, each due at its own time. How far the
  // page falls behind is the time from when a task was due to when its row was on screen.
  bench.typeTasks = async (count, intervalMs) => {
    const input = document.getElementById('new-task-input');
    const lags = [];
    const start = performance.now() + intervalMs;
    for (let k = 0; k < count; k += 1) {
      const due = start + k * intervalMs;
      const wait = due - performance.now();
      if (wait > 0) await settle(wait);
      input.value = `Typed task ${k}`;
      const drawn = frameDrawn();
      key(input, 'Enter');
      lags.push((await drawn) - due);
    }
    return { typed: count, medianLag: median(lags), worstLag: Math.max(...lags), lastLag: lags[lags.length - 1] };
  };

  window.__largeBench = bench;
  return true;
})();
