// Run: xvfb-run -a -s '-screen 0 1280x800x24' sh -c 'openbox & node --experimental-websocket tests/app/focus-panel.mjs build/shell/vorn-do OUTDIR light'
// The macOS path in the real app: panel, notes and time, main window's later save, full screen, restart.
import assert from 'node:assert/strict';
import { launch, sessionsByLabel, waitFor, sleep, shot, xdo } from './inspector.mjs';
const [binary, outDir, theme] = process.argv.slice(2);
const log = (...a) => console.log('[e2e]', ...a);
let app = await launch({ binary });
const dataDir = app.dataDir;
const page = async (label) => waitFor(async () => (await sessionsByLabel(app.port))[label], `page ${label}`);
try {
  let main = await page('main');
  await waitFor(() => main.evaluate('document.querySelector(".footer-text .heart") !== null'), 'start-up');
  await main.evaluate(`(() => { storePreference('theme', '${theme}'); applyTheme('${theme}'); addTask('Write the report'); addTask('Call Anna'); addTask('Plan the week'); return true; })()`);
  const id = await main.evaluate(`Object.values(tabs)[0].tasks.find((t) => t.text === 'Write the report').id`);
  log('platform', await main.evaluate('platform'), 'task', id);
  await sleep(500);
  shot(`${outDir}/mac-main-${theme}.png`);
  await main.evaluate(`document.querySelector('.task-item[data-task-id="${id}"] .focus-btn').click(), true`);
  const panel = await page(`focus-${id}`);
  await waitFor(() => panel.evaluate('isFocusMode && focusedTaskId'), 'panel in focus');
  await sleep(1500);
  shot(`${outDir}/mac-panel-${theme}.png`);
  try { log('visible windows:', xdo('search', '--onlyvisible', '--name', '.*')); } catch { log('no visible named windows'); }

  // Notes and two minutes of focus in the panel, then exit at once (the notes save is still pending).
  await panel.evaluate(`document.getElementById('notes-focus-btn').click(), true`);
  await sleep(300);
  await panel.evaluate(`(() => { focusQuillInstance.quill.insertText(0, 'Remember the appendix', 'user'); focusStartTime -= 120000; return true; })()`);
  await sleep(400);
  shot(`${outDir}/mac-panel-notes-${theme}.png`);
  await panel.evaluate(`setTimeout(() => document.getElementById('exit-focus-btn').click(), 0), true`);
  await waitFor(() => main.evaluate(`activeFocusTaskIds.size === 0 && getTaskContext('${id}').task.notes === '<p>Remember the appendix</p>'`), 'main has the notes');
  let task = await main.evaluate(`getTaskContext('${id}').task`);
  log('main copy after the panel closed:', task.notes, task.timeSpent);
  assert.ok(task.timeSpent >= 120000);
  // The main window saves something else afterwards.
  await main.evaluate(`addTask('Buy milk'), true`);
  const stored = JSON.parse(await main.evaluate(`localStorage.getItem('vorn-todo-data')`));
  const storedTask = Object.values(stored.tabs)[0].tasks.find((t) => t.id === id);
  log('stored after main saved:', storedTask.notes, storedTask.timeSpent, Object.values(stored.tabs)[0].tasks.map((t) => t.text));
  assert.equal(storedTask.notes, '<p>Remember the appendix</p>');
  assert.ok(storedTask.timeSpent >= 120000);
  await sleep(500);
  shot(`${outDir}/mac-main-after-${theme}.png`);

  // Again into the panel, then full screen and back.
  await main.evaluate(`document.querySelector('.task-item[data-task-id="${id}"] .focus-btn').click(), true`);
  await waitFor(() => panel.evaluate('isFocusMode'), 'panel again');
  await sleep(800);
  await panel.evaluate(`setTimeout(() => document.getElementById('fullscreen-focus-btn').click(), 0), true`);
  const full = await page(`focusfs-${id}`);
  await waitFor(() => full.evaluate('isFocusMode && isNativeFullscreenFocusWindow'), 'full-screen window');
  await sleep(1500);
  shot(`${outDir}/mac-fullscreen-${theme}.png`);
  log('full-screen size', await full.evaluate('JSON.stringify([window.innerWidth, window.innerHeight])'));
  await full.evaluate(`setTimeout(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), 0), true`);
  await sleep(1500);
  shot(`${outDir}/mac-back-to-panel-${theme}.png`);
  // Complete from the panel: the main window completes it.
  await panel.evaluate(`setTimeout(() => document.getElementById('complete-focus-btn').click(), 0), true`);
  await waitFor(() => main.evaluate(`getTaskContext('${id}').task.completed === true`), 'completed at home');
  task = await main.evaluate(`getTaskContext('${id}').task`);
  log('completed at home:', task.completed, task.actualDuration, task.notes);
  await sleep(1000);
  shot(`${outDir}/mac-main-completed-${theme}.png`);
} finally {
  app.child.kill('SIGTERM');
  await sleep(1500);
}
// After a restart the stored document still holds them.
app = await launch({ binary, dataDir });
try {
  const main = await page('main');
  await waitFor(() => main.evaluate('document.querySelector(".footer-text .heart") !== null'), 'start-up again');
  const task = await main.evaluate(`Object.values(tabs)[0].tasks.find((t) => t.text === 'Write the report')`);
  log('after restart:', task.notes, task.timeSpent, task.completed, task.actualDuration);
  assert.equal(task.notes, '<p>Remember the appendix</p>');
  log('OK');
} finally {
  app.child.kill('SIGTERM');
}
