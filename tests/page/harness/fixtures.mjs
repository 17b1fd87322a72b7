// Builders for stored documents and the one map of selectors the tests use.

// Commands every page sends at start-up whatever the test is about: the Basecamp connection reads
// its settings and keyring item, and the page tells the shell its theme. Stand-in shells that
// record calls leave these out.
export const STARTUP_CALLS = ['get_basecamp_settings', 'get_basecamp_secrets', 'set_theme_preference'];

export const SELECTORS = {
  listsViewButton: '#view-lists-btn',
  favouritesViewButton: '#view-fav-btn',
  planViewButton: '#view-plan-btn',
  windowControls: '#window-controls',
  minimizeButton: '#min-btn',
  maximizeButton: '#max-btn',
  closeButton: '#close-btn',
  planView: '#plan-mode',
  groupBar: '.groups-container',
  // Names only: the current chip and tab also hold their delete and close buttons.
  groupChips: '.groups .group-tab .group-name',
  activeGroupChip: '.groups .group-tab.active .group-name',
  listBar: '.tabs-container',
  listTabs: '.tabs .tab .tab-name',
  activeListTab: '.tabs .tab.active .tab-name',
  taskArea: '.tasks-container',
  activeTaskTexts: '.tasks-container .task-item .task-text',
  emptyState: '.tasks-container .empty-state',
  addTaskRow: '#add-task-container',
  newTaskInput: '#new-task-input',
  doneSection: '#done-container',
  doneLabel: '.done-label',
  doneTaskTexts: '.done-tasks .task-item .task-text',
  doneTaskCount: '#done-task-count',
  doneTimeSpent: '#done-time-spent',
  clearAllButton: '#delete-all-btn',
  footerText: '.footer-text',
  themeSelect: '#theme-select',
  languageSelect: '#language-select',
  settingsButton: '#settings-btn',
  exportButton: '#export-data-btn',
  importButton: '#import-data-btn',
};

export const DEFAULT_BASECAMP_CONFIG = {
  accountId: null,
  accessToken: null,
  refreshToken: null,
  clientId: null,
  clientSecret: null,
  email: null,
  isConnected: false,
};

export function makeTask(id, text, extra = {}) {
  return {
    id,
    text,
    completed: false,
    isFavourite: false,
    createdAt: '2026-01-05T08:00:00.000Z',
    expectedDuration: null,
    actualDuration: null,
    basecampId: null,
    ...extra,
  };
}

export function makeTab(id, name, groupId, extra = {}) {
  const tab = {
    id,
    name,
    tasks: [],
    basecampProjectId: null,
    basecampListId: null,
    remindersListId: null,
  };
  if (groupId !== undefined) tab.groupId = groupId;
  return { ...tab, ...extra };
}

export function makeGroup(id, name, order, extra = {}) {
  return { id, name, order, ...extra };
}

// A complete document in the member order the page writes.
export function makeDocument(members = {}) {
  return {
    tabs: {},
    currentTabId: null,
    taskCounter: 0,
    basecampConfig: { ...DEFAULT_BASECAMP_CONFIG },
    remindersConfig: { isConnected: false },
    isDoneCollapsed: false,
    doneMaxHeight: 140,
    groups: {},
    currentGroupId: null,
    enableGroups: false,
    enablePlan: false,
    favouritesOrder: [],
    ...members,
  };
}

export function keyed(records) {
  return Object.fromEntries(records.map((record) => [record.id, record]));
}

// Local-storage presets holding one document under the current key.
export function storedDocument(document, extra = {}) {
  return { 'vorn-todo-data': JSON.stringify(document), ...extra };
}
