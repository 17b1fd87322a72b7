"use strict";

/* Reminders: the connection to the reminders store in the settings dialog, the store's lists for the list
   and group pickers, the two-way merge of a linked list with its store list, and the single-item pushes that
   task changes start. Every call into the store goes through the bridge and never rejects. */

// ===== Connection =====

const REMINDERS_SVG_NS = 'http://www.w3.org/2000/svg';
const REMINDERS_CONNECT_RESET_LABEL = ' Connect Reminders';

const $remindersConnectRow = document.getElementById('reminders-connect-row');
const $remindersConnectBtn = document.getElementById('reminders-connect-btn');
const $remindersStatus = document.getElementById('reminders-status');
const $disconnectRemindersBtn = document.getElementById('disconnect-reminders-btn');

// The list icon of the connect button: fixed shapes only.
function _createRemindersListIcon() {
  const $svg = document.createElementNS(REMINDERS_SVG_NS, 'svg');
  for (const [key, value] of Object.entries({
    viewBox: '0 0 24 24', width: 16, height: 16, fill: 'none', stroke: 'currentColor', 'stroke-width': 2,
    'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true', class: 'reminders-list-icon',
  })) {
    $svg.setAttribute(key, String(value));
  }
  for (const y of [6, 12, 18]) {
    const $line = document.createElementNS(REMINDERS_SVG_NS, 'line');
    for (const [key, value] of Object.entries({ x1: 9, y1: y, x2: 20, y2: y })) $line.setAttribute(key, String(value));
    const $dot = document.createElementNS(REMINDERS_SVG_NS, 'circle');
    for (const [key, value] of Object.entries({ cx: 4.5, cy: y, r: 1, fill: 'currentColor' })) {
      $dot.setAttribute(key, String(value));
    }
    $svg.append($dot, $line);
  }
  return $svg;
}

function updateRemindersUI() {
  if ($remindersStatus === null) return;
  const connected = _isRemindersConnected();
  $remindersStatus.classList.toggle('hidden', !connected);
  $disconnectRemindersBtn.classList.toggle('hidden', !connected);
  $remindersConnectRow.classList.toggle('hidden', connected);
}

function _resetRemindersConnectButton() {
  $remindersConnectBtn.disabled = false;
  $remindersConnectBtn.replaceChildren(_createRemindersListIcon(), REMINDERS_CONNECT_RESET_LABEL);
}

function _saveRemindersConnection(connected) {
  remindersConfig.isConnected = connected;
  try {
    saveData();
  } catch (error) {
    // The user has been told that the change is not saved; the connection still holds in this window.
    console.error('Failed to save the Reminders connection:', error);
  }
  updateRemindersUI();
  callIfDefined('updateSyncButtonState');
}

async function _runRemindersDeniedAccessStep() {
  window.alert('Reminders access is currently denied.\n\n'
    + 'I will open macOS Privacy settings now. Enable access for this app, then click "Connect Reminders" again.');
  if (!vornIsBrael) return;
  try {
    await braelAPI.openRemindersPrivacySettings();
  } catch (error) {
    console.error('Failed to open Reminders privacy settings:', error);
  }
}

function _mentionsDeniedAccess(message) {
  return typeof message === 'string' && message.toLowerCase().includes('permission denied');
}

function _describeRemindersAnswer(answer) {
  return {
    kind: Array.isArray(answer) ? 'array' : answer === null ? 'null' : typeof answer,
    length: Array.isArray(answer) ? answer.length : undefined,
    keys: isPlainObject(answer) ? Object.keys(answer) : undefined,
  };
}

