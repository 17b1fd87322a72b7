"use strict";

/* The focus bar's controls: complete, full screen, reset with undo, notes, switching to another task and
   exit, the window sizes they ask for, and the Escape key's way out of full screen. */

const FOCUS_MENU_BASE_HEIGHT = 56;
const FOCUS_MENU_MAX_HEIGHT = 800;
const FOCUS_NOTES_MAX_HEIGHT = 600;
const FOCUS_NOTES_TYPING_MAX_HEIGHT = 800;
const FOCUS_NOTES_GAP = 20;
const FOCUS_HEIGHT_DELAY_MS = 50;
const FOCUS_COMPLETE_DELAY_MS = 300;
const FOCUS_TOAST_FADE_MS = 300;
const FOCUS_TOAST_SHOWN_MS = 4000;
const FOCUS_RESET_CALM_MS = 500;
const DEFAULT_FULLSCREEN_RESTORE_WIDTH = 320;
const ENTER_FULLSCREEN_ICON = 'M15 3h6v6M9 21H3v-6M21 3l-7 7M3 21l7-7';
const EXIT_FULLSCREEN_ICON = 'M4 14h6v6M20 10h-6V4M14 10l7-7M3 21l7-7';

const $completeFocusBtn = document.getElementById('complete-focus-btn');
const $fullscreenFocusBtn = document.getElementById('fullscreen-focus-btn');
const $resetFocusBtn = document.getElementById('reset-focus-btn');
const $focusUndoBtn = document.getElementById('focus-undo-btn');
const $focusToast = document.getElementById('focus-toast');
const $notesFocusBtn = document.getElementById('notes-focus-btn');
const $focusNotesContainer = document.getElementById('focus-notes-container');
const $focusNotesWrapper = document.querySelector('.focus-notes-editor-wrapper');
const $focusNotesEditor = document.getElementById('focus-notes-editor');
const $focusNotesDoneBtn = document.getElementById('focus-notes-done-btn');
const $switchFocusTaskBtn = document.getElementById('switch-focus-task-btn');
const $focusTaskSwitchMenu = document.getElementById('focus-task-switch-menu');
const $focusTaskSwitchList = document.getElementById('focus-task-switch-list');
const $exitFocusBtn = document.getElementById('exit-focus-btn');
const $focusButtonsContainer = document.querySelector('.focus-buttons-container');

let preFullscreenWidth = DEFAULT_FULLSCREEN_RESTORE_WIDTH;
let focusQuillInstance = null;

// ===== Conditions =====

// The native side takes over full screen and completion: inside the shell on macOS, with a task focused.
function _nativeHandOffApplies() {
  return vornIsBrael && _isMac() && focusedTaskId !== null;
}

// A full-screen window, or a page in full screen, keeps its size; so does the main window on macOS.
function _mayResizeWindow() {
  return !isNativeFullscreenFocusWindow && !_isFullscreenShown() && (isFocusPanelWindow || !_isMac());
}

function _elapsedFocusTime() {
  return focusStartTime === null ? 0 : Date.now() - focusStartTime;
}

function _shownFocusTaskName() {
  const name = $focusTaskName.textContent.trim();
  return name === '' ? 'Task' : name;
}

function _barHeight() {
  return $focusBar === null ? FOCUS_BAR_HEIGHT : $focusBar.offsetHeight;
}

function _askWindowHeight(height) {
  vornIpc.send('set-focus-window-height', height);
}

// ===== Full screen =====

function updateFullscreenButtonState(isFullscreen) {
  const $path = $fullscreenFocusBtn.querySelector('path');
  if ($path !== null) $path.setAttribute('d', isFullscreen ? EXIT_FULLSCREEN_ICON : ENTER_FULLSCREEN_ICON);
  const title = isFullscreen ? 'Exit fullscreen' : 'Enter fullscreen';
  $fullscreenFocusBtn.title = title;
  $fullscreenFocusBtn.setAttribute('aria-label', title);
}

function _dropFullscreenLook() {
  $focusContainer.classList.remove('fullscreen');
  document.body.classList.remove('is-fullscreen');
  updateFullscreenButtonState(false);
}

