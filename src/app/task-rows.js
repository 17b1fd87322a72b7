"use strict";

/* Task rows: drawing the rows of the list shown and of its Done section. Rows are kept between redraws by
   task id; their icons, menu and notes place, and the placing of rows in their containers. */

const TASK_SVG_NS = 'http://www.w3.org/2000/svg';

// Small line icons; every shape is fixed here, nothing from the document goes into them.
const TASK_ICONS = {
  menu: [['circle', { cx: 5, cy: 12, r: 1.6, fill: 'currentColor', stroke: 'none' }],
    ['circle', { cx: 12, cy: 12, r: 1.6, fill: 'currentColor', stroke: 'none' }],
    ['circle', { cx: 19, cy: 12, r: 1.6, fill: 'currentColor', stroke: 'none' }]],
  notes: [['path', { d: 'M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8z' }],
    ['polyline', { points: '14 3 14 8 19 8' }], ['line', { x1: 8.5, y1: 13, x2: 15.5, y2: 13 }],
    ['line', { x1: 8.5, y1: 16.5, x2: 13.5, y2: 16.5 }]],
  clockPlus: [['path', { d: 'M20.6 13.5A8.5 8.5 0 1 1 13.5 3.6' }], ['polyline', { points: '12 7 12 12 15 14' }],
    ['line', { x1: 19, y1: 2.5, x2: 19, y2: 8.5 }], ['line', { x1: 16, y1: 5.5, x2: 22, y2: 5.5 }]],
  heart: [['path', { d: 'M12 20.5s-7.5-4.6-9.2-9.3C1.6 7.9 3.7 4.5 7.1 4.5c2 0 3.6 1.1 4.9 2.9 1.3-1.8 2.9-2.9 4.9-2.9 3.4 0 5.5 3.4 4.3 6.7-1.7 4.7-9.2 9.3-9.2 9.3z' }]],
  focus: [['circle', { cx: 12, cy: 12, r: 8.5 }], ['circle', { cx: 12, cy: 12, r: 4.5 }],
    ['circle', { cx: 12, cy: 12, r: 1.2, fill: 'currentColor', stroke: 'none' }]],
  move: [['path', { d: 'M13 4H5.5A1.5 1.5 0 0 0 4 5.5v13A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V11' }],
    ['polyline', { points: '15 3 21 3 21 9' }], ['line', { x1: 11, y1: 13, x2: 21, y2: 3 }]],
  bin: [['polyline', { points: '4 7 20 7' }], ['path', { d: 'M9.5 7V4.5h5V7' }],
    ['path', { d: 'M6 7l1 12.5A1.5 1.5 0 0 0 8.5 21h7a1.5 1.5 0 0 0 1.5-1.5L18 7' }],
    ['line', { x1: 10, y1: 11, x2: 10, y2: 17 }], ['line', { x1: 14, y1: 11, x2: 14, y2: 17 }]],
  check: [['polyline', { points: '5 12.5 10 17.5 19 7' }]],
};

// Each icon is built once per size and copied from then on: a copy is one call into the engine, building
// it is dozens.
const _iconTemplates = new Map();

function _createIcon(name, size = 14) {
  const key = `${name}:${size}`;
  let $template = _iconTemplates.get(key);
  if ($template === undefined) {
    $template = _buildIcon(name, size);
    _iconTemplates.set(key, $template);
  }
  return $template.cloneNode(true);
}

function _buildIcon(name, size) {
  const $svg = document.createElementNS(TASK_SVG_NS, 'svg');
  for (const [key, value] of Object.entries({
    viewBox: '0 0 24 24', width: size, height: size, fill: 'none', stroke: 'currentColor', 'stroke-width': 2,
    'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true', class: `task-icon task-icon-${name}`,
  })) {
    $svg.setAttribute(key, String(value));
  }
  for (const [tag, attributes] of TASK_ICONS[name]) {
    const $shape = document.createElementNS(TASK_SVG_NS, tag);
    for (const [key, value] of Object.entries(attributes)) $shape.setAttribute(key, String(value));
    $svg.append($shape);
  }
  return $svg;
}

