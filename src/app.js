"use strict";

/* Vorn Do main script: the saved document, start-up, views, theme and language, and the drawing of the
   group bar, the list bar and the task area. Page state lives in the module-level variables below; every
   change ends in one saveData() and a redraw of the regions it touched. */

// ===== Shell and platform =====

// The shell injects this global into every window before the page's scripts run.
const PAGE_API_GLOBAL_NAME = '__BRAEL__';

// Outside the shell the page takes the macOS paths, so a plain browser shows the same page as the app.
function detectPlatform(isShell, userAgent) {
  if (!isShell) return 'darwin';
  const agent = String(userAgent || '').toLowerCase();
  if (agent.includes('mac')) return 'darwin';
  if (agent.includes('win')) return 'win32';
  return 'linux';
}

const vornIsBrael = window[PAGE_API_GLOBAL_NAME] !== undefined && window[PAGE_API_GLOBAL_NAME] !== null;
const platform = detectPlatform(vornIsBrael, navigator.userAgent);

console.log('[VornIpc] Brael detection:', {
  isBrael: vornIsBrael,
  pageApiPresent: PAGE_API_GLOBAL_NAME in window,
  braelAPIDefined: typeof braelAPI !== 'undefined',
});

// ===== Bridge channels =====

// Fire-and-forget channels: the page does not wait for them, and their failures end in the log.
const _SEND_CHANNELS = {
  'open-focus-window': (arg) => braelAPI.openFocusWindow(arg.taskId, arg.taskName, arg.duration, arg.initialTimeSpent,
    _orNull(arg.anchorLeft), _orNull(arg.anchorRight), _orNull(arg.anchorTop)),
  'enter-focus-mode': (arg) => braelAPI.openFocusWindow(undefined, arg, undefined, undefined, null, null, null),
  'exit-focus-mode': (arg) => braelAPI.exitFocusMode(_orNull(arg && arg.taskId)),
  'set-focus-window-size': (arg) => braelAPI.setFocusWindowSize(arg),
  'set-focus-window-height': (arg) => braelAPI.setFocusWindowHeight(arg),
  'enter-fullscreen-focus': () => braelAPI.enterFullscreenFocus(),
  'exit-fullscreen-focus': () => braelAPI.exitFullscreenFocus(),
  'enter-fullscreen-focus-handoff': (arg) =>
    braelAPI.enterFullscreenFocusHandoff(arg.taskId, arg.taskName, arg.duration, arg.initialTimeSpent),
  'exit-fullscreen-focus-handoff': (arg) =>
    braelAPI.exitFullscreenFocusHandoff(arg.taskId, arg.taskName, arg.duration, arg.initialTimeSpent),
  'exit-fullscreen-focus-to-home': (arg) =>
    braelAPI.exitFullscreenFocusToHome(arg.taskId, Boolean(arg.completeOnHome), _orNull(arg.elapsedMs)),
  'set-focus-mode-window-state': (arg) => braelAPI.setFocusModeWindowState(Boolean(arg)),
  'refresh-main-window': () => braelAPI.refreshMainWindow(),
  'task-updated': (arg) => braelAPI.taskUpdated(arg.taskId, arg.text),
  'window-minimize': () => braelAPI.windowMinimize(),
  'window-maximize': () => braelAPI.windowMaximize(),
  'window-close': () => braelAPI.windowClose(),
  'set-window-fullscreen': (arg) => braelAPI.setWindowFullscreen(Boolean(arg)),
  'window-drag-start': () => braelAPI.startDrag(),
  'window-drag-end': () => undefined,
  'start-basecamp-auth': async () => {
    console.log('[Brael OAuth] Invoking start_basecamp_auth command');
    try {
      await braelAPI.invoke('start_basecamp_auth', {});
      console.log('[Brael OAuth] Command completed');
    } catch (error) {
      console.error('[Brael OAuth] Command failed:', error);
    }
  },
};

