import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestEnvironment } from './harness/browser.mjs';
import { storedDocument } from './harness/fixtures.mjs';
import {
  DIALOG, makeDocument, makeGroup, makeTab, keyed, swatch, tabSelector, groupSelector,
} from './harness/lists-and-groups.mjs';

let env;
let app;
before(async () => {
  env = await startTestEnvironment();
  app = await env.openApp();
});
after(async () => {
  await app.close();
  await env.close();
});

describe('Colour helpers', () => {
  const NORMALIZE_CASES = [
    ['six digits in lower case', '#a1b2c3', '#A1B2C3'],
    ['three digits are doubled', '#abc', '#AABBCC'],
    ['the rest after the "#" is trimmed', '#  0f0  ', '#00FF00'],
    ['a palette name does not qualify', 'blue', null],
    ['no leading "#"', 'abc123', null],
    ['space before the "#"', ' #abc', null],
    ['four digits', '#abcd', null],
    ['eight digits', '#aabbccdd', null],
    ['not hexadecimal', '#ggg', null],
    ['a CSS injection attempt', '#fff; background: url(x)', null],
    ['the empty text', '', null],
    ['not a text', 123, null],
  ];
  for (const [name, input, expected] of NORMALIZE_CASES) {
    it(`normalizeHexColor: ${name}`, async () => {
      assert.equal(await app.evaluate((value) => normalizeHexColor(value), input), expected);
    });
  }

  it('hexToRgba writes the channels and the alpha, or null for a colour that does not normalise', async () => {
    const results = await app.evaluate(() => [
      hexToRgba('#81B1D1', 0.45),
      hexToRgba('#abc', 1),
      hexToRgba('#000000', 0),
      hexToRgba('#12345', 0.5),
      hexToRgba('red', 0.5),
    ]);
    assert.deepEqual(results, ['rgba(129, 177, 209, 0.45)', 'rgba(170, 187, 204, 1)', 'rgba(0, 0, 0, 0)', null, null]);
  });

  it('resolveTabColorHex gives palette colours, normalised custom colours and null for anything else', async () => {
    const results = await app.evaluate(() => ['', 'blue', 'purple', '#abc', '#xyz', 'crimson', 'constructor', null]
      .map((value) => resolveTabColorHex(value)));
    assert.deepEqual(results, [null, '#81B1D1', '#B19CD9', '#AABBCC', null, null, null, null]);
  });

  const NEXT_COLOUR_CASES = [
    ['nothing in use starts at blue', [], 'blue'],
    ['only empty and custom colours count as nothing', ['', '#123456', undefined, 'crimson'], 'blue'],
    ['blue and green in use give yellow', ['blue', 'green'], 'yellow'],
    ['the highest position counts, not the count', ['purple', 'blue'], 'blue'],
    ['purple wraps to blue', ['purple'], 'blue'],
    ['order of use does not matter', ['green', 'blue', 'gray'], 'yellow'],
    ['red gives purple', ['red', '#fff'], 'purple'],
  ];
  for (const [name, used, expected] of NEXT_COLOUR_CASES) {
    it(`findNextColor: ${name}`, async () => {
      assert.equal(await app.evaluate((colours) => findNextColor(colours), used), expected);
    });
  }
});