async function connectReminders() {
  console.log('[Reminders] Connect clicked');
  $remindersConnectBtn.textContent = 'Connecting...';
  $remindersConnectBtn.disabled = true;
  try {
    const answer = await vornIpc.invoke('fetch-reminders-lists');
    console.log('[Reminders] fetch-reminders-lists result:', _describeRemindersAnswer(answer));
    if (Array.isArray(answer) && answer.length > 0) {
      // The hidden button keeps its "Connecting..." state until a disconnect resets it.
      _saveRemindersConnection(true);
      return;
    }
    if (Array.isArray(answer)) {
      window.alert('Connected, but no Reminders lists were returned.\n\nThis usually means macOS has not granted this '
        + 'dev process access yet. Please re-open Reminders privacy settings and ensure access is enabled for the '
        + 'current app/process.');
    }
    const message = isPlainObject(answer) && typeof answer.error === 'string' && answer.error !== '' ? answer.error : null;
    if (_mentionsDeniedAccess(message)) {
      await _runRemindersDeniedAccessStep();
    } else {
      window.alert(`Could not connect to Reminders. Please check permissions.${message === null ? '' : ` (${message})`}`);
    }
  } catch (error) {
    console.error('[Reminders] Connect failed:', error);
    let message;
    if (typeof error === 'string') {
      message = error;
    } else if (error && typeof error.message === 'string') {
      message = error.message;
    } else {
      message = String(error);
    }
    if (_mentionsDeniedAccess(message)) {
      await _runRemindersDeniedAccessStep();
    } else {
      window.alert(`Failed to connect to Reminders: ${String(error)}`);
    }
  }
  _resetRemindersConnectButton();
}

// The links stay: lists keep their store list and tasks their reminder, so a later connect carries on.
function disconnectReminders() {
  _saveRemindersConnection(false);
  _resetRemindersConnectButton();
}

// Change of the Reminders picker of the list and group dialog.
function _onRemindersPickerChange() {
  const picked = $remindersListSelect.value !== '';
  const nameEmpty = $tabNameInput.value.trim() === '';
  if ($tabNameModal.dataset.mode === 'group') {
    if (picked && $bcProjectSelect.value !== '') {
      $bcProjectSelect.value = '';
      $bcListWrapper.classList.add('hidden');
    }
    if (picked && nameEmpty) {
      $tabNameInput.value = _selectedOptionText($remindersListSelect).replace(/\s+\(\d+\s+lists?\)\s*$/, '');
    }
    updateGroupImportButtonLabel();
  } else if (picked && nameEmpty) {
    $tabNameInput.value = _selectedOptionText($remindersListSelect);
  }
}

function setupRemindersControls() {
  if ($remindersConnectBtn === null) return;
  if (platform !== 'darwin') {
    $remindersConnectBtn.disabled = true;
    $remindersConnectBtn.title = 'Reminders integration is only available on macOS';
    $remindersConnectBtn.style.opacity = '0.5';
    $remindersConnectBtn.style.cursor = 'not-allowed';
    $remindersConnectBtn.replaceChildren(_createRemindersListIcon(), ' Connect Reminders (macOS only)');
  } else {
    $remindersConnectBtn.addEventListener('click', () => {
      connectReminders().catch((error) => console.error('[Reminders] Connect failed:', error));
    });
  }
  $disconnectRemindersBtn.addEventListener('click', disconnectReminders);
  $remindersListSelect.addEventListener('change', _onRemindersPickerChange);
}

// ===== Store lists =====

async function fetchRemindersLists() {
  try {
    const answer = await vornIpc.invoke('fetch-reminders-lists');
    if (Array.isArray(answer)) return answer;
    console.log('[Reminders] fetchRemindersLists expected array but got:', answer);
    return [];
  } catch (error) {
    console.error('Failed to fetch Reminders lists:', error);
    return [];
  }
}

// ===== Pushes =====

async function _pushToReminders(channel, failureLog, ...args) {
  try {
    return await vornIpc.invoke(channel, ...args);
  } catch (error) {
    console.error(failureLog, error);
    return undefined;
  }
}

async function updateRemindersCompletion(reminderId, completed) {
  await _pushToReminders('update-reminders-status', 'Failed to update Reminder status:', reminderId, completed);
}

async function updateRemindersTitle(reminderId, title) {
  await _pushToReminders('update-reminders-title', 'Failed to update Reminder title:', reminderId, title);
}

async function updateRemindersNotes(reminderId, notes) {
  const text = htmlToPlainText(typeof notes === 'string' ? notes : '');
  await _pushToReminders('update-reminders-notes', 'Failed to update Reminder notes:', reminderId, text);
}

async function deleteRemindersTask(reminderId) {
  await _pushToReminders('delete-reminders-task', 'Failed to delete Reminder:', reminderId);
}

