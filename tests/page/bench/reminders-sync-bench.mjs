// Benchmark: the page's sync of a linked list of 10,000 reminders, with 0, 1,000 and 10,000 local
// tasks already linked to them. Reminders are matched to tasks through a map, so the time grows with
// the number of items, not with their product. Prints the merge alone and the whole sync (merge, drawing
// and saving), the best of several runs, and the growth ratios.
import { startTestEnvironment } from '../harness/browser.mjs';
import { storedDocument } from '../harness/fixtures.mjs';
import { linkedDocument } from '../harness/reminders-store.mjs';

const REMINDERS = 10000;
const RUNS = Number(process.env.RUNS || 5);

// Runs in the page before its scripts: a shell whose store list holds the reminders.
function installStore({ reminders }) {
  const store = [];
  for (let i = 0; i < reminders; i += 1) {
    store.push({ id: `home/r${i}.ics`, name: `Reminder ${i}`, completed: i % 3 === 0, notes: i % 5 === 0 ? `note ${i}` : '',
      creationDate: 1767600000 + i, completionDate: i % 3 === 0 ? 1767700000 : 0, lastModifiedDate: 1767700000 + i });
  }
  window.__BRAEL__ = { core: { invoke: async (cmd) => (cmd === 'fetch_reminders_tasks' ? JSON.parse(JSON.stringify(store)) : null) },
    event: { listen: async () => () => {} } };
}

async function main() {
  const env = await startTestEnvironment();
  const results = {};
  try {
    for (const linked of [0, 1000, 10000]) {
      const app = await env.openApp({
        storage: storedDocument(linkedDocument([])),
        beforeLoad: [{ fn: (arg) => { window.__setup = arg; }, arg: { reminders: REMINDERS, linked } },
          { fn: installStore, arg: { reminders: REMINDERS } }],
      });
      results[linked] = await app.evaluate(async ({ runs }) => {
        const { reminders, linked: count } = window.__setup;
        const store = (await window.__BRAEL__.core.invoke('fetch_reminders_tasks'));
        const local = () => store.slice(0, count).map((r, i) => ({
          id: `task_${i + 1}`, text: r.name, completed: r.completed, isFavourite: false, createdAt: '2026-01-05T08:00:00.000Z',
          expectedDuration: null, actualDuration: null, basecampId: null, remindersId: r.id,
          completedAt: r.completed ? new Date(r.completionDate * 1000).toISOString() : null,
          statusChangedAt: new Date(r.lastModifiedDate * 1000).toISOString(),
          notes: r.notes === '' ? null : r.notes, notesChangedAt: r.notes === '' ? null : new Date(r.lastModifiedDate * 1000).toISOString(),
        }));
        let merge = Infinity;
        let whole = Infinity;
        for (let run = 0; run < runs; run += 1) {
          const tab = { tasks: local() };
          let n = 0;
          const t0 = performance.now();
          mergeRemindersIntoTasks(tab, store, { now: new Date().toISOString(), nextTaskId: () => `task_x${++n}` });
          merge = Math.min(merge, performance.now() - t0);
          if (tab.tasks.length !== reminders) throw new Error(`merged ${tab.tasks.length} tasks`);

          tabs.tab_1.tasks = local();
          const t1 = performance.now();
          await syncRemindersList('tab_1');
          whole = Math.min(whole, performance.now() - t1);
          if (tabs.tab_1.tasks.length !== reminders) throw new Error(`synced ${tabs.tab_1.tasks.length} tasks`);
        }
        return { merge, whole };
      }, { runs: RUNS });
      await app.close();
    }
  } finally {
    await env.close();
  }
  for (const linked of [0, 1000, 10000]) {
    const { merge, whole } = results[linked];
    console.log(`reminders sync, ${REMINDERS} reminders, ${String(linked).padStart(5)} linked local tasks: `
      + `merge ${merge.toFixed(1).padStart(7)} ms   whole sync ${whole.toFixed(1).padStart(7)} ms (best of ${RUNS})`);
  }
  const ratio = (a, b) => (results[a].merge / results[b].merge).toFixed(2);
  console.log(`merge growth 1,000 -> 10,000 linked: ${ratio(10000, 1000)} (10x more matches; a pairwise search would be about 10x slower, a map stays near 1)`);
  console.log(`merge growth 0 -> 10,000 linked:     ${ratio(10000, 0)} (matching against importing)`);
  const wholeRatio = (results[10000].whole / results[1000].whole).toFixed(2);
  console.log(`whole sync growth 1,000 -> 10,000 linked: ${wholeRatio}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