const _INVOKE_CHANNELS = {
  'get-app-version': () => braelAPI.getAppVersion(),
  'fetch-reminders-lists': () => braelAPI.fetchRemindersLists(),
  'fetch-reminders-tasks': (a) => braelAPI.fetchRemindersTasks(a),
  'update-reminders-status': (a, b) => braelAPI.updateRemindersStatus(a, b),
  'update-reminders-title': (a, b) => braelAPI.updateRemindersTitle(a, b),
  'update-reminders-notes': (a, b) => braelAPI.updateRemindersNotes(a, b),
  'delete-reminders-task': (a) => braelAPI.deleteRemindersTask(a),
  'create-reminders-task': (a, b) => braelAPI.createRemindersTask(a, b),
};

function _orNull(value) {
  return value === undefined ? null : value;
}

function _bridgeAvailable() {
  return vornIsBrael && typeof braelAPI !== 'undefined';
}

const vornIpc = {
  send(channel, arg) {
    if (!_bridgeAvailable()) return;
    const entry = Object.prototype.hasOwnProperty.call(_SEND_CHANNELS, channel) ? _SEND_CHANNELS[channel] : null;
    if (!entry) {
      console.warn(`Unknown Brael channel: ${channel}`);
      return;
    }
    (async () => {
      try {
        await entry(arg === undefined ? {} : arg);
      } catch (error) {
        console.error(`vornIpc.send(${channel}) error:`, error);
      }
    })();
  },

  async invoke(channel, first, second) {
    if (!_bridgeAvailable()) return null;
    const entry = Object.prototype.hasOwnProperty.call(_INVOKE_CHANNELS, channel) ? _INVOKE_CHANNELS[channel] : null;
    if (!entry) {
      console.warn(`Unknown Brael invoke channel: ${channel}`);
      return null;
    }
    return entry(first, second);
  },

  on(channel, callback) {
    if (!_bridgeAvailable()) return function () {};
    return braelAPI.onEvent(channel, callback);
  },
};

async function openExternal(url) {
  if (vornIsBrael && typeof braelAPI !== 'undefined') {
    await braelAPI.openExternal(url);
    return;
  }
  window.open(url, '_blank');
}

// Web links open in the user's browser and leave the page where it is. The nearest link around
// the clicked element counts, so a click on an icon inside a link is caught too.
function _onLinkClick(event) {
  const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
  if (!link || !String(link.href).startsWith('http')) return;
  event.preventDefault();
  openExternal(link.href).catch((error) => console.error('[Links] Failed to open link:', error));
}

function installLinkHandler() {
  document.addEventListener('click', _onLinkClick);
}

// Features that arrive with later scripts (sync, connections, focus mode, the plan view) are reached by name,
// so the page runs the same whether or not they are there yet.
function _resolveFunction(path) {
  let owner = globalThis;
  let value = globalThis;
  for (const part of path.split('.')) {
    owner = value;
    value = value === undefined || value === null ? undefined : value[part];
  }
  return typeof value === 'function' ? { fn: value, owner } : null;
}

function isFunctionDefined(path) {
  return _resolveFunction(path) !== null;
}

function callIfDefined(path, ...args) {
  const resolved = _resolveFunction(path);
  return resolved ? resolved.fn.apply(resolved.owner, args) : undefined;
}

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

// Whole-document history: the texts that saves replaced, oldest first.
let undoHistoryStack = [];
let redoHistoryStack = [];
let isApplyingHistoryState = false;

// Set when stored text that could not be read also could not be kept aside: saves must not replace it.
let unreadableTextNotKeptAside = null;
let unreadableNoticeGiven = false;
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

function saveData() {
  const nextText = JSON.stringify(currentDocument());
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
}

