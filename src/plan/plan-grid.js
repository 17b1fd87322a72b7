"use strict";

/* Plan view, calendar grid: the plan's shared state, month columns with day rows, holidays and week
   numbers in Danish and English, the today marker, the period label and the endless sideways scrolling.
   The other plan scripts (notes, lines, editing, feeds) build on this one; plan.js wires them together. */

const PLAN_MONTHS_TO_RENDER = 12;
const PLAN_COLUMN_WIDTH = 252;
const PLAN_LOAD_THRESHOLD = 3 * PLAN_COLUMN_WIDTH;
const PLAN_MONTHS_TO_ADD = 6;
const PLAN_SCROLL_SETTLE_MS = 100;
const PLAN_PAGING_STEP = 3 * PLAN_COLUMN_WIDTH;

const PLAN_MONTH_NAMES = {
  da: ['Januar', 'Februar', 'Marts', 'April', 'Maj', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November',
    'December'],
  en: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November',
    'December'],
};
const PLAN_WEEKDAY_NAMES = {
  da: ['Ma', 'Ti', 'On', 'To', 'Fr', 'Lø', 'Sø'],
  en: ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'],
};
// Moveable feasts by days from Easter Sunday, then fixed dates (month 1-12, day), which win a shared day.
const PLAN_MOVEABLE_HOLIDAYS = [
  [-7, 'Palmesøndag', 'Palm Sunday'],
  [-3, 'Skærtorsdag', 'Maundy Thursday'],
  [-2, 'Langfredag', 'Good Friday'],
  [0, 'Påskedag', 'Easter Sunday'],
  [1, '2. påskedag', 'Easter Monday'],
  [39, 'Kr. himmelfartsdag', null],
  [49, 'Pinsedag', null],
  [50, '2. pinsedag', null],
];
const PLAN_FIXED_HOLIDAYS = [
  [1, 1, 'Nytårsdag', "New Year's Day"],
  [6, 5, 'Grundlovsdag', null],
  [12, 24, 'Juleaften', 'Christmas Eve'],
  [12, 25, 'Juledag', 'Christmas Day'],
  [12, 26, '2. Juledag', null],
];

// The plan view's state, one per page. The leftmost month is read from the clock when the script loads.
const planState = {
  isInitialized: false,
  container: null,
  startMonth: new Date().getMonth(),
  startYear: new Date().getFullYear(),
  currentLanguage: 'en',
  holidayCache: new Map(),
  calendarContainer: null,
  calendarGrid: null,
  canvasLayer: null,
  // Date key -> { row, area, column } of every rendered day.
  rows: new Map(),
  scrollTimer: null,
  lastCheckedScrollLeft: 0,
  // Notes and lines.
  freeformNotes: [],
  freeformLines: [],
  groups: [],
  activeGroup: 'personal',
  isDragInProgress: false,
  renderSkippedDuringDrag: false,
  renderFrame: null,
  drawCount: 0,
  // Editing.
  selectedElements: [],
  undoStack: [],
  redoStack: [],
  lastNoteClick: null,
  // Feeds.
  calendars: [],
  calendarLastSync: null,
  syncRunning: false,
  syncQueued: false,
  lastSyncFailures: [],
};

function planPad2(value) {
  return String(value).padStart(2, '0');
}

// The date key of a local calendar date (month 0-11); days past the month's end roll over as Date does.
function planDateKey(year, month, day) {
  const date = new Date(year, month, day);
  return `${date.getFullYear()}-${planPad2(date.getMonth() + 1)}-${planPad2(date.getDate())}`;
}

function planDateKeyOf(date) {
  return planDateKey(date.getFullYear(), date.getMonth(), date.getDate());
}

// "YYYY-MM-DD" -> { year, month (0-11), day }, or null.
function planParseDateKey(key) {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(key));
  if (!match) return null;
  return { year: Number(match[1]), month: Number(match[2]) - 1, day: Number(match[3]) };
}

function planLang() {
  return planState.currentLanguage === 'da' ? 'da' : 'en';
}

function planReadLanguage() {
  let stored = null;
  try {
    stored = localStorage.getItem('language');
  } catch (error) {
    stored = null;
  }
  planState.currentLanguage = stored === 'da' ? 'da' : 'en';
}

// Easter Sunday by the anonymous Gregorian computus; month 1-12.
function planEasterSunday(year) {
  const a = year % 19;
  const b = Math.floor(year / 100);
  const c = year % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const n = h + l - 7 * m + 114;
  return { month: Math.floor(n / 31), day: (n % 31) + 1 };
}

