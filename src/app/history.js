"use strict";

/* Undo: the deletion-undo slot with its toast, and the whole-document history. */

// ===== Undo and history =====

const UNDO_TOAST_DURATION_MS = 5000;

const $undoToast = document.getElementById('undo-toast');
const $undoMessage = document.getElementById('undo-message');
const $undoBtn = document.getElementById('undo-btn');
const $closeUndoBtn = document.getElementById('close-undo-btn');

// The deletion-undo slot, shared with every deleting feature. A var, so it is a window property like the
// page's other shared names.
var lastDeletedItem = null;
let undoToastTimer = null;

function showUndoToast(message) {
  $undoMessage.textContent = String(message);
  // A long name is cut short on screen; the whole message stays readable on hover.
  $undoMessage.title = String(message);
  // A toast that is not about a deletion may have hidden the button, or shown its own.
  $undoBtn.classList.remove('hidden');
  document.getElementById('open-folder-btn')?.classList.add('hidden');
  window.clearTimeout(undoToastTimer);
  $undoToast.classList.remove('hidden');
  undoToastTimer = window.setTimeout(hideUndoToast, UNDO_TOAST_DURATION_MS);
}

function hideUndoToast() {
  window.clearTimeout(undoToastTimer);
  undoToastTimer = null;
  $undoToast.classList.add('hidden');
}

// ----- Stacks of document texts, kept as differences -----
//
// A history stack holds whole-document texts, oldest first, but keeps only its newest entry whole: every older
// entry is the list of edits that turns its newer neighbour back into it. Its memory is one document and the
// size of the changes, not a hundred documents. Reading an old entry replays the edits from the newest one;
// the history itself only ever takes the newest entry and drops the oldest, which costs no replay.
//
// Edits are a flat array of triples over the text they apply to, in increasing order and not overlapping:
// [start, removedLength, insertedText, ...].

// Below this many characters a changed stretch is kept as one edit without looking for equal parts inside.
const _HISTORY_SMALL_CHANGE = 2048;
const _HISTORY_BLOCK = 4096;

function _sharedPrefixLength(a, b, aStart, bStart, limit) {
  let n = 0;
  // Whole blocks first: comparing two slices is one memory compare in the engine.
  while (n + _HISTORY_BLOCK <= limit
    && a.slice(aStart + n, aStart + n + _HISTORY_BLOCK) === b.slice(bStart + n, bStart + n + _HISTORY_BLOCK)) {
    n += _HISTORY_BLOCK;
  }
  while (n < limit && a.charCodeAt(aStart + n) === b.charCodeAt(bStart + n)) n += 1;
  return n;
}

function _sharedSuffixLength(a, b, aEnd, bEnd, limit) {
  let n = 0;
  while (n + _HISTORY_BLOCK <= limit
    && a.slice(aEnd - n - _HISTORY_BLOCK, aEnd - n) === b.slice(bEnd - n - _HISTORY_BLOCK, bEnd - n)) {
    n += _HISTORY_BLOCK;
  }
  while (n < limit && a.charCodeAt(aEnd - n - 1) === b.charCodeAt(bEnd - n - 1)) n += 1;
  return n;
}

// A copy of a piece of a text that does not keep the whole text alive: engines let a slice share the memory
// of the text it was cut from, which here would be the very document the history means to let go.
function _detachedText(text) {
  return text.length === 0 ? '' : JSON.parse(JSON.stringify(text));
}

// Appends the edits that turn base[bs, be) into target[ts, te), with shared ends left out.
function _pushTrimmedEdit(edits, base, bs, be, target, ts, te) {
  const prefix = _sharedPrefixLength(base, target, bs, ts, Math.min(be - bs, te - ts));
  const suffix = _sharedSuffixLength(base, target, be, te, Math.min(be - bs, te - ts) - prefix);
  const start = bs + prefix;
  const removed = be - suffix - start;
  const inserted = target.slice(ts + prefix, te - suffix);
  if (removed > 0 || inserted.length > 0) edits.push(start, removed, _detachedText(inserted));
}

