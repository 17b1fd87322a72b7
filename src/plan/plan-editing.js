"use strict";

/* Plan view, editing: the selection of notes and lines, the note and line toolbars, deleting, and the
   plan's own undo history of notes and lines (kept apart from the to-do document's history). */

const PLAN_MAX_HISTORY = 50;
const PLAN_TOOLBAR_WIDTH = 280;

function planCopy(value) {
  return JSON.parse(JSON.stringify(value));
}

function planContainerEl() {
  return planState.container ? planState.container.querySelector('.plan-app-container') : null;
}

function planToolbar(kind) {
  return planState.container.querySelector(kind === 'note' ? '#plan-note-toolbar' : '#plan-line-toolbar');
}

// ===== History =====

function updateUndoRedoButtons() {
  const root = planState.container;
  if (!root) return;
  root.querySelector('#plan-undo-btn').disabled = planState.undoStack.length === 0;
  root.querySelector('#plan-redo-btn').disabled = planState.redoStack.length === 0;
}

function planSnapshot() {
  return { notes: planCopy(planState.freeformNotes), lines: planCopy(planState.freeformLines) };
}

function pushHistory() {
  planState.undoStack.push(planSnapshot());
  if (planState.undoStack.length > PLAN_MAX_HISTORY) planState.undoStack.shift();
  planState.redoStack = [];
  updateUndoRedoButtons();
}

function planRestore(snapshot) {
  planState.freeformNotes = snapshot.notes;
  planState.freeformLines = snapshot.lines;
  planSaveData();
  renderFreeformElements();
  updateUndoRedoButtons();
}

function planUndo() {
  if (planState.undoStack.length === 0) return;
  planState.redoStack.push(planSnapshot());
  planRestore(planState.undoStack.pop());
}

function planRedo() {
  if (planState.redoStack.length === 0) return;
  planState.undoStack.push(planSnapshot());
  planRestore(planState.redoStack.pop());
}

// ===== Selection =====

function planSetHasSelection() {
  const box = planContainerEl();
  if (box) box.classList.toggle('has-selection', planState.selectedElements.length > 0);
}

function planHideToolbars() {
  planToolbar('note').classList.add('hidden');
  planToolbar('line').classList.add('hidden');
}

function planPlaceToolbar(toolbar, element) {
  const box = planContainerEl().getBoundingClientRect();
  const rect = element.getBoundingClientRect();
  const centre = rect.left + rect.width / 2 - box.left;
  const maxLeft = box.width - PLAN_TOOLBAR_WIDTH - 8;
  const left = Math.max(8, Math.min(centre - PLAN_TOOLBAR_WIDTH / 2, maxLeft));
  // The toolbar sits above the mark, clear of it.
  toolbar.classList.remove('hidden');
  const top = Math.max(8, rect.top - box.top - 12 - toolbar.offsetHeight);
  toolbar.style.left = `${box.left + left}px`;
  toolbar.style.top = `${box.top + top}px`;
  toolbar.dataset.left = String(left);
}

function planMarkSelected(entry) {
  if (entry.kind === 'note') {
    entry.element.classList.add('selected');
  } else {
    for (const container of planLineContainers(entry.id)) container.classList.add('selected');
  }
}

function planUnmarkSelected(entry) {
  if (entry.kind === 'note') {
    entry.element.classList.remove('selected');
  } else {
    for (const container of planLineContainers(entry.id)) container.classList.remove('selected');
    if (entry.element) entry.element.classList.remove('selected');
  }
}

// After a redraw the selected marks have new elements; the selection follows them by id and drops the
// marks that are gone.
function planReapplySelection() {
  planState.selectedElements = planState.selectedElements.filter((entry) => {
    if (entry.kind === 'note') {
      if (!planFindNote(entry.id)) return false;
      const element = planState.calendarGrid.querySelector(`.plan-note-text.freeform[data-note-id="${CSS.escape(String(entry.id))}"]`);
      if (element) entry.element = element;
    } else {
      if (!planFindLine(entry.id)) return false;
      const [element] = planLineContainers(entry.id);
      if (element) entry.element = element;
    }
    planMarkSelected(entry);
    return true;
  });
  planSetHasSelection();
  if (planState.selectedElements.length === 0) planHideToolbars();
}

