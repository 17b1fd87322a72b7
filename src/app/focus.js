"use strict";

/* Focus mode: how a page learns that it is a focus window, starting focus from the main window, entering
   and leaving focus mode, the timer and the time spent on a task, the native events about focus, and
   dragging a focus window by its bar. The bar's controls are in focus-controls.js. */

// ===== Constants and elements =====

const FOCUS_BAR_HEIGHT = 48;
const FOCUS_MIN_WIDTH = 280;
const FOCUS_MAX_WIDTH = 500;
const FOCUS_WINDOW_START_DELAY_MS = 100;
const FOCUS_WIDTH_DELAY_MS = 50;
const FOCUS_TICK_MS = 1000;
const ATTENTION_RING_MS = 1000;
const HOME_COMPLETION_DELAY_MS = 350;
const CLICK_SUPPRESS_MS = 400;
const MOVE_TO_DRAG_PX = 4;
const HOLD_TO_DRAG_MS = 170;
const MOVE_CANCEL_PX = 6;
const FOCUS_LABEL_PREFIX = 'focus-';
const FULLSCREEN_FOCUS_LABEL_PREFIX = 'focusfs-';

// Presses here never drag the window on macOS; elsewhere they drag only after a hold or a move.
const FOCUS_EDITING_SELECTOR = 'input, textarea, select, [contenteditable="true"], .ql-editor, .ql-toolbar';
const FOCUS_INTERACTIVE_SELECTOR = 'button, a, input, textarea, select, [contenteditable="true"], .ql-editor, .ql-toolbar';

const $normalMode = document.getElementById('normal-mode');
const $focusMode = document.getElementById('focus-mode');
const $focusContainer = document.querySelector('.focus-container');
const $focusBar = document.querySelector('.focus-bar');
const $focusTaskName = document.getElementById('focus-task-name');
const $focusTimer = document.getElementById('focus-timer');

// ===== Role and launch parameters =====