// The pieces of base[start, end) cut before every "{": in a document each task, list and record.
function _historyPieceStarts(text, start, end) {
  const starts = [start];
  let at = text.indexOf('{', start + 1);
  while (at !== -1 && at < end) {
    starts.push(at);
    at = text.indexOf('{', at + 1);
  }
  starts.push(end);
  return starts;
}

// Indices into `values` of one longest strictly increasing run (patience sorting). The task rows use
// it as well, to move as few rows as they can.
function longestIncreasingRun(values) {
  const tails = [];
  const previous = new Array(values.length);
  for (let k = 0; k < values.length; k += 1) {
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (values[tails[mid]] < values[k]) low = mid + 1; else high = mid;
    }
    previous[k] = low > 0 ? tails[low - 1] : -1;
    tails[low] = k;
  }
  const out = [];
  for (let k = tails.length > 0 ? tails[tails.length - 1] : -1; k !== -1; k = previous[k]) out.push(k);
  return out.reverse();
}

// Below this many pieces skipped on either side, walking both texts finds where they agree again.
const _HISTORY_RESYNC_WINDOW = 24;

// The edits for a changed stretch, found by matching pieces that occur once on each side and in the same
// order; the stretches between them are edited. Costs a hash of every piece, so it is the fallback.
function _pushAnchoredEdits(edits, base, bs, be, target, ts, te) {
  const baseStarts = _historyPieceStarts(base, bs, be);
  const targetStarts = _historyPieceStarts(target, ts, te);
  const inBase = new Map();
  for (let i = 0; i + 1 < baseStarts.length; i += 1) {
    const piece = base.slice(baseStarts[i], baseStarts[i + 1]);
    inBase.set(piece, inBase.has(piece) ? -1 : i);
  }
  const inTarget = new Map();
  for (let j = 0; j + 1 < targetStarts.length; j += 1) {
    const piece = target.slice(targetStarts[j], targetStarts[j + 1]);
    const i = inBase.get(piece);
    if (i === undefined || i === -1) continue;
    inTarget.set(piece, inTarget.has(piece) ? null : [i, j]);
  }
  const pairs = [];
  for (const pair of inTarget.values()) if (pair !== null) pairs.push(pair);
  pairs.sort((x, y) => x[1] - y[1]);
  const kept = longestIncreasingRun(pairs.map((pair) => pair[0])).map((k) => pairs[k]);
  let baseAt = bs;
  let targetAt = ts;
  for (const [i, j] of kept) {
    _pushTrimmedEdit(edits, base, baseAt, baseStarts[i], target, targetAt, targetStarts[j]);
    baseAt = baseStarts[i + 1];
    targetAt = targetStarts[j + 1];
  }
  _pushTrimmedEdit(edits, base, baseAt, be, target, targetAt, te);
}

// The edits for a changed stretch. Both sides are walked piece by piece; where they part, the nearest point
// where they agree again (a few pieces removed, added or replaced) closes one edit. A change too large for
// that is left to the anchored matching.
function _pushMiddleEdits(edits, base, bs, be, target, ts, te) {
  if ((be - bs) + (te - ts) <= _HISTORY_SMALL_CHANGE) {
    _pushTrimmedEdit(edits, base, bs, be, target, ts, te);
    return;
  }
  const B = _historyPieceStarts(base, bs, be);
  const T = _historyPieceStarts(target, ts, te);
  const baseCount = B.length - 1;
  const targetCount = T.length - 1;
  const same = (i, j) => B[i + 1] - B[i] === T[j + 1] - T[j]
    && base.slice(B[i], B[i + 1]) === target.slice(T[j], T[j + 1]);
  let i = 0;
  let j = 0;
  while (i < baseCount && j < targetCount) {
    if (same(i, j)) {
      i += 1;
      j += 1;
      continue;
    }
    let resync = null;
    for (let d = 1; d <= _HISTORY_RESYNC_WINDOW && resync === null; d += 1) {
      for (let a = 0; a <= d; a += 1) {
        const b = d - a;
        if (i + a < baseCount && j + b < targetCount && same(i + a, j + b)) {
          resync = [i + a, j + b];
          break;
        }
      }
    }
    if (resync === null) {
      _pushAnchoredEdits(edits, base, B[i], be, target, T[j], te);
      return;
    }
    _pushTrimmedEdit(edits, base, B[i], B[resync[0]], target, T[j], T[resync[1]]);
    [i, j] = resync;
  }
  _pushTrimmedEdit(edits, base, B[i], be, target, T[j], te);
}