function planPlaceCaret(element, point) {
  if (!point) return;
  let range = null;
  if (typeof document.caretRangeFromPoint === 'function') {
    range = document.caretRangeFromPoint(point.x, point.y);
  } else if (typeof document.caretPositionFromPoint === 'function') {
    const position = document.caretPositionFromPoint(point.x, point.y);
    if (position) {
      range = document.createRange();
      range.setStart(position.offsetNode, position.offset);
    }
  }
  if (!range || !element.contains(range.startContainer)) return;
  range.collapse(true);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

function showNoteEditor(noteId, element, shiftKey) {
  const note = planFindNote(noteId);
  if (!note) return;
  const selected = planState.selectedElements;
  const isOnlySelected = selected.length === 1 && selected[0].kind === 'note' && String(selected[0].id) === String(noteId);
  if (isOnlySelected && !shiftKey) {
    element.contentEditable = 'true';
    element.focus();
    planPlaceCaret(element, planState.lastNoteClick);
    return;
  }
  if (shiftKey) {
    const index = selected.findIndex((entry) => entry.kind === 'note' && String(entry.id) === String(noteId));
    if (index >= 0) {
      const [entry] = selected.splice(index, 1);
      planUnmarkSelected(entry);
      planEndNoteEditing(entry);
      planSetHasSelection();
      if (selected.length === 0) planHideToolbars();
      return;
    }
    selected.push({ kind: 'note', id: note.id, element });
  } else {
    deselectElement();
    planState.selectedElements.push({ kind: 'note', id: note.id, element });
  }
  element.classList.add('selected');
  planSetHasSelection();
  planToolbar('line').classList.add('hidden');
  const toolbar = planToolbar('note');
  planPlaceToolbar(toolbar, element);
  toolbar.querySelector('.plan-snap-checkbox').checked = note.snapToDate !== false;
  toolbar.querySelector('.plan-font-color-input').value = note.fontColor || '#333333';
  toolbar.querySelector('.plan-font-color-swatch').style.background = note.fontColor || '#333333';
  toolbar.querySelector('.plan-bg-color-input').value = note.bgColor || '#ffff00';
  planSetBackgroundSwatch(note.bgColor || null);
}

function planSetBackgroundSwatch(colour) {
  const swatch = planToolbar('note').querySelector('.plan-bg-color-swatch');
  swatch.style.background = colour || '';
  swatch.classList.toggle('transparent', !colour);
}

let planLabelFieldLineId = null;

function showLineEditor(lineId, element) {
  const line = planFindLine(lineId);
  if (!line) return;
  deselectElement();
  planState.selectedElements.push({ kind: 'line', id: line.id, element });
  planMarkSelected({ kind: 'line', id: line.id, element });
  element.classList.add('selected');
  planSetHasSelection();
  planToolbar('note').classList.add('hidden');
  const toolbar = planToolbar('line');
  planPlaceToolbar(toolbar, element.querySelector('.plan-note-line') || element);
  toolbar.querySelector('.plan-line-label-input').value = typeof line.label === 'string' ? line.label : '';
  toolbar.querySelector('.plan-line-color-input').value = line.color || '#333333';
  toolbar.querySelector('.plan-line-color-swatch').style.background = line.color || '#333333';
  toolbar.querySelector('.plan-line-width-select').value = String(planLineThickness(line));
  planLabelFieldLineId = line.id;
}

function planSetToolbarLabelField(lineId, text) {
  if (String(planLabelFieldLineId) !== String(lineId)) return;
  planToolbar('line').querySelector('.plan-line-label-input').value = text;
}

function planEndNoteEditing(entry) {
  if (entry.kind !== 'note') return;
  const note = planFindNote(entry.id);
  const element = entry.element;
  if (!element) return;
  if (element.isContentEditable) {
    element.removeAttribute('contenteditable');
    element.blur();
  }
  if (note) planStoreNoteContent(note, element);
}

function deselectElement() {
  const selected = planState.selectedElements;
  if (selected.length > 0) {
    for (const entry of selected) {
      planUnmarkSelected(entry);
      planEndNoteEditing(entry);
    }
    planSaveData();
  }
  planState.selectedElements = [];
  planSetHasSelection();
  if (planState.container) planHideToolbars();
}

function deleteSelectedElement() {
  const selected = planState.selectedElements;
  if (selected.length === 0) return;
  pushHistory();
  const noteIds = new Set(selected.filter((entry) => entry.kind === 'note').map((entry) => String(entry.id)));
  const lineIds = new Set(selected.filter((entry) => entry.kind === 'line').map((entry) => String(entry.id)));
  planState.freeformNotes = planState.freeformNotes.filter((note) => !noteIds.has(String(note.id)));
  planState.freeformLines = planState.freeformLines.filter((line) => !lineIds.has(String(line.id)));
  for (const entry of selected) {
    if (entry.kind === 'note') {
      entry.element.remove();
    } else {
      for (const container of planLineContainers(entry.id)) container.remove();
    }
  }
  planSaveData();
  planState.selectedElements = [];
  planSetHasSelection();
  planHideToolbars();
}

function planSelectedOfKind(kind) {
  return planState.selectedElements.filter((entry) => entry.kind === kind);
}

// ===== Toolbars =====

const PLAN_ICONS = {
  bold: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z"/></svg>',
  italic: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" aria-hidden="true"><line x1="19" y1="4" x2="10" y2="4"/><line x1="14" y1="20" x2="5" y2="20"/><line x1="15" y1="4" x2="9" y2="20"/></svg>',
  underline: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" aria-hidden="true"><path d="M6 4v6a6 6 0 0 0 12 0V4"/><line x1="4" y1="21" x2="20" y2="21"/></svg>',
  bin: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><polyline points="3 6 5 6 21 6"/><path d="M19 6l-1 14H6L5 6M10 11v6M14 11v6M9 6V4h6v2"/></svg>',
};

function planNoteToolbarMarkup() {
  return `
    <div id="plan-note-toolbar" class="plan-inline-toolbar hidden">
      <button type="button" class="plan-toolbar-btn plan-format-btn" data-command="bold" title="Bold">${PLAN_ICONS.bold}</button>
      <button type="button" class="plan-toolbar-btn plan-format-btn" data-command="italic" title="Italic">${PLAN_ICONS.italic}</button>
      <button type="button" class="plan-toolbar-btn plan-format-btn" data-command="underline" title="Underline">${PLAN_ICONS.underline}</button>
      <span class="plan-toolbar-divider"></span>
      <label class="plan-color-control" title="Font Color">
        <span class="plan-color-swatch plan-font-color-swatch" style="background:#333333"></span>
        <input type="color" class="plan-font-color-input" value="#333333">
      </label>
      <label class="plan-color-control" title="Background Color">
        <span class="plan-color-swatch plan-bg-color-swatch transparent"></span>
        <input type="color" class="plan-bg-color-input" value="#ffff00">
      </label>
      <button type="button" class="plan-toolbar-btn small plan-clear-bg-btn" title="Clear Background">×</button>
      <span class="plan-toolbar-divider"></span>
      <label class="plan-snap-control" title="Snap to date row"><input type="checkbox" class="plan-checkbox plan-snap-checkbox" checked> Snap</label>
      <button type="button" class="plan-toolbar-btn plan-delete-btn" title="Delete note">${PLAN_ICONS.bin}</button>
    </div>`;
}

function planLineToolbarMarkup() {
  return `
    <div id="plan-line-toolbar" class="plan-inline-toolbar hidden">
      <input type="text" class="plan-line-label-input" placeholder="Label..." title="Line label">
      <span class="plan-toolbar-divider"></span>
      <select class="plan-line-width-select" title="Line Width">
        <option value="4">Thin</option>
        <option value="8" selected>Medium</option>
        <option value="14">Thick</option>
      </select>
      <label class="plan-color-control" title="Line Color">
        <span class="plan-color-swatch plan-line-color-swatch" style="background:#333333"></span>
        <input type="color" class="plan-line-color-input" value="#333333">
      </label>
      <button type="button" class="plan-toolbar-btn plan-delete-btn" title="Delete line">${PLAN_ICONS.bin}</button>
    </div>`;
}

function planEachSelectedNote(change) {
  for (const entry of planSelectedOfKind('note')) {
    const note = planFindNote(entry.id);
    if (note) change(note, entry.element);
  }
}

function planEachSelectedLine(change) {
  for (const entry of planSelectedOfKind('line')) {
    const line = planFindLine(entry.id);
    if (line) change(line, planLineContainers(entry.id));
  }
}

function planInstallNoteToolbar() {
  const toolbar = planToolbar('note');
  for (const button of toolbar.querySelectorAll('.plan-format-btn')) {
    // Pressing keeps the focus, and so the text selection, in the note being edited.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      const editing = planSelectedOfKind('note').some((entry) => entry.element.isContentEditable);
      if (editing) document.execCommand(button.dataset.command, false, null);
    });
  }
  const fontInput = toolbar.querySelector('.plan-font-color-input');
  fontInput.addEventListener('input', () => {
    toolbar.querySelector('.plan-font-color-swatch').style.background = fontInput.value;
    if (planSelectedOfKind('note').length === 0) return;
    pushHistory();
    planEachSelectedNote((note, element) => {
      note.fontColor = fontInput.value;
      element.style.color = fontInput.value;
    });
    planSaveData();
  });
  const bgInput = toolbar.querySelector('.plan-bg-color-input');
  bgInput.addEventListener('input', () => {
    planSetBackgroundSwatch(bgInput.value);
    if (planSelectedOfKind('note').length === 0) return;
    pushHistory();
    planEachSelectedNote((note, element) => {
      note.bgColor = bgInput.value;
      element.style.backgroundColor = bgInput.value;
    });
    planSaveData();
  });
  toolbar.querySelector('.plan-clear-bg-btn').addEventListener('click', () => {
    if (planSelectedOfKind('note').length === 0) return;
    pushHistory();
    planEachSelectedNote((note, element) => {
      note.bgColor = null;
      element.style.backgroundColor = 'transparent';
    });
    planSetBackgroundSwatch(null);
    planSaveData();
  });
  const snap = toolbar.querySelector('.plan-snap-checkbox');
  snap.addEventListener('change', () => {
    if (planSelectedOfKind('note').length === 0) return;
    planEachSelectedNote((note) => {
      note.snapToDate = snap.checked;
    });
    planSaveData();
  });
  toolbar.querySelector('.plan-delete-btn').addEventListener('click', deleteSelectedElement);
}

