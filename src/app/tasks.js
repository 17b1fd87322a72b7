"use strict";

/* Tasks: the rules on plain task data, adding, completing and deleting tasks,
   and the Done section. */

// ===== Tasks =====

const NOTES_SAVE_DELAY_MS = 1000;
const EMPTY_EDITOR_HTML = '<p><br></p>';
const DURATION_STEP_MINUTES = 5;
const MAX_DURATION_MINUTES = 999;
const MS_PER_MINUTE = 60000;
const UNCOMPLETE_REDRAW_DELAY_MS = 300;
// The Done section opens to show its heading, its summary line and up to three and a half rows.
const DONE_COLLAPSED_HEIGHT = 24;
const DONE_FRAME_HEIGHT = 32 + 24 + 24;
const DONE_ROW_HEIGHT = 60;
const DONE_MAX_VISIBLE_ROWS = 3.5;
// Room kept for the title bar, the list bar and the input row when the Done section grows.
const DONE_WINDOW_RESERVE = 150;
const DONE_PADDING_TOP = '8px';
const DONE_PADDING_BOTTOM = '16px';

const $addTaskButton = document.getElementById('add-task-btn');
const $durationContainer = document.getElementById('duration-input-container');
const $durationTrigger = document.getElementById('duration-trigger-btn');
const $durationInput = document.getElementById('task-duration-input');
const $durationIncrement = document.getElementById('duration-increment');
const $durationDecrement = document.getElementById('duration-decrement');
const $addTaskResizer = document.getElementById('add-task-resizer');
const $doneToggle = document.querySelector('.done-toggle');

// The row drawn for this task in this state is drawn hidden, so a moving copy can land on it.
let animationHiddenTargetTaskId = null;
let animationHiddenTargetCompletedState = null;

// Running move animations by task id, so a second toggle of the same task can stop the first cleanly.
const runningTaskAnimations = new Map();

// Notes typed but not yet saved, by task id: { notes, notesChangedAt, timer }.
const pendingNotesSaves = new Map();

// The notes editor of each drawn row: { quill, $frame, shownNotes }.
const notesEditors = new WeakMap();

let durationTriggerPressed = false;

// --- Lookups and rules on plain data ---

function _currentTabOrNull() {
  if (!_isSet(currentTabId) || !Object.hasOwn(tabs, currentTabId) || !isPlainObject(tabs[currentTabId])) return null;
  return tabs[currentTabId];
}

function _tasksOf(tab) {
  return Array.isArray(tab.tasks) ? tab.tasks : [];
}

function getTaskContext(taskId) {
  if (taskId === null || taskId === undefined) return null;
  const searchOrder = [];
  if (currentView === 'lists' && _currentTabOrNull() !== null) searchOrder.push(currentTabId);
  for (const tabId of Object.keys(tabs)) {
    if (tabId !== searchOrder[0]) searchOrder.push(tabId);
  }
  for (const tabId of searchOrder) {
    const tab = tabs[tabId];
    if (!isPlainObject(tab)) continue;
    const task = _tasksOf(tab).find((candidate) => isPlainObject(candidate) && candidate.id === taskId);
    if (task !== undefined) return { task, tabId, tab };
  }
  return null;
}

function _hasNotes(notes) {
  return typeof notes === 'string' && notes !== '' && notes !== EMPTY_EDITOR_HTML;
}

// 0 and null both mean "no duration" on screen.
function _isDurationSet(value) {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0;
}

function _clampMinutes(minutes) {
  return Math.min(MAX_DURATION_MINUTES, Math.max(0, minutes));
}

// The whole minutes in a duration field, or null when it holds nothing readable.
function _minutesFromField(text) {
  const minutes = Number.parseInt(String(text).trim(), 10);
  return Number.isNaN(minutes) ? null : _clampMinutes(minutes);
}

function snapDurationToStep(value, direction, step = DURATION_STEP_MINUTES) {
  const current = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  const onStep = current % step === 0;
  if (direction === 'up') return onStep ? current + step : Math.ceil(current / step) * step;
  return onStep ? current - step : Math.floor(current / step) * step;
}

function _durationLabel(task) {
  if (task.completed) {
    if (!_isDurationSet(task.actualDuration)) return null;
    return task.actualDuration < MS_PER_MINUTE ? '<1m' : `${Math.round(task.actualDuration / MS_PER_MINUTE)}m`;
  }
  return _isDurationSet(task.expectedDuration) ? `${task.expectedDuration}m` : null;
}