function _inMainWindowOffMacInShell() {
  return !isFocusPanelWindow && !_isMac() && vornIsBrael;
}

function leaveFullscreenLocally() {
  _dropFullscreenLook();
  if (_inMainWindowOffMacInShell()) vornIpc.send('exit-fullscreen-focus');
  if (isFocusPanelWindow) vornIpc.send('set-focus-window-size', _clampedBarWidth());
}

function _handOffArguments() {
  return {
    taskId: focusedTaskId,
    taskName: _shownFocusTaskName(),
    duration: focusDuration === null ? null : focusDuration,
    initialTimeSpent: _elapsedFocusTime(),
  };
}

function toggleFocusFullscreen() {
  if (_isFullscreenShown()) {
    if (isNativeFullscreenFocusWindow && _nativeHandOffApplies()) {
      _writePendingNotes();
      vornIpc.send('exit-fullscreen-focus-handoff', _handOffArguments());
      return;
    }
    _dropFullscreenLook();
    if (_inMainWindowOffMacInShell()) vornIpc.send('exit-fullscreen-focus');
    if (isFocusPanelWindow) vornIpc.send('set-focus-window-size', preFullscreenWidth);
    return;
  }
  if (isFocusPanelWindow && !isNativeFullscreenFocusWindow && _nativeHandOffApplies()) {
    _writePendingNotes();
    vornIpc.send('enter-fullscreen-focus-handoff', _handOffArguments());
    return;
  }
  const width = $focusContainer.offsetWidth;
  preFullscreenWidth = width === 0 ? DEFAULT_FULLSCREEN_RESTORE_WIDTH : width;
  $focusContainer.classList.add('fullscreen');
  document.body.classList.add('is-fullscreen');
  updateFullscreenButtonState(true);
  if (isFocusPanelWindow || _inMainWindowOffMacInShell()) vornIpc.send('enter-fullscreen-focus');
}

// The last step of the page's Escape handling, reached when no dialog was open.
function leaveFocusFullscreenOnEscape() {
  if (!_isFullscreenShown()) return;
  if (isNativeFullscreenFocusWindow && _nativeHandOffApplies()) {
    _writePendingNotes();
    vornIpc.send('exit-fullscreen-focus-handoff', _handOffArguments());
    return;
  }
  leaveFullscreenLocally();
}

// ===== Complete =====

// A window opened without a task id finds its task by the name it shows: the first open task of that text.
function _findOpenTaskByShownName() {
  const name = $focusTaskName.textContent;
  for (const tab of Object.values(tabs)) {
    if (!isPlainObject(tab) || !Array.isArray(tab.tasks)) continue;
    const task = tab.tasks.find((candidate) => isPlainObject(candidate) && !candidate.completed && candidate.text === name);
    if (task !== undefined) return getTaskContext(task.id);
  }
  return null;
}

function _recordActualDuration(context, elapsed) {
  context.task.actualDuration = elapsed;
  saveData();
}

function _completeLater(taskId) {
  window.requestAnimationFrame(() => {
    window.setTimeout(() => {
      const context = getTaskContext(taskId);
      if (context !== null && !context.task.completed) toggleTask(taskId);
    }, FOCUS_COMPLETE_DELAY_MS);
  });
}

function completeFocusTask() {
  let way = 'in-place';
  if (isFocusPanelWindow && _nativeHandOffApplies()) {
    way = 'home';
  } else if (vornIsBrael && !_isMac() && !isFocusPanelWindow && focusedTaskId !== null) {
    way = 'in-window';
  }
  if (_isFullscreenShown() && way !== 'home') leaveFullscreenLocally();
  const elapsed = _elapsedFocusTime();
  _writePendingNotes();

  if (way === 'home') {
    // The main window records the time and completes the task; this window's timer goes on hidden.
    vornIpc.send('exit-fullscreen-focus-to-home', { taskId: focusedTaskId, completeOnHome: true, elapsedMs: elapsed });
    return;
  }

  if (way === 'in-window') {
    const taskId = focusedTaskId;
    const context = getTaskContext(taskId);
    if (context !== null) _recordActualDuration(context, elapsed);
    exitFocusMode();
    _completeLater(taskId);
    return;
  }

  $focusTaskName.classList.add('completed');
  const context = focusedTaskId !== null ? getTaskContext(focusedTaskId) : _findOpenTaskByShownName();
  // A task that another window completed meanwhile stays completed.
  if (context !== null && !context.task.completed) {
    _recordActualDuration(context, elapsed);
    toggleTask(context.task.id);
  }
  window.setTimeout(() => {
    vornIpc.send('refresh-main-window');
    exitFocusMode();
    $focusTaskName.classList.remove('completed');
  }, FOCUS_COMPLETE_DELAY_MS);
}