// The keys of the address's query; the fragment, read as a query, fills the keys the query lacks.
function getLaunchParams() {
  const params = Object.create(null);
  for (const [key, value] of new URLSearchParams(window.location.search)) {
    if (!(key in params)) params[key] = value;
  }
  for (const [key, value] of new URLSearchParams(window.location.hash.replace(/^#/, ''))) {
    if (!(key in params)) params[key] = value;
  }
  return params;
}

const launchParams = getLaunchParams();
let isFocusPanelWindow = launchParams.focus === '1';
let isNativeFullscreenFocusWindow = isFocusPanelWindow && launchParams.fullscreen === '1';

// ===== Focus state =====

let isFocusMode = false;
let focusedTaskId = null;
let focusStartTime = null;
let previousFocusStartTime = null;
let focusDuration = null;
let focusTimerInterval = null;
let preTaskSwitchMenuHeight = null;
let activeFocusTaskIds = new Set();
let preFocusMainWindowSize = null;
let suppressClickUntil = 0;
let attentionRingTimer = null;

function _showFocusWindowLook() {
  document.documentElement.classList.add('focus-panel-window');
  document.body.classList.add('focus-panel-window');
}

if (isFocusPanelWindow) _showFocusWindowLook();

function markAsFocusPanelWindow() {
  if (isFocusPanelWindow) return;
  isFocusPanelWindow = true;
  isNativeFullscreenFocusWindow = launchParams.fullscreen === '1';
  _showFocusWindowLook();
}

function detectFocusPanelByWindowLabel() {
  try {
    if (!vornIsBrael) return false;
    const pageApi = window[PAGE_API_GLOBAL_NAME];
    if (!pageApi || !pageApi.window || typeof pageApi.window.getCurrent !== 'function') return false;
    const current = pageApi.window.getCurrent();
    const label = current ? current.label : null;
    return typeof label === 'string'
      && (label.startsWith(FOCUS_LABEL_PREFIX) || label.startsWith(FULLSCREEN_FOCUS_LABEL_PREFIX));
  } catch (error) {
    return false;
  }
}

function _isMac() {
  return platform === 'darwin';
}

function _isFullscreenShown() {
  return $focusContainer.classList.contains('fullscreen');
}

function _clampedBarWidth() {
  return Math.min(Math.max($focusContainer.offsetWidth, FOCUS_MIN_WIDTH), FOCUS_MAX_WIDTH);
}

function _positiveNumberOrNull(value) {
  const number = typeof value === 'number' ? value : Number.parseFloat(value);
  return Number.isFinite(number) && number > 0 ? number : null;
}

function _finiteNumberOr(value, fallback) {
  const number = typeof value === 'number' ? value : Number.parseFloat(value);
  return Number.isFinite(number) ? number : fallback;
}

function _nonEmptyText(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

function _showFocusInterface() {
  $normalMode.classList.add('hidden');
  $focusMode.classList.remove('hidden');
}

// Part of the start-up, right after the saved document is read: a focus window shows only its bar.
function startFocusWindow() {
  if (!isFocusPanelWindow) return;
  _showFocusInterface();
  const taskName = _nonEmptyText(launchParams.taskName) || 'Task';
  const duration = _positiveNumberOrNull(launchParams.duration);
  const timeSpent = _finiteNumberOr(launchParams.timeSpent, 0);
  const taskId = _nonEmptyText(launchParams.taskId);
  if (taskId !== null) focusedTaskId = taskId;
  window.setTimeout(() => enterFocusMode(taskName, duration, timeSpent), FOCUS_WINDOW_START_DELAY_MS);
}

// ===== Starting and leaving focus =====

// Notes typed in the last second are written at once, so what follows starts from them.
function _writePendingNotes() {
  callIfDefined('flushPendingNotesSaves');
}

function focusTask(taskId, anchorElement = null) {
  const context = getTaskContext(taskId);
  if (context === null) return;
  const { task } = context;

  if (activeFocusTaskIds.has(taskId)) {
    if (!_isMac()) vornIpc.send('set-focus-mode-window-state', false);
    vornIpc.send('exit-focus-mode', { taskId });
    activeFocusTaskIds.delete(taskId);
    renderTasks();
    return;
  }

  _writePendingNotes();
  if (_isMac()) {
    const rect = anchorElement instanceof Element ? anchorElement.getBoundingClientRect() : null;
    activeFocusTaskIds = new Set([taskId]);
    renderTasks();
    vornIpc.send('open-focus-window', {
      taskId,
      taskName: task.text,
      duration: task.expectedDuration === undefined ? null : task.expectedDuration,
      initialTimeSpent: task.timeSpent || 0,
      anchorLeft: rect === null ? null : rect.left,
      anchorRight: rect === null ? null : rect.right,
      anchorTop: rect === null ? null : rect.top,
    });
    return;
  }

  // In-window focus mode: the main window itself becomes the bar.
  if (preFocusMainWindowSize === null) {
    preFocusMainWindowSize = { width: window.outerWidth, height: window.outerHeight };
  }
  activeFocusTaskIds = new Set([taskId]);
  renderTasks();
  focusedTaskId = taskId;
  enterFocusMode(task.text, task.expectedDuration, task.timeSpent || 0);
}

function _playAttentionRing() {
  window.clearTimeout(attentionRingTimer);
  $focusContainer.classList.remove('attention-ring');
  // Reading the width makes the browser lay out again, so the animation starts anew.
  void $focusContainer.offsetWidth;
  $focusContainer.classList.add('attention-ring');
  attentionRingTimer = window.setTimeout(() => $focusContainer.classList.remove('attention-ring'), ATTENTION_RING_MS);
}

function _showFocusTaskName(taskName) {
  $focusTaskName.textContent = taskName;
  $focusTaskName.title = taskName;
}

function enterFocusMode(taskName, duration = null, initialTimeSpent = 0, preserveWindowGeometry = false) {
  stopFocusTimer();
  isFocusMode = true;
  focusDuration = duration;
  preTaskSwitchMenuHeight = null;
  _showFocusInterface();
  if (!isFocusPanelWindow && !_isMac()) vornIpc.send('set-focus-mode-window-state', true);

  const fullscreen = isNativeFullscreenFocusWindow || _isFullscreenShown();
  $focusContainer.classList.toggle('fullscreen', fullscreen);
  document.body.classList.toggle('is-fullscreen', fullscreen);
  callIfDefined('updateFullscreenButtonState', fullscreen);

  _playAttentionRing();
  _showFocusTaskName(taskName);
  callIfDefined('refreshOpenFocusNotes');
  startFocusTimer(initialTimeSpent);

  window.setTimeout(() => {
    if (isNativeFullscreenFocusWindow || preserveWindowGeometry || _isFullscreenShown()) return;
    vornIpc.send('set-focus-window-size', _clampedBarWidth());
  }, FOCUS_WIDTH_DELAY_MS);
}

function exitFocusMode() {
  const leavingTaskId = focusedTaskId;
  _writePendingNotes();
  persistCurrentFocusTaskTime();
  isFocusMode = false;
  focusedTaskId = null;
  callIfDefined('closeFocusTaskSwitchMenu');
  if (!isFocusPanelWindow) activeFocusTaskIds = new Set();
  focusDuration = null;
  stopFocusTimer();
  $focusTimer.classList.remove('overtime');

  if (isFocusPanelWindow) {
    // The native side hides this window and brings the main window back.
    vornIpc.send('exit-focus-mode', { taskId: leavingTaskId });
    return;
  }

  $focusMode.classList.add('hidden');
  $normalMode.classList.remove('hidden');
  renderTasks();
  if (!_isMac()) {
    if (preFocusMainWindowSize !== null) {
      vornIpc.send('set-focus-window-size', preFocusMainWindowSize.width);
      vornIpc.send('set-focus-window-height', preFocusMainWindowSize.height);
      preFocusMainWindowSize = null;
    }
    vornIpc.send('set-focus-mode-window-state', false);
  }
  vornIpc.send('exit-focus-mode', { taskId: leavingTaskId });
}

// ===== Timer =====

function _twoDigits(number) {
  return String(number).padStart(2, '0');
}

// Milliseconds as hours:minutes:seconds; hours are not capped.
function formatFocusTime(value) {
  const hours = Math.floor(value / 3600000);
  const minutes = Math.floor((value % 3600000) / 60000);
  const seconds = Math.floor((value % 60000) / 1000);
  return `${_twoDigits(hours)}:${_twoDigits(minutes)}:${_twoDigits(seconds)}`;
}

// What the timer shows after `elapsed` milliseconds: the time counted up, or the time left of an expected
// duration (a part of a second left counts as a whole one), or past it the time over.
function focusTimerReading(elapsed, durationMinutes) {
  if (durationMinutes === null || durationMinutes === undefined || durationMinutes === 0) {
    return { value: elapsed, overtime: false };
  }
  const total = durationMinutes * 60000;
  if (elapsed >= total) return { value: elapsed - total, overtime: true };
  return { value: Math.ceil((total - elapsed) / 1000) * 1000, overtime: false };
}

function startFocusTimer(initialTimeSpent = 0) {
  stopFocusTimer();
  focusStartTime = Date.now() - _finiteNumberOr(initialTimeSpent, 0);
  updateFocusTimer();
  focusTimerInterval = window.setInterval(updateFocusTimer, FOCUS_TICK_MS);
}

function stopFocusTimer() {
  if (focusTimerInterval !== null) window.clearInterval(focusTimerInterval);
  focusTimerInterval = null;
}

function updateFocusTimer() {
  if (!isFocusMode || focusStartTime === null) return;
  const reading = focusTimerReading(Date.now() - focusStartTime, focusDuration);
  $focusTimer.textContent = (reading.overtime ? '-' : '') + formatFocusTime(reading.value);
  $focusTimer.classList.toggle('overtime', reading.overtime);
}

// The task's total focus time: what it had when focus began plus the time since (or the time since a reset).
function persistCurrentFocusTaskTime() {
  if (focusedTaskId === null || !isFocusMode || focusStartTime === null) return;
  const context = getTaskContext(focusedTaskId);
  if (context === null) return;
  context.task.timeSpent = Date.now() - focusStartTime;
  try {
    saveData();
  } catch (error) {
    // The user has been told; leaving focus still goes on.
    console.error('[Focus] Failed to store the time spent:', error);
  }
}

// ===== Native events =====

function _payloadObject(payload) {
  return isPlainObject(payload) ? payload : {};
}

function _reloadDocument() {
  loadData();
}

function onEnterFocusModeEvent(payload) {
  if (!isFocusPanelWindow) return;
  const event = _payloadObject(payload);
  // What other windows stored while this one was hidden becomes this window's copy.
  _reloadDocument();
  const taskId = _nonEmptyText(event.taskId);
  if (taskId !== null) focusedTaskId = taskId;
  const taskName = typeof event.taskName === 'string' ? event.taskName : 'Task';
  enterFocusMode(taskName, _positiveNumberOrNull(event.duration), _finiteNumberOr(event.initialTimeSpent, 0),
    event.preserveWindowGeometry === true);
}

function _redrawEverything() {
  renderGroups();
  renderTabs();
  renderTasks();
  callIfDefined('updateBasecampUI');
  callIfDefined('updateRemindersUI');
}

function onRefreshDataEvent() {
  if (isFocusPanelWindow) return;
  _reloadDocument();
  _redrawEverything();
}

function _completeHandedHomeTask(taskId, elapsedMs) {
  const context = getTaskContext(taskId);
  if (context === null) {
    renderTasks();
    return;
  }
  if (typeof elapsedMs === 'number' && Number.isFinite(elapsedMs)) {
    context.task.actualDuration = elapsedMs;
    try {
      saveData();
    } catch (error) {
      console.error('[Focus] Failed to store the focus time:', error);
    }
  }
  renderTasks();
  window.requestAnimationFrame(() => {
    window.setTimeout(() => {
      const current = getTaskContext(taskId);
      if (current !== null && !current.task.completed) toggleTask(taskId);
    }, HOME_COMPLETION_DELAY_MS);
  });
}

function onFocusStatusChangedEvent(payload) {
  if (isFocusPanelWindow) return;
  const event = _payloadObject(payload);
  const openedTaskId = _nonEmptyText(event.openedTaskId);
  const closedTaskId = _nonEmptyText(event.closedTaskId);
  // A focus that ended stored its time and notes; this copy takes them before it writes again.
  if (closedTaskId !== null) _reloadDocument();
  if (openedTaskId !== null) activeFocusTaskIds.add(openedTaskId);
  if (closedTaskId !== null) activeFocusTaskIds.delete(closedTaskId);
  if (openedTaskId === null && closedTaskId === null) {
    const activeTaskId = _nonEmptyText(event.activeTaskId);
    activeFocusTaskIds = activeTaskId === null ? new Set() : new Set([activeTaskId]);
  }
  if (event.completeOnHome === true && closedTaskId !== null) {
    _completeHandedHomeTask(closedTaskId, event.elapsedMs);
    return;
  }
  renderTasks();
}

// The shell hands "task-updated" to every window, the one that sent it included. That window has already
// saved and drawn the new text, so a main window passes over its own renames instead of reloading the whole
// document for them; a focus window still shows them.
const OWN_TASK_UPDATES_KEPT = 20;
const ownTaskUpdates = [];

function _taskUpdateKey(taskId, text) {
  return JSON.stringify([taskId, text]);
}

function noteOwnTaskUpdate(taskId, text) {
  ownTaskUpdates.push(_taskUpdateKey(taskId, text));
  if (ownTaskUpdates.length > OWN_TASK_UPDATES_KEPT) ownTaskUpdates.shift();
}

function onTaskUpdatedEvent(payload) {
  const event = _payloadObject(payload);
  const taskId = _nonEmptyText(event.taskId);
  if (taskId === null || typeof event.text !== 'string') return;
  if (isFocusPanelWindow) {
    if (taskId === focusedTaskId) _showFocusTaskName(event.text);
    return;
  }
  const own = ownTaskUpdates.indexOf(_taskUpdateKey(taskId, event.text));
  if (own !== -1) {
    ownTaskUpdates.splice(own, 1);
    return;
  }
  _reloadDocument();
  renderTasks();
}

// A page API without event listening must not stop the page from starting.
function _listenSafely(eventName, handler) {
  let off;
  try {
    off = vornIpc.on(eventName, (_unused, payload) => {
      try {
        handler(payload);
      } catch (error) {
        console.error(`[Focus] Handling ${eventName} failed:`, error);
      }
    });
  } catch (error) {
    console.error(`[Focus] Listening for ${eventName} failed:`, error);
    return;
  }
  if (off && typeof off.catch === 'function') {
    off.catch((error) => console.error(`[Focus] Listening for ${eventName} failed:`, error));
  }
}

// Installed when the page's scripts have run, before the start-up, so no event of a new window is missed.
function installFocusEventListeners() {
  _listenSafely('enter-focus-mode', onEnterFocusModeEvent);
  _listenSafely('refresh-data', onRefreshDataEvent);
  _listenSafely('focus-status-changed', onFocusStatusChangedEvent);
  _listenSafely('task-updated', onTaskUpdatedEvent);
}

// ===== Dragging a focus window =====

function _startWindowDrag(failureMessage) {
  suppressClickUntil = Date.now() + CLICK_SUPPRESS_MS;
  Promise.resolve()
    .then(() => braelAPI.startDrag())
    .catch((error) => console.error(failureMessage, error));
}

// Follows the pointer on the whole window from a press until the release or until `stop` is called.
function _followPress(onMove, onRelease) {
  const stop = () => {
    window.removeEventListener('mousemove', onMove, true);
    window.removeEventListener('mouseup', release, true);
  };
  const release = (event) => {
    stop();
    onRelease(event);
  };
  window.addEventListener('mousemove', onMove, true);
  window.addEventListener('mouseup', release, true);
  return stop;
}

// macOS: the whole bar drags the panel once the pointer has moved a little; a press without a move clicks.
function _onMacFocusPress(event) {
  if (event.button !== 0 || !(event.target instanceof Element)) return;
  if (event.target.closest(FOCUS_EDITING_SELECTOR) !== null) return;
  const startX = event.clientX;
  const startY = event.clientY;
  const stop = _followPress((move) => {
    if (Math.abs(move.clientX - startX) < MOVE_TO_DRAG_PX && Math.abs(move.clientY - startY) < MOVE_TO_DRAG_PX) return;
    stop();
    _startWindowDrag('Failed to start mac focus-window drag:');
  }, () => {});
}

// Elsewhere: a press on the bar's background drags at once; on a control it drags after a short hold or a
// move, so a quick press still clicks. Text places (the notes editor) keep their own mouse handling, so
// text can be selected there.
function _onFocusPress(event) {
  if (event.button !== 0 || !(event.target instanceof Element)) return;
  if (event.target.closest(FOCUS_EDITING_SELECTOR) !== null) return;
  const interactive = event.target.closest(FOCUS_INTERACTIVE_SELECTOR);
  if (interactive === null) {
    _startWindowDrag('Failed to start focus-window drag:');
    return;
  }
  const startX = event.clientX;
  const startY = event.clientY;
  let holdTimer = null;
  const begin = () => {
    window.clearTimeout(holdTimer);
    stop();
    _startWindowDrag('Failed to start focus-window drag:');
  };
  const stop = _followPress((move) => {
    if (Math.abs(move.clientX - startX) > MOVE_CANCEL_PX || Math.abs(move.clientY - startY) > MOVE_CANCEL_PX) begin();
  }, () => window.clearTimeout(holdTimer));
  holdTimer = window.setTimeout(begin, HOLD_TO_DRAG_MS);
}

// The press that began a drag must not also press a button.
function _onFocusClickCapture(event) {
  if (Date.now() >= suppressClickUntil) return;
  event.preventDefault();
  event.stopPropagation();
}

function setupFocusWindowDragging() {
  if ($focusBar === null || $focusContainer === null) return;
  if (_isMac()) {
    if (!isFocusPanelWindow) return;
    $focusBar.removeAttribute('data-brael-drag-region');
    $focusContainer.addEventListener('mousedown', _onMacFocusPress, true);
  } else {
    $focusBar.setAttribute('data-brael-drag-region', '');
    $focusContainer.addEventListener('mousedown', _onFocusPress, true);
  }
  $focusContainer.addEventListener('click', _onFocusClickCapture, true);
}
