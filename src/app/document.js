"use strict";

/* The saved document: reading, repairing and writing it, notices to the user, the
   preferences kept outside the document, and the page's texts in English and Danish. */

// ===== Saved document =====

const STORAGE_KEY = 'vorn-todo-data';
const LEGACY_STORAGE_KEY = 'vorn-task-data';
const UNREADABLE_KEY_SUFFIX = '-unreadable';
const DEFAULT_DONE_MAX_HEIGHT = 140;
const HISTORY_LIMIT = 100;
const COLOR_ORDER = ['blue', 'gray', 'green', 'yellow', 'pink', 'orange', 'red', 'purple'];

function defaultBasecampConfig() {
  return {
    accountId: null,
    accessToken: null,
    refreshToken: null,
    clientId: null,
    clientSecret: null,
    email: null,
    isConnected: false,
  };
}

function defaultRemindersConfig() {
  return { isConnected: false };
}

let tabs = {};
let currentTabId = null;
let taskCounter = 0;
let basecampConfig = defaultBasecampConfig();
let remindersConfig = defaultRemindersConfig();
let isDoneCollapsed = false;
let doneMaxHeight = DEFAULT_DONE_MAX_HEIGHT;
let groups = {};
let currentGroupId = null;
let enableGroups = false;
let enablePlan = false;
let favouritesOrder = [];

// Whole-document history: the texts that saves replaced, oldest first (kept compact by the history).
let undoHistoryStack = [];
let redoHistoryStack = [];
let isApplyingHistoryState = false;

// Set when stored text that could not be read also could not be kept aside: saves must not replace it.
let unreadableTextNotKeptAside = null;
let unreadableNoticeGiven = false;
let misshapenNoticeGiven = false;
let saveFailureNoticeGiven = false;

// Null, false, 0 and the empty text count as "not stored" for the document's members.
function isEmptyStoredValue(value) {
  return value === undefined || value === null || value === false || value === 0 || value === '';
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Turns a parsed stored object into the twelve members, each missing one filled with its default.
function documentFromStored(stored) {
  const pick = (key, makeDefault) => (isEmptyStoredValue(stored[key]) ? makeDefault() : stored[key]);
  const loadedGroups = pick('groups', () => ({}));
  return {
    tabs: pick('tabs', () => ({})),
    currentTabId: pick('currentTabId', () => null),
    taskCounter: pick('taskCounter', () => 0),
    basecampConfig: pick('basecampConfig', defaultBasecampConfig),
    remindersConfig: pick('remindersConfig', defaultRemindersConfig),
    isDoneCollapsed: pick('isDoneCollapsed', () => false),
    doneMaxHeight: stored.doneMaxHeight === undefined || stored.doneMaxHeight === null
      ? DEFAULT_DONE_MAX_HEIGHT
      : stored.doneMaxHeight,
    groups: loadedGroups,
    currentGroupId: pick('currentGroupId', () => null),
    enableGroups: Object.hasOwn(stored, 'enableGroups')
      ? stored.enableGroups
      : Object.keys(loadedGroups).length > 0,
    enablePlan: Object.hasOwn(stored, 'enablePlan') ? stored.enablePlan : false,
    favouritesOrder: pick('favouritesOrder', () => []),
  };
}

// ===== Shape of a stored document =====

// What each member of a stored document must be. A member of another type takes its default and a list,
// group or task record that cannot be read is left out, so everything readable stays; loadData keeps the
// stored text aside first and tells the user once. Missing members are not problems: they take their defaults.

function _isText(value) {
  return typeof value === 'string';
}

function _isTextOrNull(value) {
  return value === null || typeof value === 'string';
}

function _isNumberOrNull(value) {
  return value === null || (typeof value === 'number' && Number.isFinite(value));
}

// Remote ids arrive as texts or numbers, depending on the service.
function _isRemoteIdOrNull(value) {
  return value === null || typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value));
}

function _isBoolean(value) {
  return typeof value === 'boolean';
}