// The edits that turn `base` into `target`.
function historyEdits(base, target) {
  const edits = [];
  if (base === target) return edits;
  const prefix = _sharedPrefixLength(base, target, 0, 0, Math.min(base.length, target.length));
  const suffix = _sharedSuffixLength(base, target, base.length, target.length,
    Math.min(base.length, target.length) - prefix);
  _pushMiddleEdits(edits, base, prefix, base.length - suffix, target, prefix, target.length - suffix);
  return edits;
}

function applyHistoryEdits(base, edits) {
  if (edits.length === 0) return base;
  const parts = [];
  let at = 0;
  for (let k = 0; k < edits.length; k += 3) {
    parts.push(base.slice(at, edits[k]), edits[k + 2]);
    at = edits[k] + edits[k + 1];
  }
  parts.push(base.slice(at));
  // Joining makes a text of its own, so the base can go.
  return parts.join('');
}

function _historyEditsSize(edits) {
  let size = 0;
  for (let k = 2; k < edits.length; k += 3) size += edits[k].length;
  return size;
}

class TextHistoryStack {
  constructor() {
    this._newest = null;
    // _older[k] turns entry k + 1 into entry k; the newest entry is number _older.length.
    this._older = [];
  }

  get length() {
    return this._newest === null ? 0 : this._older.length + 1;
  }

  // Shortening keeps the oldest entries, as with an array.
  set length(count) {
    if (count === 0) this.clear();
    while (this.length > count) this.pop();
  }

  clear() {
    this._newest = null;
    this._older = [];
  }

  push(text) {
    const entry = String(text);
    if (this._newest !== null) this._older.push(historyEdits(entry, this._newest));
    this._newest = entry;
    return this.length;
  }

  pop() {
    if (this._newest === null) return undefined;
    const entry = this._newest;
    this._newest = this._older.length > 0 ? applyHistoryEdits(entry, this._older.pop()) : null;
    return entry;
  }

  peek() {
    return this._newest === null ? undefined : this._newest;
  }

  // Drops the oldest entry without reading it.
  dropOldest() {
    if (this._older.length > 0) this._older.shift();
    else this._newest = null;
  }

  shift() {
    const entry = this.at(0);
    this.dropOldest();
    return entry;
  }

  at(index) {
    const count = this.length;
    const position = index < 0 ? count + index : index;
    if (!Number.isInteger(position) || position < 0 || position >= count) return undefined;
    let text = this._newest;
    for (let k = this._older.length - 1; k >= position; k -= 1) text = applyHistoryEdits(text, this._older[k]);
    return text;
  }

  // Every entry, oldest first, replayed once from the newest.
  toArray() {
    const out = new Array(this.length);
    let text = this._newest;
    for (let k = out.length - 1; k >= 0; k -= 1) {
      out[k] = text;
      if (k > 0) text = applyHistoryEdits(text, this._older[k - 1]);
    }
    return out;
  }

  [Symbol.iterator]() {
    return this.toArray()[Symbol.iterator]();
  }

  map(fn) { return this.toArray().map(fn); }

  join(separator) { return this.toArray().join(separator); }

  includes(text) { return this.toArray().includes(text); }

  indexOf(text) { return this.toArray().indexOf(text); }

  slice(start, end) { return this.toArray().slice(start, end); }