// ===== Reset and undo =====

function _hideFocusToastSoon() {
  $focusToast.classList.remove('visible');
  window.clearTimeout(Number($focusToast.dataset.timeoutId));
  const timer = window.setTimeout(() => $focusToast.classList.add('hidden'), FOCUS_TOAST_FADE_MS);
  $focusToast.dataset.timeoutId = String(timer);
}

function resetFocusTimer() {
  previousFocusStartTime = focusStartTime;
  focusStartTime = Date.now();
  updateFocusTimer();

  // The controls step aside for a moment so the reset time can be seen.
  $focusButtonsContainer.style.opacity = '0';
  $focusButtonsContainer.style.pointerEvents = 'none';
  $focusTimer.style.opacity = '1';
  window.setTimeout(() => {
    $focusButtonsContainer.style.opacity = '';
    $focusButtonsContainer.style.pointerEvents = '';
    $focusTimer.style.opacity = '';
  }, FOCUS_RESET_CALM_MS);

  $focusToast.classList.remove('hidden');
  void $focusToast.offsetWidth;
  $focusToast.classList.add('visible');
  window.clearTimeout(Number($focusToast.dataset.timeoutId));
  const timer = window.setTimeout(_hideFocusToastSoon, FOCUS_TOAST_SHOWN_MS);
  $focusToast.dataset.timeoutId = String(timer);
}

function undoFocusTimerReset() {
  if (previousFocusStartTime === null) return;
  focusStartTime = previousFocusStartTime;
  updateFocusTimer();
  _hideFocusToastSoon();
}

// ===== Notes =====

function _notesHeightRequest(limit) {
  return Math.min(_barHeight() + $focusNotesContainer.offsetHeight + FOCUS_NOTES_GAP, limit);
}

function _askNotesHeightSoon() {
  window.setTimeout(() => {
    if (_mayResizeWindow()) _askWindowHeight(_notesHeightRequest(FOCUS_NOTES_MAX_HEIGHT));
  }, FOCUS_HEIGHT_DELAY_MS);
}

function _createFocusNotesEditor() {
  if (typeof Quill !== 'function') {
    console.error('[Focus] The notes editor is not available');
    return null;
  }
  const quill = new Quill($focusNotesEditor, {
    theme: 'snow',
    placeholder: 'Add notes...',
    bounds: $focusNotesWrapper,
    modules: {
      toolbar: [['bold', 'italic', 'underline', 'strike'], [{ list: 'ordered' }, { list: 'bullet' }], ['link']],
    },
  });
  // Presses in the editor and its toolbar stay with the editor.
  const $toolbar = $focusNotesWrapper.querySelector('.ql-toolbar');
  for (const $place of [$focusNotesEditor, $toolbar]) {
    if ($place !== null) $place.addEventListener('mousedown', (event) => event.stopPropagation());
  }
  quill.on('selection-change', (range) => {
    $focusNotesWrapper.classList.toggle('active', range !== null);
    _askNotesHeightSoon();
  });
  quill.on('text-change', (_delta, _old, source) => {
    if (source === 'silent') return;
    _onFocusNotesTyped(quill.root.innerHTML);
  });
  return { quill, shownNotes: null };
}

