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
  flushPendingNotesSaves();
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

// ===== Lists and groups: colours =====

// Palette fills of coloured lists, in swatch order. Stored colours are only ever one of these names,
// a "#" colour or empty; anything else draws uncoloured.
const TAB_COLOR_HEX = {
  blue: '#81B1D1',
  gray: '#A0CED9',
  green: '#ADF7B6',
  yellow: '#FFEE93',
  pink: '#FFD1DC',
  orange: '#FFC09F',
  red: '#FF9E9E',
  purple: '#B19CD9',
};
const CUSTOM_SWATCH_RAINBOW = 'conic-gradient(red, yellow, lime, aqua, blue, magenta, red)';

function isPaletteColor(color) {
  return typeof color === 'string' && COLOR_ORDER.includes(color);
}

// '#abc' becomes '#AABBCC'; anything but three or six hexadecimal digits after the "#" gives null.
function normalizeHexColor(value) {
  if (typeof value !== 'string' || !value.startsWith('#')) return null;
  let digits = value.slice(1).trim();
  if (/^[0-9a-fA-F]{3}$/.test(digits)) digits = [...digits].map((digit) => digit + digit).join('');
  if (!/^[0-9a-fA-F]{6}$/.test(digits)) return null;
  return `#${digits.toUpperCase()}`;
}

function resolveTabColorHex(color) {
  if (typeof color !== 'string' || color === '') return null;
  if (color.startsWith('#')) return normalizeHexColor(color);
  return isPaletteColor(color) ? TAB_COLOR_HEX[color] : null;
}

function hexToRgba(hex, alpha) {
  const normalized = normalizeHexColor(hex);
  if (normalized === null) return null;
  const channel = (start) => parseInt(normalized.slice(start, start + 2), 16);
  return `rgba(${channel(1)}, ${channel(3)}, ${channel(5)}, ${alpha})`;
}

// The palette colour after the furthest one in use, so new lists and groups step through the palette.
function findNextColor(usedColors) {
  const positions = (Array.isArray(usedColors) ? usedColors : [])
    .filter(isPaletteColor)
    .map((color) => COLOR_ORDER.indexOf(color));
  if (positions.length === 0) return 'blue';
  return COLOR_ORDER[(Math.max(...positions) + 1) % COLOR_ORDER.length];
}

// ===== Lists and groups: shared helpers =====

// Set by the pointer reordering: clicks that end a drag must not open a dialog or switch.
let suppressTabClickUntil = 0;
let suppressGroupClickUntil = 0;

function _isSet(value) {
  return value !== undefined && value !== null && value !== '';
}

function _hasGroup(groupId) {
  return groupId !== null && groupId !== undefined && Object.hasOwn(groups, groupId) && isPlainObject(groups[groupId]);
}

function _hasTab(tabId) {
  return tabId !== null && tabId !== undefined && Object.hasOwn(tabs, tabId) && isPlainObject(tabs[tabId]);
}

function _deepCopy(value) {
  return JSON.parse(JSON.stringify(value));
}

function _taskCounts(tabList) {
  let active = 0;
  let completed = 0;
  for (const tab of tabList) {
    for (const task of Array.isArray(tab.tasks) ? tab.tasks : []) {
      if (!isPlainObject(task)) continue;
      if (task.completed) completed += 1; else active += 1;
    }
  }
  return { active, completed };
}

function _boldText(text) {
  const $strong = document.createElement('strong');
  $strong.textContent = text;
  return $strong;
}

function _isBasecampConnected() {
  return isPlainObject(basecampConfig) && basecampConfig.isConnected === true;
}

function _isRemindersConnected() {
  return isPlainObject(remindersConfig) && remindersConfig.isConnected === true;
}

// The undo slot and its toast belong to the undo feature; where that is not present, a deletion is simply final.
function _offerUndoForDeletion(record, message) {
  try {
    lastDeletedItem = record;
  } catch (error) {
    if (!(error instanceof ReferenceError)) throw error;
  }
  callIfDefined('showUndoToast', message);
}

// ===== Groups =====

function _groupsInDisplayOrder() {
  return Object.entries(groups)
    .filter(([, group]) => isPlainObject(group))
    .map(([id, group], position) => ({ id, group, position, order: Number(group.order) || 0 }))
    .sort((a, b) => a.order - b.order || a.position - b.position);
}

function _tabIdsOfGroup(groupId) {
  return Object.keys(tabs).filter((tabId) => isPlainObject(tabs[tabId]) && tabs[tabId].groupId === groupId);
}

