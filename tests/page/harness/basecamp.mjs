// The page against the fake Basecamp: a stand-in for the shell's page API whose HTTP client runs in node
// (as the shell's does, outside the page's cross-origin rules), whose keyring lives in session storage for
// the test, and whose events the test delivers.
import { ACCOUNT_ID, createFakeBasecamp } from '../../fakes/basecamp-server.mjs';
import { keyed, makeDocument, makeGroup, makeTab } from './fixtures.mjs';

export { ACCOUNT_ID, createFakeBasecamp };

function installShellStandIn({ origin, keyring, persistent }) {
  const KEYRING = '__testKeyring';
  try {
    if (keyring !== undefined && window.sessionStorage.getItem('__testKeyringPreset') === null) {
      window.sessionStorage.setItem('__testKeyringPreset', '1');
      window.sessionStorage.setItem(KEYRING, JSON.stringify(keyring));
    }
  } catch {
    return;
  }
  const listeners = [];
  window.__authStarts = [];
  window.__invokes = [];
  const readKeyring = () => JSON.parse(window.sessionStorage.getItem(KEYRING) || 'null');
  const commands = {
    get_app_version: () => '2.2.2',
    get_basecamp_settings: () => ({ authUrl: origin, apiUrl: origin, signinUrl: `${origin}/auth`, problems: [] }),
    get_basecamp_secrets: () => ({ secrets: readKeyring(), persistent }),
    set_basecamp_secrets: (args) => {
      window.sessionStorage.setItem(KEYRING, JSON.stringify(args));
      return { persistent };
    },
    delete_basecamp_secrets: () => {
      window.sessionStorage.removeItem(KEYRING);
      return { persistent };
    },
    start_basecamp_auth: (args) => {
      window.__authStarts.push(args);
      return null;
    },
  };
  const invoke = async (cmd, args) => {
    window.__invokes.push(cmd);
    if (!Object.hasOwn(commands, cmd)) throw new Error(`Command ${cmd} not found`);
    return commands[cmd](args || {});
  };
  const listen = async (event, callback) => {
    listeners.push({ event, callback });
    return () => {};
  };
  window.__deliver = (event, payload) => {
    for (const l of listeners.filter((x) => x.event === event)) l.callback({ event, payload });
  };
  window.__BRAEL__ = {
    core: { invoke },
    invoke,
    event: { listen },
    window: { getCurrent: () => ({ label: 'main', listen }) },
    opener: { openUrl: async () => null },
    http: { fetch: (url, options) => window.__nodeFetch(String(url), options || {}) },
  };
}

async function nodeFetch(url, options) {
  const response = await fetch(url, {
    method: options.method || 'GET',
    headers: options.headers || {},
    body: options.body === undefined || options.body === null ? undefined : String(options.body),
    redirect: 'manual',
  });
  return {
    status: response.status,
    statusText: response.statusText,
    url,
    headers: Object.fromEntries(response.headers),
    body: await response.text(),
  };
}

// Opens the page with the stand-in shell talking to the fake.
// `address` opens another window's page, such as a focus panel's.
export async function openBasecampApp(env, fake, { storage = {}, keyring, persistent = true, beforeLoad = [], address } = {}) {
  const app = await env.openApp({
    storage,
    load: false,
    beforeLoad: [{ fn: installShellStandIn, arg: { origin: fake.origin, keyring, persistent } }, ...beforeLoad],
  });
  await app.context.exposeFunction('__nodeFetch', nodeFetch);
  if (address) {
    await app.page.goto(`${app.origin}${address}`);
    await app.ready();
  } else {
    await app.load();
  }
  return app;
}

export function keyringOf(app) {
  return app.evaluate(() => JSON.parse(window.sessionStorage.getItem('__testKeyring') || 'null'));
}

// What the browser does after the user approves: follows the redirects from the authorisation address
// to the vorndo:// callback.
export async function playBrowser(address) {
  let current = address;
  for (let hop = 0; hop < 5; hop += 1) {
    if (current.startsWith('vorndo://')) return current;
    const response = await fetch(current, { redirect: 'manual' });
    const next = response.headers.get('location');
    if (!next) throw new Error(`the sign-in stopped at ${current} with ${response.status}`);
    current = new URL(next, current).toString();
  }
  throw new Error('too many redirects');
}

export function authorisationAddress(fake, state) {
  const redirect = encodeURIComponent(`${fake.origin}/auth`);
  return `${fake.origin}/authorization/new?type=web_server&client_id=test-client&redirect_uri=${redirect}&state=${state}`;
}

// A connected document with one list linked to the given Basecamp list.
export function linkedDocument({ projectId, listId, tasks = [], taskCounter = 0 }) {
  return makeDocument({
    tabs: keyed([makeTab('tab_bc', 'Linked', 'group_1', { tasks, basecampProjectId: projectId, basecampListId: listId })]),
    currentTabId: 'tab_bc',
    taskCounter,
    groups: keyed([makeGroup('group_1', 'General', 0)]),
    currentGroupId: 'group_1',
    basecampConfig: {
      accountId: ACCOUNT_ID,
      accessToken: null,
      refreshToken: null,
      clientId: null,
      clientSecret: null,
      email: 'ada@example.com',
      isConnected: true,
    },
  });
}

export function keyringFor(tokens) {
  return { accessToken: tokens.access, refreshToken: tokens.refresh, clientSecret: null };
}
