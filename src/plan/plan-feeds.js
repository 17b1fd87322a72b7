"use strict";

/* Plan view, calendar feeds: the feed list with its popover and toggles, the status line, and the sync
   that merges every feed's events into the plan's notes and lines. One feed is read by CalendarSync
   (calendar-sync.js). */

const PLAN_FEED_ICONS = {
  sync: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><polyline points="23 4 23 10 17 10"/><polyline points="1 20 1 14 7 14"/><path d="M3.5 9a9 9 0 0 1 14.9-3.4L23 10M1 14l4.6 4.4A9 9 0 0 0 20.5 15"/></svg>',
  add: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="4" width="18" height="18" rx="2"/><line x1="16" y1="2" x2="16" y2="6"/><line x1="8" y1="2" x2="8" y2="6"/><line x1="3" y1="10" x2="21" y2="10"/><line x1="12" y1="13" x2="12" y2="19"/><line x1="9" y1="16" x2="15" y2="16"/></svg>',
};

function planFeedNavMarkup() {
  return `
    <div id="plan-calendar-sync-nav" class="plan-calendar-sync-nav">
      <div id="plan-calendar-toggles" class="plan-calendar-toggles"></div>
      <button id="plan-calendar-sync-all-btn" class="plan-nav-btn" type="button" title="Sync All Calendars">${PLAN_FEED_ICONS.sync}</button>
      <button id="plan-calendar-add-btn" class="plan-nav-btn" type="button" title="Add Calendar">${PLAN_FEED_ICONS.add}</button>
    </div>`;
}

function planFeedPopoverMarkup() {
  return `
    <div id="plan-calendar-popover" class="plan-calendar-popover hidden">
      <div class="plan-calendar-popover-header">
        <span>Calendars</span>
        <button id="plan-calendar-help-icon" class="plan-calendar-help-icon" type="button">?</button>
      </div>
      <div class="plan-calendar-help hidden">
        <strong>How to add a calendar:</strong>
        <ol>
          <li>In Google Calendar, click the ⋮ menu next to a calendar</li>
          <li>Select "Settings and sharing"</li>
          <li>Scroll to "Secret address in iCal format"</li>
          <li>Copy the URL and paste it below</li>
        </ol>
        <div>For other calendars, find the ICS/iCal URL in settings.</div>
      </div>
      <div class="plan-calendar-popover-body">
        <div id="plan-calendar-list" class="plan-calendar-list"></div>
        <div class="plan-calendar-form">
          <input type="text" class="plan-calendar-name-input" placeholder="Calendar name">
          <input type="text" class="plan-calendar-url-input" placeholder="ICS URL (https:// or webcal://)">
          <button type="button" class="plan-calendar-add-submit">Add Calendar</button>
        </div>
        <div class="plan-calendar-hint">Events with "VORN-DO" in description will be shown</div>
        <div id="plan-calendar-status" class="plan-calendar-status"></div>
      </div>
    </div>`;
}

function planFeedRoot() {
  return planState.container;
}

function planWriteCalendars() {
  try {
    localStorage.setItem(PLAN_KEY_PREFIX + 'calendars', JSON.stringify(planState.calendars));
  } catch (error) {
    console.error('Failed to save plan data:', error);
  }
}

function planSetLastSync(value) {
  planState.calendarLastSync = value;
  try {
    if (value === null) {
      localStorage.removeItem(PLAN_KEY_PREFIX + 'calendar-last-sync');
    } else {
      localStorage.setItem(PLAN_KEY_PREFIX + 'calendar-last-sync', value);
    }
  } catch (error) {
    console.error('Failed to save plan data:', error);
  }
}

function planFeedItemCount() {
  return planState.freeformNotes.filter(planIsFeedItem).length + planState.freeformLines.filter(planIsFeedItem).length;
}

function planSetStatus(text) {
  const status = planFeedRoot().querySelector('#plan-calendar-status');
  if (status) status.textContent = text;
}