// Date key -> holiday name for one year in the current language. Offsets are whole calendar days, so a
// change of daylight-saving time in between moves nothing.
function planGetHolidays(year) {
  const lang = planLang();
  const cacheKey = `${year}-${lang}`;
  if (planState.holidayCache.has(cacheKey)) return planState.holidayCache.get(cacheKey);
  const nameIndex = lang === 'da' ? 0 : 1;
  const holidays = {};
  const easter = planEasterSunday(year);
  for (const [offset, ...names] of PLAN_MOVEABLE_HOLIDAYS) {
    const name = names[nameIndex];
    if (name) holidays[planDateKey(year, easter.month - 1, easter.day + offset)] = name;
  }
  for (const [month, day, ...names] of PLAN_FIXED_HOLIDAYS) {
    const name = names[nameIndex];
    if (name) holidays[planDateKey(year, month - 1, day)] = name;
  }
  planState.holidayCache.set(cacheKey, holidays);
  return holidays;
}

function planMondayIndex(date) {
  return (date.getDay() + 6) % 7;
}

// Weeks run Monday to Sunday and week 1 holds 1 January (not the ISO week number).
function planGetWeekNumber(date) {
  const firstOfYear = new Date(date.getFullYear(), 0, 1);
  const j = planMondayIndex(firstOfYear);
  const n = Math.round((new Date(date.getFullYear(), date.getMonth(), date.getDate()) - firstOfYear) / 86400000);
  return Math.ceil((n + j) / 7);
}

function planDaysInMonth(month, year) {
  return new Date(year, month + 1, 0).getDate();
}