function planInstallLineToolbar() {
  const toolbar = planToolbar('line');
  const labelInput = toolbar.querySelector('.plan-line-label-input');
  labelInput.addEventListener('input', () => {
    const line = planLabelFieldLineId === null ? null : planFindLine(planLabelFieldLineId);
    if (!line) return;
    line.label = labelInput.value.trim();
    planShowLineLabel(line);
    planSaveData();
  });
  const widthSelect = toolbar.querySelector('.plan-line-width-select');
  widthSelect.addEventListener('change', () => {
    if (planSelectedOfKind('line').length === 0) return;
    pushHistory();
    const width = Number(widthSelect.value);
    planEachSelectedLine((line, containers) => {
      line.width = width;
      for (const container of containers) {
        const bar = container.querySelector('.plan-note-line');
        if (container.classList.contains('vertical-line')) {
          bar.style.width = `${width}px`;
          container.style.width = `${width}px`;
          container.querySelector('.plan-line-label').style.left = `${width + 4}px`;
        } else {
          bar.style.height = `${width}px`;
          if (container.planEnds) planPlaceStraight(container, container.planEnds.from, container.planEnds.to);
        }
      }
    });
    planSaveData();
  });
  const colorInput = toolbar.querySelector('.plan-line-color-input');
  colorInput.addEventListener('input', () => {
    toolbar.querySelector('.plan-line-color-swatch').style.background = colorInput.value;
    if (planSelectedOfKind('line').length === 0) return;
    pushHistory();
    planEachSelectedLine((line, containers) => {
      line.color = colorInput.value;
      for (const container of containers) {
        const bar = container.querySelector('.plan-note-line');
        const vertical = container.classList.contains('vertical-line');
        bar.style.background = vertical || planHasOwnLineColour(line) ? line.color : '';
      }
    });
    planSaveData();
  });
  toolbar.querySelector('.plan-delete-btn').addEventListener('click', deleteSelectedElement);
}

