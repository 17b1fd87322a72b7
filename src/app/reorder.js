"use strict";

/* Pointer reordering of list tabs, group chips and active task rows with plain mouse events: the pressed
   element itself moves within its bar or list while the pointer moves, and on release the order the page
   shows is read back and stored. Completed tasks are never reordered. */

// A press becomes a drag once the pointer has left this square around the press point.
const REORDER_START_DISTANCE = 4;
// Clicks that end a tab or group drag must not open a dialog or switch.
const REORDER_CLICK_SUPPRESS_MS = 250;
// Presses inside these keep their own mouse handling and never start a drag.
const REORDER_INTERACTIVE_TARGETS =
  'input, button, a, textarea, select, [contenteditable="true"], .ql-editor, .ql-toolbar, .task-menu';

let pointerTabDrag = null;
let pointerGroupDrag = null;
let pointerTaskDrag = null;
let lastTaskDragPreview = '';

// ----- Debug output of the task drag -----

function isTaskDndDebugEnabled() {
  if (window.__debugTaskDnD === true) return true;
  try {
    return window.localStorage.getItem('debugTaskDnD') === '1';
  } catch {
    return false;
  }
}

function taskDndLog(...args) {
  if (isTaskDndDebugEnabled()) console.log('[TaskDnD]', ...args);
}

// ----- Shared pieces -----

function isPointerDragInteractiveTarget(target) {
  return target instanceof Element && target.closest(REORDER_INTERACTIVE_TARGETS) !== null;
}

function setPointerReorderActive(flag) {
  document.body.classList.toggle('is-reordering', Boolean(flag));
}

// The item whose centre lies nearest to the right of x (below y for the vertical form), or null for the end.
function _nearestItemAfter(container, selector, pointer, centreOf) {
  let best = null;
  let bestOffset = Number.NEGATIVE_INFINITY;
  for (const $item of container.querySelectorAll(selector)) {
    if ($item.classList.contains('dragging')) continue;
    const offset = pointer - centreOf($item.getBoundingClientRect());
    if (offset < 0 && offset > bestOffset) {
      bestOffset = offset;
      best = $item;
    }
  }
  return best;
}

function getDragAfterElement(container, x, selector) {
  return _nearestItemAfter(container, selector, x, (box) => box.left + box.width / 2);
}

function getDragAfterElementVertical(container, y, selector) {
  return _nearestItemAfter(container, selector, y, (box) => box.top + box.height / 2);
}

// Puts the element before the insertion point; the end is just before the container's end marker, if any.
function _placeDragged($element, $container, $after, endMarkerSelector) {
  if ($after !== null) {
    if ($after !== $element && $element.nextElementSibling !== $after) $container.insertBefore($element, $after);
    return;
  }
  const $end = $container.querySelector(`:scope > ${endMarkerSelector}`);
  if ($end !== null) {
    if ($element.nextElementSibling !== $end) $container.insertBefore($element, $end);
  } else if ($container.lastElementChild !== $element) {
    $container.append($element);
  }
}

function _isAnyReorderGoingOn() {
  return [pointerTabDrag, pointerGroupDrag, pointerTaskDrag].some((drag) => drag !== null && drag.hasStarted);
}

// Records a press on an item of the container; answers the drag state, or null when the press does not count.
function _pressOn(event, $container, itemSelector, idKey) {
  if (event.button !== 0) return null;
  if (isPointerDragInteractiveTarget(event.target)) return null;
  const $item = event.target instanceof Element ? event.target.closest(itemSelector) : null;
  if ($item === null || !$container.contains($item)) return null;
  const id = $item.dataset[idKey];
  if (typeof id !== 'string' || id === '') return null;
  return { element: $item, [idKey]: id, startX: event.clientX, startY: event.clientY, hasStarted: false };
}

// Answers true once the drag runs (starting it on this move when the pointer went far enough).
function _advanceDrag(drag, event) {
  if (drag.hasStarted) return true;
  const dx = Math.abs(event.clientX - drag.startX);
  const dy = Math.abs(event.clientY - drag.startY);
  if (dx < REORDER_START_DISTANCE && dy < REORDER_START_DISTANCE) return false;
  drag.hasStarted = true;
  drag.element.classList.add('dragging');
  setPointerReorderActive(true);
  return true;
}

function _endDrag(drag) {
  drag.element.classList.remove('dragging');
}

function _afterRelease() {
  if (!_isAnyReorderGoingOn()) setPointerReorderActive(false);
}

// ----- List tabs -----

function handleTabPointerDown(event) {
  const drag = _pressOn(event, $tabs, '.tab', 'tabId');
  if (drag !== null) pointerTabDrag = drag;
}

function handleTabPointerMove(event) {
  if (pointerTabDrag === null || !_advanceDrag(pointerTabDrag, event)) return;
  event.preventDefault();
  const $after = getDragAfterElement($tabs, event.clientX, '.tab');
  _placeDragged(pointerTabDrag.element, $tabs, $after, '.add-tab-btn-subtle');
}

function handleTabPointerUp() {
  const drag = pointerTabDrag;
  if (drag === null) return;
  pointerTabDrag = null;
  if (drag.hasStarted) {
    _endDrag(drag);
    saveTabOrderFromDOM();
    suppressTabClickUntil = Date.now() + REORDER_CLICK_SUPPRESS_MS;
  }
  _afterRelease();
}