function planDescribeFailures(failures) {
  return failures.map((failure) => `"${failure.name}" (${failure.message})`).join(', ');
}

function updateCalendarStatus() {
  if (planState.lastSyncFailures.length > 0) {
    planSetStatus(`Sync failed: ${planDescribeFailures(planState.lastSyncFailures)}`);
    return;
  }
  const count = planState.calendars.length;
  if (planState.calendarLastSync) {
    const time = new Date(planState.calendarLastSync);
    if (!Number.isNaN(time.getTime())) {
      const clock = `${planPad2(time.getHours())}:${planPad2(time.getMinutes())}`;
      const cals = `${count} cal${count === 1 ? '' : 's'}`;
      planSetStatus(`Last synced: ${time.toLocaleDateString()} ${clock} • ${cals} • ${planFeedItemCount()} events`);
      return;
    }
  }
  planSetStatus(count > 0 ? 'Click the sync button to fetch events' : 'Add a calendar above to get started');
}

function renderCalendarList() {
  const list = planFeedRoot().querySelector('#plan-calendar-list');
  list.textContent = '';
  if (planState.calendars.length === 0) {
    list.appendChild(planElement('div', 'plan-calendar-empty', 'No calendars added yet'));
    return;
  }
  for (const feed of planState.calendars) {
    const item = planElement('div', 'plan-calendar-item');
    const info = planElement('div', 'plan-calendar-item-info');
    info.appendChild(planElement('div', 'plan-calendar-item-name', feed.name ? String(feed.name) : 'Unnamed'));
    info.appendChild(planElement('div', 'plan-calendar-item-url', `${String(feed.url || '').slice(0, 40)}...`));
    const remove = planElement('button', 'plan-calendar-remove-btn', '×');
    remove.type = 'button';
    remove.title = 'Remove calendar';
    remove.addEventListener('click', (event) => {
      event.stopPropagation();
      planState.calendars = planState.calendars.filter((other) => other !== feed);
      planWriteCalendars();
      renderCalendarList();
      syncAllCalendars();
    });
    item.append(info, remove);
    list.appendChild(item);
  }
}

function planStartRename(feed, name) {
  name.contentEditable = 'true';
  name.focus();
  planSelectAllText(name);
  const stored = String(feed.name || '');
  const onKey = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      name.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      name.textContent = stored || 'Calendar';
      name.blur();
    }
  };
  const onBlur = () => {
    name.removeEventListener('keydown', onKey);
    name.removeEventListener('blur', onBlur);
    name.removeEventListener('paste', planPastePlainText);
    name.removeAttribute('contenteditable');
    const text = name.textContent.trim();
    if (text && text !== stored) {
      feed.name = text;
      planWriteCalendars();
    }
    name.textContent = feed.name ? String(feed.name) : 'Calendar';
  };
  name.addEventListener('keydown', onKey);
  name.addEventListener('blur', onBlur);
  name.addEventListener('paste', planPastePlainText);
}

function renderCalendarToggles() {
  const toggles = planFeedRoot().querySelector('#plan-calendar-toggles');
  toggles.textContent = '';
  for (const feed of planState.calendars) {
    if (typeof feed.visible !== 'boolean') feed.visible = true;
    const toggle = planElement('label', 'plan-calendar-toggle');
    toggle.title = 'Click name to rename';
    const checkbox = document.createElement('input');
    checkbox.type = 'checkbox';
    checkbox.className = 'plan-checkbox';
    checkbox.checked = feed.visible !== false;
    checkbox.addEventListener('change', () => {
      feed.visible = checkbox.checked;
      planWriteCalendars();
      renderFreeformElements();
    });
    const name = planElement('span', 'plan-calendar-toggle-name', feed.name ? String(feed.name) : 'Calendar');
    name.style.color = feed.fontColor || '#6366f1';
    name.addEventListener('click', (event) => {
      // The name is not part of the checkbox's label click.
      event.preventDefault();
      if (!name.isContentEditable) planStartRename(feed, name);
    });
    toggle.append(checkbox, name);
    toggles.appendChild(toggle);
  }
}