function _completionTime(task) {
  const time = Date.parse(task.completedAt);
  return Number.isFinite(time) ? time : 0;
}

function _formatTimeSpent(totalMs) {
  const minutes = Math.round(totalMs / MS_PER_MINUTE);
  const hours = Math.floor(minutes / 60);
  return `Time spent: ${hours > 0 ? `${hours}hr ` : ''}${minutes % 60}m`;
}

function _countedTasks(count) {
  return `${count} task${count === 1 ? '' : 's'}`;
}

// What the task area shows for the current view: a message, or the active and completed tasks.
function _tasksForCurrentView() {
  if (currentView === 'favourites') {
    const tasks = getAllFavouriteTasks();
    if (tasks.length === 0) return { message: 'No favourited tasks yet. Click the heart on a task to favourite it! ❤️' };
    return _splitByCompletion(tasks);
  }
  const tab = _currentTabOrNull();
  if (tab === null) return { message: 'No tab selected' };
  const tasks = _tasksOf(tab).filter(isPlainObject);
  if (tasks.length === 0) return { message: 'No tasks yet. Add one below!' };
  return _splitByCompletion(tasks);
}

function _splitByCompletion(tasks) {
  const active = tasks.filter((task) => !task.completed);
  // Newest completion first; the sort is stable, so equal times keep the list's order.
  const completed = tasks.filter((task) => task.completed).sort((a, b) => _completionTime(b) - _completionTime(a));
  return { message: null, active, completed };
}

// The Done toggle: the height to set, or null when there is nothing to show. The comparison uses the
// height the section can really reach in this window, so a short window can still collapse it.
function doneSectionToggleHeight(completedCount, currentHeight, windowHeight) {
  if (completedCount <= 0) return null;
  const wanted = DONE_FRAME_HEIGHT + Math.min(DONE_MAX_VISIBLE_ROWS, completedCount) * DONE_ROW_HEIGHT;
  const reachable = Math.max(0, Math.min(wanted, windowHeight - DONE_WINDOW_RESERVE));
  if (currentHeight >= reachable - 10) return { height: DONE_COLLAPSED_HEIGHT, expanded: false };
  return { height: reachable, expanded: true };
}

// Dragging the bar above the input row: up enlarges the Done section. Small heights snap to closed or
// to the smallest useful height, and the section never takes more than the window can spare.
function doneSectionResizeHeight(startHeight, startY, currentY, windowHeight) {
  let height = startHeight + (startY - currentY);
  if (height < 15) {
    height = 0;
  } else if (height < 32) {
    height = 32;
  }
  height = Math.min(height, windowHeight - DONE_WINDOW_RESERVE);
  return Math.max(0, height);
}

// A moved task keeps a remote id only when its new list is linked to the same remote list; otherwise
// the old remote item is removed (when its list is linked and connected, as a deletion does) and the id
// is cleared, so the new list's next synchronisation creates the item there instead of deleting the task.
const REMOTE_TASK_LINKS = [
  { service: 'basecamp', listKey: 'basecampListId', taskKey: 'basecampId' },
  { service: 'reminders', listKey: 'remindersListId', taskKey: 'remindersId' },
];

function planRemoteLinksForMove(sourceTab, targetTab, task, connected) {
  const plan = {};
  for (const { service, listKey, taskKey } of REMOTE_TASK_LINKS) {
    if (!_isSet(task[taskKey])) {
      plan[service] = 'none';
    } else if (_isSet(sourceTab[listKey]) && _isSet(targetTab[listKey])
      && String(sourceTab[listKey]) === String(targetTab[listKey])) {
      plan[service] = 'keep';
    } else if (_isSet(sourceTab[listKey]) && connected[service] === true) {
      plan[service] = 'delete-and-clear';
    } else {
      plan[service] = 'clear';
    }
  }
  return plan;
}

