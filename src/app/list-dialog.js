"use strict";

/* The list and group dialog, the delete confirmations, the page's confirmation dialog,
   the sync button and the keyboard and surround controls of the dialogs. */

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
    window.alert('Failed to import all lists from Reminders group.');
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
  return [basecamp ? 'Basecamp' : null, reminders ? 'Reminders' : null].filter(Boolean).join(' & ');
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
  } else if (isSettingsModalOpen()) {
    hideSettingsModal();
  } else if (!$deleteConfirmModal.classList.contains('hidden')) {
    hideDeleteConfirmModal();
  } else {
    callIfDefined('leaveFocusFullscreenOnEscape');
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
  setupBarScrolling();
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