// Every change goes into the task at once and is saved a second after the last keystroke, like the notes
// of the task list; leaving, handing over and completing write it at once.
function _onFocusNotesTyped(html) {
  if (focusedTaskId !== null && getTaskContext(focusedTaskId) !== null) {
    focusQuillInstance.shownNotes = html;
    _recordNotesEdit(focusedTaskId, html);
    $notesFocusBtn.classList.toggle('has-notes', _hasNotes(html));
  }
  if (_mayResizeWindow()) _askWindowHeight(_notesHeightRequest(FOCUS_NOTES_TYPING_MAX_HEIGHT));
}

// Filling the editor is not an edit: the task's notes and their time stay as they are.
function _loadFocusNotes() {
  const context = focusedTaskId === null ? null : getTaskContext(focusedTaskId);
  if (context === null) return;
  const notes = context.task.notes;
  _fillNotesEditor(focusQuillInstance, notes);
  $notesFocusBtn.classList.toggle('has-notes', _hasNotes(notes));
}

// Focus entered again (another task, or this one after a while hidden) with the notes open: show the notes
// now stored, so typing goes on from them.
function refreshOpenFocusNotes() {
  if (focusQuillInstance === null || $focusNotesContainer.classList.contains('hidden')) return;
  _loadFocusNotes();
}

function toggleFocusNotes() {
  closeFocusTaskSwitchMenu();
  if (!$focusNotesContainer.classList.contains('hidden')) {
    $focusNotesContainer.classList.add('hidden');
    $notesFocusBtn.classList.remove('active');
    $focusNotesWrapper.classList.remove('active');
    if (_mayResizeWindow()) _askWindowHeight(_isMac() ? FOCUS_BAR_HEIGHT : FOCUS_MENU_BASE_HEIGHT);
    return;
  }
  $focusNotesContainer.classList.remove('hidden');
  $notesFocusBtn.classList.add('active');
  if (focusQuillInstance !== null || isPagePartLoaded('notesEditor')) {
    _showFocusNotes();
    return;
  }
  // The editor's script and sheet come with the first opening; the panel opens at once.
  showNotesEditorError($focusNotesContainer, false);
  loadPagePart('notesEditor').then(() => {
    if (!$focusNotesContainer.classList.contains('hidden')) _showFocusNotes();
  }, (error) => {
    console.error('[Focus] The notes editor could not be loaded:', error);
    if ($focusNotesContainer.classList.contains('hidden')) return;
    showNotesEditorError($focusNotesContainer, true);
    _askNotesHeightSoon();
  });
}

function _showFocusNotes() {
  if (focusQuillInstance === null) {
    focusQuillInstance = _createFocusNotesEditor();
    if (focusQuillInstance === null) {
      showNotesEditorError($focusNotesContainer, true);
      _askNotesHeightSoon();
      return;
    }
  }
  if (focusedTaskId !== null) _loadFocusNotes();
  _askNotesHeightSoon();
}

function finishFocusNotesEditing() {
  if (focusQuillInstance !== null) focusQuillInstance.quill.blur();
  $focusNotesWrapper.classList.remove('active');
}

function hideFocusNotesPanel() {
  if (!$focusNotesContainer.classList.contains('hidden')) $focusNotesContainer.classList.add('hidden');
  $notesFocusBtn.classList.remove('active');
  $focusNotesWrapper.classList.remove('active');
}

// ===== Switching task =====

function renderFocusTaskSwitchMenu() {
  $focusTaskSwitchList.replaceChildren();
  const context = focusedTaskId === null ? null : getTaskContext(focusedTaskId);
  if (context === null) return;
  for (const task of _tasksOf(context.tab)) {
    if (!isPlainObject(task) || task.completed || task.id === focusedTaskId) continue;
    const $item = document.createElement('button');
    $item.type = 'button';
    $item.className = 'focus-task-switch-item';
    $item.textContent = typeof task.text === 'string' && task.text !== '' ? task.text : 'Untitled task';
    $item.addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      switchFocusTask(task.id);
    });
    $focusTaskSwitchList.append($item);
  }
}

