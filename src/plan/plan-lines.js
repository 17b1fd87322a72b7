"use strict";

/* Plan view, line elements: a line becomes a rotated bar with a label and two end handles, or, for a
   feed event of several days, a vertical bar beside its days; a line whose days lie in different months
   is drawn one piece per month. Every piece acts on its whole line: selecting, dragging, the label and
   deleting all go to the line itself. */

const PLAN_DOUBLE_PRESS_MS = 400;
const PLAN_DEFAULT_VERTICAL_X = 50;

let planLastBarPress = { lineId: null, time: 0 };

function planFindLine(id) {
  return planState.freeformLines.find((line) => String(line.id) === String(id)) || null;
}

function planLineThickness(line) {
  const width = Number(line.width);
  return Number.isFinite(width) && width > 0 ? width : 8;
}

function planHasOwnLineColour(line) {
  return Boolean(line.color) && line.color !== '#333' && line.color !== '#333333';
}

function planIsVerticalPiece(line, piece) {
  return planIsFeedItem(line) && Boolean(piece.startDate) && Boolean(piece.endDate)
    && piece.startDate !== piece.endDate;
}

// The pieces a line is drawn as: the line itself, or one copy per month from the start's month to the
// end's. A line whose end month comes before its start month is not drawn.
function planLinePieces(line) {
  const start = planParseDateKey(line.startDate);
  const end = planParseDateKey(line.endDate);
  if (!start || !end || (start.year === end.year && start.month === end.month)) {
    return [line];
  }
  const first = start.year * 12 + start.month;
  const last = end.year * 12 + end.month;
  const pieces = [];
  for (let index = first; index <= last; index += 1) {
    const year = Math.floor(index / 12);
    const month = index % 12;
    pieces.push({
      ...line,
      id: `${line.id}-seg-${year}-${month + 1}`,
      startDate: index === first ? line.startDate : planDateKey(year, month, 1),
      endDate: index === last ? line.endDate : planDateKey(year, month, planDaysInMonth(month, year)),
    });
  }
  return pieces;
}

function planIsFirstPiece(line, piece) {
  return piece === line || piece.id.endsWith(`-seg-${line.startDate.slice(0, 4)}-${Number(line.startDate.slice(5, 7))}`);
}

function planIsLastPiece(line, piece) {
  return piece === line || piece.id.endsWith(`-seg-${line.endDate.slice(0, 4)}-${Number(line.endDate.slice(5, 7))}`);
}

function planHasPixelEnds(line) {
  return !line.startDate || !line.endDate;
}

function planPixelEnds(line) {
  const x1 = Number(line.x1);
  const x2 = Number(line.x2);
  const y1 = Number(line.y1 !== undefined && line.y1 !== null ? line.y1 : line.y);
  const y2 = Number(line.y2 !== undefined && line.y2 !== null ? line.y2 : line.y);
  if (![x1, y1, x2, y2].every(Number.isFinite)) return null;
  return { p1: { x: x1, y: y1 }, p2: { x: x2, y: y2 } };
}

// Where a piece goes on the layer; measures only, writes nothing.
function planLineGeometry(line, piece) {
  const thickness = planLineThickness(line);
  if (planIsVerticalPiece(line, piece)) {
    const start = planRowEntry(piece.startDate);
    const end = planRowEntry(piece.endDate);
    if (!start || !end) return { kind: 'hidden' };
    const startRow = planMeasured(start.row);
    const endRow = planMeasured(end.row);
    const offset = Number(line.verticalLineX);
    const x = line.verticalLineX !== undefined && line.verticalLineX !== null && Number.isFinite(offset)
      ? offset : PLAN_DEFAULT_VERTICAL_X;
    return { kind: 'vertical', rowLeft: startRow.left, left: startRow.left + x, top: startRow.top,
      height: endRow.bottom - startRow.top, thickness };
  }
  if (!planHasPixelEnds(piece)) {
    const p1 = dateCoordsToScreen(piece.startDate, piece.startOffsetX);
    const p2 = dateCoordsToScreen(piece.endDate, piece.endOffsetX);
    if (!p1 || !p2) {
      console.log('[Plan] createLine: Could not convert date coords, line may be off-screen', line.id);
      return { kind: 'hidden' };
    }
    return { kind: 'straight', p1, p2, thickness };
  }
  const ends = planPixelEnds(line);
  return ends ? { kind: 'straight', ...ends, thickness } : { kind: 'hidden' };
}