function getAllFavouriteTasks() {
  const favourites = [];
  for (const tab of Object.values(tabs)) {
    if (!isPlainObject(tab)) continue;
    for (const task of _tasksOf(tab)) {
      if (isPlainObject(task) && task.isFavourite === true) favourites.push(task);
    }
  }
  if (!Array.isArray(favouritesOrder) || favouritesOrder.length === 0) return favourites;
  const positions = new Map();
  favouritesOrder.forEach((taskId, position) => {
    if (!positions.has(taskId)) positions.set(taskId, position);
  });
  // Ordered tasks first by their place; the others follow in list order (the sort is stable).
  return favourites.sort((a, b) => {
    const aPlace = positions.get(a.id);
    const bPlace = positions.get(b.id);
    if (aPlace !== undefined && bPlace !== undefined) return aPlace - bPlace;
    if (aPlace !== undefined) return -1;
    if (bPlace !== undefined) return 1;
    return 0;
  });
}

// --- Calls into features that may not be there yet ---

// Remote pushes run without being waited for; their own code reports failures, and a late
// rejection only ends in the log.
function _startRemote(name, ...args) {
  try {
    const result = callIfDefined(name, ...args);
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error(`[Tasks] ${name} failed:`, error));
    }
  } catch (error) {
    console.error(`[Tasks] ${name} failed:`, error);
  }
}

function _rememberDeletedItem(record) {
  if (typeof lastDeletedItem !== 'undefined') lastDeletedItem = record;
}

// The toast's Undo acts on the last deletion; a toast about something else must not offer it.
function _showTaskToast(message, offerUndo) {
  showUndoToast(message);
  const $undoButton = document.getElementById('undo-btn');
  if ($undoButton !== null) $undoButton.classList.toggle('hidden', !offerUndo);
}

// --- Adding ---

function _firstListId() {
  return Object.keys(tabs).find((tabId) => isPlainObject(tabs[tabId])) ?? null;
}

function addTask(text) {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (trimmed === '') return;
  if (_currentTabOrNull() === null) switchToTab(createNewTab('New list'));

  const adding = currentView === 'favourites';
  const targetTabId = adding ? _firstListId() : currentTabId;
  const target = targetTabId === null ? null : tabs[targetTabId];
  if (!isPlainObject(target)) return;

  taskCounter += 1;
  const task = {
    id: `task_${taskCounter}`,
    text: trimmed,
    completed: false,
    isFavourite: adding,
    createdAt: new Date().toISOString(),
    expectedDuration: $durationInput.value === '' ? null : _minutesFromField($durationInput.value),
    actualDuration: null,
    basecampId: null,
  };
  if (!Array.isArray(target.tasks)) target.tasks = [];
  target.tasks.push(task);

  renderTasks();
  _revealTaskRow(task.id);
  try {
    saveData({ lists: [targetTabId] });
  } finally {
    // The task is in the list either way, so the row must not offer to add it a second time.
    _resetTaskInputRow();
  }
  // Remote work starts only once the change is saved.
  if (_isSet(target.basecampListId) && _isBasecampConnected()) _startRemote('createBasecampTodo', targetTabId, task);
}

// A task added to a long list lands below the fold: its row is scrolled into the list's view once it is in
// its place. The row's place is read in the next frame, which lays the page out anyway, rather than forcing
// a layout now.
function _revealTaskRow(taskId) {
  whenTaskRowPlaced(taskId, () => {
    const kept = _taskRows.get(taskId);
    const $row = kept !== undefined && kept.row.parentNode === $tasksContainer ? kept.row
      : $tasksContainer.querySelector(`.task-item[data-task-id="${CSS.escape(taskId)}"]`);
    if ($row === null) return;
    requestAnimationFrame(() => {
      if ($row.parentNode !== $tasksContainer) return;
      // Only the task list scrolls; the page around it stays put.
      const row = $row.getBoundingClientRect();
      const view = $tasksContainer.getBoundingClientRect();
      if (row.bottom > view.bottom) $tasksContainer.scrollTop += row.bottom - view.bottom;
      else if (row.top < view.top) $tasksContainer.scrollTop -= view.top - row.top;
    });
  });
}

function _resetTaskInputRow() {
  $newTaskInput.value = '';
  $durationInput.value = '';
  $durationContainer.classList.remove('visible', 'has-value');
  $durationTrigger.classList.remove('hidden');
  $durationInput.classList.add('hidden');
  $addTaskButton.disabled = true;
  $addTaskButton.classList.add('hidden');
}

function _onNewTaskTyping() {
  const hasText = $newTaskInput.value.trim() !== '';
  $addTaskButton.disabled = !hasText;
  $addTaskButton.classList.toggle('hidden', !hasText);
  $durationContainer.classList.toggle('visible', hasText);
}

