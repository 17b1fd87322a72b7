"use strict";

/* Lists and groups: colours, the group bar, the list bar, creating, renaming, switching
   and deleting lists and groups. */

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
  showUndoToast(message);
}

// ===== The bars: scrolling and keyboard =====

// List tabs and group chips are reached with Tab; Enter or Space acts as a click.
function _reachableByKeyboard($item, activate) {
  $item.tabIndex = 0;
  $item.setAttribute('role', 'button');
  $item.addEventListener('keydown', (event) => {
    if (event.target !== $item || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    activate();
  });
}

// A bar is drawn anew on every change: its scroll position and the keyboard focus inside it carry over.
// An empty bar (the first drawing) has neither, and is not asked for them: asking lays out the page.
function _barStateBefore($bar, itemSelector, idKey) {
  if ($bar.firstElementChild === null) return { scrollLeft: null, focus: null };
  const $focused = document.activeElement;
  let focus = null;
  if ($focused instanceof Element && $bar.contains($focused)) {
    const $item = $focused.closest(itemSelector);
    focus = $item !== null ? { id: $item.dataset[idKey] } : { add: true };
  }
  return { scrollLeft: $bar.scrollLeft, focus };
}

// While the page starts, the bars show their current item once everything is drawn: one layout of
// the page instead of one for each bar and each reading.
let _heldBarReveals = null;

function holdBarReveals() {
  _heldBarReveals = new Map();
}

function releaseBarReveals() {
  const held = _heldBarReveals;
  _heldBarReveals = null;
  if (held === null) return;
  for (const [$bar, currentSelector] of held) _revealInBar($bar, $bar.querySelector(currentSelector));
}

function _barStateAfter($bar, kept, itemSelector, idKey, currentSelector) {
  if (kept.scrollLeft !== null) $bar.scrollLeft = kept.scrollLeft;
  if (kept.focus !== null) {
    const $target = kept.focus.add
      ? $bar.lastElementChild
      : [...$bar.querySelectorAll(itemSelector)].find(($item) => $item.dataset[idKey] === kept.focus.id);
    if ($target) $target.focus({ preventScroll: true });
  }
  if (_heldBarReveals !== null) {
    _heldBarReveals.set($bar, currentSelector);
    return;
  }
  _revealInBar($bar, $bar.querySelector(currentSelector));
}

// The "+" stays pinned at the bar's end, so the current item is shown whole left of it.
function _revealInBar($bar, $item) {
  if ($item === null) return;
  const $add = $bar.lastElementChild;
  const reserved = $add !== null && $add !== $item ? $add.getBoundingClientRect().width : 0;
  const bar = $bar.getBoundingClientRect();
  const item = $item.getBoundingClientRect();
  if (item.left < bar.left) {
    $bar.scrollLeft -= bar.left - item.left;
  } else if (item.right > bar.right - reserved) {
    $bar.scrollLeft += item.right - (bar.right - reserved);
  }
}

// An ordinary mouse wheel scrolls vertically; over a bar that overflows it scrolls the bar sideways.
function _onBarWheel(event) {
  const $bar = event.currentTarget;
  if ($bar.scrollWidth <= $bar.clientWidth || Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
  const LINE_PX = 16;
  const step = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? event.deltaY * LINE_PX : event.deltaY;
  $bar.scrollLeft += step;
  event.preventDefault();
}

function setupBarScrolling() {
  for (const $bar of [$groups, $tabs]) $bar.addEventListener('wheel', _onBarWheel, { passive: false });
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

// A small button of the group and list bars: "+" adds, "×" deletes or closes.
function _barButton(className, label, text, onClick) {
  const $button = document.createElement('button');
  $button.type = 'button';
  $button.className = className;
  $button.title = label;
  $button.setAttribute('aria-label', label);
  $button.textContent = text;
  $button.addEventListener('click', onClick);
  return $button;
}

function renderGroups() {
  if (!enableGroups) {
    $groupsContainer.classList.add('hidden');
    return;
  }
  $groupsContainer.classList.remove('hidden');
  const kept = _barStateBefore($groups, '.group-tab', 'groupId');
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
      $chip.append(_barButton('group-delete-btn', 'Delete group', '×', (event) => {
        event.stopPropagation();
        deleteGroup(id);
      }));
    }
    $chip.addEventListener('click', () => _onGroupChipClick(id));
    _reachableByKeyboard($chip, () => _onGroupChipClick(id));
    $groups.append($chip);
  }
  $groups.append(_barButton('add-group-btn', 'Add new group', '+', () => showGroupModal()));
  _barStateAfter($groups, kept, '.group-tab', 'groupId', '.group-tab.active');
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
  const kept = _barStateBefore($tabs, '.tab', 'tabId');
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
      $tab.append(_barButton('tab-close', 'Close tab', '×', (event) => {
        event.stopPropagation();
        closeTab(tabId);
      }));
    }
    $tab.addEventListener('click', () => _onTabClick(tabId));
    _reachableByKeyboard($tab, () => _onTabClick(tabId));
    $tab.addEventListener('dblclick', (event) => {
      if (event.target instanceof Element && event.target.closest('.tab-close')) return;
      showRenameModal(tabId);
    });
    $tabs.append($tab);
  }
  $tabs.append(_barButton('add-tab-btn-subtle', 'Add new tab', '+', () => showTabNameModal()));
  _barStateAfter($tabs, kept, '.tab', 'tabId', '.tab.active');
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
