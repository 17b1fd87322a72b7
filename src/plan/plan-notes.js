"use strict";

/* Plan view, notes and lines: the stored records and their keys, the geometry that ties a point on the
   drawing layer to a day row, creating notes and lines with the pointer, the notes' elements with their
   dragging and in-place editing, and the wholesale drawing of every mark. Line elements: plan-lines.js. */

const PLAN_KEY_PREFIX = 'vorn-do-plan-';
const PLAN_DRAG_THRESHOLD = 5;
const PLAN_LINE_MIN_LENGTH = 10;
const PLAN_DEFAULT_GROUPS = [
  { id: 'personal', translationKey: 'personal', color: '#667eea', visible: true },
  { id: 'work', translationKey: 'work', color: '#f59e0b', visible: true },
];
// The marks the note toolbar makes; everything else in a note's stored markup is reduced to its text.
const PLAN_NOTE_TAGS = new Set(['B', 'STRONG', 'I', 'EM', 'U', 'BR']);
const PLAN_DROPPED_TAGS = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'IFRAME', 'OBJECT', 'EMBED', 'NOSCRIPT', 'TITLE',
  'HEAD', 'SVG', 'MATH', 'TEXTAREA', 'SELECT']);

function planIsRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function planReadKey(name) {
  return localStorage.getItem(PLAN_KEY_PREFIX + name);
}

// A stored collection: a JSON array of records. Anything else (null, an object, a number) reads as empty.
function planParseArray(name) {
  const text = planReadKey(name);
  if (text === null) return null;
  try {
    const value = JSON.parse(text);
    if (!Array.isArray(value)) throw new Error(`${name} is not a list`);
    return value.filter(planIsRecord);
  } catch (error) {
    console.error('Failed to load plan data:', error);
    return [];
  }
}

function planLoadData() {
  planState.freeformNotes = planParseArray('freeform-notes') || [];
  planState.freeformLines = planParseArray('freeform-lines') || [];
  const groups = planParseArray('groups');
  planState.groups = groups && groups.length > 0 ? groups : PLAN_DEFAULT_GROUPS.map((group) => ({ ...group }));
  const activeGroup = planReadKey('active-group');
  planState.activeGroup = activeGroup ? activeGroup : 'personal';
  planState.calendars = planParseArray('calendars') || [];
  const lastSync = planReadKey('calendar-last-sync');
  planState.calendarLastSync = lastSync ? lastSync : null;
  console.log('[Plan] Loaded data:', {
    notes: planState.freeformNotes.length,
    lines: planState.freeformLines.length,
    groups: planState.groups.length,
    calendars: planState.calendars.length,
  });
}

function planSaveData() {
  try {
    localStorage.setItem(PLAN_KEY_PREFIX + 'freeform-notes', JSON.stringify(planState.freeformNotes));
    localStorage.setItem(PLAN_KEY_PREFIX + 'freeform-lines', JSON.stringify(planState.freeformLines));
    localStorage.setItem(PLAN_KEY_PREFIX + 'groups', JSON.stringify(planState.groups));
    localStorage.setItem(PLAN_KEY_PREFIX + 'active-group', String(planState.activeGroup));
    console.log('[Plan] Saved data:', planState.freeformNotes.length,
      planState.freeformLines.map((line) => ({ id: line.id, label: line.label })));
  } catch (error) {
    console.error('Failed to save plan data:', error);
  }
}

// Reduces note markup to text and the toolbar's bold, italic and underline marks, with no attributes.
// The markup is read in an inert document, so nothing in it loads or runs.
function planSanitizeNoteHtml(html) {
  const source = new DOMParser().parseFromString(`<body>${String(html)}</body>`, 'text/html').body;
  const out = document.createElement('div');
  const copy = (from, to) => {
    for (const node of Array.from(from.childNodes)) {
      if (node.nodeType === Node.TEXT_NODE) {
        to.appendChild(document.createTextNode(node.nodeValue));
      } else if (node.nodeType === Node.ELEMENT_NODE) {
        const tag = node.tagName.toUpperCase();
        if (PLAN_DROPPED_TAGS.has(tag)) continue;
        if (PLAN_NOTE_TAGS.has(tag)) {
          const element = document.createElement(tag.toLowerCase());
          copy(node, element);
          to.appendChild(element);
        } else {
          copy(node, to);
        }
      }
    }
  };
  copy(source, out);
  return out.innerHTML;
}

// ===== Geometry =====

function planLayerRect() {
  return planState.canvasLayer.getBoundingClientRect();
}