// Stored colours reach the page only as a palette class or a colour that passed normalisation.
function _applyGroupColor($chip, color) {
  if (isPaletteColor(color)) {
    $chip.classList.add(`tab-bg-${color}`);
    return;
  }
  const custom = normalizeHexColor(color);
  if (custom !== null) {
    $chip.style.backgroundColor = custom;
    $chip.style.borderColor = custom;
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
  const firstTabId = _tabIdsOfGroup(groupId)[0];
  if (firstTabId !== undefined) {
    switchToTab(firstTabId);
    return;
  }
  currentTabId = null;
  renderTabs();
  renderTasks();
  updateSyncButtonState();
}

function _onGroupChipClick(groupId) {
  if (Date.now() < suppressGroupClickUntil) return;
  if (groupId === currentGroupId) {
    showGroupRenameModal(groupId);
  } else {
    switchToGroup(groupId);
  }
}

function renderGroups() {
  if (!enableGroups) {
    $groupsContainer.classList.add('hidden');
    return;
  }
  $groupsContainer.classList.remove('hidden');
  $groups.replaceChildren();
  const aGroupIsCurrent = _hasGroup(currentGroupId);
  const displayed = _groupsInDisplayOrder();
  for (const { id, group } of displayed) {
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
    if (id === currentGroupId && displayed.length > 1) {
      const $delete = document.createElement('button');
      $delete.type = 'button';
      $delete.className = 'group-delete-btn';
      $delete.title = 'Delete group';
      $delete.setAttribute('aria-label', 'Delete group');
      $delete.textContent = '×';
      $delete.addEventListener('click', (event) => {
        event.stopPropagation();
        deleteGroup(id);
      });
      $chip.append($delete);
    }
    $chip.addEventListener('click', () => _onGroupChipClick(id));
    $groups.append($chip);
  }
  const $add = document.createElement('button');
  $add.type = 'button';
  $add.className = 'add-group-btn';
  $add.title = 'Add new group';
  $add.setAttribute('aria-label', 'Add new group');
  $add.textContent = '+';
  $add.addEventListener('click', () => showGroupModal());
  $groups.append($add);
}

function renameGroup(groupId, newName) {
  if (!_hasGroup(groupId)) return;
  const trimmed = typeof newName === 'string' ? newName.trim() : '';
  groups[groupId].name = trimmed || 'Untitled Group';
  renderGroups();
  saveData();
}

function deleteGroup(groupId) {
  if (!_hasGroup(groupId)) return;
  if (Object.keys(groups).length <= 1) {
    window.alert('You must have at least one group!');
    return;
  }
  const groupTabs = _tabIdsOfGroup(groupId).map((tabId) => tabs[tabId]);
  if (groupTabs.length === 0) {
    performGroupDeletion(groupId);
    return;
  }
  const counts = _taskCounts(groupTabs);
  showGroupDeleteConfirmModal(groupId, [
    'Are you sure you want to delete the group ',
    _boldText(`'${groups[groupId].name}'`),
    '?\n\nThis will delete ',
    _boldText(`${groupTabs.length} lists`),
    ` containing ${counts.active} uncompleted and ${counts.completed} completed tasks.`,
  ]);
}

function performGroupDeletion(groupId) {
  if (!_hasGroup(groupId)) return;
  const group = groups[groupId];
  const groupTabIds = _tabIdsOfGroup(groupId);
  _offerUndoForDeletion({
    type: 'group',
    data: _deepCopy(group),
    tabs: groupTabIds.map((tabId) => _deepCopy(tabs[tabId])),
    index: group.order,
  }, `Group '${group.name}' deleted`);

  for (const tabId of groupTabIds) delete tabs[tabId];
  delete groups[groupId];
  if (currentGroupId === groupId) {
    const firstGroupId = Object.keys(groups).find(_hasGroup);
    currentGroupId = firstGroupId === undefined ? null : firstGroupId;
  }

  const firstTabId = _tabIdsOfGroup(currentGroupId)[0];
  if (firstTabId !== undefined) {
    switchToTab(firstTabId);
  } else {
    currentTabId = null;
    updateSyncButtonState();
  }
  renderGroups();
  renderTabs();
  renderTasks();
  saveData();
}

// Turning groups on and off, from the settings dialog's "Enable Tab Groups". While they are off the groups
// and every list's group stay as they are; new lists keep joining the current group.
function setGroupsEnabled(enabled) {
  enableGroups = Boolean(enabled);
  saveData();
  renderGroups();
  renderTabs();
  if (!enableGroups) return;
  if (_hasGroup(currentGroupId)) {
    switchToGroup(currentGroupId);
    return;
  }
  const firstGroupId = Object.keys(groups).find(_hasGroup);
  if (firstGroupId !== undefined) {
    switchToGroup(firstGroupId);
  } else {
    createGroup('General');
  }
}

// ===== Lists =====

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
  if (!_hasTab(tabId)) return;
  const groupId = tabs[tabId].groupId;
  if (_isSet(groupId) && groupId !== currentGroupId) {
    currentGroupId = groupId;
    renderGroups();
  }
  currentTabId = tabId;
  renderTabs();
  renderTasks();
  updateSyncButtonState();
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

// The lists the tab bar shows: all of them, or with groups on only the current group's, in key order.
function _shownTabIds() {
  return Object.keys(tabs).filter((tabId) => isPlainObject(tabs[tabId]) && (!enableGroups || tabs[tabId].groupId === currentGroupId));
}

function _applyTabColor($tab, color) {
  const hex = resolveTabColorHex(color);
  if (hex === null) return;
  $tab.classList.add('tab-colorized');
  $tab.style.setProperty('--tab-color-active', hex);
  $tab.style.setProperty('--tab-color-inactive', hexToRgba(hex, 0.45));
}

function _onTabClick(tabId) {
  if (Date.now() < suppressTabClickUntil) return;
  if (tabId === currentTabId) {
    showRenameModal(tabId);
  } else {
    switchToTab(tabId);
  }
}

function renderTabs() {
  $tabs.replaceChildren();
  const listCount = Object.values(tabs).filter(isPlainObject).length;
  for (const tabId of _shownTabIds()) {
    const tab = tabs[tabId];
    const $tab = document.createElement('div');
    $tab.className = 'tab';
    if (tabId === currentTabId) $tab.classList.add('active');
    $tab.dataset.tabId = tabId;
    _applyTabColor($tab, tab.color);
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
    if (tabId === currentTabId && listCount > 1) {
      const $close = document.createElement('button');
      $close.type = 'button';
      $close.className = 'tab-close';
      $close.title = 'Close tab';
      $close.setAttribute('aria-label', 'Close tab');
      $close.textContent = '×';
      $close.addEventListener('click', (event) => {
        event.stopPropagation();
        closeTab(tabId);
      });
      $tab.append($close);
    }
    $tab.addEventListener('click', () => _onTabClick(tabId));
    $tab.addEventListener('dblclick', (event) => {
      if (event.target instanceof Element && event.target.closest('.tab-close')) return;
      showRenameModal(tabId);
    });
    $tabs.append($tab);
  }
  const $add = document.createElement('button');
  $add.type = 'button';
  $add.className = 'add-tab-btn-subtle';
  $add.title = 'Add new tab';
  $add.setAttribute('aria-label', 'Add new tab');
  $add.textContent = '+';
  $add.addEventListener('click', () => showTabNameModal());
  $tabs.append($add);
}

function renameTab(tabId, newName) {
  if (!_hasTab(tabId)) return;
  const trimmed = typeof newName === 'string' ? newName.trim() : '';
  tabs[tabId].name = trimmed || 'Untitled';
  renderTabs();
  saveData();
}

function closeTab(tabId) {
  if (!_hasTab(tabId)) return;
  if (Object.values(tabs).filter(isPlainObject).length <= 1) {
    window.alert('You must have at least one tab!');
    return;
  }
  const tab = tabs[tabId];
  const counts = _taskCounts([tab]);
  if (counts.active + counts.completed === 0) {
    performTabDeletion(tabId);
    return;
  }
  showDeleteConfirmModal(tabId, [
    'Are you sure you wanted to delete the todo-list ',
    _boldText(`'${tab.name}'`),
    `, with ${counts.active} uncompleted and ${counts.completed} completed tasks?`,
  ]);
}

function performTabDeletion(tabId) {
  if (!_hasTab(tabId)) return;
  const tab = tabs[tabId];
  _offerUndoForDeletion({
    type: 'tab',
    data: _deepCopy(tab),
    index: Object.keys(tabs).indexOf(tabId),
    originalGroupId: tab.groupId,
  }, `List '${tab.name}' deleted`);

  const shownBefore = _shownTabIds();
  delete tabs[tabId];
  if (tabId === currentTabId) {
    // The list now at the deleted one's place in the bar, else the bar's last one.
    const position = shownBefore.indexOf(tabId);
    const shownAfter = shownBefore.filter((id) => id !== tabId);
    const nextTabId = shownAfter[Math.min(Math.max(position, 0), shownAfter.length - 1)];
    currentTabId = nextTabId === undefined ? null : nextTabId;
  }
  renderTabs();
  renderTasks();
  saveData();
  updateSyncButtonState();
}

// ===== List and group dialog =====

const $tabNameModal = document.getElementById('tab-name-modal');
const $modalTitle = document.getElementById('modal-title');
const $tabNameInput = document.getElementById('tab-name-input');
const $colorSwatches = [...document.querySelectorAll('#tab-color-selection .color-swatch')];
const $customSwatch = document.querySelector('#tab-color-selection .custom-swatch');
const $customColorInput = document.getElementById('custom-color-input');
const $basecampSelection = document.getElementById('basecamp-selection');
const $bcProjectSelect = document.getElementById('bc-project-select');
const $bcListWrapper = document.getElementById('bc-list-wrapper');
const $bcListSelect = document.getElementById('bc-list-select');
const $remindersSelection = document.getElementById('reminders-selection');
const $remindersSelectionLabel = document.getElementById('reminders-selection-label');
const $remindersListSelect = document.getElementById('reminders-list-select');
const $cancelTabBtn = document.getElementById('cancel-tab-btn');
const $createTabBtn = document.getElementById('create-tab-btn');

let renamingTabId = null;
let renamingGroupId = null;
let remindersGroupsForImport = {};

// Every opening and closing of the dialog gets a new number. Picker answers and imports that finish later
// compare the number they started with, so they never fill or close a dialog opened since.
let tabModalOpening = 0;

function _beginTabModalOpening() {
  tabModalOpening += 1;
  return tabModalOpening;
}

function _isTabModalOpening(opening) {
  return opening === tabModalOpening && !$tabNameModal.classList.contains('hidden');
}

function _option(value, text) {
  const $option = document.createElement('option');
  $option.value = value;
  $option.textContent = text;
  return $option;
}

function _selectedOptionText($select) {
  const $option = $select.selectedOptions[0];
  return $option ? $option.textContent : '';
}

function _swatchForColor(color) {
  return $colorSwatches.find(($swatch) => $swatch !== $customSwatch && $swatch.dataset.color === color) || null;
}

function _selectSwatch($selected) {
  for (const $swatch of $colorSwatches) $swatch.classList.toggle('selected', $swatch === $selected);
}

function _paintCustomSwatch(background) {
  $customSwatch.style.background = background;
}

function _selectedDialogColor() {
  const $selected = $colorSwatches.find(($swatch) => $swatch.classList.contains('selected'));
  if (!$selected) return '';
  if ($selected === $customSwatch) return $customColorInput.value;
  return $selected.dataset.color || '';
}

// Shows a stored colour in the swatches. A custom colour goes into the colour input in its six-digit form, so
// saving unchanged keeps it; one that does not normalise counts as no colour.
function _showColorInDialog(color) {
  const custom = normalizeHexColor(color);
  if (custom !== null) {
    $customColorInput.value = custom.toLowerCase();
    _paintCustomSwatch(custom);
    _selectSwatch($customSwatch);
    return;
  }
  _paintCustomSwatch(CUSTOM_SWATCH_RAINBOW);
  _selectSwatch(_swatchForColor(isPaletteColor(color) ? color : ''));
}

// Both pickers start over at every opening, so a choice left in a hidden picker never links anything.
function _resetPickers() {
  $bcProjectSelect.replaceChildren(_option('', 'Select a project...'));
  $bcListSelect.replaceChildren(_option('', 'Select a list...'));
  $bcListWrapper.classList.add('hidden');
  $remindersListSelect.replaceChildren(_option('', 'Select a list...'));
}

function _hidePickers() {
  $basecampSelection.classList.add('hidden');
  $remindersSelection.classList.add('hidden');
}

function _pickedValue($section, $select) {
  return !$section.classList.contains('hidden') && $select.value !== '' ? $select.value : null;
}

async function _remoteList(functionName, opening, failureTag) {
  let answer;
  try {
    answer = await callIfDefined(functionName);
  } catch (error) {
    console.error(failureTag, error);
    answer = [];
  }
  if (!_isTabModalOpening(opening)) return null;
  return Array.isArray(answer) ? answer.filter(isPlainObject) : [];
}

async function _fillBasecampProjects(opening) {
  if (!_isBasecampConnected()) {
    $basecampSelection.classList.add('hidden');
    return;
  }
  $basecampSelection.classList.remove('hidden');
  const projects = await _remoteList('fetchBasecampProjects', opening, '[Basecamp] Failed to load projects:');
  if (projects === null) return;
  if (projects.length === 0) {
    $bcProjectSelect.replaceChildren(_option('', 'No projects found'));
    return;
  }
  $bcProjectSelect.append(...projects.map((project) => _option(String(project.id), String(project.name))));
}

async function _fillRemindersLists(opening) {
  if (!_isRemindersConnected()) {
    $remindersSelection.classList.add('hidden');
    return;
  }
  $remindersSelection.classList.remove('hidden');
  $remindersSelectionLabel.textContent = 'Reminders List';
  const lists = await _remoteList('fetchRemindersLists', opening, '[Reminders] Failed to load lists:');
  if (lists === null) return;
  if (lists.length === 0) {
    $remindersListSelect.replaceChildren(_option('', 'No lists found'));
    return;
  }
  $remindersListSelect.append(...lists.map((list) => _option(String(list.id), String(list.name))));
}

// Gathers the reminders lists by their group, else their source, else "All Lists", in first-seen order.
function _groupRemindersLists(lists) {
  const byName = new Map();
  for (const list of lists) {
    const label = [list.groupName, list.sourceName]
      .map((value) => (typeof value === 'string' ? value.trim() : ''))
      .find((value) => value !== '') || 'All Lists';
    if (!byName.has(label)) byName.set(label, []);
    byName.get(label).push(list);
  }
  const entries = {};
  let n = 0;
  for (const [name, groupLists] of byName) {
    entries[`group_${n}`] = { name, lists: groupLists };
    n += 1;
  }
  return entries;
}

async function _fillRemindersGroups(opening) {
  if (!_isRemindersConnected()) {
    $remindersSelection.classList.add('hidden');
    return;
  }
  $remindersSelection.classList.remove('hidden');
  $remindersSelectionLabel.textContent = 'Reminders List Group';
  $remindersListSelect.replaceChildren(_option('', 'Select a list group...'));
  const lists = await _remoteList('fetchRemindersLists', opening, '[Reminders] Failed to load lists:');
  if (lists === null) return;
  remindersGroupsForImport = _groupRemindersLists(lists);
  const keys = Object.keys(remindersGroupsForImport);
  if (keys.length === 0) {
    $remindersListSelect.replaceChildren(_option('', 'No list groups found'));
  } else {
    $remindersListSelect.replaceChildren(
      _option('', 'Select a list group...'),
      ...keys.map((key) => {
        const entry = remindersGroupsForImport[key];
        return _option(key, `${entry.name} (${entry.lists.length} lists)`);
      }),
    );
  }
  updateGroupImportButtonLabel();
}

function _openDialog({ title, button, name, placeholder, mode }) {
  $modalTitle.textContent = title;
  $createTabBtn.textContent = button;
  $createTabBtn.disabled = false;
  $tabNameInput.value = name;
  $tabNameInput.placeholder = placeholder;
  $tabNameModal.classList.remove('hidden');
  $tabNameModal.dataset.mode = mode;
}

function _focusName(selectText) {
  $tabNameInput.focus();
  if (selectText) $tabNameInput.select();
}

function showTabNameModal() {
  const opening = _beginTabModalOpening();
  renamingTabId = null;
  renamingGroupId = null;
  _resetPickers();
  _openDialog({ title: 'Enter list name', button: 'Create', name: '', placeholder: 'My to-do list', mode: 'tab' });
  remindersGroupsForImport = {};
  _fillBasecampProjects(opening);
  _fillRemindersLists(opening);

  let nextColor = 'blue';
  if (!enableGroups) {
    nextColor = findNextColor(Object.values(tabs).filter(isPlainObject).map((tab) => tab.color));
  } else if (_hasGroup(currentGroupId)) {
    nextColor = findNextColor(_tabIdsOfGroup(currentGroupId).map((tabId) => tabs[tabId].color));
  }
  _selectSwatch(_swatchForColor(nextColor));
  _focusName(false);
}

// Editing changes only the name and the colour; the list's links stay as they were made, so the pickers are
// not offered here.
function showRenameModal(tabId) {
  if (!_hasTab(tabId)) return;
  _beginTabModalOpening();
  renamingTabId = tabId;
  renamingGroupId = null;
  _hidePickers();
  _openDialog({ title: 'Edit list', button: 'Save', name: tabs[tabId].name, placeholder: 'My to-do list', mode: 'tab' });
  _showColorInDialog(tabs[tabId].color);
  _focusName(true);
}

function showGroupModal() {
  const opening = _beginTabModalOpening();
  renamingTabId = null;
  renamingGroupId = null;
  _resetPickers();
  _openDialog({ title: 'Enter group name', button: 'Create Group', name: '', placeholder: 'My Group', mode: 'group' });
  remindersGroupsForImport = {};
  _fillBasecampProjects(opening);
  _fillRemindersGroups(opening);
  _selectSwatch(_swatchForColor(findNextColor(Object.values(groups).filter(isPlainObject).map((group) => group.color))));
  _focusName(false);
}

function showGroupRenameModal(groupId) {
  if (!_hasGroup(groupId)) return;
  _beginTabModalOpening();
  renamingTabId = null;
  renamingGroupId = groupId;
  _hidePickers();
  _openDialog({ title: 'Edit group', button: 'Save', name: groups[groupId].name, placeholder: 'My Group', mode: 'group-rename' });
  _showColorInDialog(groups[groupId].color);
  _focusName(true);
}

function hideTabNameModal() {
  _beginTabModalOpening();
  $tabNameModal.classList.add('hidden');
  $tabNameInput.value = '';
  renamingTabId = null;
  renamingGroupId = null;
}

function updateGroupImportButtonLabel() {
  if ($tabNameModal.dataset.mode !== 'group' || $createTabBtn.disabled) return;
  if (_pickedValue($basecampSelection, $bcProjectSelect) !== null) {
    $createTabBtn.textContent = 'Import to-do lists from project';
  } else if (_pickedValue($remindersSelection, $remindersListSelect) !== null) {
    $createTabBtn.textContent = 'Import to-do lists from reminders group';
  } else {
    $createTabBtn.textContent = 'Create Group';
  }
}

function _confirmListDialog() {
  let name = $tabNameInput.value.trim();
  const bcProjectId = _pickedValue($basecampSelection, $bcProjectSelect);
  const bcListId = bcProjectId === null || $bcListWrapper.classList.contains('hidden') ? null : _pickedValue($basecampSelection, $bcListSelect);
  const remindersListId = _pickedValue($remindersSelection, $remindersListSelect);
  if (bcListId !== null && name === '') name = _selectedOptionText($bcListSelect).trim();
  if (remindersListId !== null && name === '') name = _selectedOptionText($remindersListSelect).trim();
  const color = _selectedDialogColor();

  if (renamingTabId !== null) {
    if (_hasTab(renamingTabId)) {
      tabs[renamingTabId].color = color;
      renameTab(renamingTabId, name);
    }
  } else {
    const id = createNewTab(name, bcProjectId, bcListId, remindersListId);
    tabs[id].color = color;
    saveData();
    switchToTab(id);
  }
  hideTabNameModal();
}

function _selectFirstListOfGroup(groupId) {
  const firstTabId = _tabIdsOfGroup(groupId)[0];
  if (firstTabId !== undefined) switchToTab(firstTabId);
}

async function _importBasecampProject(projectId, groupId) {
  try {
    const lists = await callIfDefined('getBasecampTodoLists', projectId);
    for (const list of Array.isArray(lists) ? lists : []) {
      if (!isPlainObject(list)) continue;
      createNewTab(String(list.name ?? ''), projectId, list.id, null, groupId);
    }
    _selectFirstListOfGroup(groupId);
  } catch (error) {
    console.error('Import Error:', error);
    window.alert('Failed to import all lists from Basecamp.');
  }
}

function _importRemindersGroup(entry, groupId) {
  try {
    for (const list of entry.lists) createNewTab(String(list.name ?? ''), null, null, list.id, groupId);
    _selectFirstListOfGroup(groupId);
  } catch (error) {
    console.error('Reminders import Error:', error);
    window.alert('Failed to import all lists from Apple Reminders group.');
  }
}

async function _confirmNewGroup() {
  const opening = tabModalOpening;
  const name = $tabNameInput.value.trim();
  const color = _selectedDialogColor();
  const projectId = _pickedValue($basecampSelection, $bcProjectSelect);
  const importProject = projectId !== null && _isBasecampConnected();
  const remindersKey = _pickedValue($remindersSelection, $remindersListSelect);
  const remindersEntry = !importProject && remindersKey !== null && Object.hasOwn(remindersGroupsForImport, remindersKey)
    && _isRemindersConnected() ? remindersGroupsForImport[remindersKey] : null;
  if (importProject || remindersEntry !== null) {
    $createTabBtn.textContent = 'Importing...';
    $createTabBtn.disabled = true;
  }

  try {
    const groupId = createGroup(name);
    groups[groupId].color = color;
    saveData();
    renderGroups();
    if (importProject) {
      await _importBasecampProject(projectId, groupId);
    } else if (remindersEntry !== null) {
      _importRemindersGroup(remindersEntry, groupId);
    }
  } finally {
    // The user may have closed the dialog, or opened it anew, while the to-do lists were on their way.
    if (opening === tabModalOpening) {
      $createTabBtn.textContent = 'Create Group';
      $createTabBtn.disabled = false;
      hideTabNameModal();
      $tabNameModal.dataset.mode = '';
    }
  }
}

function _confirmGroupEdit() {
  const groupId = renamingGroupId;
  const name = $tabNameInput.value;
  const color = _selectedDialogColor();
  if (_hasGroup(groupId)) {
    groups[groupId].color = color;
    renameGroup(groupId, name);
  }
  hideTabNameModal();
  $tabNameModal.dataset.mode = '';
}

// The dialog's main button, in every mode.
async function handleModalCreate() {
  if ($createTabBtn.disabled) return;
  const mode = $tabNameModal.dataset.mode;
  if (mode === 'group') {
    await _confirmNewGroup();
  } else if (mode === 'group-rename') {
    _confirmGroupEdit();
  } else {
    _confirmListDialog();
  }
}

// ===== Delete confirmation =====

const $deleteConfirmModal = document.getElementById('delete-confirm-modal');
const $deleteConfirmMessage = document.getElementById('delete-confirm-message');
const $cancelDeleteBtn = document.getElementById('cancel-delete-btn');
const $confirmDeleteBtn = document.getElementById('confirm-delete-btn');

let pendingDeleteTabId = null;
let pendingDeleteGroupId = null;

// The message is a list of texts and elements, so names always stay text.
function _showDeleteConfirmation(message) {
  $deleteConfirmMessage.replaceChildren(...(Array.isArray(message) ? message : [String(message)]));
  $deleteConfirmModal.classList.remove('hidden');
}

function showDeleteConfirmModal(tabId, message) {
  pendingDeleteTabId = tabId;
  pendingDeleteGroupId = null;
  _showDeleteConfirmation(message);
}

function showGroupDeleteConfirmModal(groupId, message) {
  pendingDeleteGroupId = groupId;
  pendingDeleteTabId = null;
  _showDeleteConfirmation(message);
}

function hideDeleteConfirmModal() {
  $deleteConfirmModal.classList.add('hidden');
  pendingDeleteTabId = null;
  pendingDeleteGroupId = null;
}

function _confirmDeletion() {
  const tabId = pendingDeleteTabId;
  const groupId = pendingDeleteGroupId;
  hideDeleteConfirmModal();
  if (tabId !== null) {
    performTabDeletion(tabId);
  } else if (groupId !== null) {
    performGroupDeletion(groupId);
  }
}

// ===== Confirmation dialog =====

const $confirmModal = document.getElementById('confirm-modal');
const $confirmModalTitle = document.getElementById('confirm-modal-title');
const $confirmModalMessage = document.getElementById('confirm-modal-message');
const $confirmModalOk = document.getElementById('confirm-modal-ok');
const $confirmModalCancel = document.getElementById('confirm-modal-cancel');

let settlePendingConfirm = null;

// Asks a question in the page's own dialog; answers true for OK and false for Cancel. Only its buttons close it.
function showConfirmModal(title, message, okText = 'OK', cancelText = 'Cancel') {
  // A question still open when a new one comes counts as cancelled.
  if (settlePendingConfirm !== null) settlePendingConfirm(false);
  $confirmModalTitle.textContent = title;
  $confirmModalMessage.textContent = message;
  $confirmModalOk.textContent = okText;
  $confirmModalCancel.textContent = cancelText;
  return new Promise((resolve) => {
    const onOk = () => settle(true);
    const onCancel = () => settle(false);
    function settle(answer) {
      $confirmModalOk.removeEventListener('click', onOk);
      $confirmModalCancel.removeEventListener('click', onCancel);
      $confirmModal.classList.add('hidden');
      settlePendingConfirm = null;
      resolve(answer);
    }
    settlePendingConfirm = settle;
    $confirmModalOk.addEventListener('click', onOk);
    $confirmModalCancel.addEventListener('click', onCancel);
    $confirmModal.classList.remove('hidden');
  });
}

// ===== Sync button =====

const $syncBtn = document.getElementById('sync-btn');
const SYNC_SPIN_LINGER_MS = 500;

function _isBasecampLinked(tab) {
  return _isSet(tab.basecampListId);
}

function _isRemindersLinked(tab) {
  return _isSet(tab.remindersListId);
}

function getSyncedTabsWithFavourites() {
  return Object.values(tabs).filter((tab) => isPlainObject(tab)
    && (_isBasecampLinked(tab) || _isRemindersLinked(tab))
    && Array.isArray(tab.tasks)
    && tab.tasks.some((task) => isPlainObject(task) && task.isFavourite === true));
}

// The lists a sync concerns: in the favourites view the linked lists with favourites, else the current list.
function _syncTargets() {
  if (currentView === 'favourites') return getSyncedTabsWithFavourites();
  return _hasTab(currentTabId) ? [tabs[currentTabId]] : [];
}

function _serviceNames(basecamp, reminders) {
  return [basecamp ? 'Basecamp' : null, reminders ? 'Apple Reminders' : null].filter(Boolean).join(' & ');
}

function _syncNeeds(lists) {
  const basecamp = lists.some(_isBasecampLinked);
  const reminders = lists.some(_isRemindersLinked);
  return {
    basecamp,
    reminders,
    basecampMissing: basecamp && !_isBasecampConnected(),
    remindersMissing: reminders && !_isRemindersConnected(),
  };
}

function updateSyncButtonState() {
  const lists = _syncTargets();
  const needs = _syncNeeds(lists);
  if (!needs.basecamp && !needs.reminders) {
    $syncBtn.classList.add('hidden');
    if (currentView !== 'favourites' && lists.length > 0) {
      $syncBtn.classList.remove('disconnected');
      $syncBtn.title = 'Sync';
    }
    return;
  }
  $syncBtn.classList.remove('hidden');
  if (needs.basecampMissing || needs.remindersMissing) {
    $syncBtn.classList.add('disconnected');
    $syncBtn.title = `${_serviceNames(needs.basecampMissing, needs.remindersMissing)} disconnected - click to reconnect`;
    return;
  }
  $syncBtn.classList.remove('disconnected');
  const services = _serviceNames(needs.basecamp, needs.reminders);
  $syncBtn.title = currentView === 'favourites' ? `Sync favourites with ${services}` : `Sync with ${services}`;
}

// Only the connections the lists need and lack are reconnected: the Reminders store first (on macOS), else
// Basecamp through the browser sign-in.
async function _reconnectSyncServices(needs) {
  if (needs.remindersMissing && platform === 'darwin') {
    try {
      const answer = await vornIpc.invoke('fetch-reminders-lists');
      if (!Array.isArray(answer)) return;
      remindersConfig.isConnected = true;
      saveData();
      callIfDefined('updateRemindersUI');
      updateSyncButtonState();
      await handleSyncButtonClick();
    } catch (error) {
      console.error('Failed to reconnect to Reminders:', error);
    }
    return;
  }
  if (needs.basecampMissing) vornIpc.send('start-basecamp-auth');
}

async function handleSyncButtonClick() {
  const inFavourites = currentView === 'favourites';
  const lists = _syncTargets();
  if (lists.length === 0) return;
  const needs = _syncNeeds(lists);
  if (needs.basecampMissing || needs.remindersMissing) {
    const services = _serviceNames(needs.basecampMissing, needs.remindersMissing);
    const opening = inFavourites
      ? `Some favourited tasks are synced with ${services}, but the connection is not active.`
      : `This list is synced with ${services}, but the connection is not active.`;
    const reconnect = await showConfirmModal('Connection Required',
      `${opening}\n\nYour changes are saved locally and will sync when you reconnect.`, 'Reconnect', 'Cancel');
    if (reconnect) await _reconnectSyncServices(needs);
    return;
  }

  $syncBtn.classList.add('spinning');
  const runs = [];
  for (const tab of lists) {
    if (_isBasecampLinked(tab) && _isBasecampConnected()) {
      runs.push(Promise.resolve().then(() => callIfDefined('syncBasecampList', tab.id)));
    }
    if (_isRemindersLinked(tab) && _isRemindersConnected()) {
      runs.push(Promise.resolve().then(() => callIfDefined('syncRemindersList', tab.id)));
    }
  }
  await Promise.allSettled(runs);
  window.setTimeout(() => $syncBtn.classList.remove('spinning'), SYNC_SPIN_LINGER_MS);
}

// ===== Lists and groups: controls =====

// Closes the topmost of the page's dialogs that Escape closes, in the order the user sees them.
function handleEscapeKey(event) {
  if (event.key !== 'Escape') return;
  if (!$tabNameModal.classList.contains('hidden')) {
    hideTabNameModal();
  } else if (callIfDefined('isSettingsModalOpen') === true) {
    callIfDefined('hideSettingsModal');
  } else if (!$deleteConfirmModal.classList.contains('hidden')) {
    hideDeleteConfirmModal();
  }
}

// Closes an overlay on a click on its dark surround, but not when a press inside the box ends outside it.
function _closeOnSurroundClick($overlay, close) {
  let pressedOnSurround = false;
  $overlay.addEventListener('mousedown', (event) => {
    pressedOnSurround = event.target === $overlay;
  });
  $overlay.addEventListener('click', (event) => {
    if (event.target === $overlay && pressedOnSurround) close();
    pressedOnSurround = false;
  });
}

function setupListAndGroupControls() {
  for (const $swatch of $colorSwatches) {
    if ($swatch === $customSwatch) continue;
    $swatch.addEventListener('click', () => _selectSwatch($swatch));
  }
  $customSwatch.addEventListener('click', () => _selectSwatch($customSwatch));
  const onCustomColor = () => {
    _paintCustomSwatch($customColorInput.value);
    _selectSwatch($customSwatch);
  };
  $customColorInput.addEventListener('input', onCustomColor);
  $customColorInput.addEventListener('change', onCustomColor);

  $createTabBtn.addEventListener('click', () => {
    handleModalCreate().catch((error) => console.error('Failed to finish the dialog:', error));
  });
  $cancelTabBtn.addEventListener('click', hideTabNameModal);
  $tabNameInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    $createTabBtn.click();
  });
  _closeOnSurroundClick($tabNameModal, hideTabNameModal);

  $confirmDeleteBtn.addEventListener('click', _confirmDeletion);
  $cancelDeleteBtn.addEventListener('click', hideDeleteConfirmModal);
  _closeOnSurroundClick($deleteConfirmModal, hideDeleteConfirmModal);

  $syncBtn.addEventListener('click', () => {
    handleSyncButtonClick().catch((error) => console.error('Sync failed:', error));
  });
  document.addEventListener('keydown', handleEscapeKey);
}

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
  callIfDefined('showUndoToast', message);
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
  if (_isSet(target.basecampListId) && _isBasecampConnected()) _startRemote('createBasecampTodo', targetTabId, task);

  renderTasks();
  try {
    saveData();
  } finally {
    // The task is in the list either way, so the row must not offer to add it a second time.
    _resetTaskInputRow();
  }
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

  if (_isSet(tab.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
    _startRemote('updateBasecampCompletion', tabId, task);
  }
  if (_isSet(tab.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
    _startRemote('updateRemindersCompletion', task.remindersId, task.completed);
  }

  const $row = _findTaskRow(taskId);
  if ($row !== null) {
    const $checkbox = $row.querySelector('.task-checkbox');
    if ($checkbox !== null) $checkbox.checked = task.completed;
    const $text = $row.querySelector('.task-text');
    if ($text !== null) $text.classList.toggle('completed', task.completed);
  }

  try {
    saveData();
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

  if (_isSet(tab.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
    _startRemote('deleteBasecampTodo', tabId, task.basecampId);
  }
  if (_isSet(tab.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
    _startRemote('deleteRemindersTask', task.remindersId);
  }

  tasks.splice(index, 1);
  renderTasks();
  saveData();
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

  if (_isSet(tab.basecampListId) && _isBasecampConnected()) {
    for (const task of completed) {
      if (_isSet(task.basecampId)) _startRemote('deleteBasecampTodo', currentTabId, task.basecampId);
    }
  }

  tab.tasks = tasks.filter((task) => !completed.includes(task));
  saveData();
  renderTasks();
}

// --- Drawing ---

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

function _createIcon(name, size = 14) {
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
  $hoverGroup.append(_createTaskMenu());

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

  const $notes = document.createElement('div');
  $notes.className = 'notes-container';
  $notes.id = `notes-${task.id}`;
  const $frame = document.createElement('div');
  $frame.className = 'notes-editor-frame';
  const $editorPlace = document.createElement('div');
  $editorPlace.className = 'notes-editor';
  $editorPlace.id = `editor-${task.id}`;
  $frame.append($editorPlace);
  $notes.append($frame);

  $row.append($main, $notes);
  $row.addEventListener('mousedown', (event) => {
    if (event.target instanceof Element && event.target.closest(ROW_OWN_PRESS_TARGETS) !== null) event.stopPropagation();
  });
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
  updateTaskMenuOpenState();

  const shown = _tasksForCurrentView();
  if (shown.message !== null) {
    _showEmptyState(shown.message);
    return;
  }

  if (shown.active.length === 0) {
    const $message = document.createElement('div');
    $message.className = 'empty-state';
    $message.textContent = 'All tasks completed! 🎉';
    $tasksContainer.append($message);
  } else {
    for (const task of shown.active) $tasksContainer.append(createTaskElement(task));
    const $endMarker = document.createElement('div');
    $endMarker.className = 'bottom-drag-target';
    $tasksContainer.append($endMarker);
  }

  const completed = shown.completed;
  if (completed.length === 0) {
    $doneContainer.classList.add('hidden');
    return;
  }
  $doneContainer.classList.remove('hidden');
  for (const task of completed) $doneTasks.append(createTaskElement(task));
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
  const onEnd = () => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onEnd);
    window.removeEventListener('blur', onEnd);
    document.body.classList.remove('done-resizing');
    $addTaskResizer.classList.remove('dragging');
    $tasksContainer.style.pointerEvents = '';
    saveData();
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onEnd);
  window.addEventListener('blur', onEnd);
}

// --- Editing a task's text ---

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

  let ended = false;
  const endEdit = (keep) => {
    if (ended) return;
    ended = true;
    if (keep) _saveTaskText(taskId, $input.value);
    renderTasks();
  };
  $input.addEventListener('input', fitHeight);
  $input.addEventListener('mousedown', (event) => event.stopPropagation());
  $input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      endEdit(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      endEdit(false);
    }
  });
  $input.addEventListener('blur', () => endEdit(true));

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
  if (_isSet(tab.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
    _startRemote('updateBasecampTodoText', tabId, task);
  }
  if (_isSet(tab.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
    _startRemote('updateRemindersTitle', task.remindersId, text);
  }
  saveData();
  // Other windows showing this task (a focus panel) rename it; the main window reloads.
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

  let ended = false;
  const endEdit = (keep) => {
    if (ended) return;
    ended = true;
    if (keep) _saveTaskDuration(taskId, $field.value);
    renderTasks();
  };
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
  $field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      endEdit(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      endEdit(false);
    }
  });
  $field.addEventListener('blur', () => endEdit(true));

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

