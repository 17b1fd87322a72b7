"use strict";

/* The Basecamp connection: its secrets in the desktop's credential store, the settings rows, the browser
   sign-in and its callback, the account, and the API client with its one token refresh. The list
   synchronisation and the single pushes are in basecamp-sync.js. */

// ===== Service addresses =====

// The real hosts; the shell answers the configured ones (fakes on 127.0.0.1 in tests).
const BASECAMP_DEFAULT_HOSTS = {
  authUrl: 'https://launchpad.37signals.com',
  apiUrl: 'https://3.basecampapi.com',
  signinUrl: 'https://vorndo.app/.netlify/functions/auth',
};
const BASECAMP_SECRET_NAMES = ['accessToken', 'refreshToken', 'clientSecret'];
// A sign-in that has not come back within this time is no longer waited for.
const BASECAMP_SIGN_IN_TIME_LIMIT_MS = 10 * 60 * 1000;

let basecampHosts = { ...BASECAMP_DEFAULT_HOSTS };
// The secrets, held here for the session; the document only ever carries null in their places.
let basecampSecrets = { accessToken: null, refreshToken: null, clientSecret: null };
// False when the desktop has no Secret Service: the secrets then last only as long as the program.
let basecampSecretsPersistent = true;
let basecampSessionOnlyNoticeGiven = false;
let basecampRefreshPromise = null;
// Binding values of the sign-ins this window started, with their start times.
const pendingBasecampSignIns = new Map();

const $integrationsSection = document.getElementById('integrations-section');
const $basecampConnectRow = document.getElementById('basecamp-connect-row');
const $oauthConnectBtn = document.getElementById('oauth-connect-btn');
const $basecampSessionNote = document.getElementById('basecamp-session-note');
const $bcConnectionStatus = document.getElementById('bc-connection-status');
const $bcAccountInfo = document.getElementById('bc-account-info');
const $disconnectBcBtn = document.getElementById('disconnect-bc-btn');

function _inShell() {
  return typeof braelAPI !== 'undefined' && braelAPI.isBrael === true;
}

function _isMainWindow() {
  return !(typeof isFocusPanelWindow !== 'undefined' && isFocusPanelWindow === true);
}