function _recordHistory(previousText, nextText) {
  if (isApplyingHistoryState || previousText === null || previousText === nextText) return;
  undoHistoryStack.push(previousText);
  if (undoHistoryStack.length > HISTORY_LIMIT) undoHistoryStack.shift();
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

function _readStoredDocument() {
  const current = _readStoredText(STORAGE_KEY);
  if (current.unreadable) {
    _handleUnreadableText(STORAGE_KEY, current.text, current.unreadable);
    return null;
  }
  if (current.value !== null) return current.value;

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
  return legacy.value;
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
  const loaded = documentFromStored(stored);
  tabs = loaded.tabs;
  currentTabId = loaded.currentTabId;
  taskCounter = loaded.taskCounter;
  basecampConfig = loaded.basecampConfig;
  remindersConfig = loaded.remindersConfig;
  isDoneCollapsed = loaded.isDoneCollapsed;
  doneMaxHeight = loaded.doneMaxHeight;
  groups = loaded.groups;
  currentGroupId = loaded.currentGroupId;
  enableGroups = loaded.enableGroups;
  enablePlan = loaded.enablePlan;
  favouritesOrder = loaded.favouritesOrder;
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
    connectAppleReminders: 'Connect to Apple Reminders',
    connectedAppleReminders: 'Connected to Apple Reminders',
    remindersInfo: 'Import tasks from Apple Reminders.',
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
    connectAppleReminders: 'Opret forbindelse til Apple Påmindelser',
    connectedAppleReminders: 'Forbundet til Apple Påmindelser',
    remindersInfo: 'Importer opgaver fra Apple Påmindelser.',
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

// ===== Page elements =====

const $root = document.documentElement;
const $planMode = document.getElementById('plan-mode');
const $viewListsBtn = document.getElementById('view-lists-btn');
const $viewFavBtn = document.getElementById('view-fav-btn');
const $viewPlanBtn = document.getElementById('view-plan-btn');
const $windowControls = document.getElementById('window-controls');
const $minBtn = document.getElementById('min-btn');
const $maxBtn = document.getElementById('max-btn');
const $closeBtn = document.getElementById('close-btn');
const $groupsContainer = document.querySelector('.groups-container');
const $groups = document.querySelector('.groups');
const $tabsContainer = document.querySelector('.tabs-container');
const $tabs = document.querySelector('.tabs');
const $tasksContainer = document.querySelector('.tasks-container');
const $addTaskContainer = document.getElementById('add-task-container');
const $newTaskInput = document.getElementById('new-task-input');
const $settingsBtn = document.getElementById('settings-btn');
const $doneContainer = document.getElementById('done-container');
const $doneLabel = document.querySelector('.done-label');
const $doneTaskCount = document.getElementById('done-task-count');
const $doneTimeSpent = document.getElementById('done-time-spent');
const $deleteAllBtn = document.getElementById('delete-all-btn');
const $doneTasks = document.querySelector('.done-tasks');
const $footerText = document.querySelector('.footer-text');
const $themeSelect = document.getElementById('theme-select');
const $languageSelect = document.getElementById('language-select');
const $exportDataBtn = document.getElementById('export-data-btn');
const $importDataBtn = document.getElementById('import-data-btn');

// ===== Views =====

let currentView = 'lists';
let currentLang = 'en';
let planModuleLoaded = false;

function updatePlanButtonVisibility() {
  $viewPlanBtn.classList.toggle('hidden', !enablePlan);
}

function switchView(viewName) {
  if (viewName === currentView) return;
  currentView = viewName;

  if (viewName === 'plan') {
    $viewPlanBtn.classList.add('active');
    $viewListsBtn.classList.remove('active');
    $viewFavBtn.classList.remove('active');
    for (const $region of [$groupsContainer, $tabsContainer, $tasksContainer, $addTaskContainer, $doneContainer]) {
      $region.style.display = 'none';
    }
    $planMode.classList.remove('hidden');
    $planMode.style.display = 'flex';
    if (!planModuleLoaded && isFunctionDefined('PlanModule.init')) {
      callIfDefined('PlanModule.init', $planMode);
      planModuleLoaded = true;
    }
    storePreference(VIEW_KEY, 'plan');
    return;
  }

  $planMode.classList.add('hidden');
  $planMode.style.display = 'none';
  for (const $region of [$tasksContainer, $addTaskContainer, $doneContainer]) {
    $region.style.display = '';
  }
  $viewPlanBtn.classList.remove('active');
  const showingLists = viewName !== 'favourites';
  $viewListsBtn.classList.toggle('active', showingLists);
  $viewFavBtn.classList.toggle('active', !showingLists);
  $groupsContainer.style.display = showingLists ? 'flex' : 'none';
  $tabsContainer.style.display = showingLists ? 'flex' : 'none';
  storePreference(VIEW_KEY, viewName);
  callIfDefined('updateSyncButtonState');
  renderTasks();
}

// ===== Theme =====

const colorSchemeQuery = window.matchMedia('(prefers-color-scheme: dark)');

function applyTheme(theme) {
  const dark = theme === 'dark' || (theme === 'system' && colorSchemeQuery.matches);
  if (dark) {
    $root.setAttribute('data-theme', 'dark');
  } else {
    $root.removeAttribute('data-theme');
  }
}

function _storedTheme() {
  const theme = readPreference(THEME_KEY);
  return theme === null ? 'system' : theme;
}

function initTheme() {
  const theme = _storedTheme();
  $themeSelect.value = theme;
  applyTheme(theme);
}

// ===== Language =====

function initLanguage() {
  const language = readPreference(LANGUAGE_KEY);
  currentLang = language === null ? 'en' : language;
  $languageSelect.value = currentLang;
  applyTranslations();
}

function _renderFooter() {
  const $heart = document.createElement('span');
  $heart.className = 'heart';
  $heart.textContent = '♥';
  const $link = document.createElement('a');
  $link.href = MAKER_SITE_URL;
  $link.target = '_blank';
  $link.rel = 'noopener noreferrer';
  $link.textContent = MAKER_NAME;
  $footerText.replaceChildren(`${t('madeWith')} `, $heart, ` ${t('by')} `, $link);
}

function applyTranslations() {
  for (const $element of document.querySelectorAll('[data-i18n]')) {
    $element.textContent = t($element.dataset.i18n);
  }
  $newTaskInput.placeholder = t('addTaskPlaceholder');
  $doneLabel.textContent = t('done');
  $deleteAllBtn.textContent = t('clearAll');
  $deleteAllBtn.title = t('deleteAllCompleted');
  _renderFooter();
  $exportDataBtn.textContent = t('exportBackup');
  $importDataBtn.textContent = t('importBackup');
  $settingsBtn.title = t('settingsTooltip');
  $settingsBtn.setAttribute('aria-label', t('settingsTooltip'));
  if (planModuleLoaded) callIfDefined('PlanModule.refresh');
}

// ===== Groups =====

function _hasGroup(groupId) {
  return groupId !== null && groupId !== undefined && Object.hasOwn(groups, groupId);
}

function _groupsInDisplayOrder() {
  return Object.entries(groups)
    .filter(([, group]) => isPlainObject(group))
    .map(([id, group], position) => ({ id, group, position, order: Number(group.order) || 0 }))
    .sort((a, b) => a.order - b.order || a.position - b.position);
}

function _applyGroupColor($chip, color) {
  if (typeof color !== 'string' || color === '') return;
  if (color.startsWith('#')) {
    $chip.style.backgroundColor = color;
    $chip.style.borderColor = color;
  } else if (COLOR_ORDER.includes(color)) {
    $chip.classList.add(`tab-bg-${color}`);
  }
}

function createGroup(name) {
  const id = generateUniqueCollectionId('group', groups);
  const trimmed = typeof name === 'string' ? name.trim() : '';
  groups[id] = { id, name: trimmed || 'New Group', order: Object.keys(groups).length };
  saveData();
  switchToGroup(id);
  return id;
}

function switchToGroup(groupId) {
  if (!_hasGroup(groupId)) return;
  currentGroupId = groupId;
  renderGroups();
  const firstTabId = Object.keys(tabs).find((tabId) => isPlainObject(tabs[tabId]) && tabs[tabId].groupId === groupId);
  if (firstTabId !== undefined) {
    switchToTab(firstTabId);
    return;
  }
  currentTabId = null;
  renderTabs();
  renderTasks();
  callIfDefined('updateSyncButtonState');
}

function renderGroups() {
  if (!enableGroups) {
    $groupsContainer.classList.add('hidden');
    return;
  }
  $groupsContainer.classList.remove('hidden');
  $groups.replaceChildren();
  const aGroupIsCurrent = _hasGroup(currentGroupId);
  for (const { id, group } of _groupsInDisplayOrder()) {
    const $chip = document.createElement('div');
    $chip.className = 'group-tab';
    if (id === currentGroupId) {
      $chip.classList.add('active');
    } else if (aGroupIsCurrent) {
      $chip.classList.add('dimmed');
    }
    $chip.dataset.groupId = id;
    const $name = document.createElement('span');
    $name.className = 'group-name';
    $name.textContent = group.name;
    $chip.append($name);
    _applyGroupColor($chip, group.color);
    $chip.addEventListener('click', () => {
      if (id !== currentGroupId) switchToGroup(id);
    });
    $groups.append($chip);
  }
}

// ===== Lists =====

function _isSet(value) {
  return value !== undefined && value !== null && value !== '';
}

function createNewTab(name, bcProjectId = null, bcListId = null, remindersListId = null, groupIdOverride = null) {
  const id = generateUniqueCollectionId('tab', tabs);
  const trimmed = typeof name === 'string' ? name.trim() : '';
  tabs[id] = {
    id,
    name: trimmed || 'New Tab',
    tasks: [],
    basecampProjectId: bcProjectId,
    basecampListId: bcListId,
    remindersListId,
    groupId: groupIdOverride || currentGroupId,
  };
  renderTabs();
  saveData();
  if (_isSet(bcProjectId) && _isSet(bcListId)) callIfDefined('syncBasecampList', id);
  if (_isSet(remindersListId)) callIfDefined('syncRemindersList', id);
  return id;
}

function switchToTab(tabId) {
  if (tabId === null || tabId === undefined || !Object.hasOwn(tabs, tabId) || !isPlainObject(tabs[tabId])) return;
  const groupId = tabs[tabId].groupId;
  if (_isSet(groupId) && groupId !== currentGroupId) {
    currentGroupId = groupId;
    renderGroups();
  }
  currentTabId = tabId;
  renderTabs();
  renderTasks();
  callIfDefined('updateSyncButtonState');
}

function _createListIcon() {
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const $svg = document.createElementNS(SVG_NS, 'svg');
  $svg.setAttribute('class', 'reminders-icon');
  $svg.setAttribute('viewBox', '0 0 24 24');
  $svg.setAttribute('width', '14');
  $svg.setAttribute('height', '14');
  $svg.setAttribute('fill', 'none');
  $svg.setAttribute('stroke', '#555');
  $svg.setAttribute('stroke-width', '2');
  $svg.setAttribute('stroke-linecap', 'round');
  $svg.setAttribute('aria-hidden', 'true');
  for (const y of [6, 12, 18]) {
    const $line = document.createElementNS(SVG_NS, 'line');
    $line.setAttribute('x1', '9');
    $line.setAttribute('x2', '20');
    $line.setAttribute('y1', String(y));
    $line.setAttribute('y2', String(y));
    const $dot = document.createElementNS(SVG_NS, 'circle');
    $dot.setAttribute('cx', '4.5');
    $dot.setAttribute('cy', String(y));
    $dot.setAttribute('r', '1');
    $dot.setAttribute('fill', '#555');
    $svg.append($line, $dot);
  }
  return $svg;
}

function renderTabs() {
  $tabs.replaceChildren();
  for (const [tabId, tab] of Object.entries(tabs)) {
    if (!isPlainObject(tab)) continue;
    if (enableGroups && tab.groupId !== currentGroupId) continue;
    const $tab = document.createElement('div');
    $tab.className = 'tab';
    if (tabId === currentTabId) $tab.classList.add('active');
    $tab.dataset.tabId = tabId;
    if (_isSet(tab.basecampListId)) {
      const $logo = document.createElement('img');
      $logo.className = 'basecamp-icon';
      $logo.src = './images/basecamp_logo_icon_147315.png';
      $logo.width = 14;
      $logo.height = 14;
      $logo.alt = '';
      $tab.append($logo);
    }
    if (_isSet(tab.remindersListId)) $tab.append(_createListIcon());
    const $name = document.createElement('span');
    $name.className = 'tab-name';
    $name.textContent = tab.name;
    $tab.append($name);
    $tab.addEventListener('click', () => {
      if (tabId !== currentTabId) switchToTab(tabId);
    });
    $tabs.append($tab);
  }
}

// ===== Tasks =====

function _completionTime(task) {
  const time = Date.parse(task.completedAt);
  return Number.isFinite(time) ? time : 0;
}

function _formatTimeSpent(totalMs) {
  const minutes = Math.round(totalMs / 60000);
  const hours = Math.floor(minutes / 60);
  return `Time spent: ${hours > 0 ? `${hours}hr ` : ''}${minutes % 60}m`;
}

function createTaskElement(task) {
  const $row = document.createElement('div');
  $row.className = 'task-item';
  if (task.completed) $row.classList.add('completed-task');
  $row.dataset.taskId = task.id;

  const $main = document.createElement('div');
  $main.className = 'task-main';
  const $checkbox = document.createElement('input');
  $checkbox.type = 'checkbox';
  $checkbox.className = 'task-checkbox';
  $checkbox.checked = Boolean(task.completed);
  $checkbox.setAttribute('aria-label', task.completed ? 'Mark as not done' : 'Mark as done');
  const $text = document.createElement('span');
  $text.className = 'task-text';
  if (task.completed) $text.classList.add('completed');
  $text.textContent = task.text;
  $main.append($checkbox, $text);
  $row.append($main);
  return $row;
}

function _showEmptyState(message) {
  const $message = document.createElement('div');
  $message.className = 'empty-state';
  $message.textContent = message;
  $tasksContainer.append($message);
  $doneContainer.classList.add('hidden');
}

function renderTasks() {
  $tasksContainer.replaceChildren();
  $doneTasks.replaceChildren();

  let activeTasks;
  let completedTasks;
  if (currentView === 'favourites') {
    const favourites = callIfDefined('getAllFavouriteTasks');
    const tasks = Array.isArray(favourites) ? favourites.filter(isPlainObject) : [];
    activeTasks = tasks.filter((task) => !task.completed);
    completedTasks = tasks.filter((task) => task.completed);
    if (tasks.length === 0) {
      _showEmptyState('No favourited tasks yet. Click the heart on a task to favourite it! ❤️');
      return;
    }
  } else {
    const tab = _isSet(currentTabId) && Object.hasOwn(tabs, currentTabId) && isPlainObject(tabs[currentTabId])
      ? tabs[currentTabId]
      : null;
    if (tab === null) {
      _showEmptyState('No tab selected');
      return;
    }
    const tasks = Array.isArray(tab.tasks) ? tab.tasks.filter(isPlainObject) : [];
    if (tasks.length === 0) {
      _showEmptyState('No tasks yet. Add one below!');
      return;
    }
    activeTasks = tasks.filter((task) => !task.completed);
    completedTasks = tasks.filter((task) => task.completed);
  }

  // Newest completion first; the sort is stable, so equal times keep the list's order.
  completedTasks.sort((a, b) => _completionTime(b) - _completionTime(a));

  if (activeTasks.length === 0) {
    const $message = document.createElement('div');
    $message.className = 'empty-state';
    $message.textContent = 'All tasks completed! 🎉';
    $tasksContainer.append($message);
  } else {
    for (const task of activeTasks) $tasksContainer.append(createTaskElement(task));
    const $endMarker = document.createElement('div');
    $endMarker.className = 'bottom-drag-target';
    $tasksContainer.append($endMarker);
  }

  if (completedTasks.length === 0) {
    $doneContainer.classList.add('hidden');
    return;
  }
  $doneContainer.classList.remove('hidden');
  for (const task of completedTasks) $doneTasks.append(createTaskElement(task));
  $deleteAllBtn.classList.toggle('hidden', completedTasks.length < 2 || currentView === 'favourites');
  const count = completedTasks.length;
  $doneTaskCount.textContent = `${count} task${count === 1 ? '' : 's'}`;
  const totalMs = completedTasks.reduce(
    (sum, task) => sum + (typeof task.actualDuration === 'number' && Number.isFinite(task.actualDuration) ? task.actualDuration : 0),
    0,
  );
  if (totalMs > 0) {
    $doneTimeSpent.textContent = _formatTimeSpent(totalMs);
    $doneTimeSpent.classList.remove('hidden');
  } else {
    $doneTimeSpent.textContent = '';
    $doneTimeSpent.classList.add('hidden');
  }
}

// ===== Start-up =====

function _applyDoneMaxHeight() {
  $doneContainer.style.maxHeight = `${doneMaxHeight}px`;
  if (doneMaxHeight === 0) {
    $doneContainer.style.paddingTop = '0';
    $doneContainer.style.paddingBottom = '0';
  }
}

// A failed save has already told the user; the start-up goes on so the page still comes up.
function _attemptStartUpStep(step) {
  try {
    step();
  } catch (error) {
    console.error('Start-up step failed:', error);
  }
}

function _runStartUpRepairs() {
  _attemptStartUpStep(() => {
    if (Object.keys(groups).length === 0) createGroup('General');
  });
  if (!_hasGroup(currentGroupId)) {
    const firstGroupId = Object.keys(groups)[0];
    if (firstGroupId !== undefined) currentGroupId = firstGroupId;
  }
  _attemptStartUpStep(() => {
    let changed = false;
    for (const tab of Object.values(tabs)) {
      if (isPlainObject(tab) && !_isSet(tab.groupId)) {
        tab.groupId = currentGroupId;
        changed = true;
      }
    }
    if (changed) saveData();
  });
  _attemptStartUpStep(() => {
    if (Object.keys(tabs).length === 0) createNewTab('Tasks');
  });
}

function _showStartUpList() {
  const groupTabIds = Object.keys(tabs).filter((tabId) => isPlainObject(tabs[tabId]) && tabs[tabId].groupId === currentGroupId);
  if (groupTabIds.length > 0) {
    if (!groupTabIds.includes(currentTabId)) {
      switchToTab(groupTabIds[0]);
    } else {
      renderTabs();
      renderTasks();
      callIfDefined('updateSyncButtonState');
    }
  } else if (Object.keys(tabs).length > 0) {
    renderTabs();
    renderTasks();
  }
}

function _restoreView() {
  const storedView = readPreference(VIEW_KEY);
  if (storedView === 'plan' && enablePlan) {
    switchView('plan');
  } else if (storedView === 'favourites') {
    switchView('favourites');
  } else {
    switchView('lists');
  }
}

function _onTaskAreaClick(event) {
  const $checkbox = event.target.closest('.task-checkbox');
  if ($checkbox === null) return;
  const $row = $checkbox.closest('[data-task-id]');
  if ($row === null) return;
  // Until completing tasks is available the box keeps showing the stored state.
  if (!isFunctionDefined('toggleTask')) {
    event.preventDefault();
    return;
  }
  callIfDefined('toggleTask', $row.dataset.taskId);
}

function setupEventListeners() {
  installLinkHandler();
  $viewListsBtn.addEventListener('click', () => switchView('lists'));
  $viewFavBtn.addEventListener('click', () => switchView('favourites'));
  $viewPlanBtn.addEventListener('click', () => switchView('plan'));
  $minBtn.addEventListener('click', () => vornIpc.send('window-minimize'));
  $maxBtn.addEventListener('click', () => vornIpc.send('window-maximize'));
  $closeBtn.addEventListener('click', () => vornIpc.send('window-close'));
  $tasksContainer.addEventListener('click', _onTaskAreaClick);
  $doneTasks.addEventListener('click', _onTaskAreaClick);
}

function initApp() {
  // A window opened under a focus label takes the focus role even without launch parameters.
  if (callIfDefined('detectFocusPanelByWindowLabel') === true) callIfDefined('markAsFocusPanelWindow');
  loadData();
  _applyDoneMaxHeight();
  _runStartUpRepairs();
  setupEventListeners();
  renderGroups();
  _showStartUpList();
  initTheme();
  initLanguage();
  callIfDefined('updateBasecampUI');
  callIfDefined('updateRemindersUI');
  updatePlanButtonVisibility();
  _restoreView();
  if (platform !== 'darwin') $windowControls.classList.remove('hidden');
}

// Installed at load, before the start-up, so no change of scheme or choice is missed.
colorSchemeQuery.addEventListener('change', () => {
  if (_storedTheme() === 'system') applyTheme('system');
});

$themeSelect.addEventListener('change', () => {
  storePreference(THEME_KEY, $themeSelect.value);
  applyTheme($themeSelect.value);
});

$languageSelect.addEventListener('change', () => {
  currentLang = $languageSelect.value;
  storePreference(LANGUAGE_KEY, currentLang);
  applyTranslations();
});

function _startPage() {
  try {
    initApp();
  } finally {
    window.setTimeout(_showPendingNotices, 0);
  }
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', _startPage);
} else {
  _startPage();
}