// A rectangle relative to the drawing layer.
function planRelativeRect(element, layerRect) {
  const rect = element.getBoundingClientRect();
  return { left: rect.left - layerRect.left, right: rect.right - layerRect.left, top: rect.top - layerRect.top,
    bottom: rect.bottom - layerRect.top, width: rect.width, height: rect.height };
}

// The nearest rendered day row to a point; rows are walked month by month, day by day, and the earlier
// one wins a tie.
function planClosestRow(x, y) {
  const layerRect = planLayerRect();
  let best = null;
  let bestDistance = Infinity;
  for (const [key, entry] of planState.rows) {
    if (!entry.row.isConnected) continue;
    const rect = planRelativeRect(entry.row, layerRect);
    const centre = (rect.top + rect.bottom) / 2;
    let distance;
    if (x >= rect.left && x < rect.right) {
      distance = Math.abs(y - centre);
    } else {
      const dx = x < rect.left ? rect.left - x : x - rect.right;
      distance = Math.hypot(dx, y - centre);
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = { key, entry, rect, layerRect };
    }
  }
  return best;
}

function findClosestDateRowPosition(x, y) {
  const closest = planClosestRow(x, y);
  if (!closest) return { dateKey: null, offsetX: 0, x, y };
  const area = planRelativeRect(closest.entry.area, closest.layerRect);
  return {
    dateKey: closest.key,
    offsetX: Math.max(0, x - area.left),
    x: Math.max(x, area.left),
    y: closest.rect.top,
  };
}

// A point to a line end: the nearest day row (the month column under the point decides the month) and
// the point's distance from that row's month column.
function screenToDateCoords(x, y) {
  const closest = planClosestRow(x, y);
  if (!closest) return { dateKey: null, offsetX: x };
  const column = planRelativeRect(closest.entry.column, closest.layerRect);
  return { dateKey: closest.key, offsetX: x - column.left };
}

// During a drawing pass the row and column rectangles are measured once each and kept here.
let planMeasureCache = null;

function planMeasured(element) {
  if (planMeasureCache) {
    let rect = planMeasureCache.rects.get(element);
    if (!rect) {
      rect = planRelativeRect(element, planMeasureCache.layerRect);
      planMeasureCache.rects.set(element, rect);
    }
    return rect;
  }
  return planRelativeRect(element, planLayerRect());
}

function planRowEntry(dateKey) {
  const entry = planState.rows.get(dateKey);
  return entry && entry.row.isConnected ? entry : null;
}

function dateCoordsToScreen(dateKey, offsetX) {
  const entry = planRowEntry(dateKey);
  if (!entry) {
    console.log('[Plan] dateCoordsToScreen: Row not found for', dateKey);
    return null;
  }
  const row = planMeasured(entry.row);
  const column = planMeasured(entry.column);
  return { x: column.left + Number(offsetX || 0), y: (row.top + row.bottom) / 2 };
}

function planPointOnLayer(event) {
  const rect = planLayerRect();
  return { x: event.clientX - rect.left, y: event.clientY - rect.top };
}

// ===== Creating by pointer =====

const PLAN_MARK_SELECTOR = '.plan-note-text.freeform, .plan-note-line, .plan-line-handle, .plan-line-label';

function planPlaceBar(bar, from, to) {
  const length = Math.hypot(to.x - from.x, to.y - from.y);
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const thickness = parseFloat(bar.style.height) || 8;
  bar.style.left = `${from.x}px`;
  bar.style.top = `${from.y - thickness / 2}px`;
  bar.style.width = `${length}px`;
  bar.style.transform = `rotate(${angle}rad)`;
}

function planOnCanvasMouseDown(event) {
  if (event.button !== 0) return;
  const target = event.target instanceof Element ? event.target : null;
  if (!target || target.closest(PLAN_MARK_SELECTOR) || target.closest('.plan-note-input-inline')) return;
  const box = planState.calendarContainer;
  // A press on the box's own scroll bars.
  if (target === box && (event.offsetX >= box.clientWidth || event.offsetY >= box.clientHeight)) return;
  if (planState.selectedElements.length > 0) {
    deselectElement();
    return;
  }
  event.preventDefault();
  const start = planPointOnLayer(event);
  const temp = planElement('div', 'plan-note-line temp');
  temp.style.height = '8px';
  planPlaceBar(temp, start, start);
  planState.canvasLayer.appendChild(temp);
  let dragged = false;
  const onMove = (moveEvent) => {
    const point = planPointOnLayer(moveEvent);
    if (!dragged && Math.hypot(point.x - start.x, point.y - start.y) > PLAN_DRAG_THRESHOLD) dragged = true;
    if (dragged) planPlaceBar(temp, start, point);
  };
  const onUp = (upEvent) => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
    temp.remove();
    const end = planPointOnLayer(upEvent);
    if (dragged && Math.hypot(end.x - start.x, end.y - start.y) > PLAN_LINE_MIN_LENGTH) {
      planCreateLineFromStroke(start, end);
    } else {
      const position = findClosestDateRowPosition(start.x, start.y);
      createFreeformInput(position.x, position.y, position.dateKey, position.offsetX);
    }
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);
}

