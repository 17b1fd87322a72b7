"use strict";

/* Bridge channels: the page's named calls into the shell, the link handler, and calls
   into features that arrive with later scripts. */

// ===== Bridge channels =====

// Fire-and-forget channels: the page does not wait for them, and their failures end in the log.
const _SEND_CHANNELS = {
  'open-focus-window': (arg) => braelAPI.openFocusWindow(arg.taskId, arg.taskName, arg.duration, arg.initialTimeSpent,
    _orNull(arg.anchorLeft), _orNull(arg.anchorRight), _orNull(arg.anchorTop)),
  'enter-focus-mode': (arg) => braelAPI.openFocusWindow(undefined, arg, undefined, undefined, null, null, null),
  'exit-focus-mode': (arg) => braelAPI.exitFocusMode(_orNull(arg && arg.taskId)),
  'set-focus-window-size': (arg) => braelAPI.setFocusWindowSize(arg),
  'set-focus-window-height': (arg) => braelAPI.setFocusWindowHeight(arg),
  'enter-fullscreen-focus': () => braelAPI.enterFullscreenFocus(),
  'exit-fullscreen-focus': () => braelAPI.exitFullscreenFocus(),
  'enter-fullscreen-focus-handoff': (arg) =>
    braelAPI.enterFullscreenFocusHandoff(arg.taskId, arg.taskName, arg.duration, arg.initialTimeSpent),
  'exit-fullscreen-focus-handoff': (arg) =>
    braelAPI.exitFullscreenFocusHandoff(arg.taskId, arg.taskName, arg.duration, arg.initialTimeSpent),
  'exit-fullscreen-focus-to-home': (arg) =>
    braelAPI.exitFullscreenFocusToHome(arg.taskId, Boolean(arg.completeOnHome), _orNull(arg.elapsedMs)),
  'set-focus-mode-window-state': (arg) => braelAPI.setFocusModeWindowState(Boolean(arg)),
  'refresh-main-window': () => braelAPI.refreshMainWindow(),
  'task-updated': (arg) => braelAPI.taskUpdated(arg.taskId, arg.text),
  'window-minimize': () => braelAPI.windowMinimize(),
  'window-maximize': () => braelAPI.windowMaximize(),
  'window-close': () => braelAPI.windowClose(),
  'set-window-fullscreen': (arg) => braelAPI.setWindowFullscreen(Boolean(arg)),
  'set-theme-preference': (arg) => braelAPI.setThemePreference(arg),
  'open-downloads-folder': () => braelAPI.invoke('open_downloads_folder', {}),
  'window-drag-start': () => braelAPI.startDrag(),
  'window-drag-end': () => undefined,
  'start-basecamp-auth': async () => {
    console.log('[Brael OAuth] Invoking start_basecamp_auth command');
    try {
      // The sign-in's binding value: a callback is accepted only when it brings it back.
      await braelAPI.startBasecampAuth(callIfDefined('beginBasecampSignIn'));
      console.log('[Brael OAuth] Command completed');
    } catch (error) {
      console.error('[Brael OAuth] Command failed:', error);
    }
  },
};

const _INVOKE_CHANNELS = {
  'get-app-version': () => braelAPI.getAppVersion(),
  'fetch-reminders-lists': () => braelAPI.fetchRemindersLists(),
  'fetch-reminders-tasks': (a) => braelAPI.fetchRemindersTasks(a),
  'update-reminders-status': (a, b) => braelAPI.updateRemindersStatus(a, b),
  'update-reminders-title': (a, b) => braelAPI.updateRemindersTitle(a, b),
  'update-reminders-notes': (a, b) => braelAPI.updateRemindersNotes(a, b),
  'delete-reminders-task': (a) => braelAPI.deleteRemindersTask(a),
  'create-reminders-task': (a, b) => braelAPI.createRemindersTask(a, b),
};

function _orNull(value) {
  return value === undefined ? null : value;
}

function _bridgeAvailable() {
  return vornIsBrael && typeof braelAPI !== 'undefined';
}

const vornIpc = {
  send(channel, arg) {
    if (!_bridgeAvailable()) return;
    const entry = Object.prototype.hasOwnProperty.call(_SEND_CHANNELS, channel) ? _SEND_CHANNELS[channel] : null;
    if (!entry) {
      console.warn(`Unknown Brael channel: ${channel}`);
      return;
    }
    (async () => {
      try {
        await entry(arg === undefined ? {} : arg);
      } catch (error) {
        console.error(`vornIpc.send(${channel}) error:`, error);
      }
    })();
  },

  async invoke(channel, first, second) {
    if (!_bridgeAvailable()) return null;
    const entry = Object.prototype.hasOwnProperty.call(_INVOKE_CHANNELS, channel) ? _INVOKE_CHANNELS[channel] : null;
    if (!entry) {
      console.warn(`Unknown Brael invoke channel: ${channel}`);
      return null;
    }
    return entry(first, second);
  },

  // A shell without events leaves the page working without the listener: the failure is logged,
  // not thrown into the caller's start-up.
  on(channel, callback) {
    if (!_bridgeAvailable()) return function () {};
    try {
      return braelAPI.onEvent(channel, callback);
    } catch (error) {
      console.warn(`Listening for ${channel} failed:`, error);
      return Promise.resolve(function () {});
    }
  },
};

async function openExternal(url) {
  if (vornIsBrael && typeof braelAPI !== 'undefined') {
    await braelAPI.openExternal(url);
    return;
  }
  window.open(url, '_blank');
}

// Web links open in the user's browser and leave the page where it is. The nearest link around
// the clicked element counts, so a click on an icon inside a link is caught too.
function _onLinkClick(event) {
  const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
  if (!link || !String(link.href).startsWith('http')) return;
  event.preventDefault();
  openExternal(link.href).catch((error) => console.error('[Links] Failed to open link:', error));
}

function installLinkHandler() {
  document.addEventListener('click', _onLinkClick);
}

// Features that arrive with later scripts (sync, connections, focus mode, the plan view) are reached by name,
// so the page runs the same whether or not they are there yet.
function _resolveFunction(path) {
  let owner = globalThis;
  let value = globalThis;
  for (const part of path.split('.')) {
    owner = value;
    value = value === undefined || value === null ? undefined : value[part];
  }
  return typeof value === 'function' ? { fn: value, owner } : null;
}

function isFunctionDefined(path) {
  return _resolveFunction(path) !== null;
}

function callIfDefined(path, ...args) {
  const resolved = _resolveFunction(path);
  return resolved ? resolved.fn.apply(resolved.owner, args) : undefined;
}