function _createIconButton(className, title, iconName) {
  const $button = document.createElement('button');
  $button.type = 'button';
  $button.className = className;
  $button.title = title;
  $button.setAttribute('aria-label', title);
  $button.append(_createIcon(iconName));
  return $button;
}

function _createDurationControl(task) {
  const label = _durationLabel(task);
  const $control = document.createElement('button');
  $control.type = 'button';
  $control.className = 'task-meta';
  if (label === null) {
    $control.classList.add('add-time');
    $control.title = task.completed ? 'Add actual duration' : 'Add duration';
    $control.setAttribute('aria-label', $control.title);
    $control.append(_createIcon('clockPlus', 13));
  } else {
    $control.textContent = label;
    if (task.completed) {
      $control.classList.add('actual-time');
    } else {
      $control.title = 'Click to edit duration';
    }
  }
  $control.addEventListener('click', (event) => {
    event.stopPropagation();
    editTaskDuration(task.id, $control);
  });
  return $control;
}

function _createTaskMenu() {
  const $menu = document.createElement('div');
  $menu.className = 'task-menu hidden';
  $menu.setAttribute('role', 'menu');
  for (const [className, iconName, label] of [['move-task-item', 'move', 'Move to...'], ['delete-task-item', 'bin', 'Delete']]) {
    const $item = document.createElement('button');
    $item.type = 'button';
    $item.className = className;
    $item.setAttribute('role', 'menuitem');
    const $label = document.createElement('span');
    $label.textContent = label;
    $item.append(_createIcon(iconName), $label);
    $menu.append($item);
  }
  return $menu;
}

function ensureTaskMenu($row) {
  let $menu = $row.querySelector('.task-menu');
  const $hoverGroup = $row.querySelector('.task-hover-actions');
  if ($menu === null && $hoverGroup !== null) {
    $menu = _createTaskMenu();
    $hoverGroup.append($menu);
  }
  return $menu;
}

function ensureNotesContainer($row, taskId) {
  let $notes = $row.querySelector('.notes-container');
  if ($notes === null) {
    $notes = document.createElement('div');
    $notes.className = 'notes-container';
    $notes.id = `notes-${taskId}`;
    const $frame = document.createElement('div');
    $frame.className = 'notes-editor-frame';
    const $editorPlace = document.createElement('div');
    $editorPlace.className = 'notes-editor';
    $editorPlace.id = `editor-${taskId}`;
    $frame.append($editorPlace);
    $notes.append($frame);
    $row.append($notes);
    // Its closed height is laid out first, so opening it slides as it always did.
    void $notes.offsetHeight;
  }
  return $notes;
}

function _isFocusActive(taskId) {
  return typeof activeFocusTaskIds !== 'undefined' && activeFocusTaskIds instanceof Set && activeFocusTaskIds.has(taskId);
}

// Presses on the row's own controls and its notes stay with them: they never start a drag of the row.
const ROW_OWN_PRESS_TARGETS = 'input, button, textarea, select, a, [contenteditable="true"], .notes-container, .task-menu';