function planCreateLineFromStroke(start, end) {
  pushHistory();
  const from = screenToDateCoords(start.x, start.y);
  const to = screenToDateCoords(end.x, end.y);
  const line = {
    id: String(Date.now()),
    startDate: from.dateKey,
    startOffsetX: from.offsetX,
    endDate: to.dateKey,
    endOffsetX: to.offsetX,
    color: null,
    width: 8,
    group: planState.activeGroup,
  };
  console.log('[Plan] New line created with date coords:', line);
  planState.freeformLines.push(line);
  planSaveData();
  renderLineOrSplit(line, planState.canvasLayer);
}

function createFreeformInput(x, y, dateKey, offsetX) {
  for (const old of planState.canvasLayer.querySelectorAll('.plan-note-input-inline')) old.remove();
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'plan-note-input-inline';
  input.style.left = `${x}px`;
  input.style.top = `${y}px`;
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    const text = input.value.trim();
    input.remove();
    if (!text) return;
    if (!dateKey) {
      console.log('[Plan] Note not saved - dateKey is missing. Text:', text);
      return;
    }
    pushHistory();
    const note = { id: String(Date.now()), text, dateKey, offsetX, group: planState.activeGroup };
    planState.freeformNotes.push(note);
    planSaveData();
    const entry = planRowEntry(dateKey);
    if (entry) entry.area.appendChild(createNote(note));
  };
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      input.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      input.value = '';
      input.blur();
    }
  });
  input.addEventListener('blur', end);
  planState.canvasLayer.appendChild(input);
  input.focus();
}

// ===== Notes =====

function planFindNote(id) {
  return planState.freeformNotes.find((note) => String(note.id) === String(id)) || null;
}

function planIsFeedItem(item) {
  return item.source === 'calendar';
}

function planFillNote(element, note) {
  if (typeof note.html === 'string' && note.html !== '') {
    element.innerHTML = planSanitizeNoteHtml(note.html);
    if (element.textContent.trim() === '' && !element.querySelector('br')) element.textContent = 'Note';
  } else if (typeof note.text === 'string' && note.text !== '') {
    element.textContent = note.text;
  } else {
    element.textContent = 'Note';
  }
}

function planStoreNoteContent(note, element) {
  note.html = planSanitizeNoteHtml(element.innerHTML);
  note.text = element.textContent.trim();
}

function planIsEditing(element) {
  return element.isContentEditable;
}

// Pasted text goes in as plain text on one line; the browser's own insert keeps its text undo.
function planPastePlainText(event) {
  event.preventDefault();
  const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
  document.execCommand('insertText', false, text.replace(/[\r\n]+/g, ' '));
}

function createNote(note) {
  const element = planElement('span', 'plan-note-text freeform');
  if (planIsFeedItem(note)) element.classList.add('calendar-event');
  element.dataset.noteId = String(note.id);
  planFillNote(element, note);
  element.style.left = `${Number(note.offsetX) || 0}px`;
  element.style.zIndex = planIsFeedItem(note) ? '50' : '100';
  if (note.fontFamily) element.style.fontFamily = `${note.fontFamily}, sans-serif`;
  if (note.fontColor) element.style.color = note.fontColor;
  if (note.bgColor) element.style.backgroundColor = note.bgColor;
  if (planIsFeedItem(note)) element.title = `From calendar: ${note.calendarName || 'Unknown'}`;

  element.addEventListener('input', () => {
    if (!planIsEditing(element)) return;
    planStoreNoteContent(note, element);
    planSaveData();
  });
  element.addEventListener('paste', planPastePlainText);
  element.addEventListener('drop', (event) => event.preventDefault());
  element.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && planIsEditing(element)) {
      event.preventDefault();
      planStopEditingNote(element, note);
    }
  });
  element.addEventListener('mousedown', (event) => planOnNoteMouseDown(event, element, note));
  return element;
}