const _TASK_MEMBERS = {
  text: [_isText, () => ''],
  completed: [_isBoolean, () => false],
  isFavourite: [_isBoolean, () => false],
  createdAt: [_isTextOrNull, () => null],
  expectedDuration: [_isNumberOrNull, () => null],
  actualDuration: [_isNumberOrNull, () => null],
  basecampId: [_isRemoteIdOrNull, () => null],
  remindersId: [_isTextOrNull, () => null],
  completedAt: [_isTextOrNull, () => null],
  statusChangedAt: [_isTextOrNull, () => null],
  notes: [_isTextOrNull, () => null],
  notesChangedAt: [_isTextOrNull, () => null],
  timeSpent: [(value) => typeof value === 'number' && Number.isFinite(value), () => 0],
};

const _LIST_MEMBERS = {
  name: [_isText, () => 'Untitled'],
  basecampProjectId: [_isRemoteIdOrNull, () => null],
  basecampListId: [_isRemoteIdOrNull, () => null],
  remindersListId: [_isTextOrNull, () => null],
  // An empty group is given the current group by the start-up repairs.
  groupId: [_isTextOrNull, () => null],
  color: [_isText, () => ''],
};

const _GROUP_MEMBERS = {
  name: [_isText, () => 'Untitled Group'],
  order: [(value) => typeof value === 'number' && Number.isFinite(value), () => 0],
  color: [_isText, () => ''],
};

const _BASECAMP_CONFIG_MEMBERS = {
  accountId: [_isRemoteIdOrNull, () => null],
  accessToken: [_isTextOrNull, () => null],
  refreshToken: [_isTextOrNull, () => null],
  clientId: [_isTextOrNull, () => null],
  clientSecret: [_isTextOrNull, () => null],
  email: [_isTextOrNull, () => null],
  isConnected: [_isBoolean, () => false],
};

const _REMINDERS_CONFIG_MEMBERS = {
  isConnected: [_isBoolean, () => false],
};

// Each table of members as a list and by key, made once: a document holds thousands of tasks.
const _memberTables = new Map();

function _memberTable(members) {
  let table = _memberTables.get(members);
  if (table === undefined) {
    const list = Object.entries(members).map(([key, [fits, makeDefault]]) => ({ key, fits, makeDefault }));
    table = { list, byKey: new Map(list.map((member) => [member.key, member])) };
    _memberTables.set(members, table);
  }
  return table;
}

// Whether every member the record has is of its type. A pass over the record's own few members, which is
// all most records need: the start-up and every undo check thousands of tasks this way.
function _presentMembersFit(record, byKey) {
  for (const key in record) {
    const member = byKey.get(key);
    if (member !== undefined && !member.fits(record[key])) return false;
  }
  return true;
}

// Gives each present member of the wrong type its default; answers what was repaired. `where` names the
// record in the problems, or is a function that names it (made only when there is a problem).
function _repairMembers(record, members, where, problems) {
  const { list, byKey } = _memberTable(members);
  if (_presentMembersFit(record, byKey)) return;
  for (const { key, fits, makeDefault } of list) {
    if (!Object.hasOwn(record, key) || fits(record[key])) continue;
    record[key] = makeDefault();
    problems.push(`${typeof where === 'function' ? where() : where}: ${key}`);
  }
}

function _repairTasks(tab, where, problems) {
  if (!Array.isArray(tab.tasks)) {
    if (Object.hasOwn(tab, 'tasks')) problems.push(`${where}: tasks`);
    tab.tasks = [];
    return;
  }
  tab.tasks = tab.tasks.filter((task, index) => {
    if (!isPlainObject(task) || !_isText(task.id) || task.id === '') {
      problems.push(`${where}: task ${index + 1} left out`);
      return false;
    }
    _repairMembers(task, _TASK_MEMBERS, () => `${where}, task ${task.id}`, problems);
    return true;
  });
}