function createTaskElement(task) {
  const completed = Boolean(task.completed);
  const hasNotes = _hasNotes(task.notes);
  const durationSet = _durationLabel(task) !== null;

  const $row = document.createElement('div');
  $row.className = 'task-item';
  if (completed) $row.classList.add('completed-task');
  $row.dataset.taskId = task.id;
  if (animationHiddenTargetTaskId === task.id && animationHiddenTargetCompletedState === completed) {
    $row.classList.add('animation-target-hidden');
  }

  const $checkbox = document.createElement('input');
  $checkbox.type = 'checkbox';
  $checkbox.className = 'task-checkbox';
  $checkbox.checked = completed;
  $checkbox.setAttribute('aria-label', completed ? 'Mark as not done' : 'Mark as done');

  const $text = document.createElement('span');
  $text.className = 'task-text';
  if (completed) $text.classList.add('completed');
  $text.textContent = task.text;
  $text.addEventListener('click', (event) => {
    event.stopPropagation();
    editTaskText(task.id, $text);
  });

  const $notesButton = _createIconButton('notes-btn', 'Add/Edit Notes', 'notes');
  if (hasNotes) $notesButton.classList.add('has-notes');
  $notesButton.addEventListener('click', () => _toggleTaskNotes($row, task.id));
  const $durationControl = _createDurationControl(task);

  const $hoverGroup = document.createElement('div');
  $hoverGroup.className = 'task-hover-actions';
  $hoverGroup.append(_createIconButton('task-menu-btn', 'Task options', 'menu'));
  if (!hasNotes) $hoverGroup.append($notesButton);
  if (!durationSet) $hoverGroup.append($durationControl);
  // The menu and the notes place are made when first opened (ensureTaskMenu, ensureNotesContainer): few rows
  // ever show them, and a long list would otherwise carry them in every row.

  const $shownGroup = document.createElement('div');
  $shownGroup.className = 'task-shown-actions';
  if (hasNotes) $shownGroup.append($notesButton);
  if (durationSet) $shownGroup.append($durationControl);
  const $favouriteButton = _createIconButton('fav-btn', 'Toggle Favourite', 'heart');
  if (task.isFavourite === true) $favouriteButton.classList.add('active');
  $favouriteButton.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleTaskFavourite(task.id);
  });
  $shownGroup.append($favouriteButton);
  if (!completed) {
    const inFocus = _isFocusActive(task.id);
    const $focusButton = _createIconButton('focus-btn', inFocus ? 'Exit focus mode' : 'Focus on this task', 'focus');
    if (inFocus) $focusButton.classList.add('active-focus');
    $shownGroup.append($focusButton);
  }

  const $actions = document.createElement('div');
  $actions.className = 'task-actions';
  $actions.append($hoverGroup, $shownGroup);

  const $main = document.createElement('div');
  $main.className = 'task-main';
  $main.append($checkbox, $text, $actions);

  $row.append($main);
  $row.addEventListener('mousedown', (event) => {
    if (event.target instanceof Element && event.target.closest(ROW_OWN_PRESS_TARGETS) !== null) event.stopPropagation();
  });
  return $row;
}

// Rows are kept between redraws, by task id, and a redraw builds only the rows whose task shows differently
// since. A row changed by anything but a redraw (an open notes editor, a text being edited, an animation, a
// drag) is built anew at the next redraw, so the screen is what a redraw of every row would show.
const _taskRows = new Map();
const _changedRows = new WeakSet();
let _rowWatcher = null;

function _noteChangedRows(records) {
  for (const record of records) {
    const target = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
    const $row = target === null ? null : target.closest('.task-item');
    if ($row !== null) _changedRows.add($row);
    for (const node of [...record.addedNodes, ...record.removedNodes]) {
      if (node.nodeType === Node.ELEMENT_NODE && node.classList.contains('task-item')) _changedRows.add(node);
    }
  }
}

function _watchTaskRows() {
  if (!_containerScrollTop.has($tasksContainer)) {
    _trackScrollOf($tasksContainer);
    _trackScrollOf($doneTasks);
  }
  if (_rowWatcher !== null || typeof MutationObserver !== 'function') return;
  _rowWatcher = new MutationObserver(_noteChangedRows);
  const watched = { subtree: true, childList: true, attributes: true, characterData: true };
  _rowWatcher.observe($tasksContainer, watched);
  _rowWatcher.observe($doneTasks, watched);
}

// Everything a row shows of its task.
function _taskRowLook(task) {
  const completed = Boolean(task.completed);
  return JSON.stringify([task.id, task.text, completed, _hasNotes(task.notes), _durationLabel(task),
    task.isFavourite === true, !completed && _isFocusActive(task.id),
    animationHiddenTargetTaskId === task.id && animationHiddenTargetCompletedState === completed]);
}

function _keptRowFits(kept, task, look, used) {
  return kept !== undefined && kept.look === look && !used.has(kept.row) && !_changedRows.has(kept.row)
    && kept.checkbox.checked === Boolean(task.completed);
}

function _keepTaskRow(task, $row, look) {
  _taskRows.set(task.id, { row: $row, look, checkbox: $row.querySelector('.task-checkbox') });
}

function _taskRowFor(task, used, look = _taskRowLook(task)) {
  const kept = _taskRows.get(task.id);
  if (_keptRowFits(kept, task, look, used)) {
    used.add(kept.row);
    return kept.row;
  }
  const $row = createTaskElement(task);
  if (kept === undefined || !used.has(kept.row)) _keepTaskRow(task, $row, look);
  used.add($row);
  return $row;
}