function updateTaskMenuOpenState() {
  document.body.classList.toggle('task-menu-open', document.querySelector('.task-menu:not(.hidden)') !== null);
}

function closeTaskMenu($menu) {
  if (!$menu) return;
  $menu.classList.add('hidden');
  const $row = $menu.closest('.task-item');
  if ($row !== null) $row.classList.remove('has-open-menu');
  updateTaskMenuOpenState();
}

function closeAllTaskMenus() {
  for (const $menu of document.querySelectorAll('.task-menu:not(.hidden)')) closeTaskMenu($menu);
}

function toggleTaskMenu($row) {
  const $menu = $row.querySelector('.task-menu');
  const $button = $row.querySelector('.task-menu-btn');
  if ($menu === null || $button === null) return;
  const opening = $menu.classList.contains('hidden');
  for (const $open of document.querySelectorAll('.task-menu:not(.hidden)')) {
    if ($open !== $menu) closeTaskMenu($open);
  }
  if (!opening) {
    closeTaskMenu($menu);
    return;
  }
  $menu.classList.remove('hidden');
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
    saveData();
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
  if (plan.basecamp === 'delete-and-clear') _startRemote('deleteBasecampTodo', tabId, task.basecampId);
  if (plan.reminders === 'delete-and-clear') _startRemote('deleteRemindersTask', task.remindersId);
  if (plan.basecamp === 'delete-and-clear' || plan.basecamp === 'clear') task.basecampId = null;
  if (plan.reminders === 'delete-and-clear' || plan.reminders === 'clear') task.remindersId = null;

  const tasks = _tasksOf(tab);
  tasks.splice(tasks.indexOf(task), 1);
  if (!Array.isArray(target.tasks)) target.tasks = [];
  target.tasks.push(task);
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

function _toggleTaskNotes($row, taskId) {
  const $container = $row.querySelector('.notes-container');
  const $button = $row.querySelector('.notes-btn');
  const opening = !$container.classList.contains('open');
  $container.classList.toggle('open', opening);
  $button.classList.toggle('active', opening);
  if (!opening) return;

  const context = getTaskContext(taskId);
  const notes = context === null ? null : context.task.notes;
  let editor = notesEditors.get($row);
  if (editor === undefined) {
    editor = _createNotesEditor($row, taskId);
    if (editor === null) return;
    notesEditors.set($row, editor);
    _fillNotesEditor(editor, notes);
    return;
  }
  // Notes changed elsewhere (a synchronisation) since the editor last showed them are put in again.
  if (_hasNotes(notes) && notes !== editor.shownNotes) _fillNotesEditor(editor, notes);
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
}

// ===== Settings dialog =====

const $settingsModal = document.getElementById('settings-modal');
const $closeSettingsBtn = document.getElementById('close-settings-btn');
const $enableGroupsToggle = document.getElementById('enable-groups-toggle');
const $enablePlanToggle = document.getElementById('enable-plan-toggle');
const $currentAppVersion = document.getElementById('current-app-version');

// What follows "Your version: " on the version line; kept so a language change can rewrite the line at once.
let appVersionText = '...';

function _renderVersionLine() {
  $currentAppVersion.textContent = `${t('yourVersion')}: ${appVersionText}`;
}

// Outside the shell the query answers nothing, which reads as "Unknown".
async function showAppVersion() {
  console.log('[Version] Fetching app version...');
  try {
    const version = await vornIpc.invoke('get-app-version');
    console.log('[Version] Got version:', version);
    appVersionText = typeof version === 'string' && version !== '' ? version : 'Unknown';
  } catch (error) {
    console.error('[Version] Error fetching version:', error);
    appVersionText = 'Error';
  }
  _renderVersionLine();
}

function isSettingsModalOpen() {
  return !$settingsModal.classList.contains('hidden');
}

function openSettingsModal() {
  $settingsModal.classList.remove('hidden');
  $enableGroupsToggle.checked = Boolean(enableGroups);
  $enablePlanToggle.checked = Boolean(enablePlan);
  showAppVersion();
}

// Every change in the dialog has already taken effect, so closing stores nothing.
function hideSettingsModal() {
  $settingsModal.classList.add('hidden');
}

function setPlanEnabled(enabled) {
  enablePlan = Boolean(enabled);
  try {
    saveData();
  } catch (error) {
    // The user has been told the change is not saved; the page still shows what it holds.
    console.error('Failed to save the plan mode setting:', error);
  }
  updatePlanButtonVisibility();
  if (!enablePlan && currentView === 'plan') switchView('lists');
}

function _onGroupsToggleChange() {
  try {
    callIfDefined('setGroupsEnabled', $enableGroupsToggle.checked);
  } catch (error) {
    console.error('Failed to change the groups setting:', error);
  }
}

// An info button shows or hides the paragraph it names. A paragraph may have several buttons, which all
// report its new state.
function toggleInfoParagraph($button) {
  const paragraphId = $button.getAttribute('aria-controls');
  const $paragraph = paragraphId ? document.getElementById(paragraphId) : null;
  if ($paragraph === null) return;
  const expanded = $paragraph.classList.toggle('hidden') === false;
  for (const $control of document.querySelectorAll('.info-toggle-btn[aria-controls]')) {
    if ($control.getAttribute('aria-controls') === paragraphId) {
      $control.setAttribute('aria-expanded', expanded ? 'true' : 'false');
    }
  }
}

function setupSettingsControls() {
  $settingsBtn.addEventListener('click', openSettingsModal);
  $closeSettingsBtn.addEventListener('click', hideSettingsModal);
  _closeOnSurroundClick($settingsModal, hideSettingsModal);
  // One listener for every info button, including those the connection sections add later.
  $settingsModal.addEventListener('click', (event) => {
    const $button = event.target instanceof Element ? event.target.closest('.info-toggle-btn') : null;
    if ($button !== null) toggleInfoParagraph($button);
  });
  $enableGroupsToggle.addEventListener('change', _onGroupsToggleChange);
  $enablePlanToggle.addEventListener('change', () => setPlanEnabled($enablePlanToggle.checked));
  $languageSelect.addEventListener('change', _renderVersionLine);
}

// ===== Backups =====

const PLAN_STORAGE_PREFIX = 'vorn-do-plan-';
const UI_PREFERENCE_KEYS = [THEME_KEY, LANGUAGE_KEY, VIEW_KEY];
const BASECAMP_SECRET_KEYS = ['accessToken', 'refreshToken', 'clientSecret'];
const INVALID_BACKUP_MESSAGE = 'Invalid backup file format.';
// The download reads the file from its object address after the click returns (in the shell, on another
// process), so the address is released only once the download has surely started.
const BACKUP_URL_RELEASE_DELAY_MS = 30000;

const $importFileInput = document.getElementById('import-file-input');

function safeParseStorageValue(rawValue) {
  if (rawValue === null || rawValue === undefined) return null;
  try {
    return JSON.parse(rawValue);
  } catch {
    return rawValue;
  }
}

function _planStorageKeys() {
  const keys = [];
  for (let i = 0; i < localStorage.length; i += 1) {
    const key = localStorage.key(i);
    if (key !== null && key.startsWith(PLAN_STORAGE_PREFIX)) keys.push(key);
  }
  return keys;
}

function collectPlanDataForBackup() {
  const planData = {};
  for (const key of _planStorageKeys()) {
    planData[key.slice(PLAN_STORAGE_PREFIX.length)] = safeParseStorageValue(localStorage.getItem(key));
  }
  return planData;
}

// The keys are collected first: removing while walking would skip keys.
function clearAllPlanStorage() {
  for (const key of _planStorageKeys()) localStorage.removeItem(key);
}

function collectUiPrefsForBackup() {
  return {
    theme: readPreference(THEME_KEY) ?? 'system',
    language: readPreference(LANGUAGE_KEY) ?? 'en',
    currentView: readPreference(VIEW_KEY) ?? currentView ?? 'lists',
  };
}

// Only non-empty texts are taken; anything else leaves the current preference as it is. Write failures
// reach the caller, so a restore can be rolled back.
function restoreUiPrefsFromBackup(uiPrefs) {
  if (!isPlainObject(uiPrefs)) return;
  for (const key of UI_PREFERENCE_KEYS) {
    const value = uiPrefs[key];
    if (typeof value === 'string' && value !== '') localStorage.setItem(key, value);
  }
}

function backupFileName(date) {
  return `vorn-do-backup-${date.toISOString().slice(0, 10)}.json`;
}

// The stored document as it is, without Basecamp secrets and not connected, followed by the plan keys
// and the preferences.
function buildBackupText(storedText, planData, uiPrefs) {
  const backup = JSON.parse(storedText);
  if (!isPlainObject(backup)) throw new TypeError('the saved data is not a document');
  if (isPlainObject(backup.basecampConfig)) {
    backup.basecampConfig = { ...basecampConfigForStorage(backup.basecampConfig), isConnected: false };
  }
  delete backup.planData;
  delete backup.uiPrefs;
  backup.planData = planData;
  backup.uiPrefs = uiPrefs;
  return JSON.stringify(backup);
}

function _offerDownload(text, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const $link = document.createElement('a');
  $link.href = url;
  $link.download = fileName;
  $link.classList.add('hidden');
  document.body.append($link);
  try {
    $link.click();
  } finally {
    $link.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), BACKUP_URL_RELEASE_DELAY_MS);
  }
}