// A map of records keyed by id: records that are not objects are left out, and each record's id is its key.
function _repairRecordMap(map, kind, members, problems, repairRecord) {
  for (const key of Object.keys(map)) {
    const record = map[key];
    if (!isPlainObject(record)) {
      delete map[key];
      problems.push(`${kind} ${key} left out`);
      continue;
    }
    if (record.id !== key) {
      if (Object.hasOwn(record, 'id')) problems.push(`${kind} ${key}: id`);
      record.id = key;
    }
    _repairMembers(record, members, `${kind} ${key}`, problems);
    if (repairRecord) repairRecord(record, `${kind} ${key}`);
  }
}

function _highestTaskNumber(tabsMap) {
  let highest = 0;
  for (const tab of Object.values(tabsMap)) {
    for (const task of tab.tasks) {
      const match = /^task_(\d+)$/.exec(task.id);
      if (match) highest = Math.max(highest, Number(match[1]));
    }
  }
  return highest;
}

// Repairs a document made by documentFromStored in place; answers the list of what did not fit (empty when
// everything did).
function repairDocumentShape(document) {
  const problems = [];
  for (const key of ['tabs', 'groups']) {
    if (!isPlainObject(document[key])) {
      document[key] = {};
      problems.push(key);
    }
  }
  _repairRecordMap(document.tabs, 'list', _LIST_MEMBERS, problems, (tab, where) => _repairTasks(tab, where, problems));
  _repairRecordMap(document.groups, 'group', _GROUP_MEMBERS, problems);
  if (!_isTextOrNull(document.currentTabId)) {
    document.currentTabId = null;
    problems.push('currentTabId');
  }
  if (!Number.isInteger(document.taskCounter) || document.taskCounter < 0) {
    // Counting on from the tasks there are keeps new task ids from repeating old ones.
    document.taskCounter = _highestTaskNumber(document.tabs);
    problems.push('taskCounter');
  }
  if (!isPlainObject(document.basecampConfig)) {
    document.basecampConfig = defaultBasecampConfig();
    problems.push('basecampConfig');
  }
  _repairMembers(document.basecampConfig, _BASECAMP_CONFIG_MEMBERS, 'basecampConfig', problems);
  if (!isPlainObject(document.remindersConfig)) {
    document.remindersConfig = defaultRemindersConfig();
    problems.push('remindersConfig');
  }
  _repairMembers(document.remindersConfig, _REMINDERS_CONFIG_MEMBERS, 'remindersConfig', problems);
  for (const key of ['isDoneCollapsed', 'enablePlan']) {
    if (!_isBoolean(document[key])) {
      document[key] = false;
      problems.push(key);
    }
  }
  if (!_isBoolean(document.enableGroups)) {
    document.enableGroups = Object.keys(document.groups).length > 0;
    problems.push('enableGroups');
  }
  if (typeof document.doneMaxHeight !== 'number' || !Number.isFinite(document.doneMaxHeight) || document.doneMaxHeight < 0) {
    document.doneMaxHeight = DEFAULT_DONE_MAX_HEIGHT;
    problems.push('doneMaxHeight');
  }
  if (!_isTextOrNull(document.currentGroupId)) {
    document.currentGroupId = null;
    problems.push('currentGroupId');
  }
  if (!Array.isArray(document.favouritesOrder)) {
    document.favouritesOrder = [];
    problems.push('favouritesOrder');
  } else if (!document.favouritesOrder.every(_isText)) {
    document.favouritesOrder = document.favouritesOrder.filter(_isText);
    problems.push('favouritesOrder');
  }
  return problems;
}

// The Basecamp secrets live outside the document; every stored text carries null in their places.
function basecampConfigForStorage(config) {
  if (!isPlainObject(config)) return config;
  return { ...config, accessToken: null, refreshToken: null, clientSecret: null };
}

function currentDocument() {
  return {
    tabs,
    currentTabId,
    taskCounter,
    basecampConfig: basecampConfigForStorage(basecampConfig),
    remindersConfig,
    isDoneCollapsed,
    doneMaxHeight,
    groups,
    currentGroupId,
    enableGroups,
    enablePlan,
    favouritesOrder,
  };
}