// ===== Rows drawn later =====
// A redraw that would build a great many rows (a long list switched to, the first drawing) builds the rows
// in and near the view at once, and the rest in order in short slices while the page is idle, so the list
// shows in the next frame. A redraw meanwhile carries on from the rows already built.

const ROWS_ALWAYS_AT_ONCE = 40;
const ROW_HEIGHT_AT_LEAST = 30;
const ROWS_BEYOND_VIEW = 10;
const ROW_SLICE_MS = 6;
let _rowsLaterHandle = null;
const _containerScrollTop = new Map();

function _trackScrollOf($container) {
  _containerScrollTop.set($container, 0);
  $container.addEventListener('scroll', () => _containerScrollTop.set($container, $container.scrollTop), { passive: true });
}

// How many rows from the top cover the view and a little more: the scroll position is the one last seen
// (reading it here would force a layout), and no row is lower than ROW_HEIGHT_AT_LEAST.
function _rowsNearView($container) {
  const top = _containerScrollTop.get($container) || 0;
  return Math.ceil((top + window.innerHeight) / ROW_HEIGHT_AT_LEAST) + ROWS_BEYOND_VIEW;
}

// The rows of these tasks, in order; those left for later are missing. Answers whether any was left.
function _rowsOf($container, tasks, used, rows) {
  const looks = tasks.map(_taskRowLook);
  const nearView = _rowsNearView($container);
  let toBuild = 0;
  for (let i = nearView; i < tasks.length; i += 1) {
    if (!_keptRowFits(_taskRows.get(tasks[i].id), tasks[i], looks[i], used)) toBuild += 1;
  }
  const later = toBuild > ROWS_ALWAYS_AT_ONCE;
  let leftOut = false;
  tasks.forEach((task, i) => {
    if (later && i >= nearView && !_keptRowFits(_taskRows.get(task.id), task, looks[i], used)) {
      leftOut = true;
      return;
    }
    rows.push(_taskRowFor(task, used, looks[i]));
  });
  return leftOut;
}

function _cancelRowsLater() {
  if (_rowsLaterHandle === null) return;
  whenIdle.stop(_rowsLaterHandle);
  _rowsLaterHandle = null;
}

function _drawRowsLater() {
  _cancelRowsLater();
  _rowsLaterHandle = whenIdle.start(() => {
    _rowsLaterHandle = null;
    if (_buildRowsLeft()) _drawRowsLater();
    else _rowsAllPlaced();
  });
}

let _afterRowsPlaced = null;

function _rowsAllPlaced() {
  const then = _afterRowsPlaced;
  _afterRowsPlaced = null;
  if (then !== null) then();
}

// Runs `then` once the task's row is in its place: now, or when the rows left for later are all built.
function whenTaskRowPlaced(taskId, then) {
  const kept = _taskRows.get(taskId);
  if (_rowsLaterHandle === null || (kept !== undefined && kept.row.isConnected)) {
    then();
    return;
  }
  _afterRowsPlaced = then;
}

// Builds rows left for later, in order, into their places, for a slice of time. Rows already shown stay as
// they are. Answers whether rows are still left.
function _buildRowsLeft() {
  const shown = _tasksForCurrentView();
  if (shown.message !== null) return false;
  if (_rowWatcher !== null) _noteChangedRows(_rowWatcher.takeRecords());
  const start = performance.now();
  let left = false;
  try {
    for (const [$container, tasks] of [[$tasksContainer, shown.active], [$doneTasks, shown.completed]]) {
      // The rows already there, by task id, in order (an id may be on more than one task).
      const present = new Map();
      for (const $row of $container.children) {
        const taskId = $row.dataset.taskId;
        if (taskId === undefined || $row.classList.contains('task-completion-ghost')) continue;
        if (!present.has(taskId)) present.set(taskId, []);
        present.get(taskId).push($row);
      }
      let $previous = null;
      for (const task of tasks) {
        const $present = present.has(task.id) ? present.get(task.id).shift() : undefined;
        if ($present !== undefined) {
          $previous = $present;
          continue;
        }
        if (performance.now() - start >= ROW_SLICE_MS) {
          left = true;
          break;
        }
        const $row = createTaskElement(task);
        if (!_taskRows.has(task.id)) _keepTaskRow(task, $row, _taskRowLook(task));
        $container.insertBefore($row, $previous === null ? $container.firstChild : $previous.nextSibling);
        $previous = $row;
      }
    }
  } finally {
    // Rows placed here are not changes to the rows.
    if (_rowWatcher !== null) _rowWatcher.takeRecords();
  }
  return left;
}


