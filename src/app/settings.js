"use strict";

/* The settings dialog and backups: export and import of the whole document. */

// ===== Settings dialog =====

const $settingsModal = document.getElementById('settings-modal');
const $closeSettingsBtn = document.getElementById('close-settings-btn');
const $enableGroupsToggle = document.getElementById('enable-groups-toggle');
const $enablePlanToggle = document.getElementById('enable-plan-toggle');
const $currentAppVersion = document.getElementById('current-app-version');

// What follows "Your version: " on the version line; kept so a language change can rewrite the line at once.
let appVersionText = '...';

function _renderVersionLine() {
  $currentAppVersion.textContent = `${t('yourVersion')}: ${appVersionText}`;
}

// Outside the shell the query answers nothing, which reads as "Unknown".
async function showAppVersion() {
  console.log('[Version] Fetching app version...');
  try {
    const version = await vornIpc.invoke('get-app-version');
    console.log('[Version] Got version:', version);
    appVersionText = typeof version === 'string' && version !== '' ? version : 'Unknown';
  } catch (error) {
    console.error('[Version] Error fetching version:', error);
    appVersionText = 'Error';
  }
  _renderVersionLine();
}

function isSettingsModalOpen() {
  return !$settingsModal.classList.contains('hidden');
}

function openSettingsModal() {
  $settingsModal.classList.remove('hidden');
  $enableGroupsToggle.checked = Boolean(enableGroups);
  $enablePlanToggle.checked = Boolean(enablePlan);
  showAppVersion();
}

// Every change in the dialog has already taken effect, so closing stores nothing.
function hideSettingsModal() {
  $settingsModal.classList.add('hidden');
}

function setPlanEnabled(enabled) {
  enablePlan = Boolean(enabled);
  try {
    saveData();
  } catch (error) {
    // The user has been told the change is not saved; the page still shows what it holds.
    console.error('Failed to save the plan mode setting:', error);
  }
  updatePlanButtonVisibility();
  if (!enablePlan && currentView === 'plan') switchView('lists');
}

function _onGroupsToggleChange() {
  try {
    setGroupsEnabled($enableGroupsToggle.checked);
  } catch (error) {
    console.error('Failed to change the groups setting:', error);
  }
}

// An info button shows or hides the paragraph it names. A paragraph may have several buttons, which all
// report its new state.
function toggleInfoParagraph($button) {
  const paragraphId = $button.getAttribute('aria-controls');
  const $paragraph = paragraphId ? document.getElementById(paragraphId) : null;
  if ($paragraph === null) return;
  const expanded = $paragraph.classList.toggle('hidden') === false;
  for (const $control of document.querySelectorAll('.info-toggle-btn[aria-controls]')) {
    if ($control.getAttribute('aria-controls') === paragraphId) {
      $control.setAttribute('aria-expanded', expanded ? 'true' : 'false');
    }
  }
}

function setupSettingsControls() {
  listenForExportNotices();
  $settingsBtn.addEventListener('click', openSettingsModal);
  $closeSettingsBtn.addEventListener('click', hideSettingsModal);
  _closeOnSurroundClick($settingsModal, hideSettingsModal);
  // One listener for every info button, including those the connection sections add later.
  $settingsModal.addEventListener('click', (event) => {
    const $button = event.target instanceof Element ? event.target.closest('.info-toggle-btn') : null;
    if ($button !== null) toggleInfoParagraph($button);
  });
  $enableGroupsToggle.addEventListener('change', _onGroupsToggleChange);
  $enablePlanToggle.addEventListener('change', () => setPlanEnabled($enablePlanToggle.checked));
  $languageSelect.addEventListener('change', _renderVersionLine);
}

// ===== Backups =====

const PLAN_STORAGE_PREFIX = 'vorn-do-plan-';
const UI_PREFERENCE_KEYS = [THEME_KEY, LANGUAGE_KEY, VIEW_KEY];
const BASECAMP_SECRET_KEYS = ['accessToken', 'refreshToken', 'clientSecret'];
const INVALID_BACKUP_MESSAGE = 'Invalid backup file format.';
// The download reads the file from its object address after the click returns (in the shell, on another
// process), so the address is released only once the download has surely started.
const BACKUP_URL_RELEASE_DELAY_MS = 30000;

const $importFileInput = document.getElementById('import-file-input');

function safeParseStorageValue(rawValue) {
  if (rawValue === null || rawValue === undefined) return null;
  try {
    return JSON.parse(rawValue);
  } catch {
    return rawValue;
  }
}

function _planStorageKeys() {
  const keys = [];
  for (let i = 0; i < localStorage.length; i += 1) {
    const key = localStorage.key(i);
    if (key !== null && key.startsWith(PLAN_STORAGE_PREFIX)) keys.push(key);
  }
  return keys;
}