function _describeStorageError(error) {
  if (error && error.name === 'QuotaExceededError') return 'the storage space is full';
  if (error && error.message) return error.message;
  return String(error);
}

// ----- The stored text, list by list -----
//
// The stored text is the JSON of the whole document. Most changes touch one list, and in a large document
// writing the JSON of every list again is most of a save; so the text of each list is kept as it was last
// written, and a save told which lists changed writes only those afresh (the rest of the document is small
// and is always written). A save told nothing writes every list. A moment after the last save that named
// its lists, the kept texts are compared with their lists once more: a list changed without being named
// is then written with the whole document, so it is never left behind.

// Runs a function once the page is idle. WebKitGTK has no idle callbacks: there it runs right after the next
// frame is drawn, or after a moment if no frame comes (a hidden window draws none), so work left for later
// never holds back the frame that shows a change.
const IDLE_WAIT_AT_MOST_MS = 50;
const whenIdle = typeof requestIdleCallback === 'function'
  ? { start: (fn) => requestIdleCallback(fn, { timeout: IDLE_WAIT_AT_MOST_MS }), stop: (handle) => cancelIdleCallback(handle) }
  : {
    start(fn) {
      const handle = { frame: 0, afterFrame: 0, atMost: 0 };
      const run = () => {
        this.stop(handle);
        fn();
      };
      handle.frame = requestAnimationFrame(() => {
        handle.afterFrame = setTimeout(run, 0);
      });
      handle.atMost = setTimeout(run, IDLE_WAIT_AT_MOST_MS);
      return handle;
    },
    stop(handle) {
      cancelAnimationFrame(handle.frame);
      clearTimeout(handle.afterFrame);
      clearTimeout(handle.atMost);
    },
  };

const LIST_TEXTS_CHECK_DELAY_MS = 1000;
// The texts by list id, each with the list object it was made from, for the `tabs` object it belongs to.
let _listTexts = { tabs: null, texts: new Map() };
let _listTextsCheckTimer = null;
let _textOfLastNamedSave = null;
let _listTextsMaking = null;

function _documentText(changedListIds) {
  const whole = currentDocument();
  if (!isPlainObject(tabs)) {
    _listTexts = { tabs: null, texts: new Map() };
    return JSON.stringify(whole);
  }
  // Typed notes go into their task at once and are saved a moment later: until then any save writes every
  // list, so it takes them along as it always has.
  const notesPending = typeof pendingNotesSaves !== 'undefined' && pendingNotesSaves.size > 0;
  const reuse = Array.isArray(changedListIds) && _listTexts.tabs === tabs && !notesPending;
  const texts = new Map();
  // The pieces of the whole text, joined once: joining copies each piece once, where adding texts up and
  // handing the sum to the storage would copy the lists twice.
  const pieces = ['{"tabs":{'];
  for (const tabId of Object.keys(tabs)) {
    const tab = tabs[tabId];
    const kept = reuse && !changedListIds.includes(tabId) ? _listTexts.texts.get(tabId) : undefined;
    const text = kept !== undefined && kept.tab === tab ? kept.text : JSON.stringify(tab);
    // As in JSON.stringify of the whole: a member without a JSON form is left out.
    if (text === undefined) continue;
    texts.set(tabId, { tab, text });
    pieces.push(`${texts.size > 1 ? ',' : ''}${JSON.stringify(tabId)}:`, text);
  }
  _listTexts = { tabs, texts };
  // `tabs` is the document's first member; the others follow it as JSON.stringify writes them.
  pieces.push(`}${JSON.stringify({ ...whole, tabs: null }).slice('{"tabs":null'.length)}`);
  return pieces.join('');
}