// The new reminder's id; null when the answer names none or the call failed, nothing without an answer.
async function createRemindersTask(remindersListId, title) {
  let answer;
  try {
    answer = await vornIpc.invoke('create-reminders-task', remindersListId, title);
  } catch (error) {
    console.error('Failed to create Reminder:', error);
    return null;
  }
  if (answer === null || answer === undefined) return undefined;
  return isPlainObject(answer) && typeof answer.id === 'string' && answer.id !== '' ? answer.id : null;
}

// Starts a push without waiting; pushes log their own failures.
function _startRemindersPush(push, ...args) {
  push(...args).catch((error) => console.error('[Reminders] Push failed:', error));
}

// ===== Notes as plain text =====

// A container in a document made only for parsing: nothing in it is fetched, and no script or event
// handler runs.
function _inertContainer(html) {
  const $container = document.implementation.createHTMLDocument('').createElement('div');
  $container.innerHTML = html;
  return $container;
}

const PLAIN_TEXT_BLOCKS = 'p, li, div, br, h1, h2, h3, h4, h5, h6';

function htmlToPlainText(html) {
  if (typeof html !== 'string' || html === '') return '';
  const $container = _inertContainer(html);
  for (const $list of $container.querySelectorAll('ol')) {
    $list.querySelectorAll('li').forEach(($item, index) => {
      $item.textContent = `${index + 1}. ${$item.textContent}`;
    });
  }
  for (const $list of $container.querySelectorAll('ul')) {
    for (const $item of $list.querySelectorAll('li')) $item.textContent = `• ${$item.textContent}`;
  }
  for (const $element of $container.querySelectorAll(PLAIN_TEXT_BLOCKS)) {
    const lineBreak = $element.ownerDocument.createTextNode('\n');
    if ($element.tagName === 'BR') {
      $element.replaceWith(lineBreak);
    } else {
      $element.append(lineBreak);
    }
  }
  return $container.textContent.replace(/\n{3,}/g, '\n\n').trim();
}

// The text of notes read as HTML, with nothing added between the pieces.
function remindersNotesText(notes) {
  if (typeof notes !== 'string' || notes === '') return '';
  return _inertContainer(notes).textContent.trim();
}

// ===== Merge rules =====

// A store time (seconds since 1970, 0 for none) as the page's ISO text, or null.
function remindersTimeToIso(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds === 0) return null;
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

function _instantOf(isoText) {
  return Date.parse(isoText);
}

// The local time of a task's completion state in milliseconds: its status change, else its completion,
// else 0. NaN when the time set does not read as one.
function remindersLocalStatusTime(task) {
  if (_isSet(task.statusChangedAt)) return _instantOf(task.statusChangedAt);
  if (_isSet(task.completedAt)) return _instantOf(task.completedAt);
  return 0;
}

function remindersLocalNotesTime(task) {
  return _isSet(task.notesChangedAt) ? _instantOf(task.notesChangedAt) : 0;
}

function remindersRemoteTime(reminder) {
  const seconds = reminder.lastModifiedDate;
  return typeof seconds === 'number' && seconds !== 0 ? seconds * 1000 : 0;
}

// Whether the store's side wins a conflict. With a time on both sides the newer one wins and a tie keeps
// the local side; a time on one side only wins; otherwise the case's own rule decides.
function remindersStoreWins(localTime, remoteTime, storeWinsOtherwise) {
  const bothRead = Number.isFinite(localTime) && Number.isFinite(remoteTime);
  if (bothRead && localTime > 0 && remoteTime > 0) return remoteTime > localTime;
  if (bothRead && localTime === 0 && remoteTime > 0) return true;
  if (bothRead && localTime > 0 && remoteTime === 0) return false;
  return storeWinsOtherwise;
}

function _short(text) {
  return String(text).slice(0, 50);
}

function _isReminderRecord(reminder) {
  return isPlainObject(reminder) && typeof reminder.id === 'string' && reminder.id !== ''
    && typeof reminder.name === 'string' && typeof reminder.completed === 'boolean'
    && (reminder.notes === undefined || reminder.notes === null || typeof reminder.notes === 'string');
}