// Makes the container hold exactly these nodes in this order. Nodes not wanted are removed first; of the
// rest, the longest run already in order stays where it is and only the others are moved, so one row
// added, removed, replaced or moved costs one change to the container, whatever its length.
function _placeChildren($container, nodes) {
  const wanted = new Map();
  nodes.forEach((node, index) => wanted.set(node, index));
  const order = [];
  if (!nodes.some((node) => node.parentNode === $container)) {
    // Nothing stays (another list shown): one call replaces it all.
    const $all = document.createDocumentFragment();
    for (const node of nodes) $all.appendChild(node);
    $container.replaceChildren($all);
    return;
  }
  for (let $child = $container.firstChild; $child !== null;) {
    const $next = $child.nextSibling;
    const index = wanted.get($child);
    if (index === undefined) $child.remove();
    else order.push(index);
    $child = $next;
  }
  const staying = new Set(longestIncreasingRun(order).map((position) => order[position]));
  let $before = null;
  for (let index = nodes.length - 1; index >= 0; index -= 1) {
    if (!staying.has(index)) $container.insertBefore(nodes[index], $before);
    $before = nodes[index];
  }
}

function _emptyStateMessage(message) {
  const $message = document.createElement('div');
  $message.className = 'empty-state';
  $message.textContent = message;
  return $message;
}

function renderTasks() {
  _watchTaskRows();
  _cancelRowsLater();
  if (_rowWatcher !== null) _noteChangedRows(_rowWatcher.takeRecords());
  updateTaskMenuOpenState();
  const used = new Set();
  try {
    if (_drawTaskRows(used)) _drawRowsLater();
    else _rowsAllPlaced();
  } finally {
    for (const [taskId, kept] of _taskRows) if (!used.has(kept.row)) _taskRows.delete(taskId);
    // The redraw's own changes are not changes to the rows.
    if (_rowWatcher !== null) _rowWatcher.takeRecords();
  }
}

// Answers whether rows were left to be built later.
function _drawTaskRows(used) {
  const shown = _tasksForCurrentView();
  if (shown.message !== null) {
    _placeChildren($tasksContainer, [_emptyStateMessage(shown.message)]);
    _placeChildren($doneTasks, []);
    $doneContainer.classList.add('hidden');
    return false;
  }

  let leftOut = false;

  if (shown.active.length === 0) {
    _placeChildren($tasksContainer, [_emptyStateMessage('All tasks completed! 🎉')]);
  } else {
    const $endMarker = document.createElement('div');
    $endMarker.className = 'bottom-drag-target';
    const rows = [];
    leftOut = _rowsOf($tasksContainer, shown.active, used, rows);
    _placeChildren($tasksContainer, [...rows, $endMarker]);
  }

  const completed = shown.completed;
  if (completed.length === 0) {
    _placeChildren($doneTasks, []);
    $doneContainer.classList.add('hidden');
    return leftOut;
  }
  $doneContainer.classList.remove('hidden');
  const doneRows = [];
  if (_rowsOf($doneTasks, completed, used, doneRows)) leftOut = true;
  _placeChildren($doneTasks, doneRows);
  $deleteAllBtn.classList.toggle('hidden', completed.length < 2 || currentView === 'favourites');
  $doneTaskCount.textContent = _countedTasks(completed.length);
  const totalMs = completed.reduce((sum, task) => sum + (_isDurationSet(task.actualDuration) ? task.actualDuration : 0), 0);
  if (totalMs > 0) {
    $doneTimeSpent.textContent = _formatTimeSpent(totalMs);
    $doneTimeSpent.classList.remove('hidden');
  } else {
    $doneTimeSpent.textContent = '';
    $doneTimeSpent.classList.add('hidden');
  }
  return leftOut;
}

