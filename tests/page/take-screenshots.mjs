// Takes screenshots of the page at the main window's size in both themes, for looking at it by eye.
// Usage: node tests/page/take-screenshots.mjs [output directory, default /tmp/shots]
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startTestEnvironment } from './harness/browser.mjs';

const outputDir = process.argv[2] || '/tmp/shots';

const now = Date.parse('2026-03-02T10:00:00.000Z');
const task = (id, text, extra = {}) => ({
  id, text, completed: false, isFavourite: false, createdAt: new Date(now).toISOString(),
  expectedDuration: null, actualDuration: null, basecampId: null, ...extra,
});

const SAMPLE_DOCUMENT = {
  tabs: {
    tab_1_1: {
      id: 'tab_1_1', name: 'Tasks', tasks: [
        task('task_1', 'Write the quarterly plan'),
        task('task_2', 'Call the plumber about the kitchen sink'),
        task('task_3', 'Buy oat milk <and> bread'),
        task('task_4', 'Send invoice', { completed: true, completedAt: '2026-03-01T09:00:00.000Z', actualDuration: 25 * 60000 }),
        task('task_5', 'Book train tickets', { completed: true, completedAt: '2026-03-01T08:00:00.000Z', actualDuration: 50 * 60000 }),
      ],
      basecampProjectId: null, basecampListId: null, remindersListId: null, groupId: 'group_1_1',
    },
    tab_1_2: { id: 'tab_1_2', name: 'Home', tasks: [], basecampProjectId: 'p', basecampListId: 'l', remindersListId: null, groupId: 'group_1_1' },
    tab_1_3: { id: 'tab_1_3', name: 'Errands', tasks: [], basecampProjectId: null, basecampListId: null, remindersListId: 'r1', groupId: 'group_1_1' },
    tab_2_1: { id: 'tab_2_1', name: 'Launch', tasks: [], basecampProjectId: null, basecampListId: null, remindersListId: null, groupId: 'group_1_2' },
  },
  currentTabId: 'tab_1_1',
  taskCounter: 5,
  groups: {
    group_1_1: { id: 'group_1_1', name: 'Personal', order: 0 },
    group_1_2: { id: 'group_1_2', name: 'Work', order: 1, color: 'blue' },
    group_1_3: { id: 'group_1_3', name: 'Ideas', order: 2, color: 'pink' },
  },
  currentGroupId: 'group_1_1',
  enableGroups: true,
};

const SCENES = [
  { name: 'first-run', storage: {} },
  { name: 'sample', storage: { 'vorn-todo-data': JSON.stringify(SAMPLE_DOCUMENT) } },
  { name: 'sample-danish', storage: { 'vorn-todo-data': JSON.stringify(SAMPLE_DOCUMENT), language: 'da' } },
  { name: 'linux-controls', storage: { 'vorn-todo-data': JSON.stringify(SAMPLE_DOCUMENT) }, pageApi: true, userAgent: 'linux' },
];

await mkdir(outputDir, { recursive: true });
const env = await startTestEnvironment();
try {
  for (const scene of SCENES) {
    for (const theme of ['light', 'dark']) {
      const { USER_AGENTS } = await import('./harness/browser.mjs');
      const app = await env.openApp({
        storage: { ...scene.storage, theme },
        pageApi: scene.pageApi || false,
        userAgent: USER_AGENTS[scene.userAgent || 'mac'],
      });
      const file = path.join(outputDir, `${scene.name}-${theme}.png`);
      await app.page.screenshot({ path: file });
      console.log(file);
      await app.close();
    }
  }
} finally {
  await env.close();
}