function collectPlanDataForBackup() {
  const planData = {};
  for (const key of _planStorageKeys()) {
    planData[key.slice(PLAN_STORAGE_PREFIX.length)] = safeParseStorageValue(localStorage.getItem(key));
  }
  return planData;
}

// The keys are collected first: removing while walking would skip keys.
function clearAllPlanStorage() {
  for (const key of _planStorageKeys()) localStorage.removeItem(key);
}

function collectUiPrefsForBackup() {
  return {
    theme: readPreference(THEME_KEY) ?? 'system',
    language: readPreference(LANGUAGE_KEY) ?? 'en',
    currentView: readPreference(VIEW_KEY) ?? currentView ?? 'lists',
  };
}

// Only non-empty texts are taken; anything else leaves the current preference as it is. Write failures
// reach the caller, so a restore can be rolled back.
function restoreUiPrefsFromBackup(uiPrefs) {
  if (!isPlainObject(uiPrefs)) return;
  for (const key of UI_PREFERENCE_KEYS) {
    const value = uiPrefs[key];
    if (typeof value === 'string' && value !== '') localStorage.setItem(key, value);
  }
}

function backupFileName(date) {
  return `vorn-do-backup-${date.toISOString().slice(0, 10)}.json`;
}

// The stored document as it is, without Basecamp secrets and not connected, followed by the plan keys
// and the preferences.
function buildBackupText(storedText, planData, uiPrefs) {
  const backup = JSON.parse(storedText);
  if (!isPlainObject(backup)) throw new TypeError('the saved data is not a document');
  if (isPlainObject(backup.basecampConfig)) {
    backup.basecampConfig = { ...basecampConfigForStorage(backup.basecampConfig), isConnected: false };
  }
  delete backup.planData;
  delete backup.uiPrefs;
  backup.planData = planData;
  backup.uiPrefs = uiPrefs;
  return JSON.stringify(backup);
}

function _offerDownload(text, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const $link = document.createElement('a');
  $link.href = url;
  $link.download = fileName;
  $link.classList.add('hidden');
  document.body.append($link);
  try {
    $link.click();
  } finally {
    $link.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), BACKUP_URL_RELEASE_DELAY_MS);
  }
}

// ===== Export notice =====

// The shell tells the page once a download is written (or not); a browser would show its download, here
// the toast says where the backup went and offers to open the folder.
const EXPORT_NOTICE_DURATION_MS = 8000;

function _showExportNotice(message, offerFolder) {
  showUndoToast(message);
  $undoBtn.classList.add('hidden');
  document.getElementById('open-folder-btn').classList.toggle('hidden', !offerFolder);
  window.clearTimeout(undoToastTimer);
  undoToastTimer = window.setTimeout(hideUndoToast, EXPORT_NOTICE_DURATION_MS);
}

function _onDownloadFinished(payload) {
  if (!isPlainObject(payload) || typeof payload.fileName !== 'string' || typeof payload.folder !== 'string') return;
  _showExportNotice(`Backup saved as "${payload.fileName}" in ${payload.folder}`, true);
}

function _onDownloadFailed(payload) {
  const name = isPlainObject(payload) && typeof payload.fileName === 'string' && payload.fileName !== ''
    ? ` "${payload.fileName}"` : '';
  const reason = isPlainObject(payload) && typeof payload.error === 'string' ? `: ${payload.error}` : '';
  _showExportNotice(`The backup${name} could not be saved${reason}`, false);
}

function listenForExportNotices() {
  document.getElementById('open-folder-btn').addEventListener('click', () => {
    hideUndoToast();
    vornIpc.send('open-downloads-folder');
  });
  vornIpc.on('download-finished', (_, payload) => _onDownloadFinished(payload));
  vornIpc.on('download-failed', (_, payload) => _onDownloadFailed(payload));
}

function exportData() {
  try {
    const storedText = localStorage.getItem(STORAGE_KEY);
    if (storedText === null) {
      window.alert('No data to export!');
      return;
    }
    const text = buildBackupText(storedText, collectPlanDataForBackup(), collectUiPrefsForBackup());
    _offerDownload(text, backupFileName(new Date()));
  } catch (error) {
    console.error('Export failed:', error);
    window.alert('Failed to export data.');
  }
}

function _isAbsent(value) {
  return value === undefined || value === null;
}

