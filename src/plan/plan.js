"use strict";

/* Plan view: a wall planner of month columns with notes, lines and calendar-feed events. This script
   writes the view's markup and starts it; the grid, notes, lines, editing and feeds have their own
   scripts (plan-*.js), loaded before this one. The core builds the view on its first showing
   (PlanModule.init) and asks it to redraw after a language change (PlanModule.refresh). */

const PLAN_FIRST_DRAWING_DELAY_MS = 100;

const PLAN_NAV_ICONS = {
  prev: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><polyline points="15 18 9 12 15 6"/></svg>',
  next: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><polyline points="9 18 15 12 9 6"/></svg>',
  today: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="9"/><polyline points="12 7 12 12 15 14"/></svg>',
  undo: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M3 7v6h6"/><path d="M21 17a9 9 0 0 0-15-6.7L3 13"/></svg>',
  redo: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M21 7v6h-6"/><path d="M3 17a9 9 0 0 1 15-6.7L21 13"/></svg>',
};

function planMarkup() {
  return `
    <div class="plan-app-container">
      <div class="plan-title-bar">
        <div class="plan-period-nav">
          <button id="plan-prev-period-btn" class="plan-nav-btn" type="button" title="Previous Period">${PLAN_NAV_ICONS.prev}</button>
          <span id="plan-period-display" class="plan-period-display">Jan – Jun 2026</span>
          <button id="plan-today-btn" class="plan-nav-btn hidden" type="button" title="Go to Today">${PLAN_NAV_ICONS.today}</button>
          <button id="plan-next-period-btn" class="plan-nav-btn" type="button" title="Next Period">${PLAN_NAV_ICONS.next}</button>
        </div>
        <div id="plan-undo-redo-nav" class="plan-undo-redo-nav">
          <button id="plan-undo-btn" class="plan-nav-btn" type="button" title="Undo" disabled>${PLAN_NAV_ICONS.undo}</button>
          <button id="plan-redo-btn" class="plan-nav-btn" type="button" title="Redo" disabled>${PLAN_NAV_ICONS.redo}</button>
        </div>
        ${planFeedNavMarkup()}
      </div>
      <div id="plan-calendar-container" class="plan-calendar-container">
        <div id="plan-calendar-grid" class="plan-calendar-grid"></div>
        <div id="plan-canvas-layer" class="plan-canvas-layer"></div>
      </div>
      ${planNoteToolbarMarkup()}
      ${planLineToolbarMarkup()}
      ${planFeedPopoverMarkup()}
    </div>`;
}

const PlanModule = {
  init(containerElement) {
    if (planState.isInitialized || !(containerElement instanceof Element)) return;
    planState.container = containerElement;
    containerElement.innerHTML = planMarkup();
    planState.calendarContainer = containerElement.querySelector('#plan-calendar-container');
    planState.calendarGrid = containerElement.querySelector('#plan-calendar-grid');
    planState.canvasLayer = containerElement.querySelector('#plan-canvas-layer');
    planLoadData();
    planReadLanguage();
    planInstallNavigation();
    planState.calendarContainer.addEventListener('mousedown', planOnCanvasMouseDown);
    planRenderCalendar();
    updatePeriodDisplay();
    window.setTimeout(renderFreeformElements, PLAN_FIRST_DRAWING_DELAY_MS);
    planInstallEditing();
    planInstallFeeds();
    planState.isInitialized = true;
  },

  refresh() {
    if (!planState.isInitialized) return;
    planReadLanguage();
    planRenderCalendar();
    renderFreeformElements();
    updatePeriodDisplay();
  },

  destroy() {
    if (!planState.isInitialized) return;
    planState.container.textContent = '';
    planState.isInitialized = false;
  },

  // Read by the tests and the benchmark.
  get state() {
    return planState;
  },
  getHolidays: planGetHolidays,
  getWeekNumber: planGetWeekNumber,
  easterSunday: planEasterSunday,
  renderFreeformElements,
  syncAllCalendars,
  undo: planUndo,
  redo: planRedo,
  sanitizeNoteHtml: planSanitizeNoteHtml,
};
window.PlanModule = PlanModule;
