"use strict";

/* Vorn Do main script: shell and platform detection, the page's fixed elements, views, theme and language,
   and the start-up. Each feature has its own script under app/, loaded before this one; all of them share
   one global scope. Every change ends in one saveData() and a redraw of the regions it touched. */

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

// The plan view's scripts and sheet come with its first showing. The view is started when they are in,
// if it is still the one shown; a failed load says so in the view and is tried again at the next showing.
let planModuleLoading = false;

function _startPlanModule() {
  if (planModuleLoaded || planModuleLoading) return;
  if (isPagePartLoaded('plan')) {
    if (isFunctionDefined('PlanModule.init')) {
      callIfDefined('PlanModule.init', $planMode);
      planModuleLoaded = true;
    }
    return;
  }
  planModuleLoading = true;
  _showPlanLoadError(false);
  loadPagePart('plan').then(() => {
    planModuleLoading = false;
    if (currentView === 'plan') _startPlanModule();
  }, (error) => {
    planModuleLoading = false;
    console.error('[Plan] The plan view could not be loaded:', error);
    if (currentView === 'plan') _showPlanLoadError(true);
  });
}

function _showPlanLoadError(shown) {
  showPagePartError($planMode, 'plan-load-error',
    'The plan view could not be loaded. Switch to another view and back to try again.', shown, true);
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
    _startPlanModule();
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
  updateSyncButtonState();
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
  // The shell dresses its window frame and dialogs to match: the choice, not the result, so "system"
  // keeps following the desktop.
  vornIpc.send('set-theme-preference', theme === 'dark' || theme === 'system' ? theme : 'light');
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
  // A list whose group is missing or gone joins the current group: with groups on, it would
  // otherwise never be shown.
  _attemptStartUpStep(() => {
    let changed = false;
    for (const tab of Object.values(tabs)) {
      if (isPlainObject(tab) && (!_isSet(tab.groupId) || !_hasGroup(tab.groupId))) {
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
      updateSyncButtonState();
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
  setupPointerReordering();
  callIfDefined('setupFocusControls');
  callIfDefined('setupRemindersControls');
}

function initApp() {
  // A window opened under a focus label takes the focus role even without launch parameters.
  if (callIfDefined('detectFocusPanelByWindowLabel') === true) callIfDefined('markAsFocusPanelWindow');
  listenForDocumentStoredElsewhere();
  loadData();
  callIfDefined('startFocusWindow');
  _applyDoneMaxHeight();
  _runStartUpRepairs();
  setupEventListeners();
  holdBarReveals();
  try {
    renderGroups();
    _showStartUpList();
    initTheme();
    initLanguage();
  } finally {
    releaseBarReveals();
  }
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

// Native events reach only the listeners present when they are sent, so these go in before the start-up.
callIfDefined('installFocusEventListeners');

function _startPage() {
  // Shown before the start-up, which lays the page out: nothing is drawn before it has ended.
  document.body.classList.remove('starting');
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