function expandFocusWindowForTaskSwitchMenu() {
  if (!_mayResizeWindow()) return;
  if (preTaskSwitchMenuHeight === null) {
    preTaskSwitchMenuHeight = $focusContainer === null
      ? window.innerHeight
      : Math.round($focusContainer.getBoundingClientRect().height);
  }
  window.requestAnimationFrame(() => {
    const contentHeight = Math.max($focusTaskSwitchMenu.scrollHeight, $focusTaskSwitchList.scrollHeight);
    _askWindowHeight(Math.min(Math.max(FOCUS_MENU_BASE_HEIGHT + contentHeight, FOCUS_MENU_BASE_HEIGHT), FOCUS_MENU_MAX_HEIGHT));
  });
}

function closeFocusTaskSwitchMenu() {
  $focusTaskSwitchMenu.classList.add('hidden');
  if (_mayResizeWindow() && preTaskSwitchMenuHeight !== null) {
    _askWindowHeight(preTaskSwitchMenuHeight);
    preTaskSwitchMenuHeight = null;
  }
}

function _isTaskSwitchMenuShown() {
  return !$focusTaskSwitchMenu.classList.contains('hidden');
}

function toggleFocusTaskSwitchMenu() {
  if (_isTaskSwitchMenuShown()) {
    closeFocusTaskSwitchMenu();
    return;
  }
  hideFocusNotesPanel();
  renderFocusTaskSwitchMenu();
  $focusTaskSwitchMenu.classList.remove('hidden');
  expandFocusWindowForTaskSwitchMenu();
}

function switchFocusTask(nextTaskId) {
  if (!_nonEmptyText(nextTaskId) || nextTaskId === focusedTaskId) {
    closeFocusTaskSwitchMenu();
    return;
  }
  const next = getTaskContext(nextTaskId);
  if (next === null) {
    closeFocusTaskSwitchMenu();
    return;
  }
  _writePendingNotes();
  persistCurrentFocusTaskTime();
  focusedTaskId = nextTaskId;
  activeFocusTaskIds = new Set([nextTaskId]);
  if (vornIsBrael) {
    Promise.resolve()
      .then(() => braelAPI.focusStatusChanged(nextTaskId))
      .catch((error) => console.error('Failed to broadcast focus switch:', error));
  }
  hideFocusNotesPanel();
  closeFocusTaskSwitchMenu();
  const { task } = next;
  enterFocusMode(_nonEmptyText(task.text) || 'Task', task.expectedDuration === undefined ? null : task.expectedDuration,
    task.timeSpent || 0);
}

function _onDocumentClickForFocusMenu(event) {
  if (!_isTaskSwitchMenuShown() || !(event.target instanceof Node)) return;
  if ($focusTaskSwitchMenu.contains(event.target) || $switchFocusTaskBtn.contains(event.target)) return;
  closeFocusTaskSwitchMenu();
}

// ===== Exit =====

function exitFocusFromBar() {
  if (_isFullscreenShown()) {
    if (isNativeFullscreenFocusWindow && _nativeHandOffApplies()) {
      _writePendingNotes();
      persistCurrentFocusTaskTime();
      vornIpc.send('exit-fullscreen-focus-to-home', { taskId: focusedTaskId });
      return;
    }
    leaveFullscreenLocally();
  }
  exitFocusMode();
}

// ===== Wiring =====

function _onControl($button, action) {
  $button.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    action();
  });
}

// Installed once during the start-up.
function setupFocusControls() {
  _onControl($completeFocusBtn, completeFocusTask);
  _onControl($fullscreenFocusBtn, toggleFocusFullscreen);
  _onControl($resetFocusBtn, resetFocusTimer);
  _onControl($focusUndoBtn, undoFocusTimerReset);
  _onControl($notesFocusBtn, toggleFocusNotes);
  _onControl($focusNotesDoneBtn, finishFocusNotesEditing);
  _onControl($switchFocusTaskBtn, toggleFocusTaskSwitchMenu);
  _onControl($exitFocusBtn, exitFocusFromBar);
  document.addEventListener('click', _onDocumentClickForFocusMenu);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && _isTaskSwitchMenuShown()) closeFocusTaskSwitchMenu();
  });
  setupFocusWindowDragging();
}