  // A stack of the same length whose entries are fn(entry), built from the newest entry down, so at most a few
  // whole texts exist at once.
  rewrittenWith(fn) {
    const out = new TextHistoryStack();
    if (this._newest === null) return out;
    let text = this._newest;
    let rewritten = String(fn(text));
    out._newest = rewritten;
    for (let k = this._older.length - 1; k >= 0; k -= 1) {
      text = applyHistoryEdits(text, this._older[k]);
      const older = String(fn(text));
      out._older.unshift(historyEdits(rewritten, older));
      rewritten = older;
    }
    return out;
  }

  // Characters held: the newest text and every inserted piece.
  heldCharacters() {
    let size = this._newest === null ? 0 : this._newest.length;
    for (const edits of this._older) size += _historyEditsSize(edits);
    return size;
  }

  editCount() {
    let count = 0;
    for (const edits of this._older) count += edits.length / 3;
    return count;
  }
}

// Entries are also read by index, like an array's.
const _TEXT_HISTORY_ACCESS = {
  get(stack, property) {
    if (typeof property === 'string' && /^(0|[1-9][0-9]*)$/.test(property)) return stack.at(Number(property));
    return Reflect.get(stack, property, stack);
  },
  set(stack, property, value) {
    return Reflect.set(stack, property, value, stack);
  },
};

const _textHistoryStacks = new WeakSet();

function createTextHistoryStack(texts = []) {
  const stack = new Proxy(new TextHistoryStack(), _TEXT_HISTORY_ACCESS);
  _textHistoryStacks.add(stack);
  for (const text of texts) stack.push(text);
  return stack;
}

// The history's stacks may also be set to a plain array of texts; they become compact at their next use.
function asTextHistoryStack(stack) {
  if (_textHistoryStacks.has(stack)) return stack;
  return createTextHistoryStack(Array.isArray(stack) ? stack : []);
}

function rewriteHistoryTexts(fn) {
  for (const name of ['undo', 'redo']) {
    const stack = asTextHistoryStack(name === 'undo' ? undoHistoryStack : redoHistoryStack);
    const rewritten = new Proxy(stack.rewrittenWith(fn), _TEXT_HISTORY_ACCESS);
    _textHistoryStacks.add(rewritten);
    if (name === 'undo') undoHistoryStack = rewritten; else redoHistoryStack = rewritten;
  }
}

// The memory of both stacks, in characters, beside the document's own length.
function historyFootprint() {
  const undo = asTextHistoryStack(undoHistoryStack);
  const redo = asTextHistoryStack(redoHistoryStack);
  return {
    entries: undo.length + redo.length,
    heldCharacters: undo.heldCharacters() + redo.heldCharacters(),
    edits: undo.editCount() + redo.editCount(),
  };
}

function _pushLimited(stack, text) {
  stack.push(text);
  if (stack.length > HISTORY_LIMIT) stack.dropOldest();
}

// The focus role is set by the focus feature; without it every window is the main window.
function _isFocusWindow() {
  return typeof isFocusPanelWindow !== 'undefined' && isFocusPanelWindow === true;
}

function _redrawAfterHistoryStep() {
  renderGroups();
  renderTabs();
  renderTasks();
  updateSyncButtonState();
  callIfDefined('updateBasecampUI');
  callIfDefined('updateRemindersUI');
  updatePlanButtonVisibility();
  _restoreView();
}

// Makes a document text the current one. Nothing is sent to Basecamp or the reminders store, and the
// start-up repairs are not made.
function applySerializedAppState(text) {
  if (typeof text !== 'string' || text === '') return;
  isApplyingHistoryState = true;
  try {
    localStorage.setItem(STORAGE_KEY, text);
    loadData();
    if (!_isFocusWindow()) _redrawAfterHistoryStep();
  } finally {
    isApplyingHistoryState = false;
  }
}

// Moves one step from one stack to the other. The stacks are read only after pending notes have been
// saved, since that save is a step of its own and replaces the redo stack.
function _stepHistory(takeFrom, giveTo) {
  flushPendingNotesSaves();
  const source = takeFrom();
  if (source.length === 0) return false;
  const entry = source.peek();
  const currentText = localStorage.getItem(STORAGE_KEY);
  applySerializedAppState(entry);
  source.pop();
  if (currentText !== null && currentText !== entry) _pushLimited(giveTo(), currentText);
  hideUndoToast();
  return true;
}

