// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { aiSwitchLabel, aiSwitchTooltip, pressAiSwitch } from './aiSwitch';
import { altFromFileName, lastSegment } from './imageInsert';
import { ALL_CLOSED, closeOutside, createMenuStore, type MenuId } from './menus';
import { isAppleAgent, modifierLabel, withMod } from './modifier';
import { cellLit, gridLabel } from './tableGrid';

describe('modifier label', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', '⌘'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', '⌘'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', '⌘'],
    ['Mozilla/5.0 (iPod touch; CPU iPhone OS 12_0)', '⌘'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'Ctrl'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0', 'Ctrl'],
    ['', 'Ctrl'],
    // The words are matched as written: a lower-case "mac" is no Apple system.
    ['Mozilla/5.0 (X11; machine)', 'Ctrl'],
  ])('%s → %s', (agent, label) => {
    expect(modifierLabel(agent)).toBe(label);
    expect(isAppleAgent(agent)).toBe(label === '⌘');
  });

  it('fills every {mod} of a tooltip', () => {
    expect(withMod('Redo ({mod}+Shift+Z) or {mod}+Y', 'X11; Linux')).toBe('Redo (Ctrl+Shift+Z) or Ctrl+Y');
    expect(withMod('Bold ({mod}+B)', 'Macintosh')).toBe('Bold (⌘+B)');
  });
});

describe('closing menus on a press', () => {
  function areas() {
    const group = document.createElement('div');
    const headingButton = document.createElement('button');
    group.appendChild(headingButton);
    const colorArea = document.createElement('div');
    const colorItem = document.createElement('button');
    colorArea.appendChild(colorItem);
    const elsewhere = document.createElement('p');
    document.body.append(group, colorArea, elsewhere);
    const map: Partial<Record<MenuId, Element>> = { heading: group, color: colorArea };
    return { headingButton, colorItem, elsewhere, areaOf: (id: MenuId) => map[id] ?? null };
  }

  it.each([
    ['a press inside its own area keeps a menu open', 'colorItem', { color: true }],
    ['a press elsewhere closes every open menu', 'elsewhere', { color: false, heading: false }],
    ['a press in another menu’s area closes this one', 'headingButton', { color: false, heading: true }],
  ] as const)('%s', (_name, where, expected) => {
    const a = areas();
    const open = { ...ALL_CLOSED, color: true, heading: true };
    const next = closeOutside(open, a[where], a.areaOf);
    expect(next).toMatchObject(expected);
  });

  it('closes a menu that has no area and leaves the flags alone when nothing changes', () => {
    const a = areas();
    expect(closeOutside({ ...ALL_CLOSED, help: true }, a.elsewhere, a.areaOf).help).toBe(false);
    const none = { ...ALL_CLOSED };
    expect(closeOutside(none, a.elsewhere, a.areaOf)).toBe(none);
  });

  it('a menu button toggles its menu; choosing another one after a press outside leaves only that one open', () => {
    const a = areas();
    const menus = createMenuStore();
    menus.getState().toggle('color');
    expect(menus.getState().open.color).toBe(true);
    menus.getState().toggle('color');
    expect(menus.getState().open.color).toBe(false);
    menus.getState().toggle('color');
    // The press on the character menu's button lies outside the colour menu's area.
    menus.getState().pressed(a.elsewhere, a.areaOf);
    menus.getState().toggle('chars');
    expect(Object.entries(menus.getState().open).filter(([, o]) => o)).toEqual([['chars', true]]);
  });
});

describe('table grid', () => {
  it('says "Select size" until a cell is hovered, then rows × columns, lighting the cells up to it', () => {
    expect(gridLabel({ rows: 0, cols: 0 })).toBe('Select size');
    expect(gridLabel({ rows: 3, cols: 4 })).toBe('3 × 4');
    const hover = { rows: 2, cols: 3 };
    expect([cellLit(hover, 2, 3), cellLit(hover, 1, 1), cellLit(hover, 3, 1), cellLit(hover, 1, 4)]).toEqual([true, true, false, false]);
  });
});

describe('AI switch', () => {
  const state = (on: boolean, key: string) => ({
    aiSuggestionsEnabled: on,
    aiApiKey: key,
    setAiSuggestionsEnabled: vi.fn(),
  });

  it.each([
    [true, 'sk-1', 'Disable AI suggestions', 'Disable AI suggestions'],
    [false, 'sk-1', 'Enable AI suggestions', 'Enable AI suggestions'],
    [false, '', 'Configure AI settings first', 'Enable AI suggestions'],
  ])('on=%s key=%j: tooltip %j, label %j', (on, key, tooltip, label) => {
    expect(aiSwitchTooltip(state(on, key))).toBe(tooltip);
    expect(aiSwitchLabel(state(on, key))).toBe(label);
  });

  it('without a key and switched off it opens the settings and stays off', () => {
    const s = state(false, '');
    const openSettings = vi.fn();
    pressAiSwitch(s, openSettings);
    expect(openSettings).toHaveBeenCalledOnce();
    expect(s.setAiSuggestionsEnabled).not.toHaveBeenCalled();
  });

  it.each([
    [false, 'sk-1', true],
    [true, 'sk-1', false],
    // Switched on while the key has gone: the switch still turns it off.
    [true, '', false],
  ])('on=%s key=%j flips to %s', (on, key, to) => {
    const s = state(on, key);
    const openSettings = vi.fn();
    pressAiSwitch(s, openSettings);
    expect(s.setAiSuggestionsEnabled).toHaveBeenCalledWith(to);
    expect(openSettings).not.toHaveBeenCalled();
  });
});

describe('image alternative text', () => {
  it.each([
    ['pasted-1712345678901.png', 'pasted 1712345678901'],
    ['my_holiday--photo.v2.jpeg', 'my holiday photo v2'],
    ['  -diagram_.svg', 'diagram'],
    ['README', 'README'],
    ['archive.tar.gz', 'archive tar'],
  ])('%j → %j', (name, alt) => {
    expect(altFromFileName(name)).toBe(alt);
  });

  it.each([
    ['https://example.com/img/cat-photo.png?size=large#top', 'cat-photo.png'],
    ['C:\\Users\\me\\Pictures\\dog.jpg', 'dog.jpg'],
    ['https://example.com/', 'example.com'],
    ['///', 'image'],
    ['?only=query', 'image'],
    ['', 'image'],
  ])('the last segment of %j is %j', (address, segment) => {
    expect(lastSegment(address)).toBe(segment);
  });
});