function exportData() {
  try {
    const storedText = localStorage.getItem(STORAGE_KEY);
    if (storedText === null) {
      window.alert('No data to export!');
      return;
    }
    const text = buildBackupText(storedText, collectPlanDataForBackup(), collectUiPrefsForBackup());
    _offerDownload(text, backupFileName(new Date()));
  } catch (error) {
    console.error('Export failed:', error);
    window.alert('Failed to export data.');
  }
}

function _isAbsent(value) {
  return value === undefined || value === null;
}

// A backup must hold lists that the page can draw; anything else would replace the user's data with junk.
function isValidBackup(backup) {
  if (!isPlainObject(backup) || !isPlainObject(backup.tabs)) return false;
  for (const tab of Object.values(backup.tabs)) {
    if (!isPlainObject(tab) || !Array.isArray(tab.tasks)) return false;
  }
  if (!_isAbsent(backup.groups)) {
    if (!isPlainObject(backup.groups) || !Object.values(backup.groups).every(isPlainObject)) return false;
  }
  return (_isAbsent(backup.planData) || isPlainObject(backup.planData))
    && (_isAbsent(backup.uiPrefs) || isPlainObject(backup.uiPrefs));
}

// Storage never holds Basecamp secrets in the clear, so a backup's secrets are dropped; without them
// the connection cannot work, and the user connects again.
function _basecampConfigForRestore(config) {
  if (!isPlainObject(config)) return config;
  if (BASECAMP_SECRET_KEYS.every((key) => _isAbsent(config[key]))) return config;
  return { ...basecampConfigForStorage(config), isConnected: false };
}