function planApplyFeedFont(element, line) {
  if (!planIsFeedItem(line)) return;
  if (line.fontFamily) element.style.fontFamily = `${line.fontFamily}, sans-serif`;
  if (line.fontColor) element.style.color = line.fontColor;
}

function planPlaceStraight(container, from, to) {
  container.planEnds = { from, to };
  const bar = container.querySelector('.plan-note-line');
  planPlaceBar(bar, from, to);
  const label = container.querySelector('.plan-line-label');
  label.style.left = `${(from.x + to.x) / 2}px`;
  label.style.top = `${(from.y + to.y) / 2}px`;
  const handles = container.querySelectorAll('.plan-line-handle');
  handles[0].style.left = `${from.x}px`;
  handles[0].style.top = `${from.y}px`;
  handles[1].style.left = `${to.x}px`;
  handles[1].style.top = `${to.y}px`;
}

function planBuildLineElement(line, piece, geometry) {
  const container = planElement('div', 'plan-note-line-container');
  container.dataset.lineId = String(line.id);
  if (piece !== line) container.dataset.pieceId = String(piece.id);
  const feed = planIsFeedItem(line);
  if (feed) {
    container.classList.add('calendar-event');
    container.title = `From calendar: ${line.calendarName || 'Unknown'}`;
  }
  const bar = planElement('div', 'plan-note-line');
  const labelText = typeof line.label === 'string' ? line.label : '';
  const label = planElement('div', 'plan-line-label', labelText);
  if (!labelText) label.classList.add('empty');
  planApplyFeedFont(label, line);
  container.append(bar, label);
  if (geometry.kind === 'hidden') {
    container.style.display = 'none';
    return container;
  }
  if (geometry.kind === 'vertical') {
    container.classList.add('vertical-line');
    container.style.left = `${geometry.left}px`;
    container.style.top = `${geometry.top}px`;
    container.style.height = `${geometry.height}px`;
    container.style.width = `${geometry.thickness}px`;
    bar.classList.add('vertical');
    bar.style.width = `${geometry.thickness}px`;
    bar.style.background = line.color || '#333333';
    label.classList.add('vertical');
    label.style.left = `${geometry.thickness + 4}px`;
    planInstallVerticalHandlers(line, container, geometry);
    return container;
  }
  bar.style.height = `${geometry.thickness}px`;
  if (planHasOwnLineColour(line)) bar.style.background = line.color;
  for (const number of [1, 2]) {
    const handle = planElement('div', 'plan-line-handle');
    handle.dataset.handle = String(number);
    const isEnd = number === 1 ? planIsFirstPiece(line, piece) : planIsLastPiece(line, piece);
    if (!isEnd) handle.classList.add('inner-end');
    container.appendChild(handle);
  }
  planPlaceStraight(container, geometry.p1, geometry.p2);
  planInstallStraightHandlers(line, piece, container, geometry);
  return container;
}

// Draws one line into the layer, in month pieces when needed.
function renderLineOrSplit(line, layer) {
  for (const piece of planLinePieces(line)) {
    layer.appendChild(planBuildLineElement(line, piece, planLineGeometry(line, piece)));
  }
}

// The element of a whole line (or of a piece given as the line itself).
function createLine(line) {
  return planBuildLineElement(line, line, planLineGeometry(line, line));
}

function planLineContainers(lineId) {
  return Array.from(planState.canvasLayer.querySelectorAll('.plan-note-line-container'))
    .filter((container) => container.dataset.lineId === String(lineId));
}