// After a load every list's text is made anew while the page is idle, a list at a time, so that the first
// change after it (an undo, a redo, another window's save) writes only its own list afresh.
function _makeListTextsWhenIdle() {
  if (_listTextsMaking !== null) whenIdle.stop(_listTextsMaking);
  _listTextsMaking = null;
  if (!isPlainObject(tabs)) return;
  const forTabs = tabs;
  if (_listTexts.tabs !== forTabs) _listTexts = { tabs: forTabs, texts: new Map() };
  const tabIds = Object.keys(forTabs);
  let next = 0;
  const makeNext = () => {
    _listTextsMaking = null;
    if (tabs !== forTabs || _listTexts.tabs !== forTabs) return;
    while (next < tabIds.length) {
      const tabId = tabIds[next];
      next += 1;
      const tab = forTabs[tabId];
      if (_listTexts.texts.get(tabId)?.tab === tab) continue;
      const text = JSON.stringify(tab);
      // As in the whole text, a member without a JSON form is left out.
      if (text !== undefined) _listTexts.texts.set(tabId, { tab, text });
      break;
    }
    if (next < tabIds.length) _listTextsMaking = whenIdle.start(makeNext);
  };
  _listTextsMaking = whenIdle.start(makeNext);
}

function _checkListTextsSoon(savedText) {
  _textOfLastNamedSave = savedText;
  window.clearTimeout(_listTextsCheckTimer);
  _listTextsCheckTimer = window.setTimeout(_checkListTexts, LIST_TEXTS_CHECK_DELAY_MS);
}

function _checkListTexts() {
  _listTextsCheckTimer = null;
  const savedText = _textOfLastNamedSave;
  _textOfLastNamedSave = null;
  // A load or a save of every list since has made the texts anew.
  if (_listTexts.tabs !== tabs || savedText === null) return;
  let changedId = null;
  for (const [tabId, kept] of _listTexts.texts) {
    if (tabs[tabId] !== kept.tab || JSON.stringify(kept.tab) !== kept.text) {
      changedId = tabId;
      break;
    }
  }
  if (changedId === null) return;
  _listTexts = { tabs: null, texts: new Map() };
  // Only over this window's own last save: another window may have saved since.
  if (localStorage.getItem(STORAGE_KEY) !== savedText) return;
  console.error(`[Save] the list ${changedId} had changed without being saved; saving the whole document`);
  try {
    saveData();
  } catch {
    // saveData has told the user.
  }
}

// Saves the document. `changes.lists` names the only lists changed since the last save, when the caller
// knows them; without it every list is written afresh.
function saveData(changes = undefined) {
  const changedListIds = changes !== undefined && Array.isArray(changes.lists) ? changes.lists : undefined;
  const nextText = _documentText(changedListIds);
  let previousText;
  try {
    previousText = localStorage.getItem(STORAGE_KEY);
    if (unreadableTextNotKeptAside !== null && previousText === unreadableTextNotKeptAside) {
      throw new Error('the saved data that could not be read is still stored and could not be kept aside');
    }
    // Write before recording history, so a failed write leaves the history as it was.
    localStorage.setItem(STORAGE_KEY, nextText);
  } catch (error) {
    console.error('Failed to save data:', error);
    if (!saveFailureNoticeGiven) {
      saveFailureNoticeGiven = true;
      notifyUser(`Your change could not be saved: ${_describeStorageError(error)}. `
        + 'It is still shown, but it will be lost when Vorn Do closes unless a later change can be saved.');
    }
    throw error;
  }
  saveFailureNoticeGiven = false;
  _recordHistory(previousText, nextText);
  if (changedListIds !== undefined) _checkListTextsSoon(nextText);
}

function _recordHistory(previousText, nextText) {
  if (isApplyingHistoryState || previousText === null || previousText === nextText) return;
  undoHistoryStack = asTextHistoryStack(undoHistoryStack);
  undoHistoryStack.push(previousText);
  if (undoHistoryStack.length > HISTORY_LIMIT) undoHistoryStack.dropOldest();
  redoHistoryStack = [];
}