function _restoreTouchedKeys() {
  return [STORAGE_KEY, LEGACY_STORAGE_KEY, ...UI_PREFERENCE_KEYS, ..._planStorageKeys()];
}

// Puts every key a restore may touch back as it was: the restore's additions go first, so the space they
// took is free again for the old values.
function _rollBackStorage(snapshot) {
  const attempt = (what, step) => {
    try {
      step();
    } catch (error) {
      console.error(`Failed to put back ${what}:`, error);
    }
  };
  for (const key of _restoreTouchedKeys()) {
    if (!snapshot.has(key)) attempt(key, () => localStorage.removeItem(key));
  }
  for (const [key, value] of snapshot) {
    attempt(key, () => {
      if (value === null) {
        localStorage.removeItem(key);
      } else {
        localStorage.setItem(key, value);
      }
    });
  }
}

// Replaces the document, the plan keys and the given preferences, all or nothing.
function restoreBackup(backup) {
  const { planData, uiPrefs, ...documentMembers } = backup;
  documentMembers.basecampConfig = _basecampConfigForRestore(documentMembers.basecampConfig);
  if (documentMembers.basecampConfig === undefined) delete documentMembers.basecampConfig;

  const snapshot = new Map(_restoreTouchedKeys().map((key) => [key, localStorage.getItem(key)]));
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(documentMembers));
    localStorage.removeItem(LEGACY_STORAGE_KEY);
    clearAllPlanStorage();
    if (isPlainObject(planData)) {
      for (const [name, value] of Object.entries(planData)) {
        localStorage.setItem(PLAN_STORAGE_PREFIX + name, typeof value === 'string' ? value : JSON.stringify(value));
      }
    }
    restoreUiPrefsFromBackup(uiPrefs);
  } catch (error) {
    console.error('Failed to store the backup:', error);
    _rollBackStorage(snapshot);
    throw new Error(`${_describeStorageError(error)}. Your current data has been kept.`);
  }
}

