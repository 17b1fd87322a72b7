import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { storedDocument } from './harness/fixtures.mjs';
import {
  ACCOUNT_ID, authorisationAddress, createFakeBasecamp, keyringFor, keyringOf, linkedDocument, openBasecampApp,
  playBrowser,
} from './harness/basecamp.mjs';

let env;
let fake;
before(async () => {
  env = await startTestEnvironment();
  fake = createFakeBasecamp();
  await fake.start();
});
after(async () => {
  await fake.close();
  await env.close();
});

async function startSignIn(app) {
  await app.page.click('#settings-btn');
  await app.page.click('#oauth-connect-btn');
  await app.page.waitForFunction(() => window.__authStarts.length > 0);
  return app.evaluate(() => window.__authStarts.at(-1).state);
}

async function deliverCallback(app, address) {
  await app.evaluate((a) => window.__deliver('deep-link-received', a), address);
}

function noTokenIn(text, tokens) {
  for (const value of Object.values(tokens)) assert.ok(!String(text).includes(value), 'no token in the text');
}

describe('Connecting Basecamp', () => {
  it('signs in through the browser round trip and keeps the tokens only in the keyring', async () => {
    const app = await openBasecampApp(env, fake);
    try {
      assert.equal(await app.evaluate(() => document.getElementById('integrations-section').classList.contains('hidden')), false);
      const state = await startSignIn(app);
      assert.match(state, /^[0-9a-f]{48}$/);
      assert.equal(await app.page.textContent('#oauth-connect-btn'), 'Connecting...');
      const callback = await playBrowser(authorisationAddress(fake, state));
      await deliverCallback(app, callback);
      await app.page.waitForSelector('#bc-connection-status:not(.hidden)');
      assert.equal(await app.page.textContent('#bc-account-info'), `Account ID: ${ACCOUNT_ID} (ada@example.com)`);
      assert.equal(await app.isShown('#basecamp-connect-row'), false);

      const keyring = await keyringOf(app);
      const tokens = { access: keyring.accessToken, refresh: keyring.refreshToken };
      assert.ok(fake.state.accessTokens.has(tokens.access));
      const stored = await app.storedDocument();
      assert.deepEqual(stored.basecampConfig, {
        accountId: ACCOUNT_ID, accessToken: null, refreshToken: null, clientId: null, clientSecret: null,
        email: 'ada@example.com', isConnected: true,
      });
      for (const value of Object.values(await app.storage())) noTokenIn(value, tokens);

      // After a restart the connection works from the keyring.
      await app.reload();
      assert.equal(await app.isShown('#bc-connection-status'), false, 'settings closed after reload');
      const projects = await app.evaluate(() => fetchBasecampProjects());
      assert.ok(Array.isArray(projects));
    } finally {
      await app.close();
    }
  });

  it('accepts a callback only for a sign-in this window started, while it is pending', async () => {
    const app = await openBasecampApp(env, fake);
    try {
      const table = [
        { name: 'no sign-in pending', start: false, state: (s) => s },
        { name: 'another sign-in', start: true, state: () => 'f'.repeat(48) },
      ];
      for (const row of table) {
        let state = 'a'.repeat(48);
        if (row.start) state = await app.evaluate(() => beginBasecampSignIn());
        const callback = await playBrowser(authorisationAddress(fake, row.state(state)));
        await deliverCallback(app, callback);
        await app.settle();
        assert.equal((await app.state()).basecampConfig.isConnected, false, row.name);
        assert.equal(await keyringOf(app), null, row.name);
      }
      // A sign-in that is too old no longer counts.
      const stale = await app.evaluate(() => {
        const s = beginBasecampSignIn();
        pendingBasecampSignIns.set(s, Date.now() - BASECAMP_SIGN_IN_TIME_LIMIT_MS - 1);
        return s;
      });
      await deliverCallback(app, await playBrowser(authorisationAddress(fake, stale)));
      await app.settle();
      assert.equal((await app.state()).basecampConfig.isConnected, false, 'stale sign-in');
    } finally {
      await app.close();
    }
  });

  it('reports errors, and connects only when the account was obtained', async () => {
    const app = await openBasecampApp(env, fake);
    try {
      let state = await startSignIn(app);
      await deliverCallback(app, `vorndo://oauth-callback?error=access_denied&error_description=&state=${state}`);
      await app.page.waitForFunction(() => !document.getElementById('oauth-connect-btn').disabled);
      assert.deepEqual(app.alerts, ['Basecamp authentication failed: access_denied']);
      assert.equal(await app.page.textContent('#oauth-connect-btn'), 'Connect with Basecamp');

      fake.state.accounts = [];
      state = await app.evaluate(() => beginBasecampSignIn());
      await deliverCallback(app, await playBrowser(authorisationAddress(fake, state)));
      await app.page.waitForFunction(() => window.__authStarts !== undefined && !document.getElementById('oauth-connect-btn').disabled);
      await app.page.waitForFunction(() => document.querySelector('#oauth-connect-btn img') !== null);
      assert.equal(app.alerts.at(-1), 'Could not fetch Basecamp account details. Please try again.');
      assert.equal((await app.state()).basecampConfig.isConnected, false);
      assert.equal(await app.isShown('#bc-connection-status'), false);

      await app.evaluate(() => window.__deliver('basecamp-auth-error', 'BASECAMP_CLIENT_ID not configured'));
      assert.equal(app.alerts.at(-1), 'Authentication failed: BASECAMP_CLIENT_ID not configured');
    } finally {
      fake.state.accounts = null;
      await app.close();
    }
  });

  it('lets only the main window act on sign-in events', async () => {
    const app = await openBasecampApp(env, fake, { address: '/index.html?focus=1&taskId=task_1&taskName=Write' });
    try {
      const state = await app.evaluate(() => beginBasecampSignIn());
      await deliverCallback(app, await playBrowser(authorisationAddress(fake, state)));
      await app.evaluate(() => window.__deliver('basecamp-auth-error', 'x'));
      await app.settle();
      assert.equal((await app.state()).basecampConfig.isConnected, false);
      assert.deepEqual(app.alerts, []);
    } finally {
      await app.close();
    }
  });

  it('disconnects and removes the keyring item', async () => {
    const tokens = fake.issueTokens();
    const app = await openBasecampApp(env, fake, {
      storage: storedDocument(linkedDocument({ projectId: 1, listId: 2 })), keyring: keyringFor(tokens),
    });
    try {
      await app.page.click('#settings-btn');
      await app.page.click('#disconnect-bc-btn');
      await app.page.waitForFunction(() => window.sessionStorage.getItem('__testKeyring') === null);
      assert.equal((await app.storedDocument()).basecampConfig.isConnected, false);
      assert.equal(await app.isShown('#basecamp-connect-row'), true);
      // The list keeps its link.
      assert.equal((await app.state()).tabs.tab_bc.basecampListId, 2);
    } finally {
      await app.close();
    }
  });
});

