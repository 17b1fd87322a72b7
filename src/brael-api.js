"use strict";

// The bridge to the native shell: one asynchronous wrapper per native command, event
// listening, the URL opener, native window dragging and an HTTP client without the page's
// cross-origin limits. Outside the shell every call degrades to a harmless answer.
const braelAPI = (function () {
  const shell = window.__BRAEL__ !== undefined && window.__BRAEL__ !== null ? window.__BRAEL__ : null;
  const isBrael = shell !== null;

  function invokeFunction() {
    if (!shell) return null;
    if (typeof shell.invoke === "function") return shell.invoke;
    if (shell.core && typeof shell.core.invoke === "function") return shell.core.invoke;
    return null;
  }

  async function invoke(cmd, args = {}) {
    if (!isBrael) {
      console.warn("Brael not available, command ignored:", cmd);
      return null;
    }
    const fn = invokeFunction();
    if (!fn) {
      console.error("Brael invoke function not found");
      return null;
    }
    try {
      return await fn(cmd, args);
    } catch (error) {
      console.error(`Brael invoke error (${cmd}):`, error);
      throw error;
    }
  }

  function currentWindow() {
    if (!shell || !shell.window || typeof shell.window.getCurrent !== "function") return null;
    return shell.window.getCurrent();
  }

  // A duration of 0, missing, null or false is sent as null; time spent defaults to 0.
  function durationArg(duration) {
    return duration ? duration : null;
  }
  function timeSpentArg(timeSpent) {
    return timeSpent ? timeSpent : 0;
  }
  function orNull(value) {
    return value === undefined ? null : value;
  }

  function onEvent(eventName, callback) {
    if (!isBrael) return function () {};
    const win = currentWindow();
    const handler = (event) => callback(null, event.payload);
    if (win && typeof win.listen === "function") return win.listen(eventName, handler);
    return shell.event.listen(eventName, handler);
  }

  async function openExternal(url) {
    if (!isBrael) {
      window.open(url, "_blank");
      return;
    }
    return shell.opener.openUrl(url);
  }

  async function startDrag() {
    if (!isBrael) return;
    const win = currentWindow();
    if (win) return win.startDragging();
  }

  async function setWindowFullscreen(fullscreen) {
    if (!isBrael) return null;
    const win = currentWindow();
    if (win) return win.setFullscreen(fullscreen);
    return null;
  }

  function isTextual(value) {
    return typeof value === "string";
  }

  // Answers from the shell's HTTP client are plain records; give them the reader methods
  // callers use on a browser response.
  function wrapResponse(response) {
    if (response && typeof response.json === "function") return response;
    const status = response ? response.status : 0;
    const data = response ? response.data : undefined;
    const body = response ? response.body : undefined;
    return {
      ok: status >= 200 && status <= 299,
      status: status,
      statusText: response && typeof response.statusText === "string" ? response.statusText : "",
      json: async () => {
        if (data !== undefined && data !== null) return data;
        if (isTextual(body)) return JSON.parse(body);
        return body;
      },
      text: async () => {
        if (isTextual(data)) return data;
        if (isTextual(body)) return body;
        try {
          return JSON.stringify(data);
        } catch (error) {
          return body;
        }
      },
    };
  }

  async function braelFetch(url, options = {}) {
    if (!isBrael || !shell.http || typeof shell.http.fetch !== "function") {
      return fetch(url, options);
    }
    try {
      const response = await shell.http.fetch(url, {
        method: options.method || "GET",
        headers: options.headers || {},
        body: options.body,
      });
      return wrapResponse(response);
    } catch (error) {
      console.error("[Brael HTTP] Fetch error:", error);
      throw error;
    }
  }

  async function writeClipboard(text) {
    if (!isBrael) return navigator.clipboard.writeText(text);
    return shell.clipboard.writeText(text);
  }

  async function readClipboard() {
    if (!isBrael) return navigator.clipboard.readText();
    return shell.clipboard.readText();
  }

  return {
    isBrael,
    invoke,
    onEvent,
    openExternal,
    startDrag,
    setWindowFullscreen,
    fetch: braelFetch,
    writeClipboard,
    readClipboard,

    getAppVersion: () => invoke("get_app_version", {}),
    setThemePreference: (theme) => invoke("set_theme_preference", { theme: String(theme) }),
    fetchRemindersLists: () => invoke("fetch_reminders_lists", {}),
    fetchRemindersTasks: (listId) => invoke("fetch_reminders_tasks", { listId }),
    updateRemindersStatus: (taskId, completed) => invoke("update_reminders_status", { taskId, completed }),
    updateRemindersTitle: (taskId, title) => invoke("update_reminders_title", { taskId, title }),
    updateRemindersNotes: (taskId, notes) => invoke("update_reminders_notes", { taskId, notes }),
    deleteRemindersTask: (taskId) => invoke("delete_reminders_task", { taskId }),
    createRemindersTask: (listId, title) => invoke("create_reminders_task", { listId, title }),
    openRemindersPrivacySettings: () => invoke("open_reminders_privacy_settings", {}),

    windowMinimize: () => invoke("window_minimize", {}),
    windowMaximize: () => invoke("window_maximize", {}),
    windowClose: () => invoke("window_close", {}),

    enterFocusMode: () => invoke("enter_focus_mode", {}),
    openFocusWindow: (taskId, taskName, duration, timeSpent, anchorLeft, anchorRight, anchorTop) =>
      invoke("open_focus_window", {
        taskId,
        taskName,
        duration: durationArg(duration),
        timeSpent: timeSpentArg(timeSpent),
        anchorLeft: orNull(anchorLeft),
        anchorRight: orNull(anchorRight),
        anchorTop: orNull(anchorTop),
      }),
    exitFocusMode: (taskId) => invoke("exit_focus_mode", { taskId: orNull(taskId) }),
    setFocusWindowSize: (width) => invoke("set_focus_window_size", { width }),
    setFocusWindowHeight: (height) => invoke("set_focus_window_height", { height }),
    enterFullscreenFocus: () => invoke("enter_fullscreen_focus", {}),
    exitFullscreenFocus: () => invoke("exit_fullscreen_focus", {}),
    enterFullscreenFocusHandoff: (taskId, taskName, duration, timeSpent) =>
      invoke("enter_fullscreen_focus_handoff", {
        taskId,
        taskName,
        duration: durationArg(duration),
        timeSpent: timeSpentArg(timeSpent),
      }),
    exitFullscreenFocusHandoff: (taskId, taskName, duration, timeSpent) =>
      invoke("exit_fullscreen_focus_handoff", {
        taskId,
        taskName,
        duration: durationArg(duration),
        timeSpent: timeSpentArg(timeSpent),
      }),
    exitFullscreenFocusToHome: (taskId, completeOnHome, elapsedMs) =>
      invoke("exit_fullscreen_focus_to_home", {
        taskId,
        completeOnHome: completeOnHome ? completeOnHome : false,
        elapsedMs: orNull(elapsedMs),
      }),
    refreshMainWindow: () => invoke("refresh_main_window", {}),
    taskUpdated: (taskId, text) => invoke("task_updated", { taskId, text }),
    focusStatusChanged: (activeTaskId) => invoke("focus_status_changed", { activeTaskId }),
    startBasecampAuth: (state) => invoke("start_basecamp_auth", state ? { state } : {}),
    getBasecampSettings: () => invoke("get_basecamp_settings", {}),
    getBasecampSecrets: () => invoke("get_basecamp_secrets", {}),
    setBasecampSecrets: (secrets) => invoke("set_basecamp_secrets", secrets),
    deleteBasecampSecrets: () => invoke("delete_basecamp_secrets", {}),
    setFocusModeWindowState: (enabled) => invoke("set_focus_mode_window_state", { enabled }),
  };
})();
window.braelAPI = braelAPI;
