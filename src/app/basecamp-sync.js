"use strict";

/* Lists linked to Basecamp to-do lists: the synchronisation that merges the remote to-dos into the list,
   and the single pushes the core starts for each change (create, complete, rename, delete). The merge
   rules are plain functions over plain data; the functions that talk to Basecamp find the list and the
   task again by id after every wait, since a reload of the document replaces those objects. */

// ===== Merge rules =====

function basecampTime(value) {
  if (typeof value !== 'string' || value === '') return 0;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : 0;
}

// Whether the remote completion state wins. Both times known: the later one wins, a tie keeps the local
// state. One time known: that side wins. Neither: the remote wins only when it is completed and the local not.
function basecampCompletionUseRemote(localTime, remoteTime, localCompleted, remoteCompleted) {
  if (localTime && remoteTime) return remoteTime > localTime;
  if (remoteTime) return true;
  if (localTime) return false;
  return remoteCompleted === true && localCompleted !== true;
}

// The same rule for the notes; with no times, the remote wins only when it has notes and the local has none.
function basecampNotesUseRemote(localTime, remoteTime, localNotes, remoteNotes) {
  if (localTime && remoteTime) return remoteTime > localTime;
  if (remoteTime) return true;
  if (localTime) return false;
  return remoteNotes !== '' && localNotes === '';
}

function _notesText(value) {
  return typeof value === 'string' ? value : '';
}

function _remoteStatusTime(todo) {
  const completion = isPlainObject(todo.completion) ? todo.completion : {};
  return todo.updated_at || completion.created_at || null;
}

function basecampTaskFromTodo(todo, id) {
  const completion = isPlainObject(todo.completion) ? todo.completion : {};
  const description = _notesText(todo.description);
  return {
    id,
    text: todo.content,
    completed: todo.completed,
    completedAt: completion.created_at || null,
    statusChangedAt: _remoteStatusTime(todo),
    createdAt: todo.created_at,
    expectedDuration: null,
    actualDuration: null,
    basecampId: todo.id,
    notes: description === '' ? null : description,
    notesChangedAt: description === '' ? null : (todo.updated_at || null),
  };
}

// Merges the remote to-dos (open ones, then completed ones) into a list's tasks, in place. Matching is by
// basecampId through one index, so the work grows linearly with the list. `keep(task)` protects a task
// whose to-do may be missing from the answer for a good reason (created after the read). Answers whether
// anything changed and which tasks' local state won (to be pushed).
function mergeBasecampTodos(tasks, remoteTodos, newTaskId, keep = () => false) {
  const index = new Map();
  for (const task of tasks) {
    if (isPlainObject(task) && _isSet(task.basecampId) && !index.has(String(task.basecampId))) {
      index.set(String(task.basecampId), task);
    }
  }
  const seen = new Set();
  const pushCompletion = [];
  const pushDescription = [];
  let changed = false;

  for (const todo of remoteTodos) {
    if (!isPlainObject(todo) || !_isSet(todo.id)) continue;
    const key = String(todo.id);
    seen.add(key);
    const task = index.get(key);
    if (task === undefined) {
      const created = basecampTaskFromTodo(todo, newTaskId());
      tasks.push(created);
      index.set(key, created);
      changed = true;
      continue;
    }

    if (Boolean(task.completed) !== Boolean(todo.completed)) {
      const localTime = basecampTime(task.statusChangedAt) || basecampTime(task.completedAt);
      const remoteTime = basecampTime(_remoteStatusTime(todo));
      const useRemote = basecampCompletionUseRemote(localTime, remoteTime, task.completed, todo.completed);
      console.log('Basecamp sync conflict for:', task.text);
      console.log('  Local:', task.completed, task.statusChangedAt, localTime);
      console.log('  Remote:', todo.completed, todo.updated_at, remoteTime);
      console.log('  Decision: useRemote =', useRemote);
      if (useRemote) {
        const completion = isPlainObject(todo.completion) ? todo.completion : {};
        task.completed = Boolean(todo.completed);
        task.completedAt = completion.created_at || null;
        task.statusChangedAt = _remoteStatusTime(todo);
        changed = true;
      } else {
        pushCompletion.push(task);
      }
    }

    if (task.text !== todo.content) {
      task.text = todo.content;
      changed = true;
    }

    const localNotes = _notesText(task.notes);
    const remoteNotes = _notesText(todo.description);
    if (localNotes !== remoteNotes) {
      const localTime = basecampTime(task.notesChangedAt);
      const remoteTime = basecampTime(todo.updated_at);
      const useRemote = basecampNotesUseRemote(localTime, remoteTime, localNotes, remoteNotes);
      console.log('Basecamp notes sync conflict for:', task.text);
      console.log('  Local notes:', localNotes.slice(0, 50), task.notesChangedAt, localTime);
      console.log('  Remote description:', remoteNotes.slice(0, 50), todo.updated_at, remoteTime);
      console.log('  Decision: useRemoteNotes =', useRemote);
      if (useRemote) {
        task.notes = remoteNotes;
        task.notesChangedAt = todo.updated_at || null;
        changed = true;
      } else if (localNotes !== '') {
        pushDescription.push(task);
      }
    }
  }

  let write = 0;
  for (let read = 0; read < tasks.length; read += 1) {
    const task = tasks[read];
    const gone = isPlainObject(task) && _isSet(task.basecampId) && !seen.has(String(task.basecampId)) && !keep(task);
    if (gone) {
      changed = true;
    } else {
      tasks[write] = task;
      write += 1;
    }
  }
  tasks.length = write;

  return { changed, pushCompletion, pushDescription };
}

