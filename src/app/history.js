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

function _pushLimited(stack, text) {
  stack.push(text);
  if (stack.length > HISTORY_LIMIT) stack.shift();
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
  const entry = source[source.length - 1];
  const currentText = localStorage.getItem(STORAGE_KEY);
  applySerializedAppState(entry);
  source.pop();
  if (currentText !== null && currentText !== entry) _pushLimited(giveTo(), currentText);
  hideUndoToast();
  return true;
}

function performHistoryUndo() {
  return _stepHistory(() => undoHistoryStack, () => redoHistoryStack);
}

function performHistoryRedo() {
  return _stepHistory(() => redoHistoryStack, () => undoHistoryStack);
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