function _openDurationField(value) {
  $durationTrigger.classList.add('hidden');
  $durationInput.classList.remove('hidden');
  if (value !== null) $durationInput.value = String(value);
  $durationContainer.classList.add('has-value');
  $durationInput.focus();
}

function _stepNewTaskDuration(direction) {
  const current = Number.parseInt($durationInput.value, 10);
  const next = snapDurationToStep(Number.isNaN(current) ? 0 : current, direction);
  $durationInput.value = String(_clampMinutes(next));
  $durationContainer.classList.add('has-value');
}

function _setupTaskInputRow() {
  $newTaskInput.addEventListener('input', _onNewTaskTyping);
  $newTaskInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    addTask($newTaskInput.value);
  });
  $addTaskButton.addEventListener('click', () => addTask($newTaskInput.value));

  // A click opens the field at 5 minutes; reaching the button by keyboard keeps a value already there.
  $durationTrigger.addEventListener('mousedown', () => {
    durationTriggerPressed = true;
  });
  $durationTrigger.addEventListener('click', () => {
    durationTriggerPressed = false;
    _openDurationField(DURATION_STEP_MINUTES);
  });
  $durationTrigger.addEventListener('focus', () => {
    if (durationTriggerPressed) return;
    _openDurationField($durationInput.value === '' ? DURATION_STEP_MINUTES : null);
  });
  $durationTrigger.addEventListener('blur', () => {
    durationTriggerPressed = false;
  });

  $durationInput.addEventListener('input', () => {
    $durationContainer.classList.toggle('has-value', $durationInput.value !== '');
  });
  $durationInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    $durationInput.blur();
  });
  $durationInput.addEventListener('blur', () => {
    if ($durationInput.value !== '') return;
    $durationInput.classList.add('hidden');
    $durationTrigger.classList.remove('hidden');
    $durationContainer.classList.remove('has-value');
  });

  for (const [$button, direction] of [[$durationIncrement, 'up'], [$durationDecrement, 'down']]) {
    // Keeping the focus in the field keeps the step buttons on screen between clicks.
    $button.addEventListener('mousedown', (event) => event.preventDefault());
    $button.addEventListener('click', () => _stepNewTaskDuration(direction));
  }
}

// --- Completing ---

function _findTaskRow(taskId) {
  return document.querySelector(`.task-item[data-task-id="${CSS.escape(taskId)}"]:not(.task-completion-ghost)`);
}