// Keeps unreadable stored text under a side key before anything can replace it. An existing side key is
// never overwritten: a numbered one is used instead, unless one already holds exactly this text.
function _keepUnreadableText(sourceKey, text) {
  const baseKey = sourceKey + UNREADABLE_KEY_SUFFIX;
  for (let n = 1; ; n += 1) {
    const key = n === 1 ? baseKey : `${baseKey}-${n}`;
    const existing = localStorage.getItem(key);
    if (existing === text) return key;
    if (existing === null) {
      localStorage.setItem(key, text);
      return key;
    }
  }
}

function _handleUnreadableText(sourceKey, text, problem) {
  console.error('Failed to load data:', problem);
  let message;
  try {
    const sideKey = _keepUnreadableText(sourceKey, text);
    message = 'Your saved data could not be read, so Vorn Do has started with a new document. '
      + `The unreadable data was kept unchanged in local storage under the key "${sideKey}".`;
  } catch (error) {
    console.error('Failed to keep unreadable data aside:', error);
    if (sourceKey === STORAGE_KEY) {
      unreadableTextNotKeptAside = text;
      message = `Your saved data could not be read, and it could not be kept aside (${_describeStorageError(error)}). `
        + 'Vorn Do will not save over it, so changes made now will not be saved.';
    } else {
      message = 'Your saved data could not be read, so Vorn Do has started with a new document. '
        + `The unreadable data was left unchanged in local storage under the key "${sourceKey}".`;
    }
  }
  if (!unreadableNoticeGiven) {
    unreadableNoticeGiven = true;
    notifyUser(message);
  }
}

// A stored document with members of the wrong type: its text is kept aside unchanged before the repaired
// document can be saved over it, and the user is told once.
function _handleMisshapenText(sourceKey, text, problems) {
  console.error('Saved data did not have the expected form:', problems.join('; '));
  let message;
  try {
    const sideKey = _keepUnreadableText(sourceKey, text);
    message = 'Some of your saved data was not in the expected form. Vorn Do shows everything it could read '
      + 'and left out or reset only the parts it could not. '
      + `The saved data was kept unchanged in local storage under the key "${sideKey}".`;
  } catch (error) {
    console.error('Failed to keep the saved data aside:', error);
    if (sourceKey === STORAGE_KEY) {
      unreadableTextNotKeptAside = text;
      message = 'Some of your saved data was not in the expected form, and it could not be kept aside '
        + `(${_describeStorageError(error)}). Vorn Do will not save over it, so changes made now will not be saved.`;
    } else {
      message = 'Some of your saved data was not in the expected form. Vorn Do shows everything it could read; '
        + `the saved data was left unchanged in local storage under the key "${sourceKey}".`;
    }
  }
  if (!misshapenNoticeGiven) {
    misshapenNoticeGiven = true;
    notifyUser(message);
  }
}

// Reads one stored document text. Answers { value } for a plain object or nothing stored (null), or
// { unreadable } with the reason for text that is not JSON or is JSON of another kind.
function _readStoredText(key) {
  const text = localStorage.getItem(key);
  if (text === null) return { text, value: null };
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { text, unreadable: error };
  }
  if (value !== null && !isPlainObject(value)) {
    return { text, unreadable: new TypeError(`stored ${Array.isArray(value) ? 'array' : typeof value} is not a document`) };
  }
  return { text, value };
}

// Answers the stored document with the key and text it came from, or null.
function _readStoredDocument() {
  const current = _readStoredText(STORAGE_KEY);
  if (current.unreadable) {
    _handleUnreadableText(STORAGE_KEY, current.text, current.unreadable);
    return null;
  }
  if (current.value !== null) return { value: current.value, key: STORAGE_KEY, text: current.text };

  const legacy = _readStoredText(LEGACY_STORAGE_KEY);
  if (legacy.unreadable) {
    _handleUnreadableText(LEGACY_STORAGE_KEY, legacy.text, legacy.unreadable);
    return null;
  }
  if (legacy.value === null) return null;
  try {
    // Copied once under the current key; the legacy key stays, and the history is not touched.
    localStorage.setItem(STORAGE_KEY, JSON.stringify(legacy.value));
  } catch (error) {
    console.error('Failed to copy the legacy document:', error);
  }
  return { value: legacy.value, key: LEGACY_STORAGE_KEY, text: legacy.text };
}