function planSelectLine(line, container) {
  showLineEditor(line.id, container);
}

// ===== Labels =====

function planSelectAllText(element) {
  const range = document.createRange();
  range.selectNodeContents(element);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

function planShowLineLabel(line) {
  const text = typeof line.label === 'string' ? line.label : '';
  for (const container of planLineContainers(line.id)) {
    const label = container.querySelector('.plan-line-label');
    if (label.isContentEditable) continue;
    label.textContent = text;
    label.classList.toggle('empty', !text);
  }
}

function planEditLineLabel(line, label) {
  if (label.isContentEditable) return;
  label.classList.remove('empty');
  label.classList.add('editing');
  label.contentEditable = 'true';
  label.focus();
  planSelectAllText(label);
  const onKey = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      label.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      label.textContent = typeof line.label === 'string' ? line.label : '';
      label.blur();
    }
  };
  const onBlur = () => {
    label.removeEventListener('keydown', onKey);
    label.removeEventListener('blur', onBlur);
    label.removeEventListener('paste', planPastePlainText);
    label.removeAttribute('contenteditable');
    label.classList.remove('editing');
    const text = label.textContent.trim();
    line.label = text;
    label.textContent = text;
    label.classList.toggle('empty', !text);
    planSaveData();
    planShowLineLabel(line);
    planSetToolbarLabelField(line.id, text);
  };
  label.addEventListener('keydown', onKey);
  label.addEventListener('blur', onBlur);
  label.addEventListener('paste', planPastePlainText);
}

// ===== Straight bars =====

function planTrackPointer(event, onMove, onUp) {
  const startX = event.clientX;
  const startY = event.clientY;
  const move = (moveEvent) => onMove(moveEvent.clientX - startX, moveEvent.clientY - startY, moveEvent);
  const up = (upEvent) => {
    document.removeEventListener('mousemove', move);
    document.removeEventListener('mouseup', up);
    onUp(upEvent.clientX - startX, upEvent.clientY - startY, upEvent);
  };
  document.addEventListener('mousemove', move);
  document.addEventListener('mouseup', up);
}

function planMovedBeyond(dx, dy) {
  return Math.abs(dx) > PLAN_DRAG_THRESHOLD || Math.abs(dy) > PLAN_DRAG_THRESHOLD;
}

// The line's two ends on the layer now: its stored pixel ends, or its date ends where they are rendered.
function planLineEndsOnLayer(line) {
  if (planHasPixelEnds(line)) return planPixelEnds(line);
  return { p1: dateCoordsToScreen(line.startDate, line.startOffsetX), p2: dateCoordsToScreen(line.endDate, line.endOffsetX) };
}

function planSetLineEnd(line, which, point) {
  const coords = screenToDateCoords(point.x, point.y);
  if (!coords.dateKey) return;
  if (which === 1) {
    line.startDate = coords.dateKey;
    line.startOffsetX = coords.offsetX;
  } else {
    line.endDate = coords.dateKey;
    line.endOffsetX = coords.offsetX;
  }
}

function planDropPixelEnds(line) {
  for (const key of ['x1', 'y1', 'x2', 'y2', 'y']) delete line[key];
}

// Moves both ends of the whole line by the pointer's travel; an end that is not rendered stays on its day.
function planMoveLine(line, dx, dy) {
  const ends = planLineEndsOnLayer(line);
  const wasPixel = planHasPixelEnds(line);
  if (ends && ends.p1) planSetLineEnd(line, 1, { x: ends.p1.x + dx, y: ends.p1.y + dy });
  if (ends && ends.p2) planSetLineEnd(line, 2, { x: ends.p2.x + dx, y: ends.p2.y + dy });
  if (wasPixel && line.startDate && line.endDate) planDropPixelEnds(line);
  planSaveData();
  renderFreeformElements();
}