function toggleTask(taskId) {
  const context = getTaskContext(taskId);
  if (context === null) return;
  const { task, tab, tabId } = context;
  const now = new Date().toISOString();
  task.completed = !task.completed;
  if (task.completed) {
    task.completedAt = now;
  } else {
    const tasks = _tasksOf(tab);
    tasks.splice(tasks.indexOf(task), 1);
    tasks.unshift(task);
    task.completedAt = null;
  }
  task.statusChangedAt = now;

  const $row = _findTaskRow(taskId);
  if ($row !== null) {
    const $checkbox = $row.querySelector('.task-checkbox');
    if ($checkbox !== null) $checkbox.checked = task.completed;
    const $text = $row.querySelector('.task-text');
    if ($text !== null) $text.classList.toggle('completed', task.completed);
  }

  try {
    saveData({ lists: [tabId] });
    if (_isSet(tab.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
      _startRemote('updateBasecampCompletion', tabId, task);
    }
    if (_isSet(tab.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
      _startRemote('updateRemindersCompletion', task.remindersId, task.completed);
    }
  } finally {
    if ($row === null) {
      window.setTimeout(renderTasks, UNCOMPLETE_REDRAW_DELAY_MS);
    } else if (task.completed) {
      animateTaskCompletionToDone(taskId, $row);
    } else {
      animateTaskUncompleteToActive(taskId, $row);
    }
  }
}

function _setAnimationTarget(taskId, completed) {
  animationHiddenTargetTaskId = taskId;
  animationHiddenTargetCompletedState = completed;
}

function _clearAnimationTarget(taskId) {
  if (animationHiddenTargetTaskId !== taskId) return;
  animationHiddenTargetTaskId = null;
  animationHiddenTargetCompletedState = null;
}

function _startTaskAnimation(taskId) {
  _stopTaskAnimation(taskId);
  const animation = { timers: new Set(), frames: new Set(), nodes: new Set() };
  runningTaskAnimations.set(taskId, animation);
  return animation;
}

function _stopTaskAnimation(taskId) {
  const animation = runningTaskAnimations.get(taskId);
  if (animation === undefined) return;
  runningTaskAnimations.delete(taskId);
  for (const timer of animation.timers) window.clearTimeout(timer);
  for (const frame of animation.frames) window.cancelAnimationFrame(frame);
  for (const $node of animation.nodes) $node.remove();
  _clearAnimationTarget(taskId);
}

function _animationLater(animation, step, delayMs) {
  const timer = window.setTimeout(() => {
    animation.timers.delete(timer);
    step();
  }, delayMs);
  animation.timers.add(timer);
}

function _animationNextFrame(animation, step) {
  const frame = window.requestAnimationFrame(() => {
    animation.frames.delete(frame);
    step();
  });
  animation.frames.add(frame);
}

function _finishTaskAnimation(taskId, animation) {
  if (runningTaskAnimations.get(taskId) === animation) runningTaskAnimations.delete(taskId);
  for (const $node of animation.nodes) $node.remove();
  animation.nodes.clear();
  _clearAnimationTarget(taskId);
}

function _playCompletionPop($row) {
  const $text = $row.querySelector('.task-text');
  if ($text === null) return;
  $text.classList.remove('pre-complete-pop');
  void $text.offsetWidth; // a layout in between restarts the animation
  $text.classList.add('pre-complete-pop');
}

function _showCompletionParty(animation, $row) {
  const $anchor = $row.querySelector('.task-checkbox') || $row.querySelector('.task-text') || $row;
  const rect = $anchor.getBoundingClientRect();
  const $party = document.createElement('div');
  $party.className = 'task-completion-party';
  $party.textContent = '🎉';
  $party.setAttribute('aria-hidden', 'true');
  $party.style.left = `${Math.round(rect.left + rect.width / 2 - 9)}px`;
  $party.style.top = `${Math.round(rect.top - 22)}px`;
  document.body.append($party);
  animation.nodes.add($party);
  _animationLater(animation, () => {
    $party.remove();
    animation.nodes.delete($party);
  }, 1000);
}

// A copy of the row laid over it, so the real row can be redrawn in its new place underneath.
function _createRowGhost(animation, $row, transition) {
  const rect = $row.getBoundingClientRect();
  const $ghost = $row.cloneNode(true);
  for (const $withId of $ghost.querySelectorAll('[id]')) $withId.removeAttribute('id');
  noteTaskMenusShownIn($ghost);
  $ghost.classList.add('task-completion-ghost');
  $ghost.setAttribute('aria-hidden', 'true');
  Object.assign($ghost.style, {
    position: 'fixed',
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.width}px`,
    height: `${rect.height}px`,
    margin: '0',
    pointerEvents: 'none',
    zIndex: '2500',
    transformOrigin: 'top left',
    transition,
  });
  document.body.append($ghost);
  animation.nodes.add($ghost);
  $row.style.opacity = '0';
  $row.inert = true;
  return { $ghost, rect };
}

// Moves the copy onto the task's new row, then shows that row and draws the area once more.
function _flyGhostToRow(taskId, animation, ghost, $container, transition, cleanUpAfterMs) {
  _animationNextFrame(animation, () => {
    const $target = $container.querySelector(`.task-item[data-task-id="${CSS.escape(taskId)}"]`);
    if ($target === null) {
      _finishTaskAnimation(taskId, animation);
      return;
    }
    const to = $target.getBoundingClientRect();
    $target.classList.add('animation-target-hidden');
    const from = ghost.rect;
    const dx = to.left - from.left;
    const dy = to.top - from.top;
    const scaleX = from.width === 0 ? 1 : to.width / from.width;
    const scaleY = from.height === 0 ? 1 : to.height / from.height;
    ghost.$ghost.style.transition = transition;
    _animationNextFrame(animation, () => {
      ghost.$ghost.style.transform = `translate(${dx}px, ${dy}px) scale(${scaleX}, ${scaleY})`;
      ghost.$ghost.style.opacity = '0.98';
      _animationLater(animation, () => {
        $target.classList.remove('animation-target-hidden');
        _finishTaskAnimation(taskId, animation);
        renderTasks();
      }, cleanUpAfterMs);
    });
  });
}

function animateTaskCompletionToDone(taskId, sourceElement) {
  if (!sourceElement || !sourceElement.isConnected) {
    renderTasks();
    return;
  }
  const animation = _startTaskAnimation(taskId);
  _playCompletionPop(sourceElement);
  _showCompletionParty(animation, sourceElement);
  _animationLater(animation, () => {
    // A redraw in the meantime has already put the task in its place.
    if (!sourceElement.isConnected) {
      _finishTaskAnimation(taskId, animation);
      renderTasks();
      return;
    }
    const ghost = _createRowGhost(animation, sourceElement,
      'transform 280ms cubic-bezier(0.16, 1, 0.3, 1), opacity 280ms ease');
    _setAnimationTarget(taskId, true);
    renderTasks();
    _flyGhostToRow(taskId, animation, ghost, $doneTasks,
      'transform 430ms cubic-bezier(0.22, 1, 0.36, 1), opacity 430ms ease', 460);
  }, 800);
}

function animateTaskUncompleteToActive(taskId, sourceElement) {
  if (!sourceElement || !sourceElement.isConnected) {
    renderTasks();
    return;
  }
  const animation = _startTaskAnimation(taskId);
  const transition = 'transform 420ms cubic-bezier(0.22, 1, 0.36, 1), opacity 420ms ease';
  const ghost = _createRowGhost(animation, sourceElement, transition);
  _setAnimationTarget(taskId, false);
  renderTasks();
  _flyGhostToRow(taskId, animation, ghost, $tasksContainer, transition, 450);
}

// --- Deleting ---

function deleteTask(taskId) {
  const context = getTaskContext(taskId);
  if (context === null) return;
  const { task, tab, tabId } = context;
  const tasks = _tasksOf(tab);
  const index = tasks.indexOf(task);
  if (index === -1) return;

  _rememberDeletedItem({
    type: 'task',
    data: _deepCopy(task),
    index,
    tabId,
    basecampListId: _orNullValue(tab.basecampListId),
    remindersListId: _orNullValue(tab.remindersListId),
  });
  _showTaskToast('Task deleted', true);

  tasks.splice(index, 1);
  renderTasks();
  saveData({ lists: [tabId] });
  if (_isSet(tab.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
    _startRemote('deleteBasecampTodo', tabId, task.basecampId);
  }
  if (_isSet(tab.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
    _startRemote('deleteRemindersTask', task.remindersId);
  }
}

function _orNullValue(value) {
  return value === undefined ? null : value;
}

function clearCompletedTasks() {
  const tab = _currentTabOrNull();
  if (tab === null) return;
  const tasks = _tasksOf(tab);
  const completed = tasks.filter((task) => isPlainObject(task) && task.completed);
  if (completed.length === 0) return;

  _rememberDeletedItem({
    type: 'tasks_bulk',
    data: _deepCopy(completed),
    tabId: currentTabId,
    basecampListId: _orNullValue(tab.basecampListId),
    remindersListId: _orNullValue(tab.remindersListId),
  });
  const count = completed.length;
  _showTaskToast(`${count} completed task${count === 1 ? '' : 's'} deleted`, true);

  const listId = currentTabId;
  tab.tasks = tasks.filter((task) => !completed.includes(task));
  saveData();
  if (_isSet(tab.basecampListId) && _isBasecampConnected()) {
    for (const task of completed) {
      if (_isSet(task.basecampId)) _startRemote('deleteBasecampTodo', listId, task.basecampId);
    }
  }
  // Their reminders go too, or the next sync of the list would bring the tasks back.
  if (_isSet(tab.remindersListId) && _isRemindersConnected()) {
    for (const task of completed) {
      if (_isSet(task.remindersId)) _startRemote('deleteRemindersTask', task.remindersId);
    }
  }
  renderTasks();
}

// One listener on each task container; the row's own handlers have already taken text, duration and
// heart clicks, so what reaches here is the menu, the focus button and the checkbox.
function _onTaskContainerClick(event) {
  const $target = event.target instanceof Element ? event.target : null;
  const $row = $target === null ? null : $target.closest('[data-task-id]');
  if ($row === null || !event.currentTarget.contains($row)) return;
  const taskId = $row.dataset.taskId;

  if ($target.closest('.task-menu-btn') !== null) {
    event.stopPropagation();
    toggleTaskMenu($row);
    return;
  }
  const $menu = $target.closest('.task-menu');
  if ($menu !== null) {
    if ($target.closest('.delete-task-item') !== null) {
      deleteTask(taskId);
      closeTaskMenu($menu);
    } else if ($target.closest('.move-task-item') !== null) {
      showMoveTaskModal(taskId);
      closeTaskMenu($menu);
    }
    return;
  }
  const $focusButton = $target.closest('.focus-btn');
  if ($focusButton !== null) {
    if (!$row.classList.contains('completed-task')) callIfDefined('focusTask', taskId, $focusButton);
    return;
  }
  if ($target.closest('.task-checkbox') !== null) {
    toggleTask(taskId);
    return;
  }
  const $text = $target.closest('.task-text');
  if ($text !== null) {
    editTaskText(taskId, $text);
    return;
  }
  const $duration = $target.closest('.task-meta');
  if ($duration !== null) editTaskDuration(taskId, $duration);
}

// --- The Done section ---

function _currentDoneHeight() {
  const height = Number.parseFloat(getComputedStyle($doneContainer).maxHeight);
  return Number.isFinite(height) ? height : doneMaxHeight;
}

function _applyDoneSectionBox(height, padded) {
  $doneContainer.style.maxHeight = `${height}px`;
  $doneContainer.style.paddingTop = padded ? DONE_PADDING_TOP : '0';
  $doneContainer.style.paddingBottom = padded ? DONE_PADDING_BOTTOM : '0';
}

function toggleDoneSection() {
  const shown = _tasksForCurrentView();
  const completedCount = shown.message === null ? shown.completed.length : 0;
  const next = doneSectionToggleHeight(completedCount, _currentDoneHeight(), window.innerHeight);
  if (next === null) return;
  doneMaxHeight = next.height;
  _applyDoneSectionBox(next.height, next.expanded);
  saveData();
}

// The add-task bar shows while the pointer is over one of these, and hides while the task field has the focus.
// The page says so with classes on the bar: written as :has() rules on the page around the lists, every change
// of that focus or of that pointer's place made WebKit restyle the whole page (about 9 ms with 800 rows).
const ADD_TASK_BAR_AREAS = '#normal-mode .add-task-container, #normal-mode .done-container, #normal-mode .footer';

function _notePointerOver(target) {
  $addTaskResizer.classList.toggle('pointer-near', target instanceof Element && target.closest(ADD_TASK_BAR_AREAS) !== null);
}

function _watchAddTaskBarTriggers() {
  document.addEventListener('mouseover', (event) => _notePointerOver(event.target), true);
  document.addEventListener('mouseout', (event) => {
    // Nothing of the page is under the pointer any more: it left the window.
    if (event.relatedTarget === null) $addTaskResizer.classList.remove('pointer-near');
  }, true);
  $newTaskInput.addEventListener('focus', () => $addTaskResizer.classList.add('task-field-focused'));
  $newTaskInput.addEventListener('blur', () => $addTaskResizer.classList.remove('task-field-focused'));
  $addTaskResizer.classList.toggle('task-field-focused', document.activeElement === $newTaskInput);
}

function _onDoneResizeStart(event) {
  if (event.button !== 0) return;
  event.preventDefault();
  const startY = event.clientY;
  const startHeight = _currentDoneHeight();
  document.body.classList.add('done-resizing');
  $addTaskResizer.classList.add('dragging');
  $tasksContainer.style.pointerEvents = 'none';

  const onMove = (moveEvent) => {
    const height = doneSectionResizeHeight(startHeight, startY, moveEvent.clientY, window.innerHeight);
    doneMaxHeight = height;
    _applyDoneSectionBox(height, height !== 0);
  };
  const onEnd = (endEvent) => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onEnd);
    window.removeEventListener('blur', onEnd);
    document.body.classList.remove('done-resizing');
    $addTaskResizer.classList.remove('dragging');
    $tasksContainer.style.pointerEvents = '';
    // The layer over the window is gone; what the pointer is over now shows without waiting for it to move.
    if (endEvent.type === 'mouseup') _notePointerOver(document.elementFromPoint(endEvent.clientX, endEvent.clientY));
    saveData();
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onEnd);
  window.addEventListener('blur', onEnd);
}