function _reportImportFailure(error) {
  console.error('Import failed:', error);
  window.alert(`Failed to import data: ${error && error.message ? error.message : String(error)}`);
  $importFileInput.value = '';
}

async function importData(file) {
  let backup;
  try {
    backup = JSON.parse(await file.text());
    if (!isValidBackup(backup)) throw new Error(INVALID_BACKUP_MESSAGE);
  } catch (error) {
    _reportImportFailure(error);
    return;
  }

  const confirmed = await showConfirmModal('Restore Backup',
    'This will overwrite all your current data with the backup.\n\nAre you sure you want to proceed?',
    'Restore', 'Cancel');
  if (!confirmed) {
    // Cleared so that choosing the same file again asks again.
    $importFileInput.value = '';
    return;
  }

  try {
    // Notes typed in the last second are saved first, so no late save lands on the restored document.
    callIfDefined('flushPendingNotesSaves');
    restoreBackup(backup);
  } catch (error) {
    _reportImportFailure(error);
    return;
  }
  window.alert('Backup restored successfully! The app will now reload.');
  window.location.reload();
}

// Wired after the start-up, and even when it failed, so a backup can still be saved or restored.
function wireBackupButtons() {
  $exportDataBtn.addEventListener('click', exportData);
  $importDataBtn.addEventListener('click', () => $importFileInput.click());
  $importFileInput.addEventListener('change', () => {
    const file = $importFileInput.files && $importFileInput.files[0];
    if (file) importData(file).catch(_reportImportFailure);
  });
}

