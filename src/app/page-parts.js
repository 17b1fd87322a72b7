"use strict";

/* Parts of the page that load on first use instead of at start-up: the notes editor and the plan view
   bring their scripts and sheets the first time they are needed. Each file loads once; a file that
   failed to load is asked for again by the next call, so a later try can still succeed. */

// Sheets keep the cascade of the page's head whatever order they arrive in: the editor's own sheet
// first (the page's sheet overrides some of its rules), then the page's sheet, then the plan view's.
const PAGE_SHEET_ORDER = ['quill.snow.css', 'styles.css', 'plan/plan.css'];

const PAGE_PARTS = {
  notesEditor: { scripts: ['quill.js'], sheets: ['quill.snow.css'] },
  plan: {
    scripts: ['plan/calendar-sync.js', 'plan/plan-grid.js', 'plan/plan-notes.js', 'plan/plan-lines.js',
      'plan/plan-editing.js', 'plan/plan-feeds.js', 'plan/plan.js'],
    sheets: ['plan/plan.css'],
  },
};

// File name -> the promise of its load, while loading or once loaded; and the files that are in.
const _pageFileLoads = new Map();
const _loadedPageFiles = new Set();

function _sheetRank(href) {
  const rank = PAGE_SHEET_ORDER.indexOf(href);
  return rank === -1 ? PAGE_SHEET_ORDER.length : rank;
}

function _insertSheet($link, href) {
  const rank = _sheetRank(href);
  for (const $other of document.head.querySelectorAll('link[rel="stylesheet"]')) {
    if (_sheetRank($other.getAttribute('href')) > rank) {
      $other.before($link);
      return;
    }
  }
  document.head.append($link);
}

function _loadPageFile(name, isSheet) {
  let loading = _pageFileLoads.get(name);
  if (loading !== undefined) return loading;
  loading = new Promise((resolve, reject) => {
    let $element;
    if (isSheet) {
      $element = document.createElement('link');
      $element.rel = 'stylesheet';
      $element.href = name;
    } else {
      $element = document.createElement('script');
      // Scripts added by a script would run as they arrive; these run in the order they were added.
      $element.async = false;
      $element.src = name;
    }
    $element.addEventListener('load', () => {
      _loadedPageFiles.add(name);
      resolve();
    });
    $element.addEventListener('error', () => {
      _pageFileLoads.delete(name);
      $element.remove();
      reject(new Error(`${name} could not be loaded`));
    });
    if (isSheet) {
      _insertSheet($element, name);
    } else {
      document.head.append($element);
    }
  });
  _pageFileLoads.set(name, loading);
  return loading;
}

// Loads a part's sheets and scripts (all asked for at once, the scripts run in their order) and settles
// when every one of them is in; rejects with the first failure.
function loadPagePart(partName) {
  const part = PAGE_PARTS[partName];
  if (part === undefined) return Promise.reject(new Error(`Unknown page part ${partName}`));
  return Promise.all([
    ...part.sheets.map((name) => _loadPageFile(name, true)),
    ...part.scripts.map((name) => _loadPageFile(name, false)),
  ]).then(() => undefined);
}

function isPagePartLoaded(partName) {
  const part = PAGE_PARTS[partName];
  return part !== undefined && [...part.sheets, ...part.scripts].every((name) => _loadedPageFiles.has(name));
}

// Shows (or, when `shown` is false, removes) the message of a part that could not be loaded, in `$place`:
// at its start, or at its end when `atEnd` is set.
function showPagePartError($place, className, text, shown, atEnd = false) {
  const $old = $place.querySelector(`.${className}`);
  if ($old !== null) $old.remove();
  if (!shown) return;
  const $message = document.createElement('p');
  $message.className = className;
  $message.setAttribute('role', 'alert');
  $message.textContent = text;
  if (atEnd) $place.append($message);
  else $place.prepend($message);
}
