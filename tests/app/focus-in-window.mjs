// Run: xvfb-run -a -s '-screen 0 1280x800x24' sh -c 'openbox & node --experimental-websocket tests/app/focus-in-window.mjs build/shell/vorn-do OUTDIR light'
// The Linux path in the real app: the main window itself becomes the always-on-top focus bar.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { launch, sessionsByLabel, waitFor, sleep, shot, xdo } from './inspector.mjs';
const [binary, outDir, theme] = process.argv.slice(2);
const log = (...a) => console.log('[e2e]', ...a);
const app = await launch({ binary, platform: 'linux' });
try {
  const main = await waitFor(async () => (await sessionsByLabel(app.port)).main, 'main page');
  await waitFor(() => main.evaluate('document.querySelector(".footer-text .heart") !== null'), 'start-up');
  log('platform', await main.evaluate('platform'));
  await main.evaluate(`(() => { storePreference('theme', '${theme}'); applyTheme('${theme}'); addTask('Write the report'); addTask('Call Anna'); return true; })()`);
  await sleep(500);
  const before = await main.evaluate('JSON.stringify([window.outerWidth, window.outerHeight])');
  const id = await main.evaluate(`Object.values(tabs)[0].tasks.find((t) => t.text === 'Write the report').id`);
  await main.evaluate(`document.querySelector('.task-item[data-task-id="${id}"] .focus-btn').click(), true`);
  await sleep(2000);
  const win = xdo('search', '--onlyvisible', '--name', 'Vorn Do').split('\n')[0];
  log('bar size', await main.evaluate('JSON.stringify([window.outerWidth, window.outerHeight])'), 'before', before);
  log('wm state', windowState(win));
  shot(`${outDir}/linux-bar-${theme}.png`);
  xdo('mousemove', '--window', win, '200', '24'); await sleep(600);
  shot(`${outDir}/linux-bar-hover-${theme}.png`);
  await main.evaluate(`(() => { document.getElementById('notes-focus-btn').click(); return true; })()`);
  await sleep(500);
  await main.evaluate(`(() => { focusQuillInstance.quill.insertText(0, 'Linux notes', 'user'); focusStartTime -= 60000; return true; })()`);
  await sleep(800);
  shot(`${outDir}/linux-bar-notes-${theme}.png`);
  await main.evaluate(`(() => { document.getElementById('exit-focus-btn').click(); return true; })()`);
  await sleep(1500);
  log('after exit size', await main.evaluate('JSON.stringify([window.outerWidth, window.outerHeight])'));
  log('wm state after', windowState(win));
  const task = await main.evaluate(`JSON.parse(localStorage.getItem('vorn-todo-data')).tabs[currentTabId || Object.keys(tabs)[0]].tasks.find((t) => t.id === '${id}')`);
  log('stored', task.notes, task.timeSpent);
  assert.equal(task.notes, '<p>Linux notes</p>');
  assert.ok(task.timeSpent >= 60000);
  shot(`${outDir}/linux-main-after-${theme}.png`);
  log('OK');
} finally {
  app.child.kill('SIGTERM');
}
function windowState(win) {
  try {
    return execFileSync('xprop', ['-id', win, '_NET_WM_STATE']).toString().trim();
  } catch (error) {
    return String(error);
  }
}