// ===== Undo and history =====

const UNDO_TOAST_DURATION_MS = 5000;

const $undoToast = document.getElementById('undo-toast');
const $undoMessage = document.getElementById('undo-message');
const $undoBtn = document.getElementById('undo-btn');
const $closeUndoBtn = document.getElementById('close-undo-btn');

// The deletion-undo slot, shared with every deleting feature. A var, so it is a window property like the
// page's other shared names.
var lastDeletedItem = null;
let undoToastTimer = null;

function showUndoToast(message) {
  $undoMessage.textContent = String(message);
  // A long name is cut short on screen; the whole message stays readable on hover.
  $undoMessage.title = String(message);
  // A toast that is not about a deletion may have hidden the button.
  $undoBtn.classList.remove('hidden');
  window.clearTimeout(undoToastTimer);
  $undoToast.classList.remove('hidden');
  undoToastTimer = window.setTimeout(hideUndoToast, UNDO_TOAST_DURATION_MS);
}

function hideUndoToast() {
  window.clearTimeout(undoToastTimer);
  undoToastTimer = null;
  $undoToast.classList.add('hidden');
}

function _pushLimited(stack, text) {
  stack.push(text);
  if (stack.length > HISTORY_LIMIT) stack.shift();
}

// The focus role is set by the focus feature; without it every window is the main window.
function _isFocusWindow() {
  return typeof isFocusPanelWindow !== 'undefined' && isFocusPanelWindow === true;
}