describe('Tokens found in documents and backups', () => {
  it('moves tokens of a saved document to the keyring and rewrites it and its history at once', async () => {
    const carried = { ...linkedDocument({ projectId: 1, listId: 2 }) };
    carried.basecampConfig = { ...carried.basecampConfig, accessToken: 'old-access', refreshToken: 'old-refresh' };
    const app = await openBasecampApp(env, fake, { storage: storedDocument(carried) });
    try {
      await app.page.waitForFunction(() => window.sessionStorage.getItem('__testKeyring') !== null);
      assert.deepEqual(await keyringOf(app), { accessToken: 'old-access', refreshToken: 'old-refresh', clientSecret: null });
      const text = await app.storedDocumentText();
      noTokenIn(text, { a: 'old-access', b: 'old-refresh' });
      // A change now puts the clean text on the undo stack; undo brings back a connected record.
      await app.page.fill('#new-task-input', 'New');
      await app.page.press('#new-task-input', 'Enter');
      const stacks = await app.evaluate(() => undoHistoryStack.join('\n'));
      noTokenIn(stacks, { a: 'old-access', b: 'old-refresh' });
      await app.evaluate(() => performHistoryUndo());
      const state = await app.state();
      assert.equal(state.basecampConfig.accessToken, 'old-access', 'secrets re-completed after undo');
      assert.equal(state.basecampConfig.isConnected, true);
    } finally {
      await app.close();
    }
  });

  it('restores a backup carrying tokens into the keyring, connected, and exports none', async () => {
    const app = await openBasecampApp(env, fake);
    try {
      const backup = linkedDocument({ projectId: 1, listId: 2 });
      backup.basecampConfig = { ...backup.basecampConfig, accessToken: 'bk-access', refreshToken: 'bk-refresh' };
      app.page.once('filechooser', (chooser) => chooser.setFiles({
        name: 'vorn-do-backup-2026-02-01.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(backup)),
      }));
      await app.page.click('#settings-btn');
      await app.page.click('#import-data-btn');
      await app.page.click('#confirm-modal-ok');
      await app.page.waitForFunction(() => document.readyState === 'complete' && localStorage.getItem('vorn-todo-data')?.includes('tab_bc'));
      await app.ready();
      assert.deepEqual(await keyringOf(app), { accessToken: 'bk-access', refreshToken: 'bk-refresh', clientSecret: null });
      const stored = await app.storedDocument();
      assert.equal(stored.basecampConfig.accessToken, null);
      assert.equal(stored.basecampConfig.isConnected, true);
      noTokenIn(JSON.stringify(await app.storage()), { a: 'bk-access', b: 'bk-refresh' });

      const [download] = await Promise.all([
        app.page.waitForEvent('download'),
        app.page.evaluate(() => exportData()),
      ]);
      const { readFile } = await import('node:fs/promises');
      const exported = await readFile(await download.path(), 'utf8');
      noTokenIn(exported, { a: 'bk-access', b: 'bk-refresh' });
    } finally {
      await app.close();
    }
  });

  it('tells the user when no keyring can keep the connection', async () => {
    const app = await openBasecampApp(env, fake, { persistent: false });
    try {
      const state = await app.evaluate(() => beginBasecampSignIn());
      await deliverCallback(app, await playBrowser(authorisationAddress(fake, state)));
      await app.page.waitForFunction(() => basecampConfig.isConnected === true);
      assert.match(app.alerts.join('\n'), /will last only until Vorn Do closes/);
      await app.page.click('#settings-btn');
      assert.equal(await app.isShown('#basecamp-session-note'), true);
    } finally {
      await app.close();
    }
  });
});
