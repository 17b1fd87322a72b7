// Prints the large-document benchmark's table from the results of shell/bench/large_bench.
import fs from 'node:fs';

const results = process.argv.slice(2).map((file) => JSON.parse(fs.readFileSync(file, 'utf8')))
  .sort((a, b) => a.tasks - b.tasks);
const ms = (value) => (value === null || value === undefined ? '-' : value.toFixed(1));
const names = Object.keys(results[0].actions).filter((name) => name !== 'floor');
console.log(`${'action'.padEnd(12)}${results.map((r) => `${r.tasks} tasks / ${r.document.shown} shown`.padStart(38)).join('')}`);
console.log(`${''.padEnd(12)}${results.map(() => 'paint (worst) | script | save ms'.padStart(38)).join('')}`);
for (const name of names) {
  console.log(`${name.padEnd(12)}${results.map((r) => {
    const a = r.actions[name] || {};
    return `${ms(a.paint)} (${ms(a.worstPaint)}) | ${ms(a.script)} | ${ms(a.save)}`.padStart(38);
  }).join('')}`);
}
console.log(`${'floor'.padEnd(12)}${results.map((r) => {
  const floor = r.actions.floor || {};
  return `${ms(floor.paint)} (${ms(floor.worstPaint)}) | - | -`.padStart(38);
}).join('')}`);
for (const r of results) {
  if (r.saveSteps) {
    console.log(`${r.tasks} tasks: save steps (ms) ${Object.entries(r.saveSteps).map(([name, value]) => `${name} ${ms(value)}`).join(', ')}`);
  }
}
for (const r of results) {
  console.log(`${r.tasks} tasks: document ${r.document.characters} characters, ${r.document.elements} elements; `
    + `history after 100 changes ${r.history.held} characters (${r.history.ratio.toFixed(2)} x the document); `
    + `typing ${r.typing.typed ?? 200} tasks: lag median ${ms(r.typing.medianLag)} ms, worst ${ms(r.typing.worstLag)} ms, last ${ms(r.typing.lastLag)} ms`);
}
const small = results.find((r) => r.tasks === 1000);
const large = results.find((r) => r.tasks === 10000);
if (small && large) {
  console.log(`growth 1,000 -> 10,000 tasks (paint): ${names.map((n) => `${n} ${(((large.actions[n] || {}).paint ?? NaN) / ((small.actions[n] || {}).paint ?? NaN)).toFixed(1)}x`).join(', ')}`);
}
for (const r of results) {
  const limit = r.tasks >= 10000 ? 33 : 16;
  const over = names.filter((n) => !((r.actions[n] || {}).paint <= limit));
  console.log(`${r.tasks} tasks: ${over.length === 0 ? `every action within ${limit} ms` : `over ${limit} ms: ${over.join(', ')}`}`);
}