// A backup must hold lists that the page can draw; anything else would replace the user's data with junk.
function isValidBackup(backup) {
  if (!isPlainObject(backup) || !isPlainObject(backup.tabs)) return false;
  for (const tab of Object.values(backup.tabs)) {
    if (!isPlainObject(tab) || !Array.isArray(tab.tasks)) return false;
  }
  if (!_isAbsent(backup.groups)) {
    if (!isPlainObject(backup.groups) || !Object.values(backup.groups).every(isPlainObject)) return false;
  }
  return (_isAbsent(backup.planData) || isPlainObject(backup.planData))
    && (_isAbsent(backup.uiPrefs) || isPlainObject(backup.uiPrefs));
}

// Storage never holds Basecamp secrets in the clear. A backup's secrets have been moved to the credential
// store before this (see importData); where they could not be, the connection is shown as not connected and
// the user connects again.
function _basecampConfigForRestore(config, secretsKept) {
  if (!isPlainObject(config)) return config;
  if (BASECAMP_SECRET_KEYS.every((key) => _isAbsent(config[key]))) return config;
  const withoutSecrets = basecampConfigForStorage(config);
  return secretsKept ? withoutSecrets : { ...withoutSecrets, isConnected: false };
}

function _restoreTouchedKeys() {
  return [STORAGE_KEY, LEGACY_STORAGE_KEY, ...UI_PREFERENCE_KEYS, ..._planStorageKeys()];
}

// Puts every key a restore may touch back as it was: the restore's additions go first, so the space they
// took is free again for the old values.
function _rollBackStorage(snapshot) {
  const attempt = (what, step) => {
    try {
      step();
    } catch (error) {
      console.error(`Failed to put back ${what}:`, error);
    }
  };
  for (const key of _restoreTouchedKeys()) {
    if (!snapshot.has(key)) attempt(key, () => localStorage.removeItem(key));
  }
  for (const [key, value] of snapshot) {
    attempt(key, () => {
      if (value === null) {
        localStorage.removeItem(key);
      } else {
        localStorage.setItem(key, value);
      }
    });
  }
}

// Replaces the document, the plan keys and the given preferences, all or nothing.
function restoreBackup(backup, secretsKept = false) {
  const { planData, uiPrefs, ...documentMembers } = backup;
  documentMembers.basecampConfig = _basecampConfigForRestore(documentMembers.basecampConfig, secretsKept);
  if (documentMembers.basecampConfig === undefined) delete documentMembers.basecampConfig;

  const snapshot = new Map(_restoreTouchedKeys().map((key) => [key, localStorage.getItem(key)]));
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(documentMembers));
    localStorage.removeItem(LEGACY_STORAGE_KEY);
    clearAllPlanStorage();
    if (isPlainObject(planData)) {
      for (const [name, value] of Object.entries(planData)) {
        localStorage.setItem(PLAN_STORAGE_PREFIX + name, typeof value === 'string' ? value : JSON.stringify(value));
      }
    }
    restoreUiPrefsFromBackup(uiPrefs);
  } catch (error) {
    console.error('Failed to store the backup:', error);
    _rollBackStorage(snapshot);
    throw new Error(`${_describeStorageError(error)}. Your current data has been kept.`);
  }
}

function _reportImportFailure(error) {
  console.error('Import failed:', error);
  window.alert(`Failed to import data: ${error && error.message ? error.message : String(error)}`);
  $importFileInput.value = '';
}

async function importData(file) {
  let backup;
  try {
    backup = JSON.parse(await file.text());
    if (!isValidBackup(backup)) throw new Error(INVALID_BACKUP_MESSAGE);
  } catch (error) {
    _reportImportFailure(error);
    return;
  }

  const confirmed = await showConfirmModal('Restore Backup',
    'This will overwrite all your current data with the backup.\n\nAre you sure you want to proceed?',
    'Restore', 'Cancel');
  if (!confirmed) {
    // Cleared so that choosing the same file again asks again.
    $importFileInput.value = '';
    return;
  }

  try {
    // Notes typed in the last second are saved first, so no late save lands on the restored document.
    flushPendingNotesSaves();
    const secretsKept = (await callIfDefined('moveBasecampSecretsFromBackup', backup.basecampConfig)) === true;
    restoreBackup(backup, secretsKept);
  } catch (error) {
    _reportImportFailure(error);
    return;
  }
  window.alert('Backup restored successfully! The app will now reload.');
  window.location.reload();
}

// Wired after the start-up, and even when it failed, so a backup can still be saved or restored.
function wireBackupButtons() {
  $exportDataBtn.addEventListener('click', exportData);
  $importDataBtn.addEventListener('click', () => $importFileInput.click());
  $importFileInput.addEventListener('change', () => {
    const file = $importFileInput.files && $importFileInput.files[0];
    if (file) importData(file).catch(_reportImportFailure);
  });
}