function planElement(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function planHolidayLabel(name) {
  return planElement('span', 'plan-note-text holiday', name);
}

function planCreateMonthColumn(month, year) {
  const lang = planLang();
  const today = new Date();
  const todayKey = planDateKeyOf(today);
  const column = planElement('div', 'plan-month-column');
  column.dataset.month = String(month);
  column.dataset.year = String(year);
  const name = PLAN_MONTH_NAMES[lang][month];
  column.appendChild(planElement('div', 'plan-month-header', year === today.getFullYear() ? name : `${name} ${year}`));
  const days = planElement('div', 'plan-days-container');
  const holidays = planGetHolidays(year);
  for (let day = 1; day <= planDaysInMonth(month, year); day += 1) {
    const date = new Date(year, month, day);
    const weekday = planMondayIndex(date);
    const key = planDateKey(year, month, day);
    const row = planElement('div', 'plan-day-row');
    row.dataset.dateKey = key;
    if (weekday >= 5) row.classList.add('weekend');
    if (key === todayKey) row.classList.add('today');
    row.appendChild(planElement('span', 'plan-day-name', PLAN_WEEKDAY_NAMES[lang][weekday]));
    row.appendChild(planElement('span', 'plan-day-number', String(day)));
    const area = planElement('div', 'plan-note-area');
    if (Object.hasOwn(holidays, key)) area.appendChild(planHolidayLabel(holidays[key]));
    row.appendChild(area);
    if (weekday === 6) row.appendChild(planElement('span', 'plan-week-number', String(planGetWeekNumber(date))));
    days.appendChild(row);
    planState.rows.set(key, { row, area, column });
  }
  column.appendChild(days);
  return column;
}

function planColumns() {
  return planState.calendarGrid ? Array.from(planState.calendarGrid.children) : [];
}

function planSetGridTemplate() {
  const count = planColumns().length;
  planState.calendarGrid.style.gridTemplateColumns = `repeat(${count}, 240px)`;
}

function planRenderCalendar() {
  const grid = planState.calendarGrid;
  grid.textContent = '';
  planState.rows = new Map();
  let month = planState.startMonth;
  let year = planState.startYear;
  const fragment = document.createDocumentFragment();
  for (let i = 0; i < PLAN_MONTHS_TO_RENDER; i += 1) {
    fragment.appendChild(planCreateMonthColumn(month, year));
    month += 1;
    if (month > 11) {
      month = 0;
      year += 1;
    }
  }
  grid.appendChild(fragment);
  planSetGridTemplate();
}

function planAppendMonths() {
  const columns = planColumns();
  const last = columns[columns.length - 1];
  let month = Number(last.dataset.month);
  let year = Number(last.dataset.year);
  const fragment = document.createDocumentFragment();
  for (let i = 0; i < PLAN_MONTHS_TO_ADD; i += 1) {
    month += 1;
    if (month > 11) {
      month = 0;
      year += 1;
    }
    fragment.appendChild(planCreateMonthColumn(month, year));
  }
  planState.calendarGrid.appendChild(fragment);
  planSetGridTemplate();
  renderFreeformElements();
}

function planPrependMonths() {
  const box = planState.calendarContainer;
  const scrollLeft = box.scrollLeft;
  const first = planColumns()[0];
  let month = Number(first.dataset.month);
  let year = Number(first.dataset.year);
  const added = [];
  for (let i = 0; i < PLAN_MONTHS_TO_ADD; i += 1) {
    month -= 1;
    if (month < 0) {
      month = 11;
      year -= 1;
    }
    added.unshift(planCreateMonthColumn(month, year));
  }
  const fragment = document.createDocumentFragment();
  for (const column of added) fragment.appendChild(column);
  planState.calendarGrid.insertBefore(fragment, first);
  planSetGridTemplate();
  box.scrollLeft = scrollLeft + PLAN_MONTHS_TO_ADD * PLAN_COLUMN_WIDTH;
  planState.lastCheckedScrollLeft = box.scrollLeft;
  renderFreeformElements();
  planState.startMonth = month;
  planState.startYear = year;
}

function planVisibleColumns() {
  const box = planState.calendarContainer;
  const left = box.scrollLeft;
  const right = left + box.clientWidth;
  return planColumns().filter((column) => {
    const start = column.offsetLeft;
    return start + column.offsetWidth > left && start < right;
  });
}

function planTodayColumn() {
  const today = new Date();
  return planColumns().find((column) => Number(column.dataset.month) === today.getMonth()
    && Number(column.dataset.year) === today.getFullYear()) || null;
}

function planShortMonth(column) {
  return PLAN_MONTH_NAMES[planLang()][Number(column.dataset.month)].slice(0, 3);
}

function updatePeriodDisplay() {
  const label = planState.container && planState.container.querySelector('#plan-period-display');
  if (!label) return;
  const columns = planColumns();
  if (columns.length === 0) {
    label.textContent = '';
    return;
  }
  let visible = planVisibleColumns();
  if (visible.length === 0) visible = [columns[0], columns[columns.length - 1]];
  const first = visible[0];
  const last = visible[visible.length - 1];
  if (first.dataset.year === last.dataset.year) {
    label.textContent = `${planShortMonth(first)} – ${planShortMonth(last)} ${first.dataset.year}`;
  } else {
    label.textContent = `${planShortMonth(first)} ${first.dataset.year} – ${planShortMonth(last)} ${last.dataset.year}`;
  }
  const todayColumn = planTodayColumn();
  const todayShown = todayColumn !== null && planVisibleColumns().includes(todayColumn);
  planState.container.querySelector('#plan-today-btn').classList.toggle('hidden', todayShown);
}

// Brings today's column to the box's left edge and today's row into view; when today's month is not in
// the grid, the grid is rebuilt from it first.
function planGoToToday() {
  const box = planState.calendarContainer;
  let column = planTodayColumn();
  let smooth = true;
  if (!column) {
    const today = new Date();
    planState.startMonth = today.getMonth();
    planState.startYear = today.getFullYear();
    planRenderCalendar();
    renderFreeformElements();
    column = planTodayColumn();
    smooth = false;
  }
  const todayEntry = planState.rows.get(planDateKeyOf(new Date()));
  let top = box.scrollTop;
  if (todayEntry) {
    const boxRect = box.getBoundingClientRect();
    const rowRect = todayEntry.row.getBoundingClientRect();
    if (rowRect.top < boxRect.top || rowRect.bottom > boxRect.bottom) {
      top = Math.max(0, box.scrollTop + rowRect.top - boxRect.top - box.clientHeight / 2);
    }
  }
  if (smooth) {
    planScrollSmoothly(() => column.offsetLeft, top);
  } else {
    box.scrollTo({ left: column.offsetLeft, top, behavior: 'auto' });
  }
  updatePeriodDisplay();
}

// Months are added before a smooth scroll sets off rather than while it runs: moving the offset under a
// running scroll would end it somewhere else.
function planScrollSmoothly(target, top) {
  const box = planState.calendarContainer;
  const wanted = target();
  if (wanted + box.clientWidth > box.scrollWidth - PLAN_LOAD_THRESHOLD) planAppendMonths();
  if (wanted < PLAN_LOAD_THRESHOLD) planPrependMonths();
  const left = target();
  box.scrollTo({ left, top: top === undefined ? box.scrollTop : top, behavior: 'smooth' });
}

function planCheckEnds() {
  const box = planState.calendarContainer;
  if (box.scrollLeft + box.clientWidth > box.scrollWidth - PLAN_LOAD_THRESHOLD) planAppendMonths();
  if (box.scrollLeft < PLAN_LOAD_THRESHOLD) planPrependMonths();
}

function planOnScrollSettled() {
  planState.scrollTimer = null;
  updatePeriodDisplay();
  const box = planState.calendarContainer;
  if (box.scrollLeft === planState.lastCheckedScrollLeft) return;
  planState.lastCheckedScrollLeft = box.scrollLeft;
  planCheckEnds();
}

function planInstallNavigation() {
  const root = planState.container;
  const box = planState.calendarContainer;
  root.querySelector('#plan-prev-period-btn').addEventListener('click', () => {
    const from = box.scrollLeft;
    const first = planColumns()[0];
    const base = first.offsetLeft;
    planScrollSmoothly(() => from - PLAN_PAGING_STEP + (first.offsetLeft - base));
  });
  root.querySelector('#plan-next-period-btn').addEventListener('click', () => {
    const from = box.scrollLeft;
    planScrollSmoothly(() => from + PLAN_PAGING_STEP);
  });
  root.querySelector('#plan-today-btn').addEventListener('click', planGoToToday);
  box.addEventListener('scroll', () => {
    window.clearTimeout(planState.scrollTimer);
    planState.scrollTimer = window.setTimeout(planOnScrollSettled, PLAN_SCROLL_SETTLE_MS);
  });
}