function planStopEditingNote(element, note) {
  if (!planIsEditing(element)) return;
  element.contentEditable = 'false';
  element.removeAttribute('contenteditable');
  planStoreNoteContent(note, element);
  element.blur();
  planSaveData();
}

function planOnNoteMouseDown(event, element, note) {
  if (event.button !== 0 || planIsEditing(element)) return;
  event.preventDefault();
  event.stopPropagation();
  const startX = event.clientX;
  const startY = event.clientY;
  const noteRect = element.getBoundingClientRect();
  const grabX = startX - noteRect.left;
  const layerRect = planLayerRect();
  planState.isDragInProgress = true;
  const ghost = element.cloneNode(true);
  ghost.classList.add('dragging');
  ghost.removeAttribute('data-note-id');
  ghost.style.left = `${noteRect.left - layerRect.left}px`;
  ghost.style.top = `${noteRect.top - layerRect.top}px`;
  planState.canvasLayer.appendChild(ghost);
  element.style.opacity = '0.3';
  let dragged = false;
  const onMove = (moveEvent) => {
    const dx = moveEvent.clientX - startX;
    const dy = moveEvent.clientY - startY;
    if (!dragged && (Math.abs(dx) > PLAN_DRAG_THRESHOLD || Math.abs(dy) > PLAN_DRAG_THRESHOLD)) dragged = true;
    ghost.style.transform = `translate(${dx}px, ${dy}px)`;
  };
  const onUp = (upEvent) => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
    ghost.remove();
    element.style.opacity = '';
    planState.isDragInProgress = false;
    if (dragged) {
      const point = planPointOnLayer(upEvent);
      const target = findClosestDateRowPosition(point.x - grabX, point.y);
      if (target.dateKey) {
        note.dateKey = target.dateKey;
        note.offsetX = target.offsetX;
        planSaveData();
      } else {
        console.log('[Plan] No valid drop target, restoring original position');
      }
      planState.renderSkippedDuringDrag = false;
      renderFreeformElements();
      return;
    }
    planState.lastNoteClick = { x: upEvent.clientX, y: upEvent.clientY };
    showNoteEditor(note.id, element, upEvent.shiftKey || event.shiftKey);
    planRunSkippedRender();
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);
}

// A redraw asked for while something was dragged runs once the drag is over.
function planRunSkippedRender() {
  if (!planState.renderSkippedDuringDrag) return;
  planState.renderSkippedDuringDrag = false;
  renderFreeformElements();
}

// ===== Drawing everything =====

function planVisibleFeedIds() {
  return new Set(planState.calendars.filter((feed) => feed.visible !== false).map((feed) => String(feed.id)));
}

function planIsShownMark(item, visibleFeeds) {
  return !planIsFeedItem(item) || visibleFeeds.has(String(item.calendarId));
}

function renderFreeformElements() {
  if (!planState.canvasLayer) return;
  if (planState.isDragInProgress) {
    console.log('[Plan] Skipping render - drag in progress');
    planState.renderSkippedDuringDrag = true;
    return;
  }
  for (const old of planState.canvasLayer.querySelectorAll('.plan-note-line-container, .plan-note-line.temp')) {
    old.remove();
  }
  for (const old of planState.calendarGrid.querySelectorAll('.plan-note-text.freeform')) old.remove();
  if (planState.renderFrame !== null) window.cancelAnimationFrame(planState.renderFrame);
  planState.renderFrame = window.requestAnimationFrame(() => {
    planState.renderFrame = null;
    planDrawMarks();
  });
}

function planDrawMarks() {
  const visibleFeeds = planVisibleFeedIds();
  const lines = planState.freeformLines.filter((line) => planIsShownMark(line, visibleFeeds));
  const notes = planState.freeformNotes.filter((note) => planIsShownMark(note, visibleFeeds) && note.dateKey);
  // Measure everything first, then write, so the layout is worked out once per pass.
  planMeasureCache = { layerRect: planLayerRect(), rects: new Map() };
  let lineJobs;
  try {
    lineJobs = lines.flatMap((line) => planLinePieces(line).map((piece) => ({ line, piece,
      geometry: planLineGeometry(line, piece) })));
  } finally {
    planMeasureCache = null;
  }
  const fragment = document.createDocumentFragment();
  for (const job of lineJobs) fragment.appendChild(planBuildLineElement(job.line, job.piece, job.geometry));
  planState.canvasLayer.appendChild(fragment);
  for (const note of notes) {
    const entry = planRowEntry(note.dateKey);
    if (entry) entry.area.appendChild(createNote(note));
  }
  planReapplySelection();
  planState.drawCount += 1;
}