function performHistoryUndo() {
  return _stepHistory(() => (undoHistoryStack = asTextHistoryStack(undoHistoryStack)),
    () => (redoHistoryStack = asTextHistoryStack(redoHistoryStack)));
}

function performHistoryRedo() {
  return _stepHistory(() => (redoHistoryStack = asTextHistoryStack(redoHistoryStack)),
    () => (undoHistoryStack = asTextHistoryStack(undoHistoryStack)));
}

function _startRemoteRecreation(name, ...args) {
  try {
    const result = callIfDefined(name, ...args);
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error(`[Undo] ${name} failed:`, error));
    }
  } catch (error) {
    console.error(`[Undo] ${name} failed:`, error);
  }
}

function _hasTaskWithId(taskId) {
  return getTaskContext(taskId) !== null;
}

// A copy of the map with one entry put in at a position of its key order (at the end when out of range).
function _withEntryAt(map, key, value, index) {
  const entries = Object.entries(map);
  const position = Number.isInteger(index) && index >= 0 ? Math.min(index, entries.length) : entries.length;
  entries.splice(position, 0, [key, value]);
  return Object.fromEntries(entries);
}

// A history step may already have brought an item back; it is then only selected, never put in twice.
function _restoreDeletedList(record) {
  const tab = record.data;
  if (!isPlainObject(tab) || !_isSet(tab.id)) return;
  if (!_hasTab(tab.id)) {
    // A list whose group is gone would belong to no group and never show.
    if (!_hasGroup(tab.groupId) && _hasGroup(currentGroupId)) tab.groupId = currentGroupId;
    tabs = _withEntryAt(tabs, tab.id, tab, record.index);
  }
  switchToTab(tab.id);
}

function _restoreDeletedGroup(record) {
  const group = record.data;
  if (!isPlainObject(group) || !_isSet(group.id)) return;
  if (!_hasGroup(group.id)) groups[group.id] = group;
  const restoredTabIds = [];
  for (const tab of Array.isArray(record.tabs) ? record.tabs : []) {
    if (!isPlainObject(tab) || !_isSet(tab.id)) continue;
    if (!_hasTab(tab.id)) tabs[tab.id] = tab;
    restoredTabIds.push(tab.id);
  }
  currentGroupId = group.id;
  renderGroups();
  if (restoredTabIds.length > 0) {
    switchToTab(restoredTabIds[0]);
  } else {
    switchToGroup(group.id);
  }
}

// Puts a deleted task back in its list and answers the remote work that makes it again, to be started
// once the restored document is saved.
function _restoreDeletedTask(record) {
  const task = record.data;
  const { tabId } = record;
  if (!isPlainObject(task) || !_hasTab(tabId)) return [];
  const tab = tabs[tabId];
  if (!Array.isArray(tab.tasks)) tab.tasks = [];
  let remoteWork = [];
  if (!_hasTaskWithId(task.id)) {
    const index = Number.isInteger(record.index) && record.index >= 0 ? record.index : tab.tasks.length;
    tab.tasks.splice(index, 0, task);
    remoteWork = _remoteRecreations(record, tabId, [task]);
  }
  if (tabId !== currentTabId) switchToTab(tabId);
  return remoteWork;
}

function _restoreDeletedTasks(record) {
  const { tabId } = record;
  if (!_hasTab(tabId) || !Array.isArray(record.data) || record.data.length === 0) return [];
  const tab = tabs[tabId];
  if (!Array.isArray(tab.tasks)) tab.tasks = [];
  const restored = [];
  for (const task of record.data) {
    if (!isPlainObject(task) || _hasTaskWithId(task.id)) continue;
    tab.tasks.push(task);
    restored.push(task);
  }
  const remoteWork = _remoteRecreations(record, tabId, restored);
  if (tabId !== currentTabId) switchToTab(tabId);
  return remoteWork;
}