function planDragWholeLine(event, line, container, { onClick }) {
  let dragged = false;
  planTrackPointer(event, (dx, dy) => {
    if (!dragged && planMovedBeyond(dx, dy)) {
      dragged = true;
      container.classList.add('dragging');
    }
    if (dragged) container.style.transform = `translate(${dx}px, ${dy}px)`;
  }, (dx, dy, upEvent) => {
    container.classList.remove('dragging');
    if (dragged) {
      container.style.transform = '';
      planMoveLine(line, dx, dy);
    } else {
      onClick(upEvent);
    }
  });
}

function planInstallStraightHandlers(line, piece, container, geometry) {
  const bar = container.querySelector('.plan-note-line');
  const label = container.querySelector('.plan-line-label');
  bar.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const now = Date.now();
    const isDouble = planLastBarPress.lineId === String(line.id) && now - planLastBarPress.time < PLAN_DOUBLE_PRESS_MS;
    planLastBarPress = { lineId: String(line.id), time: now };
    if (isDouble) {
      planEditLineLabel(line, label);
      return;
    }
    planDragWholeLine(event, line, container, { onClick: () => planSelectLine(line, container) });
  });
  bar.addEventListener('dblclick', (event) => {
    event.preventDefault();
    planEditLineLabel(line, label);
  });
  label.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || label.isContentEditable) return;
    event.preventDefault();
    event.stopPropagation();
    planDragWholeLine(event, line, container, { onClick: () => planSelectLine(line, container) });
  });
  label.addEventListener('dblclick', (event) => {
    event.preventDefault();
    planEditLineLabel(line, label);
  });
  for (const handle of container.querySelectorAll('.plan-line-handle')) {
    handle.addEventListener('mousedown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      const which = Number(handle.dataset.handle);
      const layerStart = planPointOnLayer(event);
      planTrackPointer(event, (dx, dy) => {
        const point = { x: layerStart.x + dx, y: layerStart.y + dy };
        planPlaceStraight(container, which === 1 ? point : geometry.p1, which === 1 ? geometry.p2 : point);
      }, (dx, dy) => {
        const wasPixel = planHasPixelEnds(line);
        const ends = wasPixel ? planPixelEnds(line) : null;
        planSetLineEnd(line, which, { x: layerStart.x + dx, y: layerStart.y + dy });
        if (wasPixel && ends) planSetLineEnd(line, which === 1 ? 2 : 1, which === 1 ? ends.p2 : ends.p1);
        if (wasPixel && line.startDate && line.endDate) planDropPixelEnds(line);
        planSaveData();
        renderFreeformElements();
      });
    });
  }
}

// ===== Vertical feed bars =====

function planInstallVerticalHandlers(line, container, geometry) {
  const bar = container.querySelector('.plan-note-line');
  const label = container.querySelector('.plan-line-label');
  const press = (event) => {
    if (event.button !== 0 || label.isContentEditable) return;
    event.preventDefault();
    event.stopPropagation();
    const startLeft = parseFloat(container.style.left) || geometry.left;
    planState.isDragInProgress = true;
    container.classList.add('dragging');
    let moved = false;
    planTrackPointer(event, (dx) => {
      if (dx !== 0) moved = true;
      container.style.left = `${startLeft + dx}px`;
    }, () => {
      container.classList.remove('dragging');
      planState.isDragInProgress = false;
      if (moved) {
        line.verticalLineX = (parseFloat(container.style.left) || 0) - geometry.rowLeft;
        planSaveData();
        // The other months' pieces of the line share the offset.
        for (const other of planLineContainers(line.id)) {
          if (other !== container && other.classList.contains('vertical-line')) {
            other.style.left = `${(parseFloat(other.style.left) || 0) + (parseFloat(container.style.left) - startLeft)}px`;
          }
        }
      }
      planSelectLine(line, container);
      planRunSkippedRender();
    });
  };
  bar.addEventListener('mousedown', press);
  label.addEventListener('mousedown', press);
  for (const element of [bar, label]) {
    element.addEventListener('dblclick', (event) => {
      event.preventDefault();
      planEditLineLabel(line, label);
    });
  }
}