// ===== Keys and clicks on the document =====

function planIsShown() {
  const root = planState.container;
  return Boolean(root) && root.isConnected && !root.classList.contains('hidden') && root.getClientRects().length > 0;
}

function planIsTextEditingTarget(target) {
  const element = target instanceof Element ? target : target && target.parentElement;
  if (!(element instanceof Element)) return false;
  if (element.closest('input, textarea, select')) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

// While the plan view shows, Cmd/Ctrl+Z and Cmd/Ctrl+Shift+Z step through the plan's history (the core
// leaves those keys to the plan then); in text being edited they keep the browser's own text undo.
function planOnKeyDown(event) {
  if (!planIsShown()) return;
  const key = String(event.key).toLowerCase();
  if ((event.metaKey || event.ctrlKey) && !event.altKey && key === 'z') {
    if (planIsTextEditingTarget(event.target)) return;
    event.preventDefault();
    if (event.shiftKey) {
      planRedo();
    } else {
      planUndo();
    }
    return;
  }
  if ((event.key === 'Backspace' || event.key === 'Delete') && planState.selectedElements.length > 0) {
    if (planIsTextEditingTarget(event.target)) return;
    event.preventDefault();
    deleteSelectedElement();
  }
}

function planOnDocumentClick(event) {
  if (planState.selectedElements.length === 0) return;
  const target = event.target instanceof Element ? event.target : null;
  if (target && target.closest('.plan-inline-toolbar, .plan-note-text.freeform, .plan-note-line, .plan-line-label, .plan-line-handle')) {
    return;
  }
  deselectElement();
}

function planInstallEditing() {
  const root = planState.container;
  root.querySelector('#plan-undo-btn').addEventListener('click', planUndo);
  root.querySelector('#plan-redo-btn').addEventListener('click', planRedo);
  planInstallNoteToolbar();
  planInstallLineToolbar();
  document.addEventListener('click', planOnDocumentClick);
  document.addEventListener('keydown', planOnKeyDown);
  updateUndoRedoButtons();
}