function makeImportedRemindersTask(reminder, id, now) {
  const notes = typeof reminder.notes === 'string' && reminder.notes !== '' ? reminder.notes : null;
  const modified = remindersTimeToIso(reminder.lastModifiedDate);
  return {
    id,
    text: reminder.name,
    completed: reminder.completed,
    completedAt: remindersTimeToIso(reminder.completionDate),
    statusChangedAt: modified,
    createdAt: now,
    expectedDuration: null,
    actualDuration: null,
    basecampId: null,
    remindersId: reminder.id,
    notes,
    notesChangedAt: notes !== null ? modified : null,
  };
}

function _mergeCompletion(task, reminder, pushes) {
  if ((task.completed === true) === reminder.completed) return false;
  const localTime = remindersLocalStatusTime(task);
  const remoteTime = remindersRemoteTime(reminder);
  const storeWins = remindersStoreWins(localTime, remoteTime, reminder.completed && task.completed !== true);
  console.log('[Reminders] Completion conflict:', _short(task.text), {
    local: task.completed === true, localTime, store: reminder.completed, remoteTime, winner: storeWins ? 'store' : 'local',
  });
  if (!storeWins) {
    pushes.push({ kind: 'status', reminderId: task.remindersId, completed: task.completed === true });
    return false;
  }
  task.completed = reminder.completed;
  task.completedAt = remindersTimeToIso(reminder.completionDate);
  task.statusChangedAt = remindersTimeToIso(reminder.lastModifiedDate);
  return true;
}

function _mergeNotes(task, reminder, pushes) {
  const localNotes = typeof task.notes === 'string' ? task.notes : '';
  const remoteNotes = typeof reminder.notes === 'string' ? reminder.notes : '';
  const localText = remindersNotesText(localNotes);
  const remoteText = remoteNotes.trim();
  if (localText === remoteText) return false;
  const localTime = remindersLocalNotesTime(task);
  const remoteTime = remindersRemoteTime(reminder);
  const storeWins = remindersStoreWins(localTime, remoteTime, remoteText !== '' && localText === '');
  console.log('[Reminders] Notes conflict:', _short(task.text), {
    local: _short(localText), localTime, store: _short(remoteText), remoteTime, winner: storeWins ? 'store' : 'local',
  });
  if (!storeWins) {
    if (localNotes !== '') pushes.push({ kind: 'notes', reminderId: task.remindersId, notes: localNotes });
    return false;
  }
  task.notes = remoteNotes;
  task.notesChangedAt = remindersTimeToIso(reminder.lastModifiedDate);
  return true;
}

// Merges the store's reminders into a list's tasks, in place. Tasks are matched to reminders through one
// map, so the work grows with the number of items. keepUnlisted(task) tells of linked tasks that are
// missing from the answer but must stay (their reminder was made after the answer was read).
// Answers whether the list changed and the pushes the local side won.
function mergeRemindersIntoTasks(tab, reminders, { nextTaskId, now, keepUnlisted = () => false }) {
  if (!Array.isArray(tab.tasks)) tab.tasks = [];
  const pushes = [];
  let changed = false;
  const byReminderId = new Map();
  for (const task of tab.tasks) {
    if (isPlainObject(task) && _isSet(task.remindersId) && !byReminderId.has(task.remindersId)) {
      byReminderId.set(task.remindersId, task);
    }
  }
  const remoteIds = new Set();
  for (const reminder of reminders) {
    remoteIds.add(reminder.id);
    const task = byReminderId.get(reminder.id);
    if (task === undefined) {
      const imported = makeImportedRemindersTask(reminder, nextTaskId(), now);
      tab.tasks.push(imported);
      byReminderId.set(reminder.id, imported);
      changed = true;
      continue;
    }
    if (_mergeCompletion(task, reminder, pushes)) changed = true;
    if (task.text !== reminder.name) {
      task.text = reminder.name;
      changed = true;
    }
    if (_mergeNotes(task, reminder, pushes)) changed = true;
  }
  const before = tab.tasks.length;
  tab.tasks = tab.tasks.filter((task) => !isPlainObject(task) || !_isSet(task.remindersId)
    || remoteIds.has(task.remindersId) || keepUnlisted(task));
  if (tab.tasks.length !== before) changed = true;
  return { changed, pushes };
}

// ===== Synchronisation =====