// An address for log lines: sign-in callbacks carry tokens in their query.
function _withoutQuery(address) {
  return String(address).split(/[?#]/, 1)[0];
}

function _originOf(address) {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

// The bearer token goes only to the configured API host, over https, or to a fake on this machine.
function isBasecampApiAddress(address) {
  let url;
  let api;
  try {
    url = new URL(address);
    api = new URL(basecampHosts.apiUrl);
  } catch {
    return false;
  }
  if (url.origin !== api.origin) return false;
  return url.protocol === 'https:' || (url.protocol === 'http:' && url.hostname === '127.0.0.1');
}

function basecampApiUrl(path) {
  return `${basecampHosts.apiUrl}/${basecampConfig.accountId}${path}`;
}

// ===== Secrets =====

function _secretsFrom(value) {
  const out = {};
  for (const name of BASECAMP_SECRET_NAMES) {
    out[name] = isPlainObject(value) && typeof value[name] === 'string' && value[name] !== '' ? value[name] : null;
  }
  return out;
}

function _hasSecretValues(config) {
  return isPlainObject(config) && BASECAMP_SECRET_NAMES.some((name) => typeof config[name] === 'string' && config[name] !== '');
}

function _showSessionNote() {
  $basecampSessionNote.classList.toggle('hidden', basecampSecretsPersistent || !isPlainObject(basecampConfig) || basecampConfig.isConnected !== true);
}

async function _writeSecretsToStore() {
  if (!_inShell()) return;
  try {
    const answer = await braelAPI.setBasecampSecrets({ ...basecampSecrets });
    const persistent = isPlainObject(answer) && answer.persistent === true;
    if (!persistent && !basecampSessionOnlyNoticeGiven) {
      basecampSessionOnlyNoticeGiven = true;
      notifyUser('Vorn Do could not reach the system keyring, so your Basecamp connection will last only until '
        + 'Vorn Do closes. You will need to connect again after a restart.');
    }
    basecampSecretsPersistent = persistent;
  } catch (error) {
    console.error('[Basecamp] Failed to store the connection:', error && error.message ? error.message : error);
    basecampSecretsPersistent = false;
  }
  _showSessionNote();
}

// Changes secrets in memory, in the record and in the credential store.
function _setBasecampSecrets(changes) {
  const given = _secretsFrom(changes);
  const next = { ...basecampSecrets };
  for (const name of BASECAMP_SECRET_NAMES) if (Object.hasOwn(changes, name)) next[name] = given[name];
  basecampSecrets = next;
  _fillSecretsIntoConfig();
  return _writeSecretsToStore();
}

function _fillSecretsIntoConfig() {
  if (!isPlainObject(basecampConfig)) basecampConfig = defaultBasecampConfig();
  for (const name of BASECAMP_SECRET_NAMES) basecampConfig[name] = basecampSecrets[name];
}

function _scrubText(text) {
  try {
    const value = JSON.parse(text);
    if (!isPlainObject(value) || !_hasSecretValues(value.basecampConfig)) return text;
    value.basecampConfig = basecampConfigForStorage(value.basecampConfig);
    return JSON.stringify(value);
  } catch {
    return text;
  }
}

// A stored text that still carries secrets (written by an older version, or a restored backup) is
// rewritten at once without them, and so are the history entries.
function _rewriteStoredTextsWithoutSecrets() {
  try {
    const text = localStorage.getItem(STORAGE_KEY);
    if (text !== null) {
      const clean = _scrubText(text);
      if (clean !== text) localStorage.setItem(STORAGE_KEY, clean);
    }
  } catch (error) {
    console.error('[Basecamp] Failed to rewrite the saved document without its keys:', error);
  }
  rewriteHistoryTexts(_scrubText);
}

// Called by the core after every read of a document (start-up, undo, redo, reloads). Values carried by the
// document move to the credential store; otherwise the secrets held for the session fill the record.
function completeBasecampSecrets() {
  if (!isPlainObject(basecampConfig)) basecampConfig = defaultBasecampConfig();
  if (_hasSecretValues(basecampConfig)) {
    const carried = _secretsFrom(basecampConfig);
    basecampSecrets = carried;
    _writeSecretsToStore();
    _rewriteStoredTextsWithoutSecrets();
  }
  _fillSecretsIntoConfig();
}

// Before a backup is restored: its secrets go to the credential store, and the document keeps none.
// Answers false when they could not be kept, so the restore shows the connection as not connected.
async function moveBasecampSecretsFromBackup(config) {
  if (!_hasSecretValues(config)) return true;
  if (!_inShell()) return false;
  basecampSecrets = _secretsFrom(config);
  await _writeSecretsToStore();
  return true;
}

async function _loadServiceSettings() {
  if (!_inShell()) return;
  try {
    const settings = await braelAPI.getBasecampSettings();
    if (!isPlainObject(settings)) return;
    for (const key of Object.keys(BASECAMP_DEFAULT_HOSTS)) {
      if (typeof settings[key] === 'string') basecampHosts[key] = settings[key];
    }
    if (Array.isArray(settings.problems)) {
      for (const problem of settings.problems) console.error('[Basecamp] Setting refused:', problem);
    }
  } catch (error) {
    console.error('[Basecamp] Failed to read the service settings:', error);
  }
}

async function _loadSecretsFromStore() {
  if (!_inShell()) return;
  try {
    const answer = await braelAPI.getBasecampSecrets();
    if (!isPlainObject(answer)) return;
    basecampSecretsPersistent = answer.persistent === true;
    // Values this window took from a document meanwhile are newer than the store's.
    if (isPlainObject(answer.secrets) && !Object.values(basecampSecrets).some((v) => v !== null)) {
      basecampSecrets = _secretsFrom(answer.secrets);
    }
    _fillSecretsIntoConfig();
    _showSessionNote();
  } catch (error) {
    console.error('[Basecamp] Failed to read the connection from the keyring:', error && error.message ? error.message : error);
  }
}

// Every Basecamp request waits for this first; it is set off at start-up.
let basecampReady = Promise.resolve();

// ===== Settings rows =====

function _connectButtonWithLogo() {
  const $logo = document.createElement('img');
  $logo.src = 'images/basecamp_logo_icon_147315.png';
  $logo.width = 16;
  $logo.height = 16;
  $logo.alt = '';
  $logo.style.cssText = 'filter: brightness(0) invert(1); margin-right: 8px;';
  $oauthConnectBtn.replaceChildren($logo, ' Connect with Basecamp');
  $oauthConnectBtn.disabled = false;
}

function _resetConnectButtonPlain() {
  $oauthConnectBtn.replaceChildren('Connect with Basecamp');
  $oauthConnectBtn.disabled = false;
}

function updateBasecampUI() {
  const connected = isPlainObject(basecampConfig) && basecampConfig.isConnected === true;
  $bcConnectionStatus.classList.toggle('hidden', !connected);
  $disconnectBcBtn.classList.toggle('hidden', !connected);
  $basecampConnectRow.classList.toggle('hidden', connected);
  if (connected && _isSet(basecampConfig.accountId)) {
    const email = typeof basecampConfig.email === 'string' ? basecampConfig.email : '';
    $bcAccountInfo.textContent = `Account ID: ${basecampConfig.accountId} ${email ? `(${email})` : ''}`;
  }
  _showSessionNote();
}

function _onConnectClick() {
  console.log('[Basecamp OAuth] Connect button clicked, starting auth flow...');
  $oauthConnectBtn.textContent = 'Connecting...';
  $oauthConnectBtn.disabled = true;
  vornIpc.send('start-basecamp-auth');
  console.log('[Basecamp OAuth] IPC message sent to main process');
}

function _saveQuietly(what) {
  try {
    saveData();
  } catch (error) {
    console.error(`Failed to save ${what}:`, error);
  }
}

function disconnectBasecamp() {
  basecampConfig = defaultBasecampConfig();
  basecampSecrets = _secretsFrom({});
  pendingBasecampSignIns.clear();
  if (_inShell()) {
    braelAPI.deleteBasecampSecrets().catch((error) => console.error('[Basecamp] Failed to remove the connection:', error));
  }
  _saveQuietly('the disconnection');
  updateBasecampUI();
  callIfDefined('updateSyncButtonState');
}

// ===== Sign-in =====

function _randomState() {
  const bytes = new Uint8Array(24);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Called when this window starts a sign-in; its answer goes into the authorisation address.
function beginBasecampSignIn() {
  const state = _randomState();
  pendingBasecampSignIns.set(state, Date.now());
  return state;
}

// A callback counts only while a sign-in of this window is pending and, when it names one, for that one.
function _acceptSignInCallback(state) {
  const now = Date.now();
  for (const [key, startedAt] of pendingBasecampSignIns) {
    if (now - startedAt > BASECAMP_SIGN_IN_TIME_LIMIT_MS) pendingBasecampSignIns.delete(key);
  }
  if (pendingBasecampSignIns.size === 0) {
    console.warn('[Basecamp OAuth] Ignoring a sign-in callback: no sign-in is waiting for one');
    return false;
  }
  if (typeof state === 'string' && state !== '' && !pendingBasecampSignIns.has(state)) {
    console.warn('[Basecamp OAuth] Ignoring a sign-in callback for a sign-in this window did not start');
    return false;
  }
  pendingBasecampSignIns.clear();
  return true;
}

// The identity document: { accountId, email, name } of the first account, or null (already reported).
async function fetchBasecampIdentity() {
  try {
    await basecampReady;
    const response = await braelAPI.fetch(`${basecampHosts.authUrl}/authorization.json`, {
      headers: { Authorization: `Bearer ${basecampSecrets.accessToken}` },
    });
    if (!response.ok) throw new Error('Failed to fetch identity');
    const data = await response.json();
    const accounts = isPlainObject(data) ? data.accounts : null;
    if (!Array.isArray(accounts) || accounts.length === 0 || !isPlainObject(accounts[0])) {
      throw new Error('No Basecamp accounts found for this user.');
    }
    const account = accounts[0];
    const email = isPlainObject(data.identity) ? data.identity.email_address : undefined;
    if (email === undefined) throw new Error('The identity is missing');
    console.log(`[Basecamp] Connected to account: ${account.name} (${account.id})`);
    return { accountId: account.id, email: typeof email === 'string' ? email : null };
  } catch (error) {
    console.error('[Basecamp] Identity Error:', error && error.message ? error.message : error);
    window.alert('Could not fetch Basecamp account details. Please try again.');
    return null;
  }
}

// The record is read again after the wait: a reload meanwhile replaced the object.
async function _completeConnection(identityLogLine) {
  const identity = await fetchBasecampIdentity();
  if (identity !== null) {
    basecampConfig.accountId = identity.accountId;
    basecampConfig.email = identity.email;
    console.log(identityLogLine, basecampConfig.accountId);
    basecampConfig.isConnected = true;
  } else {
    // Connected only with an account: without one every request would go to a wrong address.
    basecampConfig.isConnected = false;
  }
  _fillSecretsIntoConfig();
  _saveQuietly('the Basecamp connection');
  updateBasecampUI();
  callIfDefined('updateSyncButtonState');
  _connectButtonWithLogo();
}

async function _onDeepLink(_unused, address) {
  if (!_isMainWindow()) return;
  if (typeof address !== 'string') return;
  console.log('[Basecamp OAuth] Deep link received:', _withoutQuery(address));
  let url;
  try {
    url = new URL(address);
  } catch (error) {
    console.error('[Basecamp OAuth] Error parsing deep link:', error && error.message ? error.message : 'invalid address');
    return;
  }
  if (url.protocol !== 'vorndo:' || url.hostname !== 'oauth-callback') {
    console.log('[Basecamp OAuth] Ignoring non-OAuth deep link');
    return;
  }
  const params = url.searchParams;
  if (!_acceptSignInCallback(params.get('state'))) return;
  const error = params.get('error');
  if (error) {
    console.error('[Basecamp OAuth] Error from callback:', error);
    window.alert(`Basecamp authentication failed: ${params.get('error_description') || error}`);
    _resetConnectButtonPlain();
    return;
  }
  const accessToken = params.get('access_token');
  if (!accessToken) {
    console.error('[Basecamp OAuth] No access token in callback');
    return;
  }
  console.log('[Basecamp OAuth] SUCCESS - Tokens received via deep link');
  await _setBasecampSecrets({ accessToken, refreshToken: params.get('refresh_token') });
  await _completeConnection('[Basecamp OAuth] Identity fetched, account ID:');
}

async function _onAuthSuccess(_unused, payload) {
  if (!_isMainWindow() || !isPlainObject(payload)) return;
  if (!_acceptSignInCallback(payload.state)) return;
  console.log('[Basecamp OAuth] SUCCESS - Tokens received from main process');
  console.log('[Basecamp OAuth] Access token received:', Boolean(payload.access_token));
  console.log('[Basecamp OAuth] Refresh token received:', Boolean(payload.refresh_token));
  basecampConfig.clientId = typeof payload.client_id === 'string' ? payload.client_id : null;
  await _setBasecampSecrets({
    accessToken: typeof payload.access_token === 'string' ? payload.access_token : null,
    refreshToken: typeof payload.refresh_token === 'string' ? payload.refresh_token : null,
    clientSecret: null,
  });
  console.log('[Basecamp OAuth] Fetching Basecamp identity...');
  await _completeConnection('[Basecamp OAuth] Identity fetched successfully, account ID:');
  console.log('[Basecamp OAuth] Connection complete! UI updated.');
}

function _onAuthError(_unused, message) {
  if (!_isMainWindow()) return;
  const text = typeof message === 'string' ? message : String(message);
  console.error('[Basecamp OAuth] ERROR - Authentication failed:', text);
  pendingBasecampSignIns.clear();
  window.alert(`Authentication failed: ${text}`);
  _resetConnectButtonPlain();
}

// ===== API client =====

async function _sendBasecampRequest(url, options) {
  return braelAPI.fetch(url, { method: options.method || 'GET', headers: options.headers, body: options.body });
}

async function basecampFetch(url, options = {}) {
  await basecampReady;
  if (!isBasecampApiAddress(url)) {
    throw new Error(`Refusing to send the Basecamp token to ${_originOf(url) || 'an invalid address'}`);
  }
  if (!options.headers) options.headers = {};
  options.headers.Authorization = `Bearer ${basecampSecrets.accessToken}`;
  let response = await _sendBasecampRequest(url, options);
  if (response.status === 401) {
    console.log('Received 401 from Basecamp. Attempting to refresh token...');
    if (await refreshBasecampToken()) {
      options.headers.Authorization = `Bearer ${basecampSecrets.accessToken}`;
      response = await _sendBasecampRequest(url, options);
    } else {
      console.error('Failed to refresh token or no refresh credentials available.');
    }
  }
  return response;
}

async function _refreshOnce() {
  try {
    await basecampReady;
    if (!basecampSecrets.refreshToken) {
      console.warn('Cannot refresh token: Missing refresh token.');
      return false;
    }
    const response = await braelAPI.fetch(basecampHosts.signinUrl, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: basecampSecrets.refreshToken }),
    });
    if (!response.ok) {
      console.error(`Token refresh failed: ${response.status} ${response.statusText || ''}`);
      return false;
    }
    const data = await response.json();
    if (!isPlainObject(data) || typeof data.access_token !== 'string' || data.access_token === '') return false;
    const changes = { accessToken: data.access_token };
    if (typeof data.refresh_token === 'string' && data.refresh_token !== '') changes.refreshToken = data.refresh_token;
    await _setBasecampSecrets(changes);
    _saveQuietly('the refreshed connection');
    updateBasecampUI();
    console.log('Basecamp token refreshed successfully via Netlify.');
    return true;
  } catch (error) {
    console.error('Error refreshing Basecamp token:', error && error.message ? error.message : error);
    return false;
  }
}

// Single flight: every caller that arrives while a refresh runs gets that refresh's result.
function refreshBasecampToken() {
  if (basecampRefreshPromise) return basecampRefreshPromise;
  basecampRefreshPromise = _refreshOnce().finally(() => {
    basecampRefreshPromise = null;
  });
  return basecampRefreshPromise;
}

async function fetchBasecampProjects() {
  if (!isPlainObject(basecampConfig) || basecampConfig.isConnected !== true) return [];
  try {
    const response = await basecampFetch(basecampApiUrl('/projects.json'), {
      headers: { 'Content-Type': 'application/json' },
    });
    if (!response.ok) throw new Error('Failed to fetch projects');
    const projects = await response.json();
    if (!Array.isArray(projects)) throw new Error('Failed to fetch projects');
    const email = typeof basecampConfig.email === 'string' ? basecampConfig.email.trim() : '';
    if (email === '') return projects;
    const access = await Promise.all(projects.map((project) => checkProjectAccess(project && project.id, email)));
    return projects.filter((_project, index) => access[index]);
  } catch (error) {
    console.error('Basecamp Error:', error && error.message ? error.message : error);
    return [];
  }
}

async function checkProjectAccess(projectId, email) {
  try {
    const response = await basecampFetch(basecampApiUrl(`/projects/${projectId}/people.json`), {
      headers: { 'Content-Type': 'application/json' },
    });
    if (!response.ok) return false;
    const people = await response.json();
    const wanted = String(email).toLowerCase();
    return Array.isArray(people) && people.some((person) => isPlainObject(person)
      && typeof person.email_address === 'string' && person.email_address !== ''
      && person.email_address.toLowerCase() === wanted);
  } catch (error) {
    console.error(`Error checking access for project ${projectId}:`, error && error.message ? error.message : error);
    return false;
  }
}

async function getBasecampTodoLists(projectId) {
  try {
    const response = await basecampFetch(basecampApiUrl(`/projects/${projectId}.json`));
    const project = await response.json();
    if (!isPlainObject(project) || !Array.isArray(project.dock)) throw new Error('The project has no dock');
    const todoset = project.dock.find((tool) => isPlainObject(tool) && tool.name === 'todoset');
    if (!todoset || typeof todoset.url !== 'string') return [];
    // The address comes from the answer: the token follows it only to the configured API host.
    if (!isBasecampApiAddress(todoset.url)) throw new Error('The to-do set is not on the Basecamp API host');
    const lists = await basecampFetch(todoset.url.replace('.json', '/todolists.json'));
    return await lists.json();
  } catch (error) {
    console.error('Basecamp Lists Error:', error && error.message ? error.message : error);
    return [];
  }
}

// ===== Pickers of the list and group dialogs =====

const $bcProjectPicker = document.getElementById('bc-project-select');
const $bcListPicker = document.getElementById('bc-list-select');
const $bcListPickerWrapper = document.getElementById('bc-list-wrapper');
const $bcDialog = document.getElementById('tab-name-modal');
const $remindersListPicker = document.getElementById('reminders-list-select');

async function fetchBasecampTodoLists(projectId) {
  const lists = await getBasecampTodoLists(projectId);
  const entries = [new Option('Select a list...', '')];
  if (Array.isArray(lists)) {
    for (const list of lists) if (isPlainObject(list)) entries.push(new Option(String(list.name), String(list.id)));
  }
  $bcListPicker.replaceChildren(...entries);
}

function _selectedText($select) {
  const option = $select.options[$select.selectedIndex];
  return option ? option.text : '';
}

function _onProjectPicked() {
  const projectId = $bcProjectPicker.value;
  const groupMode = $bcDialog.dataset.mode === 'group';
  const $nameInput = document.getElementById('tab-name-input');
  if (projectId === '') {
    $bcListPickerWrapper.classList.add('hidden');
    if (groupMode) callIfDefined('updateGroupImportButtonLabel');
    return;
  }
  if (groupMode) {
    if ($remindersListPicker) $remindersListPicker.value = '';
    if ($nameInput.value === '') $nameInput.value = _selectedText($bcProjectPicker);
    $bcListPickerWrapper.classList.add('hidden');
    callIfDefined('updateGroupImportButtonLabel');
    return;
  }
  fetchBasecampTodoLists(projectId);
  $bcListPickerWrapper.classList.remove('hidden');
}

function _onListPicked() {
  if ($bcListPicker.value === '') return;
  const firstWord = _selectedText($bcProjectPicker).trim().split(/\s+/)[0] || '';
  const listName = _selectedText($bcListPicker);
  document.getElementById('tab-name-input').value = firstWord ? `${firstWord}: ${listName}` : listName;
}

// ===== Wiring =====

function _setupBasecamp() {
  basecampReady = Promise.all([_loadServiceSettings(), _loadSecretsFromStore()]);
  $integrationsSection.classList.remove('hidden');
  $oauthConnectBtn.addEventListener('click', _onConnectClick);
  $disconnectBcBtn.addEventListener('click', disconnectBasecamp);
  $bcProjectPicker.addEventListener('change', _onProjectPicked);
  $bcListPicker.addEventListener('change', _onListPicked);
  const listen = (register) => {
    try {
      Promise.resolve(register()).catch((error) => console.error('[Basecamp] Failed to listen:', error));
    } catch (error) {
      console.error('[Basecamp] Failed to listen:', error);
    }
  };
  if (_inShell()) listen(() => braelAPI.onEvent('deep-link-received', (a, b) => _onDeepLink(a, b)));
  listen(() => vornIpc.on('basecamp-auth-success', (a, b) => _onAuthSuccess(a, b)));
  listen(() => vornIpc.on('basecamp-auth-error', (a, b) => _onAuthError(a, b)));
}

// Runs before the page's start-up, and after every script (the bridge's state included) has been read.
if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', _setupBasecamp);
} else {
  _setupBasecamp();
}
