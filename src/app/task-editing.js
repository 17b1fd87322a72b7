"use strict";

/* Task editing: texts and durations in place, the task menu, moving a task to another
   list, notes in the rich-text editor, favourites, and the task area's listeners. */

// --- Editing a task's text ---

// Ends an edit in place once: the keep key (Enter) or leaving the field saves it, Escape drops it;
// either way the tasks are drawn again.
function _endEditInPlace($field, save, isKeepKey) {
  let ended = false;
  const endEdit = (keep) => {
    if (ended) return;
    ended = true;
    if (keep) save();
    // The field lets go of the focus before the redraw takes it away: WebKit draws the next frame many times
    // more slowly after a focused field was removed than after one that was blurred first.
    if (document.activeElement === $field) $field.blur();
    renderTasks();
  };
  $field.addEventListener('keydown', (event) => {
    if (isKeepKey(event)) {
      event.preventDefault();
      endEdit(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      endEdit(false);
    }
  });
  $field.addEventListener('blur', () => endEdit(true));
}

function editTaskText(taskId, $text) {
  const context = getTaskContext(taskId);
  if (context === null || !$text || !$text.isConnected) return;

  const $input = document.createElement('textarea');
  $input.className = 'task-edit-input';
  $input.rows = 1;
  $input.value = context.task.text;
  $input.setAttribute('aria-label', 'Task text');
  const fitHeight = () => {
    $input.style.height = 'auto';
    $input.style.height = `${$input.scrollHeight}px`;
  };

  $input.addEventListener('input', fitHeight);
  $input.addEventListener('mousedown', (event) => event.stopPropagation());
  _endEditInPlace($input, () => _saveTaskText(taskId, $input.value),
    (event) => event.key === 'Enter' && !event.shiftKey && !event.isComposing);

  $text.replaceWith($input);
  fitHeight();
  $input.focus();
  $input.setSelectionRange($input.value.length, $input.value.length);
}

function _saveTaskText(taskId, value) {
  const text = String(value).trim();
  // The task is found again: the document may have been reloaded while the field was open.
  const context = getTaskContext(taskId);
  if (text === '' || context === null || context.task.text === text) return;
  const { task, tab, tabId } = context;
  task.text = text;
  saveData({ lists: [tabId] });
  if (_isSet(tab.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
    _startRemote('updateBasecampTodoText', tabId, task);
  }
  if (_isSet(tab.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
    _startRemote('updateRemindersTitle', task.remindersId, text);
  }
  // Other windows showing this task (a focus panel) rename it; the main window reloads.
  callIfDefined('noteOwnTaskUpdate', taskId, text);
  vornIpc.send('task-updated', { taskId, text });
}

// --- Editing a duration ---

function editTaskDuration(taskId, $control) {
  const context = getTaskContext(taskId);
  if (context === null || !$control || !$control.isConnected) return;
  const task = context.task;
  let startValue = '';
  if ($control.classList.contains('add-time')) {
    startValue = DURATION_STEP_MINUTES;
  } else if (task.completed && _isDurationSet(task.actualDuration)) {
    startValue = Math.round(task.actualDuration / MS_PER_MINUTE);
  } else if (typeof task.expectedDuration === 'number') {
    startValue = task.expectedDuration;
  }

  const $editor = document.createElement('div');
  $editor.className = 'duration-input-container visible task-duration-edit';
  const $field = document.createElement('input');
  $field.type = 'number';
  $field.className = 'task-duration-input';
  $field.min = '1';
  $field.max = String(MAX_DURATION_MINUTES);
  $field.placeholder = '15m';
  $field.value = String(startValue);
  $field.setAttribute('aria-label', task.completed ? 'Actual duration in minutes' : 'Expected duration in minutes');
  $editor.classList.toggle('has-value', $field.value !== '');
  const $unit = document.createElement('span');
  $unit.className = 'duration-label';
  $unit.textContent = 'm';
  const $spinner = document.createElement('div');
  $spinner.className = 'duration-spinner';
  const $up = _createStepButton('Increase duration', 'M1 5l4-4 4 4');
  const $down = _createStepButton('Decrease duration', 'M1 1l4 4 4-4');
  $spinner.append($up, $down);
  $editor.append($field, $unit, $spinner);

  $editor.addEventListener('mousedown', (event) => event.stopPropagation());
  $editor.addEventListener('click', (event) => event.stopPropagation());
  for (const $button of [$up, $down]) {
    // The focus stays in the field, so stepping does not end the edit.
    $button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  $up.addEventListener('click', () => {
    const current = Number.parseInt($field.value, 10);
    $field.value = String(_clampMinutes((Number.isNaN(current) ? 0 : current) + 1));
    $editor.classList.add('has-value');
  });
  $down.addEventListener('click', () => {
    const current = Number.parseInt($field.value, 10);
    if (Number.isNaN(current) || current <= 0) {
      $field.value = '0';
      return;
    }
    $field.value = String(_clampMinutes(current - 1));
    $editor.classList.add('has-value');
  });
  $field.addEventListener('input', () => $editor.classList.toggle('has-value', $field.value !== ''));
  _endEditInPlace($field, () => _saveTaskDuration(taskId, $field.value), (event) => event.key === 'Enter');

  $control.replaceWith($editor);
  $field.focus();
  $field.select();
}

function _createStepButton(label, path) {
  const $button = document.createElement('button');
  $button.type = 'button';
  $button.className = 'duration-step-btn';
  $button.tabIndex = -1;
  $button.title = label;
  $button.setAttribute('aria-label', label);
  const $svg = document.createElementNS(TASK_SVG_NS, 'svg');
  $svg.setAttribute('viewBox', '0 0 10 6');
  $svg.setAttribute('width', '8');
  $svg.setAttribute('height', '5');
  $svg.setAttribute('aria-hidden', 'true');
  const $path = document.createElementNS(TASK_SVG_NS, 'path');
  $path.setAttribute('d', path);
  $path.setAttribute('fill', 'none');
  $path.setAttribute('stroke', 'currentColor');
  $path.setAttribute('stroke-width', '1.5');
  $svg.append($path);
  $button.append($svg);
  return $button;
}

function _saveTaskDuration(taskId, value) {
  const context = getTaskContext(taskId);
  if (context === null) return;
  const task = context.task;
  const minutes = String(value).trim() === '' ? null : _minutesFromField(value);
  if (task.completed) {
    task.actualDuration = minutes === null ? null : minutes * MS_PER_MINUTE;
  } else {
    task.expectedDuration = minutes;
  }
  saveData();
}

// --- The task menu ---

// The task menus shown, so that a redraw of a long list need not search the whole page for them. A menu is
// shown only by toggleTaskMenu, or in the copy of its row that a completion lays over the list. A row a redraw
// leaves out of the page is never put back (later redraws build new rows), so a menu no longer in the page
// is dropped.
const _shownTaskMenus = new Set();

function _taskMenusShown() {
  for (const $menu of _shownTaskMenus) {
    if (!$menu.isConnected || $menu.classList.contains('hidden')) _shownTaskMenus.delete($menu);
  }
  return [..._shownTaskMenus];
}

function noteTaskMenusShownIn($copy) {
  for (const $menu of $copy.querySelectorAll('.task-menu:not(.hidden)')) _shownTaskMenus.add($menu);
}

function updateTaskMenuOpenState() {
  document.body.classList.toggle('task-menu-open', _taskMenusShown().length > 0);
}

function closeTaskMenu($menu) {
  if (!$menu) return;
  $menu.classList.add('hidden');
  const $row = $menu.closest('.task-item');
  if ($row !== null) $row.classList.remove('has-open-menu');
  updateTaskMenuOpenState();
}

function closeAllTaskMenus() {
  for (const $menu of _taskMenusShown()) closeTaskMenu($menu);
}

function toggleTaskMenu($row) {
  const $menu = ensureTaskMenu($row);
  const $button = $row.querySelector('.task-menu-btn');
  if ($menu === null || $button === null) return;
  const opening = $menu.classList.contains('hidden');
  for (const $open of _taskMenusShown()) {
    if ($open !== $menu) closeTaskMenu($open);
  }
  if (!opening) {
    closeTaskMenu($menu);
    return;
  }
  $menu.classList.remove('hidden');
  _shownTaskMenus.add($menu);
  $row.classList.add('has-open-menu');
  updateTaskMenuOpenState();
  _placeTaskMenu($menu, $button);
}

// The menu hangs below its button; near the bottom of the window (the Done list) it opens upwards.
function _placeTaskMenu($menu, $button) {
  const button = $button.getBoundingClientRect();
  // Placed at 0, 0 first: where that lands is the origin of the box the menu is positioned in.
  $menu.style.left = '0px';
  $menu.style.top = '0px';
  const frame = $menu.getBoundingClientRect();
  const width = $menu.offsetWidth;
  const height = $menu.offsetHeight;
  const gap = 4;
  let top = button.bottom + gap;
  if (top + height > window.innerHeight - 8 && button.top - gap - height >= 8) top = button.top - gap - height;
  const left = Math.max(8, Math.min(button.right - width, window.innerWidth - width - 8));
  $menu.style.left = `${left - frame.left}px`;
  $menu.style.top = `${top - frame.top}px`;
}

function _onDocumentClickForTaskMenus(event) {
  const $target = event.target instanceof Element ? event.target : null;
  if ($target !== null && $target.closest('.task-menu-btn, .task-menu') !== null) return;
  closeAllTaskMenus();
}

// --- Moving a task to another list ---

function _closeMoveTaskModal() {
  const $modal = document.getElementById('move-task-modal');
  if ($modal !== null) $modal.remove();
  document.removeEventListener('keydown', _onMoveTaskModalKey, true);
}

function _onMoveTaskModalKey(event) {
  if (event.key !== 'Escape') return;
  event.preventDefault();
  event.stopPropagation();
  _closeMoveTaskModal();
}

function showMoveTaskModal(taskId) {
  const context = getTaskContext(taskId);
  if (context === null) return;
  const candidates = Object.entries(tabs).filter(([tabId, tab]) => tabId !== context.tabId && isPlainObject(tab));
  if (candidates.length === 0) {
    window.alert('No other lists available to move to.');
    return;
  }
  _closeMoveTaskModal();

  const $overlay = document.createElement('div');
  $overlay.id = 'move-task-modal';
  $overlay.className = 'modal-overlay';
  const $box = document.createElement('div');
  $box.className = 'modal-content';
  $box.setAttribute('role', 'dialog');
  $box.setAttribute('aria-modal', 'true');
  $box.setAttribute('aria-labelledby', 'move-task-title');
  const $heading = document.createElement('h3');
  $heading.id = 'move-task-title';
  $heading.textContent = 'Move task to...';
  const $select = document.createElement('select');
  $select.id = 'move-task-select';
  $select.className = 'modal-select';
  $select.setAttribute('aria-label', 'List');
  for (const [tabId, tab] of candidates) {
    const $option = document.createElement('option');
    $option.value = tabId;
    $option.textContent = typeof tab.name === 'string' ? tab.name : '';
    $select.append($option);
  }
  const $buttons = document.createElement('div');
  $buttons.className = 'modal-buttons';
  const $cancel = document.createElement('button');
  $cancel.type = 'button';
  $cancel.id = 'cancel-move-btn';
  $cancel.className = 'modal-btn cancel-btn';
  $cancel.textContent = 'Cancel';
  const $confirm = document.createElement('button');
  $confirm.type = 'button';
  $confirm.id = 'confirm-move-btn';
  $confirm.className = 'modal-btn create-btn';
  $confirm.textContent = 'Move';
  $buttons.append($cancel, $confirm);
  $box.append($heading, $select, $buttons);
  $overlay.append($box);

  $cancel.addEventListener('click', _closeMoveTaskModal);
  $overlay.addEventListener('click', (event) => {
    if (event.target === $overlay) _closeMoveTaskModal();
  });
  $confirm.addEventListener('click', () => {
    const targetTabId = $select.value;
    if (targetTabId === '') return;
    if (!moveTaskToList(taskId, targetTabId)) {
      _closeMoveTaskModal();
      return;
    }
    _closeMoveTaskModal();
    renderTasks();
    _showTaskToast(`Task moved to "${tabs[targetTabId].name}"`, false);
  });

  (document.querySelector('.app-container') || document.body).append($overlay);
  document.addEventListener('keydown', _onMoveTaskModalKey, true);
  $select.focus();
}

function moveTaskToList(taskId, targetTabId) {
  const context = getTaskContext(taskId);
  if (context === null || targetTabId === context.tabId || !Object.hasOwn(tabs, targetTabId)) return false;
  const target = tabs[targetTabId];
  if (!isPlainObject(target)) return false;
  const { task, tab, tabId } = context;

  const plan = planRemoteLinksForMove(tab, target, task, {
    basecamp: _isBasecampConnected(),
    reminders: _isRemindersConnected(),
  });
  const remoteBasecampId = task.basecampId;
  const remoteRemindersId = task.remindersId;
  if (plan.basecamp === 'delete-and-clear' || plan.basecamp === 'clear') task.basecampId = null;
  if (plan.reminders === 'delete-and-clear' || plan.reminders === 'clear') task.remindersId = null;

  const tasks = _tasksOf(tab);
  tasks.splice(tasks.indexOf(task), 1);
  if (!Array.isArray(target.tasks)) target.tasks = [];
  target.tasks.push(task);
  // The move is saved before the remote items go: a failed save throws here, and the links stay intact.
  saveData();
  if (plan.basecamp === 'delete-and-clear') _startRemote('deleteBasecampTodo', tabId, remoteBasecampId);
  if (plan.reminders === 'delete-and-clear') _startRemote('deleteRemindersTask', remoteRemindersId);
  return true;
}

// --- Notes ---

// Plain-text notes (from the reminders store) keep their line breaks; rich notes go through the editor's
// own parser, which keeps only what the editor can show.
function _looksLikeHtml(text) {
  return /<\/?[a-z][a-z0-9-]*(\s[^<>]*)?\/?>/i.test(text);
}

// Filling the editor is not an edit: it is silent, so the stored notes and their time stay as they are.
function _fillNotesEditor(editor, notes) {
  const { quill } = editor;
  if (_hasNotes(notes)) {
    if (_looksLikeHtml(notes)) {
      quill.setContents(quill.clipboard.convert({ html: notes, text: '' }), 'silent');
    } else {
      quill.setText(notes, 'silent');
    }
  } else {
    quill.setText('', 'silent');
  }
  quill.history.clear();
  editor.shownNotes = notes;
}

function _createNotesEditor($row, taskId) {
  if (typeof Quill !== 'function') {
    console.error('[Tasks] The notes editor is not available');
    return null;
  }
  const $frame = $row.querySelector('.notes-editor-frame');
  const $place = $row.querySelector('.notes-editor');
  const quill = new Quill($place, {
    theme: 'snow',
    placeholder: 'Add notes...',
    bounds: $frame,
    modules: {
      toolbar: [['bold', 'italic', 'underline', 'strike'], [{ list: 'ordered' }, { list: 'bullet' }], ['link']],
    },
  });
  const $done = document.createElement('button');
  $done.type = 'button';
  $done.className = 'notes-done-btn';
  $done.title = 'Done editing';
  $done.setAttribute('aria-label', 'Done editing');
  $done.append(_createIcon('check', 14));
  $done.addEventListener('click', () => {
    quill.blur();
    $frame.classList.remove('active');
  });
  $frame.append($done);

  const editor = { quill, $frame, shownNotes: null };
  quill.on('selection-change', (range) => {
    $frame.classList.toggle('active', range !== null);
  });
  quill.on('text-change', () => {
    const html = quill.root.innerHTML;
    editor.shownNotes = html;
    _markRowNotes($row, _hasNotes(html));
    _recordNotesEdit(taskId, html);
  });
  return editor;
}

// The notes button sits with the always-shown controls while the task has notes, else on hover.
function _markRowNotes($row, hasNotes) {
  const $button = $row.querySelector('.notes-btn');
  if ($button === null || $button.classList.contains('has-notes') === hasNotes) return;
  $button.classList.toggle('has-notes', hasNotes);
  if (hasNotes) {
    $row.querySelector('.task-shown-actions').prepend($button);
  } else {
    $row.querySelector('.task-menu-btn').after($button);
  }
}

// The editor's script and sheet come with the first opening of any notes: the notes open at once and
// the editor appears in them when it has arrived.
function _toggleTaskNotes($row, taskId) {
  const $container = ensureNotesContainer($row, taskId);
  const $button = $row.querySelector('.notes-btn');
  const opening = !$container.classList.contains('open');
  $container.classList.toggle('open', opening);
  $button.classList.toggle('active', opening);
  if (!opening) return;

  if (notesEditors.has($row) || isPagePartLoaded('notesEditor')) {
    _showTaskNotes($row, taskId, true);
    return;
  }
  showNotesEditorError($container, false);
  const $focusBefore = document.activeElement;
  loadPagePart('notesEditor').then(() => {
    // Closed again or drawn anew meanwhile: the next opening shows the editor.
    if (!$row.isConnected || !$container.classList.contains('open')) return;
    _showTaskNotes($row, taskId, document.activeElement === $focusBefore);
  }, (error) => {
    console.error('[Tasks] The notes editor could not be loaded:', error);
    if ($row.isConnected && $container.classList.contains('open')) showNotesEditorError($container, true);
  });
}

// Shows or removes the message of a notes editor that could not be loaded, inside `$place`.
function showNotesEditorError($place, shown) {
  showPagePartError($place, 'notes-editor-error',
    'The notes editor could not be loaded. Close the notes and open them again to try again.', shown);
}

function _showTaskNotes($row, taskId, focus) {
  const context = getTaskContext(taskId);
  const notes = context === null ? null : context.task.notes;
  let editor = notesEditors.get($row);
  if (editor === undefined) {
    editor = _createNotesEditor($row, taskId);
    if (editor === null) {
      showNotesEditorError($row.querySelector('.notes-container'), true);
      return;
    }
    notesEditors.set($row, editor);
    _fillNotesEditor(editor, notes);
  } else if (_hasNotes(notes) && notes !== editor.shownNotes) {
    // Notes changed elsewhere (a synchronisation) since the editor last showed them are put in again.
    _fillNotesEditor(editor, notes);
  }
  if (!focus) return;
  // The user opened the notes to write: the cursor goes to the end of what is there.
  editor.quill.focus();
  editor.quill.setSelection(editor.quill.getLength(), 0);
}

function _applyNotesEdit(taskId, edit) {
  const context = getTaskContext(taskId);
  if (context === null) return false;
  context.task.notes = edit.notes;
  context.task.notesChangedAt = edit.notesChangedAt;
  return true;
}

// Every change goes into the task at once and is saved a second after the last keystroke. The task is
// found by id each time, so an edit lands in whatever copy of the document the page holds by then.
function _recordNotesEdit(taskId, html) {
  const edit = { notes: html, notesChangedAt: new Date().toISOString(), timer: null };
  _applyNotesEdit(taskId, edit);
  const pending = pendingNotesSaves.get(taskId);
  if (pending !== undefined) window.clearTimeout(pending.timer);
  edit.timer = window.setTimeout(() => _savePendingNotes(taskId), NOTES_SAVE_DELAY_MS);
  pendingNotesSaves.set(taskId, edit);
}

function _savePendingNotes(taskId) {
  const edit = pendingNotesSaves.get(taskId);
  if (edit === undefined) return;
  pendingNotesSaves.delete(taskId);
  _applyNotesEdit(taskId, edit);
  try {
    saveData();
  } catch (error) {
    console.error('[Tasks] Failed to save notes:', error);
  }
}

// Run right after the document has been read again: notes typed in the last second would otherwise be
// missing from the new copy. They are put into it by task id and saved at once.
function flushPendingNotesSaves() {
  if (pendingNotesSaves.size === 0) return;
  for (const [taskId, edit] of pendingNotesSaves) {
    window.clearTimeout(edit.timer);
    _applyNotesEdit(taskId, edit);
  }
  pendingNotesSaves.clear();
  try {
    saveData();
  } catch (error) {
    console.error('[Tasks] Failed to save notes:', error);
  }
}

// --- Favourites ---

function toggleTaskFavourite(taskId) {
  for (const tab of Object.values(tabs)) {
    if (!isPlainObject(tab)) continue;
    const task = _tasksOf(tab).find((candidate) => isPlainObject(candidate) && candidate.id === taskId);
    if (task === undefined) continue;
    task.isFavourite = !task.isFavourite;
    saveData();
    renderTasks();
    return;
  }
}

// --- Wiring ---

function setupTaskListeners() {
  _setupTaskInputRow();
  $tasksContainer.addEventListener('click', _onTaskContainerClick);
  $doneTasks.addEventListener('click', _onTaskContainerClick);
  document.addEventListener('click', _onDocumentClickForTaskMenus, true);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') closeAllTaskMenus();
  });
  // An open menu is placed on the screen, so it closes when the rows under it move.
  for (const $scroller of [$tasksContainer, $doneTasks]) $scroller.addEventListener('scroll', closeAllTaskMenus);
  window.addEventListener('resize', closeAllTaskMenus);

  $doneToggle.addEventListener('click', toggleDoneSection);
  $doneToggle.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    toggleDoneSection();
  });
  $deleteAllBtn.addEventListener('click', clearCompletedTasks);
  $addTaskResizer.addEventListener('mousedown', _onDoneResizeStart);
  _watchAddTaskBarTriggers();

  // Notes typed in the last second are saved before the page is hidden or goes away, and before the
  // shell closes its window: text the user saw must not vanish with it.
  window.addEventListener('pagehide', () => flushPendingNotesSaves());
  window.addEventListener('beforeunload', () => flushPendingNotesSaves());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushPendingNotesSaves();
  });
  vornIpc.on('window-closing', () => flushPendingNotesSaves());
}