function loadData() {
  let stored;
  try {
    stored = _readStoredDocument();
  } catch (error) {
    console.error('Failed to load data:', error);
    return;
  }
  if (stored === null) return;
  const loaded = documentFromStored(stored.value);
  const problems = repairDocumentShape(loaded);
  if (problems.length > 0) _handleMisshapenText(stored.key, stored.text, problems);
  tabs = loaded.tabs;
  currentTabId = loaded.currentTabId;
  taskCounter = loaded.taskCounter;
  basecampConfig = loaded.basecampConfig;
  // The secrets are not in stored texts: the connection's code fills them in (and moves any it finds).
  callIfDefined('completeBasecampSecrets');
  remindersConfig = loaded.remindersConfig;
  isDoneCollapsed = loaded.isDoneCollapsed;
  doneMaxHeight = loaded.doneMaxHeight;
  groups = loaded.groups;
  currentGroupId = loaded.currentGroupId;
  enableGroups = loaded.enableGroups;
  enablePlan = loaded.enablePlan;
  favouritesOrder = loaded.favouritesOrder;
  flushPendingNotesSaves();
  _makeListTextsWhenIdle();
}

// ===== Saves made by other windows =====

// Every window keeps its own copy of the document and writes it whole. When another window stores it, this
// window takes the stored text as its copy at once, so that a later save here never writes an older copy over
// the other window's work. The browser tells only the other windows, never the one that wrote.
function _onDocumentStoredElsewhere(event) {
  if (event.key !== STORAGE_KEY || event.newValue === null || event.storageArea !== localStorage) return;
  loadData();
  _redrawAfterDocumentStoredElsewhere();
}

// A focus window shows no lists. A redraw would end an edit in progress; such an edit redraws when it ends.
function _redrawAfterDocumentStoredElsewhere() {
  if (typeof isFocusPanelWindow !== 'undefined' && isFocusPanelWindow === true) return;
  if (document.activeElement !== null && isEditableUndoTarget(document.activeElement)) return;
  renderGroups();
  renderTabs();
  renderTasks();
}

// Called by the start-up right before it first reads the document: a save made elsewhere before then is read
// with it, and the page's scripts are all there by the time the handler runs.
function listenForDocumentStoredElsewhere() {
  window.addEventListener('storage', _onDocumentStoredElsewhere);
}

function generateUniqueCollectionId(prefix, collection) {
  let candidate;
  do {
    candidate = `${prefix}_${Date.now()}_${Math.floor(Math.random() * 100000)}`;
  } while (Object.hasOwn(collection, candidate));
  return candidate;
}

// ===== Notices to the user =====

// Messages raised while the page starts wait until it has been drawn, so the dialog has the page behind it.
let pageStarted = false;
const pendingNotices = [];

function notifyUser(message) {
  if (!pageStarted) {
    pendingNotices.push(message);
    return;
  }
  window.alert(message);
}

function _showPendingNotices() {
  pageStarted = true;
  while (pendingNotices.length > 0) window.alert(pendingNotices.shift());
}

// ===== Preferences outside the document =====

const THEME_KEY = 'theme';
const LANGUAGE_KEY = 'language';
const VIEW_KEY = 'currentView';

function readPreference(key) {
  try {
    return localStorage.getItem(key);
  } catch (error) {
    console.error(`Failed to read ${key}:`, error);
    return null;
  }
}

function storePreference(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.error(`Failed to store ${key}:`, error);
  }
}

// ===== Texts =====