// ===== Sync =====

function planMarkFeedItem(item, feed) {
  item.source = 'calendar';
  item.calendarId = feed.id;
  item.calendarName = feed.name;
  item.fontFamily = feed.fontFamily || 'Inter';
  item.fontColor = feed.fontColor || '#818cf8';
}

// Feed item ids carry the feed, so two feeds with the same events never share an id.
function planScopeFeedId(id, feed) {
  const text = String(id);
  const prefix = text.startsWith('cal-line-') ? 'cal-line-' : 'cal-';
  return `${prefix}${feed.id}/${text.slice(prefix.length)}`;
}

// Reads every feed first; the merge then happens in one step. A feed that fails keeps the items it had.
async function planFetchAllFeeds(feeds) {
  const results = [];
  for (const feed of feeds) {
    try {
      const result = await CalendarSync.syncCalendar(feed.url);
      results.push({ feed, result });
    } catch (error) {
      console.error(`[Plan] Failed to sync calendar "${feed.name}"`, error);
      results.push({ feed, error: error instanceof Error ? error.message : String(error) });
    }
  }
  return results;
}

function planMergeFeedResults(results) {
  const kept = new Map();
  for (const note of planState.freeformNotes.filter(planIsFeedItem)) {
    kept.set(String(note.id), { offsetX: note.offsetX, label: note.label });
  }
  for (const line of planState.freeformLines.filter(planIsFeedItem)) {
    kept.set(String(line.id), { verticalLineX: line.verticalLineX, label: line.label });
  }
  const failedFeeds = new Set(results.filter((entry) => entry.error !== undefined).map((entry) => String(entry.feed.id)));
  const keepItem = (item) => !planIsFeedItem(item) || failedFeeds.has(String(item.calendarId));
  const notes = planState.freeformNotes.filter(keepItem);
  const lines = planState.freeformLines.filter(keepItem);
  const give = (item, names) => {
    const remembered = kept.get(String(item.id));
    if (!remembered) return;
    for (const name of names) {
      if (remembered[name] !== undefined && remembered[name] !== null) item[name] = remembered[name];
    }
  };
  for (const { feed, result } of results) {
    if (!result) continue;
    for (const note of Array.isArray(result.notes) ? result.notes : []) {
      planMarkFeedItem(note, feed);
      note.id = planScopeFeedId(note.id, feed);
      give(note, ['offsetX', 'label']);
      notes.push(note);
    }
    for (const line of Array.isArray(result.lines) ? result.lines : []) {
      planMarkFeedItem(line, feed);
      line.color = feed.lineColor || '#6366f1';
      line.id = planScopeFeedId(line.id, feed);
      give(line, ['verticalLineX', 'label']);
      lines.push(line);
    }
  }
  planState.freeformNotes = notes;
  planState.freeformLines = lines;
}

function planSyncButton() {
  return planFeedRoot().querySelector('#plan-calendar-sync-all-btn');
}

function planFinishSyncView() {
  planSaveData();
  renderFreeformElements();
  updateCalendarStatus();
  renderCalendarToggles();
}