function _redrawAfterHistoryStep() {
  renderGroups();
  renderTabs();
  renderTasks();
  callIfDefined('updateSyncButtonState');
  callIfDefined('updateBasecampUI');
  callIfDefined('updateRemindersUI');
  updatePlanButtonVisibility();
  _restoreView();
}

// Makes a document text the current one. Nothing is sent to Basecamp or the reminders store, and the
// start-up repairs are not made.
function applySerializedAppState(text) {
  if (typeof text !== 'string' || text === '') return;
  isApplyingHistoryState = true;
  try {
    localStorage.setItem(STORAGE_KEY, text);
    loadData();
    if (!_isFocusWindow()) _redrawAfterHistoryStep();
  } finally {
    isApplyingHistoryState = false;
  }
}

// Moves one step from one stack to the other. The stacks are read only after pending notes have been
// saved, since that save is a step of its own and replaces the redo stack.
function _stepHistory(takeFrom, giveTo) {
  callIfDefined('flushPendingNotesSaves');
  const source = takeFrom();
  if (source.length === 0) return false;
  const entry = source[source.length - 1];
  const currentText = localStorage.getItem(STORAGE_KEY);
  applySerializedAppState(entry);
  source.pop();
  if (currentText !== null && currentText !== entry) _pushLimited(giveTo(), currentText);
  hideUndoToast();
  return true;
}

function performHistoryUndo() {
  return _stepHistory(() => undoHistoryStack, () => redoHistoryStack);
}

function performHistoryRedo() {
  return _stepHistory(() => redoHistoryStack, () => undoHistoryStack);
}

function _startRemoteRecreation(name, ...args) {
  try {
    const result = callIfDefined(name, ...args);
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error(`[Undo] ${name} failed:`, error));
    }
  } catch (error) {
    console.error(`[Undo] ${name} failed:`, error);
  }
}

function _hasTaskWithId(taskId) {
  return getTaskContext(taskId) !== null;
}

// A copy of the map with one entry put in at a position of its key order (at the end when out of range).
function _withEntryAt(map, key, value, index) {
  const entries = Object.entries(map);
  const position = Number.isInteger(index) && index >= 0 ? Math.min(index, entries.length) : entries.length;
  entries.splice(position, 0, [key, value]);
  return Object.fromEntries(entries);
}

// A history step may already have brought an item back; it is then only selected, never put in twice.
function _restoreDeletedList(record) {
  const tab = record.data;
  if (!isPlainObject(tab) || !_isSet(tab.id)) return;
  if (!_hasTab(tab.id)) {
    // A list whose group is gone would belong to no group and never show.
    if (!_hasGroup(tab.groupId) && _hasGroup(currentGroupId)) tab.groupId = currentGroupId;
    tabs = _withEntryAt(tabs, tab.id, tab, record.index);
  }
  switchToTab(tab.id);
}

function _restoreDeletedGroup(record) {
  const group = record.data;
  if (!isPlainObject(group) || !_isSet(group.id)) return;
  if (!_hasGroup(group.id)) groups[group.id] = group;
  const restoredTabIds = [];
  for (const tab of Array.isArray(record.tabs) ? record.tabs : []) {
    if (!isPlainObject(tab) || !_isSet(tab.id)) continue;
    if (!_hasTab(tab.id)) tabs[tab.id] = tab;
    restoredTabIds.push(tab.id);
  }
  currentGroupId = group.id;
  renderGroups();
  if (restoredTabIds.length > 0) {
    switchToTab(restoredTabIds[0]);
  } else {
    switchToGroup(group.id);
  }
}

async function _restoreDeletedTask(record) {
  const task = record.data;
  const { tabId } = record;
  if (!isPlainObject(task) || !_hasTab(tabId)) return;
  const tab = tabs[tabId];
  if (!Array.isArray(tab.tasks)) tab.tasks = [];
  if (!_hasTaskWithId(task.id)) {
    const index = Number.isInteger(record.index) && record.index >= 0 ? record.index : tab.tasks.length;
    tab.tasks.splice(index, 0, task);
    if (_isSet(record.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
      _startRemoteRecreation('createBasecampTodo', tabId, task);
    }
    if (_isSet(record.remindersListId) && _isRemindersConnected() && _isSet(task.remindersId)) {
      try {
        const newId = await callIfDefined('createRemindersTask', record.remindersListId, task.text);
        if (_isSet(newId)) task.remindersId = newId;
      } catch (error) {
        console.error('[Undo] createRemindersTask failed:', error);
      }
    }
  }
  if (tabId !== currentTabId) switchToTab(tabId);
}

function _restoreDeletedTasks(record) {
  const { tabId } = record;
  if (!_hasTab(tabId) || !Array.isArray(record.data) || record.data.length === 0) return;
  const tab = tabs[tabId];
  if (!Array.isArray(tab.tasks)) tab.tasks = [];
  for (const task of record.data) {
    if (!isPlainObject(task) || _hasTaskWithId(task.id)) continue;
    tab.tasks.push(task);
    if (_isSet(record.basecampListId) && _isBasecampConnected() && _isSet(task.basecampId)) {
      _startRemoteRecreation('createBasecampTodo', tabId, task);
    }
  }
  if (tabId !== currentTabId) switchToTab(tabId);
}

// Restores the last deletion. The slot is emptied first, so a second call while this one waits finds
// nothing, and the toast goes at once, so a toast of a newer deletion is not hidden when the wait ends.
async function performUndo() {
  const record = lastDeletedItem;
  if (!isPlainObject(record)) return;
  lastDeletedItem = null;
  hideUndoToast();
  if (record.type === 'tab') {
    _restoreDeletedList(record);
  } else if (record.type === 'group') {
    _restoreDeletedGroup(record);
  } else if (record.type === 'task') {
    await _restoreDeletedTask(record);
  } else if (record.type === 'tasks_bulk') {
    _restoreDeletedTasks(record);
  } else {
    console.warn('[Undo] Unknown deleted item:', record.type);
    return;
  }
  renderTabs();
  renderTasks();
  try {
    saveData();
  } catch (error) {
    console.error('Failed to save the restored item:', error);
  }
}

// Places where the user edits text keep the web view's own editing undo.
function isEditableUndoTarget(target) {
  const element = target instanceof Node && target.nodeType === Node.TEXT_NODE ? target.parentElement : target;
  if (!(element instanceof Element)) return false;
  if (element.closest('input, textarea, [contenteditable="true"], .ql-editor, .ql-tooltip') !== null) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

function _runUndoCommand(command, what) {
  try {
    const result = command();
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error('Failed to undo:', error));
    }
  } catch (error) {
    console.error('Failed to undo:', error);
    window.alert(`The change could not be ${what}: ${_describeStorageError(error)}.`);
  }
}

function handleUndoKeys(event) {
  if (!(event.metaKey || event.ctrlKey) || event.altKey) return;
  if (isEditableUndoTarget(event.target)) return;
  const key = String(event.key).toLowerCase();
  if ((key === 'z' && event.shiftKey) || (key === 'y' && !event.shiftKey && platform !== 'darwin')) {
    event.preventDefault();
    _runUndoCommand(performHistoryRedo, 'redone');
  } else if (key === 'z' && !event.shiftKey) {
    event.preventDefault();
    _runUndoCommand(() => (performHistoryUndo() ? undefined : performUndo()), 'undone');
  }
}

function setupUndoControls() {
  $undoBtn.addEventListener('click', () => _runUndoCommand(performUndo, 'undone'));
  $closeUndoBtn.addEventListener('click', hideUndoToast);
  document.addEventListener('keydown', handleUndoKeys);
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

function setupEventListeners() {
  installLinkHandler();
  $viewListsBtn.addEventListener('click', () => switchView('lists'));
  $viewFavBtn.addEventListener('click', () => switchView('favourites'));
  $viewPlanBtn.addEventListener('click', () => switchView('plan'));
  $minBtn.addEventListener('click', () => vornIpc.send('window-minimize'));
  $maxBtn.addEventListener('click', () => vornIpc.send('window-maximize'));
  $closeBtn.addEventListener('click', () => vornIpc.send('window-close'));
  setupTaskListeners();
  setupListAndGroupControls();
  setupSettingsControls();
  setupUndoControls();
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
    wireBackupButtons();
    window.setTimeout(_showPendingNotices, 0);
  }
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', _startPage);
} else {
  _startPage();
}