describe('Colours on the bars', () => {
  const document = makeDocument({
    tabs: keyed([
      makeTab('tab_blue', 'Blue', 'group_1', { color: 'blue' }),
      makeTab('tab_short', 'Short', 'group_1', { color: '#abc' }),
      makeTab('tab_bad', 'Bad', 'group_1', { color: '#12' }),
      makeTab('tab_inject', 'Inject', 'group_1', { color: 'blue; color: red' }),
      makeTab('tab_none', 'None', 'group_1', { color: '' }),
      makeTab('tab_plain', 'Plain', 'group_1'),
    ]),
    groups: keyed([
      makeGroup('group_1', 'One', 0, { color: 'green' }),
      makeGroup('group_2', 'Two', 1, { color: '#abc' }),
      makeGroup('group_3', 'Three', 2, { color: 'x tab-bg-red' }),
      makeGroup('group_4', 'Four', 3, { color: '#abc; color: red' }),
      makeGroup('group_5', 'Five', 4, { color: 'constructor' }),
    ]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_blue',
    enableGroups: true,
  });

  it('colours tabs through the palette or a normalised custom colour, and nothing else', async () => {
    await env.withApp({ storage: storedDocument(document) }, async (page) => {
      const tabs = await page.evaluate(() => [...window.document.querySelectorAll('.tabs .tab')].map((tab) => [
        tab.dataset.tabId,
        tab.classList.contains('tab-colorized'),
        tab.style.getPropertyValue('--tab-color-active'),
        tab.style.getPropertyValue('--tab-color-inactive'),
      ]));
      assert.deepEqual(tabs, [
        ['tab_blue', true, '#81B1D1', 'rgba(129, 177, 209, 0.45)'],
        ['tab_short', true, '#AABBCC', 'rgba(170, 187, 204, 0.45)'],
        ['tab_bad', false, '', ''],
        ['tab_inject', false, '', ''],
        ['tab_none', false, '', ''],
        ['tab_plain', false, '', ''],
      ]);
      const borders = await page.evaluate(() => ['tab_blue', 'tab_short'].map((id) => {
        const style = getComputedStyle(window.document.querySelector(`.tab[data-tab-id="${id}"]`));
        return [style.borderBottomWidth, style.borderBottomColor, style.boxShadow];
      }));
      // The current list's line is 4 px of the full colour: its 2 px border and 2 px drawn inside the
      // tab, so the bar keeps its height.
      assert.deepEqual(borders, [['2px', 'rgb(129, 177, 209)', 'rgb(129, 177, 209) 0px -2px 0px 0px inset'],
        ['2px', 'rgba(170, 187, 204, 0.45)', 'none']]);
    });
  });

  it('adds a palette class to a group only for the eight names, and custom colours only after normalising', async () => {
    await env.withApp({ storage: storedDocument(document) }, async (page) => {
      const chips = await page.evaluate(() => [...window.document.querySelectorAll('.groups .group-tab')].map((chip) => [
        chip.dataset.groupId,
        [...chip.classList].filter((name) => name.startsWith('tab-bg-')),
        chip.getAttribute('style') || '',
      ]));
      assert.deepEqual(chips, [
        ['group_1', ['tab-bg-green'], ''],
        ['group_2', [], 'background-color: rgb(170, 187, 204); border-color: rgb(170, 187, 204);'],
        ['group_3', [], ''],
        ['group_4', [], ''],
        ['group_5', [], ''],
      ]);
    });
  });
});

describe('Colour in the dialogs', () => {
  async function storedColorAfterSavingUnchanged(document, open, read) {
    let color;
    await env.withApp({ storage: storedDocument(document) }, async (page) => {
      await page.page.click(open);
      color = { selected: await page.evaluate((s) => window.document.querySelector(s)?.dataset.color ?? null, DIALOG.selectedSwatch) };
      color.input = await page.evaluate((s) => window.document.querySelector(s).value, DIALOG.customInput);
      color.painted = await page.evaluate((s) => window.document.querySelector(s).style.background, DIALOG.customSwatch);
      await page.page.click(DIALOG.create);
      color.stored = read(await page.storedDocument());
    });
    return color;
  }

  const listDocument = (color) => makeDocument({
    tabs: keyed([makeTab('tab_1', 'One', 'group_1', { color }), makeTab('tab_2', 'Two', 'group_1')]),
    groups: keyed([makeGroup('group_1', 'G', 0)]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_1',
  });
  const groupDocument = (color) => makeDocument({
    tabs: keyed([makeTab('tab_1', 'One', 'group_1')]),
    groups: keyed([makeGroup('group_1', 'G', 0, { color })]),
    currentGroupId: 'group_1',
    currentTabId: 'tab_1',
    enableGroups: true,
  });

  const CASES = [
    { name: 'a three-digit custom colour keeps its colour', color: '#abc', selected: 'custom', input: '#aabbcc', stored: '#aabbcc' },
    { name: 'a six-digit custom colour stays', color: '#10A0FF', selected: 'custom', input: '#10a0ff', stored: '#10a0ff' },
    { name: 'a custom colour that does not normalise counts as none', color: '#12', selected: '', stored: '' },
    { name: 'an unknown name counts as none', color: 'crimson', selected: '', stored: '' },
    { name: 'a palette colour stays', color: 'pink', selected: 'pink', stored: 'pink' },
  ];
  for (const kind of ['list', 'group']) {
    for (const entry of CASES) {
      it(`saving the edit-${kind} dialog unchanged: ${entry.name}`, async () => {
        const result = kind === 'list'
          ? await storedColorAfterSavingUnchanged(listDocument(entry.color), tabSelector('tab_1'), (doc) => doc.tabs.tab_1.color)
          : await storedColorAfterSavingUnchanged(groupDocument(entry.color), groupSelector('group_1'), (doc) => doc.groups.group_1.color);
        assert.equal(result.selected, entry.selected);
        assert.equal(result.stored, entry.stored);
        if (entry.input) {
          assert.equal(result.input, entry.input);
          assert.notEqual(result.painted, '', 'the custom swatch shows the colour');
        } else {
          assert.match(result.painted, /^conic-gradient/, 'the custom swatch shows the rainbow');
        }
      });
    }
  }

  it('a colour chosen in the colour input selects and paints the custom swatch and colours the new list', async () => {
    await env.withApp({ storage: storedDocument(listDocument('')) }, async (page) => {
      await page.page.click('.add-tab-btn-subtle');
      await page.page.fill(DIALOG.name, 'Custom');
      await page.page.locator(DIALOG.customInput).fill('#336699');
      assert.equal(await page.evaluate((s) => window.document.querySelector(s).dataset.color, DIALOG.selectedSwatch), 'custom');
      assert.equal(await page.evaluate((s) => window.document.querySelector(s).style.background, DIALOG.customSwatch), 'rgb(51, 102, 153)');
      await page.page.click(swatch('green'));
      assert.equal(await page.evaluate((s) => window.document.querySelector(s).dataset.color, DIALOG.selectedSwatch), 'green');
      await page.page.click(DIALOG.customSwatch);
      assert.equal(await page.evaluate((s) => window.document.querySelector(s).dataset.color, DIALOG.selectedSwatch), 'custom');
      await page.page.click(DIALOG.create);
      const stored = await page.storedDocument();
      const created = Object.values(stored.tabs).find((tab) => tab.name === 'Custom');
      assert.equal(created.color, '#336699');
    });
  });
});