// ===== Talking to Basecamp =====

// Tasks whose to-do is being created, so overlapping syncs and pushes never create one twice.
const basecampCreationsInFlight = new Set();
// When each to-do this window created was made: a sync whose read started earlier has not seen it.
const basecampCreatedAt = new Map();

function _isBasecampOn() {
  return isPlainObject(basecampConfig) && basecampConfig.isConnected === true;
}

function _linkedList(tabId) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : undefined;
  return isPlainObject(tab) && _isSet(tab.basecampListId) ? tab : null;
}

function _findTaskInList(tabId, taskId) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : undefined;
  if (!isPlainObject(tab) || !Array.isArray(tab.tasks)) return null;
  return tab.tasks.find((task) => isPlainObject(task) && task.id === taskId) || null;
}

function _errorText(error) {
  return error && error.message ? error.message : error;
}

function _jsonRequest(method, body) {
  return { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
}

function _todoUrl(tab, basecampId, suffix = '.json') {
  return basecampApiUrl(`/buckets/${tab.basecampProjectId}/todos/${basecampId}${suffix}`);
}

async function createBasecampTodo(tabId, task) {
  const tab = _linkedList(tabId);
  if (tab === null || !isPlainObject(task)) return;
  const taskId = task.id;
  if (basecampCreationsInFlight.has(taskId)) return;
  basecampCreationsInFlight.add(taskId);
  const { basecampProjectId: projectId, basecampListId: listId } = tab;
  try {
    const body = { content: task.text };
    if (_notesText(task.notes) !== '') body.description = task.notes;
    const url = basecampApiUrl(`/buckets/${projectId}/todolists/${listId}/todos.json`);
    const response = await basecampFetch(url, _jsonRequest('POST', body));
    const data = await response.json();
    if (!isPlainObject(data) || !_isSet(data.id)) return;
    basecampCreatedAt.set(String(data.id), Date.now());
    const current = _findTaskInList(tabId, taskId);
    if (current === null) {
      // Deleted while its to-do was being made: the new to-do goes too.
      await basecampFetch(basecampApiUrl(`/buckets/${projectId}/todos/${data.id}.json`), { method: 'DELETE' });
      return;
    }
    current.basecampId = data.id;
    if (current !== task) task.basecampId = data.id;
    saveData();
  } catch (error) {
    console.error('Create BC Error:', _errorText(error));
  } finally {
    basecampCreationsInFlight.delete(taskId);
  }
}

async function updateBasecampCompletion(tabId, task) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : null;
  if (!isPlainObject(tab) || !isPlainObject(task) || !_isSet(task.basecampId)) return;
  try {
    await basecampFetch(_todoUrl(tab, task.basecampId, '/completion.json'), { method: task.completed ? 'POST' : 'DELETE' });
  } catch (error) {
    console.error('Update BC Error:', _errorText(error));
  }
}

