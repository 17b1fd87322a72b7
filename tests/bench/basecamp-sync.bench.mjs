// Synchronisation of a linked list with 1,000 and 10,000 to-dos against the fake Basecamp, in Chromium:
// the first sync imports every to-do, the second matches them all. Matching is by one index, so the
// time per to-do should stay about the same as the list grows (ratio near 10 for ten times the to-dos).
// The whole sync includes reading through the fake (and the test's bridge into node) and the page's save.
import { startTestEnvironment } from '../page/harness/browser.mjs';
import { makeTab, storedDocument } from '../page/harness/fixtures.mjs';
import { createFakeBasecamp, keyringFor, linkedDocument, openBasecampApp } from '../page/harness/basecamp.mjs';

const SIZES = [1000, 10000];
const env = await startTestEnvironment();
const fake = createFakeBasecamp();
await fake.start();
const results = {};
try {
  for (const size of SIZES) {
    const project = fake.addProject(`Bench ${size}`, { todoListNames: ['Big'] });
    const listId = project.lists[0];
    for (let i = 0; i < size; i += 1) {
      fake.addTodo(listId, `To-do ${i}`, { completed: i % 4 === 0, updatedAt: '2026-03-01T10:00:00.000Z' });
    }
    // Another list is shown, so the figures are the sync's and not the drawing of a long list.
    const document = linkedDocument({ projectId: project.id, listId });
    document.tabs.tab_other = makeTab('tab_other', 'Shown', 'group_1');
    document.currentTabId = 'tab_other';
    const app = await openBasecampApp(env, fake, {
      storage: storedDocument(document),
      keyring: keyringFor(fake.issueTokens()),
    });
    try {
      const timeSync = () => app.evaluate(async () => {
        const started = performance.now();
        await syncBasecampList('tab_bc');
        return { ms: performance.now() - started, tasks: tabs.tab_bc.tasks.length };
      });
      const first = await timeSync();
      const second = await timeSync();
      // The matching alone, warm: the best of five merges of the whole list against itself.
      const merge = await app.evaluate(() => {
        const remote = tabs.tab_bc.tasks.map((t) => ({ id: t.basecampId, content: t.text, completed: t.completed, updated_at: t.statusChangedAt }));
        let best = Infinity;
        for (let run = 0; run < 5; run += 1) {
          const tasks = structuredClone(tabs.tab_bc.tasks);
          const started = performance.now();
          mergeBasecampTodos(tasks, remote, () => 'x');
          best = Math.min(best, performance.now() - started);
        }
        return best;
      });
      if (first.tasks !== size || second.tasks !== size) throw new Error(`expected ${size} tasks, got ${first.tasks}/${second.tasks}`);
      results[size] = { importMs: first.ms, resyncMs: second.ms, mergeMs: merge };
      console.log(`${size} to-dos: import ${first.ms.toFixed(0)} ms, re-sync ${second.ms.toFixed(0)} ms, merge alone ${merge.toFixed(1)} ms`);
    } finally {
      await app.close();
    }
  }
  const [small, large] = SIZES;
  const ratio = (key) => (results[large][key] / results[small][key]).toFixed(1);
  console.log(`ratio ${large}/${small}: import ${ratio('importMs')}, re-sync ${ratio('resyncMs')}, merge ${ratio('mergeMs')} (linear: about ${large / small})`);
} finally {
  await fake.close();
  await env.close();
}