// The remote items of restored tasks are made anew. Tasks that had a reminder are unlinked at once and
// saved so: until the store answers, a sync neither removes them (their old reminders are gone) nor
// makes them a second time.
function _remoteRecreations(record, tabId, tasks) {
  const work = [];
  if (_isSet(record.basecampListId) && _isBasecampConnected()) {
    for (const task of tasks) {
      if (_isSet(task.basecampId)) work.push(() => _startRemoteRecreation('createBasecampTodo', tabId, task));
    }
  }
  if (_isSet(record.remindersListId) && _isRemindersConnected()) {
    const withReminders = tasks.filter((task) => _isSet(task.remindersId));
    for (const task of withReminders) task.remindersId = null;
    if (withReminders.length > 0) work.push(() => _recreateReminders(tabId, withReminders, record.remindersListId));
  }
  return work;
}

// The deleted reminders are made anew, with their completion state, one at a time; the links the
// store answers are saved at the end.
async function _recreateReminders(tabId, tasks, remindersListId) {
  for (const task of tasks) {
    try {
      await callIfDefined('createReminderForTask', tabId, task.id, remindersListId);
    } catch (error) {
      console.error('[Undo] createReminderForTask failed:', error);
    }
  }
  try {
    saveData();
  } catch (error) {
    console.error('Failed to save the restored reminders links:', error);
  }
}

// Restores the last deletion. The slot is emptied first, so a second call while this one waits finds
// nothing, and the toast goes at once, so a toast of a newer deletion is not hidden when the wait ends.
async function performUndo() {
  const record = lastDeletedItem;
  if (!isPlainObject(record)) return;
  lastDeletedItem = null;
  hideUndoToast();
  let remoteWork = [];
  if (record.type === 'tab') {
    _restoreDeletedList(record);
  } else if (record.type === 'group') {
    _restoreDeletedGroup(record);
  } else if (record.type === 'task') {
    remoteWork = _restoreDeletedTask(record);
  } else if (record.type === 'tasks_bulk') {
    remoteWork = _restoreDeletedTasks(record);
  } else {
    console.warn('[Undo] Unknown deleted item:', record.type);
    return;
  }
  renderTabs();
  renderTasks();
  // Remote items are made again only once the restored tasks are saved: after a failed save the
  // stored document would not link what the services hold.
  try {
    saveData();
  } catch (error) {
    console.error('Failed to save the restored item:', error);
    return;
  }
  await Promise.all(remoteWork.map((start) => start()));
}

// Places where the user edits text keep the web view's own editing undo.
function isEditableUndoTarget(target) {
  const element = target instanceof Node && target.nodeType === Node.TEXT_NODE ? target.parentElement : target;
  if (!(element instanceof Element)) return false;
  if (element.closest('input, textarea, [contenteditable="true"], .ql-editor, .ql-tooltip') !== null) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

function _runUndoCommand(command, what) {
  try {
    const result = command();
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error('Failed to undo:', error));
    }
  } catch (error) {
    console.error('Failed to undo:', error);
    window.alert(`The change could not be ${what}: ${_describeStorageError(error)}.`);
  }
}

function handleUndoKeys(event) {
  if (!(event.metaKey || event.ctrlKey) || event.altKey) return;
  // While the plan view shows, these keys belong to the plan's own history.
  if (currentView === 'plan') return;
  if (isEditableUndoTarget(event.target)) return;
  const key = String(event.key).toLowerCase();
  if ((key === 'z' && event.shiftKey) || (key === 'y' && !event.shiftKey && platform !== 'darwin')) {
    event.preventDefault();
    _runUndoCommand(performHistoryRedo, 'redone');
  } else if (key === 'z' && !event.shiftKey) {
    event.preventDefault();
    _runUndoCommand(() => (performHistoryUndo() ? undefined : performUndo()), 'undone');
  }
}

function setupUndoControls() {
  $undoBtn.addEventListener('click', () => _runUndoCommand(performUndo, 'undone'));
  $closeUndoBtn.addEventListener('click', hideUndoToast);
  document.addEventListener('keydown', handleUndoKeys);
}