async function updateBasecampTodoText(tabId, task) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : null;
  if (!isPlainObject(tab) || !isPlainObject(task) || !_isSet(task.basecampId)) return;
  try {
    await basecampFetch(_todoUrl(tab, task.basecampId), _jsonRequest('PUT', { content: task.text }));
  } catch (error) {
    console.error('Update BC Text Error:', _errorText(error));
  }
}

async function updateBasecampTodoDescription(tabId, task) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : null;
  if (!isPlainObject(tab) || !isPlainObject(task) || !_isSet(task.basecampId)) return;
  const description = _notesText(task.notes);
  console.log('Pushing notes to Basecamp:', task.text);
  console.log('description:', description);
  try {
    const response = await basecampFetch(_todoUrl(tab, task.basecampId), _jsonRequest('PUT', { content: task.text, description }));
    console.log('Basecamp description update response:', response.status, response.ok);
  } catch (error) {
    console.error('Update BC Description Error:', _errorText(error));
  }
}

async function deleteBasecampTodo(tabId, basecampId) {
  const tab = Object.hasOwn(tabs, tabId) ? tabs[tabId] : null;
  if (!isPlainObject(tab) || !_isSet(tab.basecampProjectId) || !_isBasecampOn() || !_isSet(basecampId)) return;
  try {
    await basecampFetch(_todoUrl(tab, basecampId), { method: 'DELETE' });
  } catch (error) {
    console.error('Delete BC Error:', _errorText(error));
  }
}

function _startPush(push, ...args) {
  push(...args).catch((error) => console.error('[Basecamp] Push failed:', _errorText(error)));
}

async function _readTodos(url) {
  const response = await basecampFetch(url);
  if (!response.ok) throw new Error(`Basecamp answered ${response.status}`);
  const todos = await response.json();
  if (!Array.isArray(todos)) throw new Error('Basecamp did not answer a list of to-dos');
  return todos;
}

async function syncBasecampList(tabId) {
  const start = _linkedList(tabId);
  if (start === null || !_isBasecampOn()) return;
  const { basecampProjectId: projectId, basecampListId: listId } = start;
  try {
    const readStartedAt = Date.now();
    const url = basecampApiUrl(`/buckets/${projectId}/todolists/${listId}/todos.json`);
    // A failed read of either list ends the sync here, before anything is changed or deleted.
    const [open, completed] = await Promise.all([_readTodos(url), _readTodos(`${url}?completed=true`)]);

    const tab = _linkedList(tabId);
    if (tab === null || tab.basecampListId !== listId || tab.basecampProjectId !== projectId) return;
    if (!Array.isArray(tab.tasks)) tab.tasks = [];
    const keep = (task) => basecampCreationsInFlight.has(task.id)
      || (basecampCreatedAt.get(String(task.basecampId)) || 0) >= readStartedAt;
    const merged = mergeBasecampTodos(tab.tasks, [...open, ...completed], () => {
      taskCounter += 1;
      return `task_${taskCounter}`;
    }, keep);
    for (const task of merged.pushCompletion) _startPush(updateBasecampCompletion, tabId, task);
    for (const task of merged.pushDescription) _startPush(updateBasecampTodoDescription, tabId, task);
    let changed = merged.changed;
    if (changed) saveData();

    const unlinked = tab.tasks.filter((task) => isPlainObject(task) && !_isSet(task.basecampId)
      && !basecampCreationsInFlight.has(task.id)).map((task) => task.id);
    for (const taskId of unlinked) {
      const task = _findTaskInList(tabId, taskId);
      if (task === null || _isSet(task.basecampId)) continue;
      await createBasecampTodo(tabId, task);
      const after = _findTaskInList(tabId, taskId);
      if (after !== null && after.completed) _startPush(updateBasecampCompletion, tabId, after);
      changed = true;
    }
    if (changed) {
      renderTasks();
      saveData();
    }
  } catch (error) {
    console.error('Sync Error:', _errorText(error));
    window.alert('Failed to sync with Basecamp. Check your connection.');
  }
}