// Local task ids whose reminder is being made, so overlapping syncs and undos never make two.
const remindersCreationsInFlight = new Set();
// Reminder ids this page made, with the number of the creation, so a sync whose answer was read before a
// creation does not take the new reminder for a deleted one.
const remindersMadeHere = new Map();
let remindersCreationCount = 0;

function _linkedRemindersTab(tabId, remindersListId) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : null;
  if (!isPlainObject(tab) || tab.remindersListId !== remindersListId) return null;
  return tab;
}

// Makes the store's reminder for one local task and links them. The task is found again by its id after the
// wait: it may have been deleted, moved, renamed or linked meanwhile, or the document reloaded. A reminder
// that no longer has its task is deleted again, so it cannot come back as a new task. The completion state
// and notes go with it, so the next sync does not take the new reminder's side.
async function createReminderForTask(tabId, taskId, remindersListId) {
  if (remindersCreationsInFlight.has(taskId)) return false;
  const start = getTaskContext(taskId);
  if (start === null || start.tabId !== tabId || _isSet(start.task.remindersId)) return false;
  const title = start.task.text;
  remindersCreationsInFlight.add(taskId);
  let reminderId;
  try {
    reminderId = await createRemindersTask(remindersListId, title);
  } finally {
    remindersCreationsInFlight.delete(taskId);
  }
  if (!_isSet(reminderId)) return false;
  remindersCreationCount += 1;
  remindersMadeHere.set(reminderId, remindersCreationCount);

  const context = getTaskContext(taskId);
  if (context === null || _linkedRemindersTab(context.tabId, remindersListId) === null
    || _isSet(context.task.remindersId)) {
    console.log('[Reminders] Task gone or linked meanwhile; removing the new reminder:', _short(title));
    _startRemindersPush(deleteRemindersTask, reminderId);
    return false;
  }
  const { task } = context;
  task.remindersId = reminderId;
  if (task.text !== title) _startRemindersPush(updateRemindersTitle, reminderId, task.text);
  if (task.completed === true) _startRemindersPush(updateRemindersCompletion, reminderId, true);
  if (typeof task.notes === 'string' && task.notes !== '') _startRemindersPush(updateRemindersNotes, reminderId, task.notes);
  return true;
}

function _startPushes(pushes) {
  for (const push of pushes) {
    if (push.kind === 'status') _startRemindersPush(updateRemindersCompletion, push.reminderId, push.completed);
    if (push.kind === 'notes') _startRemindersPush(updateRemindersNotes, push.reminderId, push.notes);
  }
}

async function syncRemindersList(tabId) {
  const start = Object.hasOwn(tabs, tabId) ? tabs[tabId] : null;
  if (!isPlainObject(start) || !_isSet(start.remindersListId) || !_isRemindersConnected()) return;
  const remindersListId = start.remindersListId;
  try {
    const creationsBefore = remindersCreationCount;
    const answer = await vornIpc.invoke('fetch-reminders-tasks', remindersListId);
    if (answer === null || answer === undefined) return;
    // An answer that cannot be read is no list: reading it as one would delete every linked task.
    if (!Array.isArray(answer) || !answer.every(_isReminderRecord)) {
      console.error('Sync Reminders Error:', 'unreadable answer from the store', answer);
      return;
    }
    // The list is found again: it may have been deleted or unlinked, or the document reloaded, meanwhile.
    const tab = _linkedRemindersTab(tabId, remindersListId);
    if (tab === null || !_isRemindersConnected()) return;

    const { changed, pushes } = mergeRemindersIntoTasks(tab, answer, {
      now: new Date().toISOString(),
      nextTaskId: () => {
        taskCounter += 1;
        return `task_${taskCounter}`;
      },
      keepUnlisted: (task) => (remindersMadeHere.get(task.remindersId) ?? 0) > creationsBefore,
    });
    let changes = changed;
    _startPushes(pushes);

    const unlinked = tab.tasks.filter((task) => isPlainObject(task) && !_isSet(task.remindersId)).map((task) => task.id);
    for (const taskId of unlinked) {
      if (_linkedRemindersTab(tabId, remindersListId) === null || !_isRemindersConnected()) break;
      if (await createReminderForTask(tabId, taskId, remindersListId)) changes = true;
    }
    if (changes) {
      renderTasks();
      saveData();
    }
  } catch (error) {
    console.error('Sync Reminders Error:', error);
  }
}