// The bar's lists first, in the order shown; every other list follows in its previous order, so lists of
// other groups and any list the bar does not show keep their place after them.
function saveTabOrderFromDOM() {
  const shownIds = [...$tabs.querySelectorAll('.tab')]
    .map(($tab) => $tab.dataset.tabId)
    .filter((tabId) => typeof tabId === 'string' && Object.hasOwn(tabs, tabId));
  const reordered = {};
  for (const tabId of shownIds) reordered[tabId] = tabs[tabId];
  for (const tabId of Object.keys(tabs)) {
    if (!Object.hasOwn(reordered, tabId)) reordered[tabId] = tabs[tabId];
  }
  tabs = reordered;
  saveData();
}

// ----- Group chips -----

function handleGroupPointerDown(event) {
  const drag = _pressOn(event, $groups, '.group-tab', 'groupId');
  if (drag !== null) pointerGroupDrag = drag;
}

function handleGroupPointerMove(event) {
  if (pointerGroupDrag === null || !_advanceDrag(pointerGroupDrag, event)) return;
  event.preventDefault();
  const $after = getDragAfterElement($groups, event.clientX, '.group-tab');
  _placeDragged(pointerGroupDrag.element, $groups, $after, '.add-group-btn');
}

function handleGroupPointerUp() {
  const drag = pointerGroupDrag;
  if (drag === null) return;
  pointerGroupDrag = null;
  if (drag.hasStarted) {
    _endDrag(drag);
    saveGroupOrderFromDOM();
    suppressGroupClickUntil = Date.now() + REORDER_CLICK_SUPPRESS_MS;
  }
  _afterRelease();
}

function saveGroupOrderFromDOM() {
  let order = 0;
  for (const $chip of $groups.querySelectorAll('.group-tab')) {
    const groupId = $chip.dataset.groupId;
    if (typeof groupId !== 'string' || !_hasGroup(groupId)) continue;
    groups[groupId].order = order;
    order += 1;
  }
  saveData();
}

// ----- Task rows -----

function handleTaskPointerDown(event) {
  if (currentView !== 'lists' && currentView !== 'favourites') return;
  const drag = _pressOn(event, $tasksContainer, '.task-item', 'taskId');
  if (drag === null || drag.element.classList.contains('completed-task')) return;
  pointerTaskDrag = drag;
}

function _taskRowIds() {
  return [...$tasksContainer.querySelectorAll('.task-item')].map(($row) => $row.dataset.taskId).join(',');
}

function handleTaskPointerMove(event) {
  const drag = pointerTaskDrag;
  if (drag === null) return;
  const wasStarted = drag.hasStarted;
  if (!_advanceDrag(drag, event)) return;
  if (!wasStarted) taskDndLog('pointer-dragstart', { taskId: drag.taskId, currentView, currentTabId });
  event.preventDefault();
  const before = _taskRowIds();
  const $after = getDragAfterElementVertical($tasksContainer, event.clientY, '.task-item');
  _placeDragged(drag.element, $tasksContainer, $after, '.bottom-drag-target');
  const after = _taskRowIds();
  if (after !== before && after !== lastTaskDragPreview) {
    lastTaskDragPreview = after;
    taskDndLog('pointer-preview-order', after);
  }
}

function handleTaskPointerUp() {
  const drag = pointerTaskDrag;
  if (drag === null) return;
  pointerTaskDrag = null;
  if (drag.hasStarted) {
    _endDrag(drag);
    taskDndLog('pointer-drop', { taskId: drag.taskId, currentView, currentTabId });
    persistTaskOrderFromDOM();
  }
  _afterRelease();
}

// A list's tasks in the dragged order: the rows' active tasks as shown, then active tasks that are not drawn
// (nothing is dropped for not being on screen), then the completed ones in their previous relative order.
function reorderedTaskArray(tasks, shownIds) {
  const activeById = new Map();
  for (const task of tasks) {
    if (isPlainObject(task) && !task.completed && typeof task.id === 'string') activeById.set(task.id, task);
  }
  const placed = new Set();
  const result = [];
  for (const taskId of shownIds) {
    const task = activeById.get(taskId);
    if (task === undefined || placed.has(task)) continue;
    placed.add(task);
    result.push(task);
  }
  const isActive = (task) => isPlainObject(task) && !task.completed;
  for (const task of tasks) {
    if (isActive(task) && !placed.has(task)) result.push(task);
  }
  for (const task of tasks) {
    if (!isActive(task)) result.push(task);
  }
  return result;
}

function persistTaskOrderFromDOM() {
  const domTaskIds = [...$tasksContainer.querySelectorAll('.task-item')]
    .map(($row) => $row.dataset.taskId)
    .filter((taskId) => typeof taskId === 'string');
  taskDndLog('persist-order', { domTaskIds, currentView, currentTabId });
  if (domTaskIds.length === 0) return;

  if (currentView === 'favourites') {
    const activeFavourites = new Set(
      getAllFavouriteTasks().filter((task) => !task.completed).map((task) => task.id),
    );
    favouritesOrder = domTaskIds.filter((taskId) => activeFavourites.has(taskId));
    saveData();
    renderTasks();
    return;
  }

  const tab = _currentTabOrNull();
  if (tab === null) return;
  tab.tasks = reorderedTaskArray(_tasksOf(tab), domTaskIds);
  saveData();
  renderTasks();
}

// ----- Wiring -----

function _releaseAllDrags() {
  handleTabPointerUp();
  handleGroupPointerUp();
  handleTaskPointerUp();
}

function setupPointerReordering() {
  $tabs.addEventListener('mousedown', handleTabPointerDown);
  $groups.addEventListener('mousedown', handleGroupPointerDown);
  $tasksContainer.addEventListener('mousedown', handleTaskPointerDown);
  window.addEventListener('mousemove', (event) => {
    handleTabPointerMove(event);
    handleGroupPointerMove(event);
    handleTaskPointerMove(event);
  });
  window.addEventListener('mouseup', _releaseAllDrags);
  window.addEventListener('blur', _releaseAllDrags);
}