async function planRunSync() {
  const button = planSyncButton();
  button.classList.add('syncing');
  planSetStatus('Syncing...');
  try {
    if (planState.calendars.length === 0) {
      planState.freeformNotes = planState.freeformNotes.filter((note) => !planIsFeedItem(note));
      planState.freeformLines = planState.freeformLines.filter((line) => !planIsFeedItem(line));
      planState.lastSyncFailures = [];
      planSetLastSync(null);
      planFinishSyncView();
      return;
    }
    if (typeof CalendarSync === 'undefined' || !CalendarSync) throw new Error('CalendarSync module not loaded');
    const feeds = planState.calendars.slice();
    const results = await planFetchAllFeeds(feeds);
    // Feeds removed while the sync waited lose their items; the others merge now, in one step.
    const current = new Set(planState.calendars.map((feed) => String(feed.id)));
    planMergeFeedResults(results.filter((entry) => current.has(String(entry.feed.id))));
    planState.freeformNotes = planState.freeformNotes.filter((note) => !planIsFeedItem(note) || current.has(String(note.calendarId)));
    planState.freeformLines = planState.freeformLines.filter((line) => !planIsFeedItem(line) || current.has(String(line.calendarId)));
    planState.lastSyncFailures = results.filter((entry) => entry.error !== undefined)
      .map((entry) => ({ name: entry.feed.name, message: entry.error }));
    if (planState.lastSyncFailures.length < results.length) planSetLastSync(new Date().toISOString());
    planFinishSyncView();
    console.log('[Plan] All calendars synced and merged:', {
      notes: planState.freeformNotes.filter(planIsFeedItem).length,
      lines: planState.freeformLines.filter(planIsFeedItem).length,
    });
  } catch (error) {
    console.error('[Plan] Calendar sync error:', error);
    planSetStatus(`Sync failed: ${error instanceof Error ? error.message : String(error)}`);
  } finally {
    button.classList.remove('syncing');
  }
}

// One sync at a time; a request while one runs is remembered once and runs when it ends.
async function syncAllCalendars() {
  if (planState.syncRunning) {
    planState.syncQueued = true;
    return;
  }
  planState.syncRunning = true;
  try {
    do {
      planState.syncQueued = false;
      await planRunSync();
    } while (planState.syncQueued);
  } finally {
    planState.syncRunning = false;
  }
}

// ===== Popover =====

function planPopover() {
  return planFeedRoot().querySelector('#plan-calendar-popover');
}

function planTogglePopover() {
  const popover = planPopover();
  if (!popover.classList.contains('hidden')) {
    popover.classList.add('hidden');
    return;
  }
  const box = planContainerEl().getBoundingClientRect();
  const button = planFeedRoot().querySelector('#plan-calendar-add-btn').getBoundingClientRect();
  popover.style.top = `${button.bottom - box.top + 5}px`;
  popover.style.right = `${Math.max(0, box.right - button.right)}px`;
  popover.classList.remove('hidden');
  renderCalendarList();
  updateCalendarStatus();
  renderCalendarToggles();
}

function planAddFeedFromForm() {
  const root = planFeedRoot();
  const nameInput = root.querySelector('.plan-calendar-name-input');
  const urlInput = root.querySelector('.plan-calendar-url-input');
  const url = urlInput.value.trim();
  if (!url) {
    planSetStatus('Please enter a calendar URL');
    return;
  }
  const name = nameInput.value.trim() || `Calendar ${planState.calendars.length + 1}`;
  let id = `cal-${Date.now()}`;
  while (planState.calendars.some((feed) => feed.id === id)) id = `cal-${Number(id.slice(4)) + 1}`;
  planState.calendars.push({ id, name, url, visible: true });
  planWriteCalendars();
  nameInput.value = '';
  urlInput.value = '';
  renderCalendarList();
  syncAllCalendars();
}

function planInstallFeeds() {
  const root = planFeedRoot();
  root.querySelector('#plan-calendar-sync-all-btn').addEventListener('click', () => syncAllCalendars());
  root.querySelector('#plan-calendar-add-btn').addEventListener('click', planTogglePopover);
  root.querySelector('.plan-calendar-add-submit').addEventListener('click', planAddFeedFromForm);
  const help = root.querySelector('#plan-calendar-help-icon');
  help.addEventListener('click', () => {
    const text = root.querySelector('.plan-calendar-help');
    text.classList.toggle('hidden');
    help.classList.toggle('active', !text.classList.contains('hidden'));
  });
  document.addEventListener('click', (event) => {
    const popover = planPopover();
    if (!popover || popover.classList.contains('hidden')) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target && target.closest('#plan-calendar-popover, #plan-calendar-add-btn, #plan-calendar-sync-all-btn')) return;
    // A remove button has left the page by now.
    if (target && !target.isConnected) return;
    popover.classList.add('hidden');
  });
  renderCalendarToggles();
}