const translations = {
  en: {
    addTaskPlaceholder: 'Add task...',
    done: 'Done',
    clearAll: 'Clear all',
    madeWith: 'Made with',
    by: 'by',
    settings: 'Settings',
    language: 'Language',
    themeMode: 'Light/dark mode',
    themeLight: 'Light',
    themeDark: 'Dark',
    themeSystem: 'Auto',
    enableTabGroups: 'Enable Tab Groups',
    enablePlanMode: 'Enable plan mode (beta)',
    tabGroupsInfo: 'Organize your to-do lists into groups (shown in a top bar).',
    dataManagement: 'Data Management',
    dataManagementDesc: 'Backup or restore your data.',
    exportBackup: 'Export Backup',
    importBackup: 'Import Backup',
    integrations: 'Integrations',
    connectAppleReminders: 'Connect to Reminders',
    connectedAppleReminders: 'Connected to Reminders',
    remindersInfo: 'Import tasks from Reminders.',
    connectBasecamp: 'Connect to Basecamp',
    connectedBasecamp: 'Connected to Basecamp',
    basecampInfo: 'Sync your to-do lists with Basecamp project management software.',
    disconnect: 'Disconnect',
    yourVersion: 'Your version',
    close: 'Close',
    settingsTooltip: 'Settings',
    moreInfo: 'More info',
    deleteAllCompleted: 'Delete all completed tasks',
    renameList: 'Rename list',
    cancel: 'Cancel',
    save: 'Save',
    deleteConfirm: 'Delete this list?',
    delete: 'Delete',
    deleteList: 'Delete list',
    newItems: 'New items:',
    addGroup: 'Add Group',
    focus: 'Focus',
    exitFocus: 'Exit Focus',
    minutes: 'm',
  },
  da: {
    addTaskPlaceholder: 'Tilføj opgave...',
    done: 'Færdig',
    clearAll: 'Ryd alle',
    madeWith: 'Lavet med',
    by: 'af',
    settings: 'Indstillinger',
    language: 'Sprog',
    themeMode: 'Lys/mørk tilstand',
    themeLight: 'Lys',
    themeDark: 'Mørk',
    themeSystem: 'Auto',
    enableTabGroups: 'Aktiver fanegrupper',
    enablePlanMode: 'Aktiver plantilstand (beta)',
    tabGroupsInfo: 'Organiser dine to-do lister i grupper (vist i en topbar).',
    dataManagement: 'Datahåndtering',
    dataManagementDesc: 'Sikkerhedskopier eller gendan dine data.',
    exportBackup: 'Eksporter sikkerhedskopi',
    importBackup: 'Importer sikkerhedskopi',
    integrations: 'Integrationer',
    connectAppleReminders: 'Opret forbindelse til Påmindelser',
    connectedAppleReminders: 'Forbundet til Påmindelser',
    remindersInfo: 'Importer opgaver fra Påmindelser.',
    connectBasecamp: 'Opret forbindelse til Basecamp',
    connectedBasecamp: 'Forbundet til Basecamp',
    basecampInfo: 'Synkroniser dine to-do lister med Basecamp projektstyringssoftware.',
    disconnect: 'Afbryd forbindelse',
    yourVersion: 'Din version',
    close: 'Luk',
    settingsTooltip: 'Indstillinger',
    moreInfo: 'Mere info',
    deleteAllCompleted: 'Slet alle færdige opgaver',
    renameList: 'Omdøb liste',
    cancel: 'Annuller',
    save: 'Gem',
    deleteConfirm: 'Slet denne liste?',
    delete: 'Slet',
    deleteList: 'Slet liste',
    newItems: 'Nye elementer:',
    addGroup: 'Tilføj gruppe',
    focus: 'Fokus',
    exitFocus: 'Afslut fokus',
    minutes: 'm',
  },
};

const MAKER_NAME = 'Vorn';
const MAKER_SITE_URL = 'https://vorn-do.example/';

function _textIn(language, key) {
  if (!Object.hasOwn(translations, language)) return null;
  const table = translations[language];
  if (!Object.hasOwn(table, key)) return null;
  const text = table[key];
  return typeof text === 'string' && text !== '' ? text : null;
}

function t(key) {
  return _textIn(currentLang, key) ?? _textIn('en', key) ?? key;
}
