// Selectors and page helpers shared by the settings, backup and undo tests.

export const SETTINGS = {
  openButton: '#settings-btn',
  dialog: '#settings-modal',
  content: '#settings-modal .modal-content',
  closeButton: '#close-settings-btn',
  version: '#current-app-version',
  groupsToggle: '#enable-groups-toggle',
  planToggle: '#enable-plan-toggle',
  groupsInfoButton: '.info-toggle-btn[aria-controls="groups-info"]',
  groupsInfo: '#groups-info',
  exportButton: '#export-data-btn',
  importButton: '#import-data-btn',
  importInput: '#import-file-input',
};

export const CONFIRM = {
  dialog: '#confirm-modal',
  title: '#confirm-modal-title',
  message: '#confirm-modal-message',
  ok: '#confirm-modal-ok',
  cancel: '#confirm-modal-cancel',
};

export const TOAST = {
  toast: '#undo-toast',
  message: '#undo-message',
  undo: '#undo-btn',
  close: '#close-undo-btn',
};

// A stand-in for the shell's page API that answers the version query, or fails it when asked to.
export const versionShell = {
  fn: ({ version, failure }) => {
    window.__BRAEL__ = {
      core: {
        invoke: (cmd) => {
          if (cmd !== 'get_app_version') return Promise.resolve(null);
          return failure ? Promise.reject(failure) : Promise.resolve(version);
        },
      },
      event: { listen: () => Promise.resolve(() => {}) },
    };
  },
};

export function consoleLines(app) {
  const lines = [];
  app.page.on('console', (message) => lines.push(message.text()));
  return lines;
}

// Stops the page's time at a fixed moment; from then on only the test moves it.
export async function freezeClock(app, at = '2026-02-01T09:00:00.000Z') {
  await app.page.clock.install({ time: new Date(Date.parse(at) - 60000) });
  await app.page.clock.pauseAt(new Date(at));
}

// The whole-document history of the page, as texts.
export function historyStacks(app) {
  return app.evaluate(() => ({ undo: [...undoHistoryStack], redo: [...redoHistoryStack] }));
}
